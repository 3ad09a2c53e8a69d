/*
 * Builds a fixed-size modal window with a read-only text box and a column of links beside it. The
 * text comes from an embedded resource whose placeholders are filled from Settings each time a
 * window is constructed. A click on a link reaches its slot, which passes that label's stored
 * address to AddressPolicy::open together with the services the window was given. showHelp covers
 * the window's whole life in one blocking call.
 */
#include "ui/dialogs/frmHelp.h"

#include "Settings.h"
#include "ui/AddressPolicy.h"
#include "ui/Fonts.h"
#include "ui/Pictures.h"
#include "ui/StandardPalette.h"
#include "ui/Twips.h"
#include "ui/dialogs/LabelLink.h"
#include "ui/platform/Services.h"

#include <QFile>
#include <QPlainTextEdit>

namespace {

QFont timesBold(bool italic)
{
    return Fonts::face(QStringLiteral("Times New Roman"), 9.75, true, italic);
}

// The glove points left, so the hot spot is the fingertip on the left edge.
QCursor pointingHand()
{
    return QCursor(Pictures::helpHand(), 0, 12);
}

} // namespace

// The services are kept by reference, so they must outlive the window.
frmHelp::frmHelp(Services& services, QWidget* parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help"));
    // A fixed tool window: small title bar, close button only, no taskbar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(twips(7050), twips(3510));
    StandardPalette::pin(this);

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipRect(150, 195, 5190, 3195));
    Text1->setFont(timesBold(false));
    Text1->setReadOnly(true);
    // Read-only, yet the keyboard still moves, selects and copies.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setPlainText(helpText());
    Text1->moveCursor(QTextCursor::Start);
    // Takes the title set above, so setWindowTitle has to run first.
    Text1->setAccessibleName(windowTitle());
    // Nothing is typed here, so Tab moves on to the links.
    Text1->setTabChangesFocus(true);

    Label4 =
        addLink("Label4", QStringLiteral("E-gold"), Settings::egoldAddress(), 5730, 870, 1140, 390);
    Label3 = addLink("Label3", QStringLiteral("Казино"), Settings::casinoAddress(), 5580, 1365,
                     1455, 390);
    Label1 = addLink("Label1", QStringLiteral("Ноутбуки"), Settings::notebookShopAddress(), 5790,
                     1875, 1020, 390);
    Label2 = addLink("Label2", QStringLiteral("Мониторы"), Settings::monitorShopAddress(), 5640,
                     2385, 1335, 390);
    // Tab goes down the column by position (tops 870, 1365, 1875, 2385), which is not the order of
    // the label numbers.
    setTabOrder(Text1, Label4);
    setTabOrder(Label4, Label3);
    setTabOrder(Label3, Label1);
    setTabOrder(Label1, Label2);

    connect(Label1, &LabelLink::clicked, this, &frmHelp::Label1_Click);
    connect(Label2, &LabelLink::clicked, this, &frmHelp::Label2_Click);
    connect(Label3, &LabelLink::clicked, this, &frmHelp::Label3_Click);
    connect(Label4, &LabelLink::clicked, this, &frmHelp::Label4_Click);
}

// Creates one link in the shared style; the position and size are in twips. The dialog is its
// parent and deletes it, and the caller still has to connect clicked.
LabelLink* frmHelp::addLink(const char* name, const QString& caption, const QString& address,
                            int left, int top, int width, int height)
{
    auto* label = new LabelLink(caption, address, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(twipRect(left, top, width, height));
    label->setFont(timesBold(true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Works on a copy of the label's own palette, so the colour roles other than WindowText stay
    // as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 192));
    label->setPalette(palette);
    label->setCursor(pointingHand());
    return label;
}

void frmHelp::showHelp(Services& services, QWidget* parent)
{
    // A local object is enough because exec returns only once the window has closed.
    frmHelp help(services, parent);
    help.exec();
}

// Returns an empty string when the resource cannot be opened, so the window still appears, with an
// empty box. Text mode turns CRLF into a single newline, which the trimming at the end relies on.
QString frmHelp::helpText()
{
    QFile file(QStringLiteral(":/resources/help.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    // Each call replaces all occurrences, and the calls run in sequence: a value that itself
    // contained a later placeholder would have it filled in too.
    text.replace(QStringLiteral("{contact}"), Settings::contactAddress());
    text.replace(QStringLiteral("{site}"), Settings::programWebAddress());
    // Placeholders count from 1 and the list from 0, so purses[0] fills {purse1}. With two purses,
    // a {purse3} in the text would stay as written.
    const QStringList purses = Settings::paymentPurses();
    for (qsizetype i = 0; i < purses.size(); ++i)
        text.replace(QStringLiteral("{purse%1}").arg(i + 1), purses[i]);
    text.replace(QStringLiteral("{egold}"), Settings::egoldAccount());
    // The last line ends like every other; the box would show it as one more empty line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

void frmHelp::Label1_Click()
{
    AddressPolicy::open(m_services, this, Label1->address());
}

void frmHelp::Label2_Click()
{
    AddressPolicy::open(m_services, this, Label2->address());
}

void frmHelp::Label3_Click()
{
    // The same page as the main window's casino link.
    AddressPolicy::open(m_services, this, Label3->address());
}

void frmHelp::Label4_Click()
{
    AddressPolicy::open(m_services, this, Label4->address());
}
