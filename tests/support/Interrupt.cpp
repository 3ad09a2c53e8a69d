#include "support/Interrupt.h"

#include <QProcess>

#include <csignal>
#include <signal.h>

bool interruptThisProcess()
{
    return std::raise(SIGINT) == 0;
}

void prepareInterruptible(QProcess&) {}

bool interrupt(QProcess& program)
{
    return ::kill(pid_t(program.processId()), SIGINT) == 0;
}
