/*
 * Sets up the shared dialog for a new entry, with Tab going from link to description, confirm and
 * Cancel. The confirm button is left to the listeners of confirmClicked().
 */
#include "ui/dialogs/frmAdd.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

frmAdd::frmAdd()
    : LinkDialog(
          QStringLiteral("frmAdd"), QStringLiteral("AddLink"), QStringLiteral("ADD"),
          {.label1Top = 165, .linkTop = 480, .label2Top = 1335, .descTop = 1635, .buttonTop = 3300})
{
    setTabOrder(txtLink, txtDesc);
    setTabOrder(txtDesc, cmdAddLink);
    setTabOrder(cmdAddLink, Command1);
    setFirstFocus(txtLink);
    setFields(QStringLiteral("http://"), QString());

    connect(Command1, &QPushButton::clicked, this, &frmAdd::Command1_Click);
}

void frmAdd::closeAndEmpty()
{
    // Hidden first, so the fields are not seen going blank.
    reject();
    setFields(QString(), QString());
}

void frmAdd::Command1_Click()
{
    closeAndEmpty();
}
