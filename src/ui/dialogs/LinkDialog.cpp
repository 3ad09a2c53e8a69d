#include "ui/dialogs/LinkDialog.h"

#include "ui/Fonts.h"
#include "ui/StandardPalette.h"
#include "ui/Twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <limits>

namespace {

QFont cyrillic(const QString& family, bool bold)
{
    return Fonts::face(family, 9.75, bold);
}

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

LinkDialog::LinkDialog(const QString& name, const QString& title, const QString& confirmText,
                       const Layout& layout)
    // No owner: the window system places the dialog like any new window.
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(title);
    resize(twips(4680), twips(4035));
    StandardPalette::pin(this);

    const QFont arial = cyrillic(QStringLiteral("Arial"), true);
    const auto label = [this, &arial](const char* objectName, const QString& text, int top) {
        auto* l = named(new QLabel(text, this), objectName);
        l->setGeometry(twipRect(465, top, 3750, 360));
        l->setFont(arial);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Link"), layout.label1Top);
    txtLink = named(new QLineEdit(this), "txtLink");
    // The forms' default face, which the link field is drawn in.
    txtLink->setFont(Fonts::standard());
    // A link has no length limit, in the file or here.
    txtLink->setMaxLength(std::numeric_limits<int>::max());
    txtLink->setGeometry(twipRect(495, layout.linkTop, 3705, 465));
    txtLink->setAccessibleName(Label1->text());

    Label2 = label("Label2", QStringLiteral("Description"), layout.label2Top);
    txtDesc = named(new QPlainTextEdit(this), "txtDesc");
    txtDesc->setGeometry(twipRect(495, layout.descTop, 3705, 1335));
    txtDesc->setFont(cyrillic(QStringLiteral("Times New Roman"), false));
    txtDesc->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDesc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, as in any other field of the window.
    txtDesc->setTabChangesFocus(true);
    txtDesc->setAccessibleName(Label2->text());
    txtDesc->installEventFilter(this);

    cmdAddLink = named(new QPushButton(confirmText, this), "cmdAddLink");
    cmdAddLink->setGeometry(twipRect(540, layout.buttonTop, 1710, 435));
    cmdAddLink->setFont(arial);
    cmdAddLink->setDefault(true);
    Command1 = named(new QPushButton(QStringLiteral("Cancel"), this), "Command1");
    Command1->setGeometry(twipRect(2415, layout.buttonTop, 1710, 435));
    Command1->setFont(arial);

    connect(cmdAddLink, &QPushButton::clicked, this, &LinkDialog::confirmClicked);
    // textEdited is the user's alone; the text box tells every change, its own setting too.
    connect(txtLink, &QLineEdit::textEdited, this, &LinkDialog::edited);
    connect(txtDesc, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            edited();
    });
}

void LinkDialog::edited()
{
    m_edited = true;
    emit fieldsEdited();
}

QString LinkDialog::link() const
{
    return txtLink->text();
}

QString LinkDialog::description() const
{
    // The raw text keeps a no-break space as typed; only the separators between lines are
    // turned into plain line breaks.
    QString text = txtDesc->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void LinkDialog::setFields(const QString& link, const QString& description)
{
    m_filling = true;
    txtLink->setText(link);
    txtDesc->setPlainText(description);
    m_filling = false;
    m_edited = false;
}

bool LinkDialog::offerDescription(const QString& text)
{
    if (m_edited)
        return false;
    m_filling = true;
    txtDesc->setPlainText(text);
    m_filling = false;
    return true;
}

void LinkDialog::setDescriptionHint(const QString& hint)
{
    txtDesc->setPlaceholderText(hint);
}

void LinkDialog::showEvent(QShowEvent* event)
{
    // The window is reused: without this the focus would stay where the last opening left it.
    if (m_firstFocus)
        m_firstFocus->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void LinkDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Showing a dialog tells its focus widget that it was tabbed into, and a line edit then
    // selects its text. The caret belongs after the text instead, so that a link is typed on
    // after "http://" rather than over it.
    if (visible) {
        txtLink->deselect();
        txtLink->end(false);
    }
}

void LinkDialog::keyPressEvent(QKeyEvent* event)
{
    // No button answers to Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool LinkDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtDesc && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter confirms even here; a line break takes Ctrl+Enter.
            if (key->modifiers() & Qt::ControlModifier)
                txtDesc->insertPlainText(QStringLiteral("\n"));
            else
                cmdAddLink->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
