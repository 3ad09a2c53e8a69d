#pragma once

#include "ui/dialogs/LinkDialog.h"

// "Edit Link": the selected entry's link and description, copied in before every opening.
class frmEdit final : public LinkDialog
{
    Q_OBJECT

public:
    frmEdit();

    // Closes the window and empties both fields after a successful edit.
    void closeAndEmpty();

private slots:
    void Command1_Click();
};
