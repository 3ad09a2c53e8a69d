#include "ui/dialogs/frmSave.h"

#include "ui/Fonts.h"
#include "ui/StandardPalette.h"
#include "ui/Twips.h"
#include "ui/platform/HeldKeyFilter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QFont cyrillicArial(double points)
{
    return Fonts::face(QStringLiteral("Arial"), points, true);
}

} // namespace

frmSave::frmSave(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSave"));
    setWindowTitle(QStringLiteral("Save"));
    resize(twips(4680), twips(1455));
    StandardPalette::pin(this);

    Label1 = new QLabel(QStringLiteral("Do you want to save the changes?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipRect(390, 135, 4110, 390));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(cyrillicArial(9.75));

    Command1 = new QPushButton(QStringLiteral("Yes"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipRect(360, 780, 1875, 495));
    Command1->setFont(cyrillicArial(8.25));

    Command2 = new QPushButton(QStringLiteral("No"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipRect(2595, 780, 1875, 495));
    Command2->setFont(cyrillicArial(8.25));

    // Neither button is the default: Enter presses the one that has the focus.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    setTabOrder(Command1, Command2);
    Command1->setFocus();

    // The prompt may open on a key press (Enter on a menu item, an arrow key in the catalogue
    // list): that key, still held, is no answer.
    new HeldKeyFilter(this);

    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

frmSave::Answer frmSave::ask(QWidget* parent)
{
    frmSave prompt(parent);
    return prompt.exec() == QDialog::Accepted ? Answer::Yes : Answer::No;
}

void frmSave::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does not answer the question.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
