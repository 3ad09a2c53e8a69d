#include "ui/main/edit/LinkEditor.h"

#include "ui/main/frmZelmora.h"

LinkEditor::LinkEditor(frmZelmora& window) : QObject(&window), m_window(window) {}

// TODO(link editing): the Add and Edit dialogs and Delete. Empty until then.
void LinkEditor::mnuADD_Click() {}

void LinkEditor::mnuEDIT_Click() {}

void LinkEditor::mnuDelete_Click() {}
