#include "ui/main/test/LinkTestRun.h"

#include "ui/main/frmZelmora.h"

LinkTestRun::LinkTestRun(frmZelmora& window) : QObject(&window), m_window(window) {}

// TODO(test run): the fetches. Empty until then.
bool LinkTestRun::isRunning() const
{
    return false;
}

void LinkTestRun::mnuTest_Click() {}

void LinkTestRun::stop() {}
