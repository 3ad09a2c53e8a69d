#include "ui/dialogs/frmEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

frmEdit::frmEdit()
    : LinkDialog(
          QStringLiteral("frmEdit"), QStringLiteral("Edit Link"), QStringLiteral("EDIT"),
          {.label1Top = 120, .linkTop = 435, .label2Top = 1290, .descTop = 1590, .buttonTop = 3255})
{
    // The window opens with the focus on Cancel, so a hasty Enter changes nothing.
    setTabOrder(Command1, cmdAddLink);
    setTabOrder(cmdAddLink, txtDesc);
    setTabOrder(txtDesc, txtLink);
    setFirstFocus(Command1);

    connect(Command1, &QPushButton::clicked, this, &frmEdit::Command1_Click);
}

void frmEdit::closeAndEmpty()
{
    accept();
    setFields(QString(), QString());
}

void frmEdit::Command1_Click()
{
    reject();
}
