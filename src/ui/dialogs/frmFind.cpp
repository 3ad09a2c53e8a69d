/*
 * Builds a small fixed-size search dialog that does no searching itself: it hands the typed text
 * to whoever is connected to findNextClicked. The field drives the button's enabled state through
 * textChanged, and a click emits the signal without closing the dialog, so repeated presses send
 * the current text again. Each showing puts the focus in the field, and the first one with an
 * owner also positions the window.
 */
#include "ui/dialogs/frmFind.h"

#include "ui/Fonts.h"
#include "ui/StandardPalette.h"
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

frmFind::frmFind(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setFixedSize(twips(4680), twips(1470));
    StandardPalette::pin(this);
    // Every control names its face: nothing falls back on the desktop's.
    const QFont arialBold = Fonts::face(QStringLiteral("Arial"), 9.75, true);
    setFont(Fonts::standard());

    lblFindWhat = named(new QLabel(QStringLiteral("Find what:"), this), "lblFindWhat");
    lblFindWhat->setGeometry(twipRect(240, 270, 1170, 360));
    lblFindWhat->setFont(arialBold);
    txtFind = named(new QLineEdit(this), "txtFind");
    txtFind->setGeometry(twipRect(1440, 210, 3000, 420));
    txtFind->setAccessibleName(QStringLiteral("Find what:"));
    lblFindWhat->setBuddy(txtFind);

    cmdFindNext = named(new QPushButton(QStringLiteral("Find next"), this), "cmdFindNext");
    cmdFindNext->setGeometry(twipRect(540, 855, 1710, 435));
    cmdFindNext->setFont(arialBold);
    // As the default button it is clicked by Enter in the field; while it is disabled, Enter does
    // nothing.
    cmdFindNext->setDefault(true);
    // The field starts empty and textChanged reports only changes, so the matching initial state
    // has to be set by hand.
    cmdFindNext->setEnabled(false);
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdCancel->setGeometry(twipRect(2415, 855, 1710, 435));
    cmdCancel->setFont(arialBold);
    setTabOrder(txtFind, cmdFindNext);
    setTabOrder(cmdFindNext, cmdCancel);

    // Nothing to look for, nothing to press.
    connect(txtFind, &QLineEdit::textChanged, this,
            [this](const QString& text) { cmdFindNext->setEnabled(!text.isEmpty()); });
    connect(cmdFindNext, &QPushButton::clicked, this, [this] {
        if (!txtFind->text().isEmpty())
            emit findNextClicked(txtFind->text());
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmFind::setText(const QString& text)
{
    // This also raises textChanged, so the button is enabled or disabled just as if the user had
    // typed.
    txtFind->setText(text);
}

void frmFind::showEvent(QShowEvent* event)
{
    // At its first opening the window stands over its owner's lowest quarter, below the lists,
    // so that it covers none of the rows it finds; afterwards it opens where the user left it.
    if (!m_placed && parentWidget()) {
        m_placed = true;
        const QWidget* owner = parentWidget()->window();
        const QRect frame = owner->frameGeometry();
        // Centred across the owner, three quarters down: an owner frame with top 100 and height
        // 800 gives y = 700.
        QPoint at(frame.center().x() - width() / 2, frame.top() + frame.height() * 3 / 4);
        if (const QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry();
            // std::clamp needs its upper bound no lower than its lower one; std::max ensures that
            // when the dialog is wider than the screen, and the left edge then wins.
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
            at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
        }
        move(at);
    }
    txtFind->setFocus(Qt::OtherFocusReason);
    // With the old text selected, typing replaces it at once.
    txtFind->selectAll();
    QDialog::showEvent(event);
}
