#pragma once

#include "ui/dialogs/LinkDialog.h"

// "AddLink": the link and description of a new entry. Opens with "http://" in the link field.
class frmAdd final : public LinkDialog
{
    Q_OBJECT

public:
    frmAdd();

    // Closes the window and empties both fields, as every way out of it does.
    void closeAndEmpty();

private slots:
    void Command1_Click();
};
