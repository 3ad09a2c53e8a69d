// The main window as laid out: positions, faces, colours, menus, tab order, the toolbar
// buttons with their pressed look, and the advertisement links.
#include "Settings.h"
#include "catalogue/OpenCatalogue.h"
#include "support/LocalHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "ui/Fonts.h"
#include "ui/LazyIconStyle.h"
#include "ui/main/MainWindowLayout.h"
#include "ui/main/PictureButton.h"
#include "ui/main/frmZelmora.h"
#include "ui/main/test/LinkTestRun.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

const QStringList siteLines = {
    QStringLiteral("Полезные сайты"), QStringLiteral("http://www.example.ru/"),
    QStringLiteral("Пример: первый сайт"), QStringLiteral("http://www.example.com/"),
    QStringLiteral("Second site")};

// Twips to pixels at 96 dpi, to the nearest pixel.
int px(int twips)
{
    return int(std::lround(twips / 15.0));
}

QPoint outside(QWidget* widget)
{
    return QPoint(widget->width() + 20, widget->height() / 2);
}

// What the desktop delivers for a double click: press, release, double click, release.
void doubleClick(QWidget* widget, QPoint pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void geometry_data();
    void geometry();
    void separatorLines_data();
    void separatorLines();
    void windowProperties();
    void faces_data();
    void faces();
    void installedFaces_data();
    void installedFaces();
    void coloursAndFlags();
    void stacking();
    void menus();
    void helpOnTheMenuBarRunsAtOnce();
    void shortcuts_data();
    void shortcuts();
    void accessKeysRunTheirItems_data();
    void accessKeysRunTheirItems();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();

    void toolbarButtonTriggersItsMenuItem_data();
    void toolbarButtonTriggersItsMenuItem();
    void toolbarCommandsRun();
    void pressedLook_data();
    void pressedLook();
    void frameStaysWhileAnyButtonIsHeld();
    void disabledButtonTakesNoInput();

    void advertisementLinks();
    void handPointer();

    void menuBarArrowsAreTheStylesOwn_data();
    void menuBarArrowsAreTheStylesOwn();
};

void tst_MainWindow::cleanup()
{
    verifyNoWindowLeft();
}

void tst_MainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");

    using MainWindowLayout::In;
    for (const MainWindowLayout::Place& place : MainWindowLayout::places) {
        const QString container = place.in == In::Client  ? QStringLiteral("client")
                                  : place.in == In::Strip ? QStringLiteral("Picture1")
                                                          : QStringLiteral("Frame1");
        QTest::newRow(place.name) << QString::fromLatin1(place.name) << container
                                  << QRect(place.left, place.top, place.width, place.height);
    }
}

void tst_MainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);

    MainWindowFixture f(siteLines);
    f.start();
    QWidget* widget = f.window->findChild<QWidget*>(name);
    QWidget* parent = container == u"client" ? f.window->centralWidget()
                                             : f.window->findChild<QWidget*>(container);
    QVERIFY(widget);
    QVERIFY(parent);
    QVERIFY(parent->isAncestorOf(widget));

    QPoint origin = widget->mapTo(parent, QPoint(0, 0));
    // The strip's controls are placed inside its frame.
    if (auto* strip = qobject_cast<QFrame*>(parent); strip && container == u"Picture1")
        origin -= strip->contentsRect().topLeft();
    const QRect expected(px(twips.left()), px(twips.top()), px(twips.width()), px(twips.height()));
    QCOMPARE(QRect(origin, widget->size()), expected);
    QVERIFY(widget->isVisible());
}

void tst_MainWindow::separatorLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    for (const MainWindowLayout::Separator& line : MainWindowLayout::separators)
        QTest::newRow(line.name) << QString::fromLatin1(line.name) << line.x << line.top
                                 << line.bottom;
}

void tst_MainWindow::separatorLines()
{
    QFETCH(QString, name);
    QFETCH(int, x);
    QFETCH(int, top);
    QFETCH(int, bottom);

    MainWindowFixture f(siteLines);
    f.start();
    auto* strip = f.control<QFrame>("Picture1");
    auto* line = f.window->findChild<QWidget*>(name);
    QVERIFY(line);
    QCOMPARE(line->parentWidget(), strip);
    const QRect inside = strip->contentsRect();
    const QRect drawn = line->geometry().translated(-inside.topLeft());
    // 3 pixels wide about x, from its top down to where the strip's inside ends.
    QCOMPARE(drawn.left(), px(x) - 1);
    QCOMPARE(drawn.width(), 3);
    QCOMPARE(drawn.top(), px(top));
    QVERIFY(px(bottom) > inside.height());
    QCOMPARE(drawn.bottom(), inside.height() - 1);

    // Drawn in the window background colour (white), not the button face of the strip.
    const QImage image = strip->grab().toImage();
    const QColor base = strip->palette().color(QPalette::Base);
    QVERIFY(base != strip->palette().color(QPalette::Button));
    for (int dx = -1; dx <= 1; ++dx)
        QCOMPARE(image.pixelColor(inside.left() + px(x) + dx, inside.top() + px(top) + 5), base);
}

void tst_MainWindow::windowProperties()
{
    MainWindowFixture f(siteLines);
    f.start();
    frmZelmora& w = *f.window;
    QCOMPARE(w.centralWidget()->size(), QSize(543, 318));
    QCOMPARE(w.windowTitle(), QStringLiteral("Zelmora 05  -  Полезные сайты"));

    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    // Fixed size: the menu bar plus the client area, and no resizing.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.height(), w.menuBar()->height() + 318);
    const QSize before = w.size();
    w.resize(900, 700);
    QCoreApplication::processEvents();
    QCOMPARE(w.size(), before);

    const QList<QSize> sizes = w.windowIcon().availableSizes();
    QVERIFY2(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)),
             qPrintable(QStringLiteral("icon sizes: %1").arg(sizes.size())));

    // The window's own face shows nowhere: not even in the menu bar.
    QVERIFY(!w.menuBar()->font().bold());
}

void tst_MainWindow::faces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("style"); // b bold, i italic, u underlined
    QTest::addColumn<QString>("sample");

    const QString tnr = QStringLiteral("Times New Roman");
    const QString arial = QStringLiteral("Arial");
    const QString msSans = QStringLiteral("MS Sans Serif");
    // Sizes in points at 96 dpi: 8.25 -> 11, 9.75 -> 13, 11.25 -> 15, 12 -> 16, 12.75 -> 17.
    QTest::newRow("Text1") << "Text1" << tnr << 13 << "biu"
                           << "On-line КАЗИНО";
    QTest::newRow("Text2") << "Text2" << tnr << 13 << "biu"
                           << "E-GOLD";
    QTest::newRow("Label4") << "Label4" << tnr << 16 << "b"
                            << "Каталоги";
    QTest::newRow("Label1") << "Label1" << tnr << 16 << "b"
                            << "Ссылки";
    QTest::newRow("Label2") << "Label2" << tnr << 16 << "b"
                            << "Описание";
    QTest::newRow("FileKatalog") << "FileKatalog" << tnr << 13 << "b"
                                 << "link.zlmr";
    QTest::newRow("lstTest") << "lstTest" << arial << 13 << ""
                             << "0123456789+-";
    QTest::newRow("lstLink") << "lstLink" << arial << 13 << ""
                             << "http://www.пример.рф/";
    QTest::newRow("txtDesc") << "txtDesc" << tnr << 17 << ""
                             << "Описание, ёЁ; description";
    QTest::newRow("LblNumSite") << "LblNumSite" << tnr << 15 << "b"
                                << "Всего ссылок:  2";
    QTest::newRow("Label6") << "Label6" << tnr << 11 << "b"
                            << "Двойной клик \"Shift\"";
    QTest::newRow("Frame1") << "Frame1" << arial << 11 << "b"
                            << "Select";
    QTest::newRow("optMail") << "optMail" << msSans << 11 << ""
                             << "Mails";
    QTest::newRow("optSite") << "optSite" << msSans << 11 << ""
                             << "Sites";
    // What names no face of its own is in the forms' default one, whatever the desktop's
    // theme asks for menus.
    QTest::newRow("menu bar") << "" << msSans << 11 << ""
                              << "File Links Help";
    QTest::newRow("mnuFile") << "mnuFile" << msSans << 11 << ""
                             << "Load Save";
    QTest::newRow("mnuLinks") << "mnuLinks" << msSans << 11 << ""
                              << "Add Edit Delete Test";
}

void tst_MainWindow::faces()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(QString, style);
    QFETCH(QString, sample);

    // A theme that gives menus a face of its own, as desktops do (and as fontconfig's
    // "Sans Serif" is Liberation Mono where only the Liberation faces are installed).
    const QFont themed(QStringLiteral("Liberation Mono"), 14);
    for (const char* className : {"QMenuBar", "QMenu"})
        QApplication::setFont(themed, className);
    const auto restore = qScopeGuard([] { Fonts::applyStandard(); });
    MainWindowFixture f(siteLines);
    f.start();
    QWidget* widget = name.isEmpty() ? f.window->menuBar() : f.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    const QFont font = widget->font();
    // The named face is asked for, first wherever it is installed, and the face drawn is it
    // or its substitute.
    const QStringList requested = font.families();
    QVERIFY2(requested.contains(family), qPrintable(requested.join(u", ")));
    if (Fonts::isInstalled(QFontDatabase::families(), family))
        QCOMPARE(requested.value(0), family);
    QVERIFY2(QStringList({family, Fonts::substituteFor(family)}).contains(QFontInfo(font).family()),
             qPrintable(QFontInfo(font).family()));
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.bold(), style.contains(u'b'));
    QCOMPARE(font.italic(), style.contains(u'i'));
    QCOMPARE(font.underline(), style.contains(u'u'));

    // The face really drawn (the substitute where the named one is missing) has that size and
    // a glyph for every letter the control shows, Cyrillic included: no boxes.
    const QFontInfo drawn(font);
    QCOMPARE(drawn.pixelSize(), pixels);
    QCOMPARE(drawn.bold(), style.contains(u'b'));
    const QFontMetrics metrics(font);
    for (const QChar c : sample)
        QVERIFY2(
            metrics.inFont(c),
            qPrintable(QStringLiteral("no glyph for %1 in %2").arg(QString(c), drawn.family())));
}

// How the font database lists what is installed, one face made by two foundries included.
void tst_MainWindow::installedFaces_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("arial");
    const QString liberation = QStringLiteral("Liberation Sans");
    QTest::newRow("listed") << QStringList{liberation, QStringLiteral("Arial")} << true;
    QTest::newRow("other case") << QStringList{QStringLiteral("ARIAL")} << true;
    QTest::newRow("two foundries")
        << QStringList{QStringLiteral("Arial [Monotype]"), QStringLiteral("Arial [Ascender]")}
        << true;
    QTest::newRow("a longer name")
        << QStringList{QStringLiteral("Arial Black"), liberation} << false;
    QTest::newRow("missing") << QStringList{liberation} << false;
}

void tst_MainWindow::installedFaces()
{
    QFETCH(QStringList, installed);
    QFETCH(bool, arial);
    QCOMPARE(Fonts::isInstalled(installed, QStringLiteral("Arial")), arial);
}

void tst_MainWindow::coloursAndFlags()
{
    MainWindowFixture f(siteLines);
    f.start();

    auto* count = f.control<QLabel>("LblNumSite");
    QCOMPARE(count->text(), QStringLiteral("Всего ссылок:  2"));
    QVERIFY(count->autoFillBackground());
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    QCOMPARE(count->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::ButtonText));
    QCOMPARE(count->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    {
        const QImage image = count->grab().toImage();
        QCOMPARE(image.pixelColor(1, 1), QApplication::palette().color(QPalette::ButtonText));
    }

    for (const char* name : {"Text1", "Text2"}) {
        auto* link = f.control<QLineEdit>(name);
        QVERIFY(link->isReadOnly());
        QVERIFY(!link->hasFrame());
        QCOMPARE(link->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(link->palette().color(QPalette::Text), QColor(0, 0, 192));
        QCOMPARE(link->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Button));
        // Typing changes nothing.
        const QString before = link->text();
        QTest::keyClicks(link, QStringLiteral("xyz"));
        QCOMPARE(link->text(), before);
    }

    for (const char* name : {"Label4", "Label1", "Label2", "Label6"}) {
        auto* label = f.control<QLabel>(name);
        QVERIFY2(!label->autoFillBackground(), name);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
    auto* hint = f.control<QLabel>("Label6");
    QVERIFY(hint->wordWrap());
    QCOMPARE(hint->text(), QStringLiteral("Двойной клик по ссылке приведет к ее открытию. "
                                          "Желательно при этом удерживать клавишу \"Shift\""));

    auto* numbers = f.control<QListView>("lstTest");
    QVERIFY(!numbers->isEnabled());
    QCOMPARE(numbers->palette().color(QPalette::Disabled, QPalette::Base),
             numbers->palette().color(QPalette::Active, QPalette::Base));
    auto* links = f.control<QListView>("lstLink");
    QVERIFY(links->isEnabled());
    QCOMPARE(links->selectionMode(), QAbstractItemView::SingleSelection);

    auto* desc = f.control<QPlainTextEdit>("txtDesc");
    QVERIFY(desc->isReadOnly());
    QVERIFY(desc->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(desc->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(desc->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(desc->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    QVERIFY(f.control<QRadioButton>("optSite")->isChecked());
    QVERIFY(!f.control<QRadioButton>("optMail")->isChecked());
    QCOMPARE(f.control<QGroupBox>("Frame1")->title(), QStringLiteral("Select"));

    // Hidden as laid out: the title holder (its caption replaced by the catalogue's title).
    auto* title = f.control<QLabel>("lblOpenFile");
    QVERIFY(!title->isVisible());
    QCOMPARE(title->text(), QStringLiteral("Полезные сайты"));

    // Flat at start, each showing its own picture.
    QList<QImage> pictures;
    for (const char* name :
         {"Picture2", "Picture3", "Picture4", "Picture5", "Picture6", "Picture7", "Picture8"}) {
        auto* button = f.control<PictureButton>(name);
        QVERIFY2(!button->isPressed(), name);
        const QImage picture = button->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() >= 2, name);
        QVERIFY2(!pictures.contains(picture), name);
        pictures.append(picture);
    }
}

void tst_MainWindow::stacking()
{
    MainWindowFixture f(siteLines);
    f.start();
    QWidget* client = f.window->centralWidget();
    const auto topmostAt = [client](QPoint point) { return client->childAt(point); };

    // Save lies on the window over the strip and is drawn above it.
    auto* save = f.control("Picture3");
    QCOMPARE(save->parentWidget(), client);
    QCOMPARE(topmostAt(save->geometry().center()), save);

    // Captions are drawn under the lists they touch: the list owns the shared pixel row.
    auto* links = f.control("lstLink");
    const QPoint shared(links->geometry().center().x(), links->geometry().top());
    QVERIFY(f.control("Label1")->geometry().contains(shared));
    QWidget* hit = topmostAt(shared);
    QVERIFY(hit == links || links->isAncestorOf(hit));

    // "Sites" reaches past its frame and is cut off at the frame's edge.
    auto* frame = f.control("Frame1");
    auto* sites = f.control("optSite");
    QVERIFY(sites->geometry().right() > frame->width());
    QCOMPARE(frame->childAt(frame->width() - 1, sites->geometry().center().y()), sites);
}

void tst_MainWindow::menus()
{
    MainWindowFixture f(siteLines);
    f.start();
    const QList<QAction*> bar = f.window->menuBar()->actions();
    QStringList titles;
    for (QAction* a : bar)
        titles << a->text();
    // Alt and the underlined letter open each of them.
    QCOMPARE(titles, (QStringList{"&File", "&Links", "&Help"}));

    // Each item with its keys, as the menu shows them: the caption as it reads (the "&" before
    // its access key is not shown, nor read out), the access key's letter, the shortcuts. Every
    // item has its access key, none twice in a menu.
    const auto items = [](QMenu* menu) {
        QStringList texts;
        QSet<QString> accessKeys;
        const auto actions = menu->actions();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(menu);
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QAction* a = actions[i];
            if (a->isSeparator()) {
                texts << QStringLiteral("(separator)");
                continue;
            }
            const QString caption = QString(a->text()).remove(u'&');
            const QString accessKey = QKeySequence::mnemonic(a->text()).toString();
            texts << a->objectName() + u'=' + caption + u'|' + accessKey.mid(4) + u'|' +
                         QKeySequence::listToString(a->shortcuts());
            [&] {
                QVERIFY2(accessKey.startsWith(QLatin1String("Alt+")), qPrintable(a->text()));
                QVERIFY2(!accessKeys.contains(accessKey), qPrintable(a->text()));
                QVERIFY(reader && reader->child(int(i)));
                QCOMPARE(reader->child(int(i))->text(QAccessible::Name), caption);
            }();
            accessKeys.insert(accessKey);
            if (a->isChecked())
                texts << QStringLiteral("(checked)");
        }
        return texts;
    };
    QCOMPARE(bar[0]->menu()->objectName(), QStringLiteral("mnuFile"));
    QCOMPARE(items(bar[0]->menu()), (QStringList{"mnuLoad=Load|L|Ctrl+O", "mnuSave=Save|S|Ctrl+S",
                                                 "mnuQuit=Quit|Q|Ctrl+Q"}));
    QCOMPARE(bar[1]->menu()->objectName(), QStringLiteral("mnuLinks"));
    QCOMPARE(
        items(bar[1]->menu()),
        (QStringList{"mnuADD=Add|A|Ins", "mnuEDIT=Edit|E|F2", "mnuDelete=Delete|D|Del",
                     "mnuTest=Test|T|F5", "mnuFind=Find...|F|Ctrl+F", "mnuFindNext=Find next|N|F3",
                     "mnuFindPrevious=Find previous|P|Shift+F3", "mnuNextDead=Next dead link|L|F4",
                     "mnuMoved=Update moved links...|M|Ctrl+U",
                     "mnuOpenArchived=Open archived copy|O|Ctrl+Shift+O",
                     "mnuArchive=Look up archived copies|C|", "mnuUndo=Undo|U|Ctrl+Z",
                     "mnuRedo=Redo|R|Ctrl+Y; Ctrl+Shift+Z"}));
    // Off until the user turns it on: it sends the dead links to a third party.
    QVERIFY(f.action("mnuArchive")->isCheckable());
    QCOMPARE(bar[2]->objectName(), QStringLiteral("mnuHelp"));
    QCOMPARE(bar[2]->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(!bar[2]->menu());

    // Access keys in the menus only.
    const auto buttons = f.window->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        QVERIFY2(!b->text().contains(u'&'), qPrintable(b->text()));
}

void tst_MainWindow::helpOnTheMenuBarRunsAtOnce()
{
    MainWindowFixture f(siteLines);
    f.start();
    QMenuBar* bar = f.window->menuBar();
    QString shown;
    f.answers.expect([&](QWidget* modal) {
        shown = modal->objectName();
        modal->close();
    });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(f.action("mnuHelp")).center());
    QTRY_COMPARE(shown, QStringLiteral("frmHelp"));
    QVERIFY(!bar->activeAction() || !bar->activeAction()->menu());
}

// Each key in the states that matter to its command: it runs the command, or, with nothing to
// act on, does what its menu item does then.
void tst_MainWindow::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // "row": entry 1 selected; "none": nothing selected; "unsaved": entry 0 deleted first;
    // "undone": entry 0 deleted and the deletion undone; "running": a test run under way.
    QTest::addColumn<QString>("state");
    // "modal NAME": a modal window of that name opens (and is closed); "message TEXT"; "menu
    // NAME": that drop-down menu opens; "find": the Find window opens; "nothing"; "deleted";
    // "restored", "redone": entry 0 is back, or gone again; "saved"; "stopped"; "opened";
    // "closed".
    QTest::addColumn<QString>("effect");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    QTest::newRow("Ctrl+O Load") << int(Qt::Key_O) << ctrl << "none"
                                 << "modal QFileDialog";
    QTest::newRow("Ctrl+S Save") << int(Qt::Key_S) << ctrl << "unsaved"
                                 << "saved";
    QTest::newRow("Insert Add") << int(Qt::Key_Insert) << none << "none"
                                << "modal frmAdd";
    QTest::newRow("F2 Edit") << int(Qt::Key_F2) << none << "row"
                             << "modal frmEdit";
    QTest::newRow("F2 with no row") << int(Qt::Key_F2) << none << "none"
                                    << "nothing";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "row"
                            << "deleted";
    QTest::newRow("Delete with no row") << int(Qt::Key_Delete) << none << "none"
                                        << "nothing";
    QTest::newRow("F5 Test, offline") << int(Qt::Key_F5) << none << "none"
                                      << "message Cannot find server";
    QTest::newRow("F5 stops a run") << int(Qt::Key_F5) << none << "running"
                                    << "stopped";
    QTest::newRow("F1 Help") << int(Qt::Key_F1) << none << "none"
                             << "modal frmHelp";
    QTest::newRow("Ctrl+F Find") << int(Qt::Key_F) << ctrl << "row"
                                 << "find";
    QTest::newRow("F3 with no text yet") << int(Qt::Key_F3) << none << "row"
                                         << "find";
    QTest::newRow("Shift+F3 with no text yet") << int(Qt::Key_F3) << shift << "row"
                                               << "find";
    QTest::newRow("F4 before any run") << int(Qt::Key_F4) << none << "row"
                                       << "message No link was found dead.";
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << "unsaved"
                            << "restored";
    QTest::newRow("Ctrl+Z with nothing done") << int(Qt::Key_Z) << ctrl << "row"
                                              << "nothing";
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << "undone"
                            << "redone";
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << "undone"
                                  << "redone";
    QTest::newRow("Ctrl+Y with nothing undone") << int(Qt::Key_Y) << ctrl << "unsaved"
                                                << "nothing";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << "row"
                            << "closed";
    QTest::newRow("Ctrl+Q, unsaved: the save prompt") << int(Qt::Key_Q) << ctrl << "unsaved"
                                                      << "modal frmSave";
    QTest::newRow("Enter opens the row") << int(Qt::Key_Return) << none << "row"
                                         << "opened";
    QTest::newRow("Enter with no row") << int(Qt::Key_Return) << none << "none"
                                       << "nothing";
    QTest::newRow("Alt alone: the menu bar") << int(Qt::Key_Alt) << none << "none"
                                             << "menu bar";
    QTest::newRow("Alt+F") << int(Qt::Key_F) << alt << "none"
                           << "menu mnuFile";
    QTest::newRow("Alt+L") << int(Qt::Key_L) << alt << "none"
                           << "menu mnuLinks";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << alt << "none"
                           << "modal frmHelp";
}

void tst_MainWindow::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, state);
    QFETCH(QString, effect);

    LocalHttpServer server;
    QVERIFY(server.listen() != 0);
    LocalHttpServer::Response silent;
    silent.silent = true;
    server.route(QStringLiteral("/silent"), silent);
    MainWindowFixture f({QStringLiteral("Keys"), QStringLiteral("http://a.example/"),
                         QStringLiteral("A"), server.base() + QStringLiteral("/silent"),
                         QStringLiteral("B")});
    f.start();
    f.folder.connection->online = effect != u"message Cannot find server";
    const QByteArray file = f.folder.read(QStringLiteral("link.zlmr"));
    if (state == u"row") {
        f.click(1);
    } else if (state == u"unsaved" || state == u"undone") {
        f.click(0);
        f.action("mnuDelete")->trigger();
        if (state == u"undone")
            f.action("mnuUndo")->trigger();
    } else if (state == u"running") {
        f.action("mnuTest")->trigger();
        QVERIFY(f.window->testRun().isRunning());
    }
    const WindowState before = f.state();
    const int selected = f.window->selectedIndex();

    QString modal;
    if (effect.startsWith(u"modal ") || effect.startsWith(u"message ")) {
        f.answers.expect([&](QWidget* window) {
            modal = window->objectName().isEmpty()
                        ? QString::fromLatin1(window->metaObject()->className())
                        : window->objectName();
            if (auto* box = qobject_cast<QMessageBox*>(window))
                modal = box->text();
            if (effect == u"modal frmSave")
                ModalAnswerer::clickButton(window, QStringLiteral("Command2"));
            else if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        });
    }
    f.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(f.answers.pending(), 0);

    const QStringList links = before.links;
    if (effect.startsWith(u"modal ")) {
        QCOMPARE(modal, effect.mid(6));
    } else if (effect.startsWith(u"message ")) {
        QCOMPARE(modal, effect.mid(8));
        QCOMPARE(f.window->selectedIndex(), selected);
    } else if (effect == u"menu bar") {
        QMenuBar* bar = f.window->menuBar();
        QTRY_COMPARE(bar->activeAction(), bar->actions().first());
        QVERIFY(bar->hasFocus());
        QTest::keyClick(bar, Qt::Key_Escape);
    } else if (effect.startsWith(u"menu ")) {
        auto* menu = f.window->findChild<QMenu*>(effect.mid(5));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    } else if (effect == u"find") {
        auto* find = f.window->findChild<QWidget*>(QStringLiteral("frmFind"));
        QVERIFY(find && find->isVisible());
        find->close();
        QCOMPARE(f.state(), before);
    } else if (effect == u"nothing") {
        QCOMPARE(f.state(), before);
        QCOMPARE(f.window->selectedIndex(), selected);
        QVERIFY(f.folder.shell->opened.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    } else if (effect == u"deleted") {
        QCOMPARE(f.links(), QStringList{links.first()});
    } else if (effect == u"restored") {
        QCOMPARE(f.links().size(), 2);
        QVERIFY(f.window->BoolForSAve());
    } else if (effect == u"redone") {
        QCOMPARE(f.links().size(), 1);
        QVERIFY(!f.window->BoolForSAve());
    } else if (effect == u"saved") {
        QVERIFY(f.window->BoolForSAve());
        QVERIFY(f.folder.read(QStringLiteral("link.zlmr")) != file);
    } else if (effect == u"stopped") {
        QVERIFY(!f.window->testRun().isRunning());
    } else if (effect == u"opened") {
        QCOMPARE(f.folder.shell->opened, QList<QUrl>{QUrl(links.at(1))});
    } else if (effect == u"closed") {
        QVERIFY(!f.window->isVisible());
    }
    if (effect == u"modal frmSave")
        QVERIFY(!f.window->isVisible());
    f.window->testRun().stop();
}

void tst_MainWindow::accessKeysRunTheirItems_data()
{
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("itemKey");
    QTest::addColumn<QString>("item");
    QTest::newRow("Alt+F, then S: Save") << int(Qt::Key_F) << int(Qt::Key_S) << "mnuSave";
    QTest::newRow("Alt+L, then E: Edit") << int(Qt::Key_L) << int(Qt::Key_E) << "mnuEDIT";
    QTest::newRow("Alt+L, then P: Find previous")
        << int(Qt::Key_L) << int(Qt::Key_P) << "mnuFindPrevious";
}

// With its menu open, an item's underlined letter runs it.
void tst_MainWindow::accessKeysRunTheirItems()
{
    QFETCH(int, menuKey);
    QFETCH(int, itemKey);
    QFETCH(QString, item);

    MainWindowFixture f(siteLines);
    f.start();
    f.click(0);
    QAction* action = f.action(qPrintable(item));
    QVERIFY(action);
    // What the item would do is not looked at here: only that the letter runs it.
    action->disconnect();
    QSignalSpy triggered(action, &QAction::triggered);
    f.press(Qt::Key(menuKey), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QWidget* menu = QApplication::activePopupWidget();
    QTest::keyClick(menu, Qt::Key(itemKey));
    QTRY_COMPARE(triggered.size(), 1);
    QTRY_VERIFY(!menu->isVisible());
}

void tst_MainWindow::tabOrder()
{
    MainWindowFixture f(siteLines);
    f.start();
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The link list holds the focus when the window first shows.
    QCOMPARE(QApplication::focusWidget(), f.control("lstLink"));

    // The options are one stop, at the chosen one.
    const QStringList expected = {"txtDesc",     "optSite",  "Picture1", "Picture3", "Picture2",
                                  "Picture4",    "Picture5", "Picture6", "Picture7", "Picture8",
                                  "FileKatalog", "Text1",    "Text2",    "lstLink"};
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);

    // Choosing "Mails" moves the stop there.
    f.folder.write(QStringLiteral("mail.zlmr"), catalogueBytes({"Почта", "a@example.ru", "A"}));
    auto* mails = f.control<QRadioButton>("optMail");
    QTest::mouseClick(mails, Qt::LeftButton);
    QVERIFY(mails->isChecked());
    f.control("txtDesc")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), mails);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Picture1"));
}

void tst_MainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("Picture2") << "Picture2"
                              << "Load";
    QTest::newRow("Picture3") << "Picture3"
                              << "Save";
    QTest::newRow("Picture4") << "Picture4"
                              << "Add link";
    QTest::newRow("Picture7") << "Picture7"
                              << "Delete link";
    QTest::newRow("Picture6") << "Picture6"
                              << "Edit link";
    QTest::newRow("Picture8") << "Picture8"
                              << "Test links";
    QTest::newRow("Picture5") << "Picture5"
                              << "Help";
    QTest::newRow("Text1") << "Text1"
                           << "On-line КАЗИНО";
    QTest::newRow("Text2") << "Text2"
                           << "E-GOLD";
    QTest::newRow("FileKatalog") << "FileKatalog"
                                 << "Каталоги";
    QTest::newRow("lstLink") << "lstLink"
                             << "Ссылки";
    QTest::newRow("txtDesc") << "txtDesc"
                             << "Описание";
    QTest::newRow("lstTest") << "lstTest"
                             << "Номера ссылок";
}

void tst_MainWindow::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    MainWindowFixture f(siteLines);
    f.start();
    auto* widget = f.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Name), spoken);
    if (auto* button = qobject_cast<PictureButton*>(widget))
        QCOMPARE(button->toolTip(), spoken);
}

void tst_MainWindow::toolbarButtonTriggersItsMenuItem_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("item");
    // The window the command opens, closed at once: the file dialog, the Add window, the
    // message that there is no connection, the help window.
    QTest::addColumn<bool>("opensWindow");
    QTest::newRow("Load") << "Picture2"
                          << "mnuLoad" << true;
    QTest::newRow("Save") << "Picture3"
                          << "mnuSave" << false;
    QTest::newRow("Add link") << "Picture4"
                              << "mnuADD" << true;
    QTest::newRow("Delete link") << "Picture7"
                                 << "mnuDelete" << false;
    QTest::newRow("Edit link") << "Picture6"
                               << "mnuEDIT" << false;
    QTest::newRow("Test links") << "Picture8"
                                << "mnuTest" << true;
    QTest::newRow("Help") << "Picture5"
                          << "mnuHelp" << true;
}

void tst_MainWindow::toolbarButtonTriggersItsMenuItem()
{
    QFETCH(QString, button);
    QFETCH(QString, item);
    QFETCH(bool, opensWindow);

    MainWindowFixture f(siteLines);
    f.start();
    // No network for the test run: it ends at its connection check.
    f.folder.connection->online = false;
    const auto actions = f.window->findChildren<QAction*>();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction* a : actions)
        spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::triggered));

    if (opensWindow)
        f.answers.expect([](QWidget* modal) { modal->close(); });
    QTest::mouseClick(f.window->findChild<QWidget*>(button), Qt::LeftButton);
    for (std::size_t i = 0; i < spies.size(); ++i) {
        const int expected = actions[qsizetype(i)]->objectName() == item ? 1 : 0;
        QVERIFY2(spies[i]->count() == expected, qPrintable(actions[qsizetype(i)]->objectName()));
    }
}

void tst_MainWindow::toolbarCommandsRun()
{
    MainWindowFixture f(siteLines);
    f.start();
    f.folder.write(QStringLiteral("other.zlmr"),
                   catalogueBytes({"Other", "http://other.example/", "x"}));

    // Save writes the lists back even with nothing changed.
    QVERIFY(QFile::remove(f.folder.filePath(QStringLiteral("link.zlmr"))));
    QTest::mouseClick(f.control("Picture3"), Qt::LeftButton);
    QCOMPARE(f.folder.read(QStringLiteral("link.zlmr")), catalogueBytes(siteLines));

    // Load asks for a file and opens it.
    {
        f.answers.expect([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            dialog->selectFile(f.folder.filePath(QStringLiteral("other.zlmr")));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(f.control("Picture2"), Qt::LeftButton);
        QCOMPARE(f.answers.pending(), 0);
        QCOMPARE(f.window->FileNameLoad(), QStringLiteral("other.zlmr"));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Zelmora 05  -  Other"));
    }

    // Help shows the help window.
    {
        QString shown;
        f.answers.expect([&](QWidget* modal) {
            shown = modal->objectName();
            modal->close();
        });
        QTest::mouseClick(f.control("Picture5"), Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("frmHelp"));
    }
}

void tst_MainWindow::pressedLook_data()
{
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::addColumn<bool>("releaseInside");
    QTest::addColumn<int>("commands");
    QTest::newRow("left, released over it") << Qt::LeftButton << true << 1;
    QTest::newRow("left, released outside") << Qt::LeftButton << false << 0;
    QTest::newRow("right, released over it") << Qt::RightButton << true << 0;
    QTest::newRow("right, released outside") << Qt::RightButton << false << 0;
    QTest::newRow("middle") << Qt::MiddleButton << true << 0;
}

void tst_MainWindow::pressedLook()
{
    QFETCH(Qt::MouseButton, mouseButton);
    QFETCH(bool, releaseInside);
    QFETCH(int, commands);

    MainWindowFixture f(siteLines);
    f.start();
    auto* save = f.control<PictureButton>("Picture3");
    QSignalSpy triggered(f.action("mnuSave"), &QAction::triggered);
    const QImage flat = save->grab().toImage();

    QTest::mousePress(save, mouseButton, {}, save->rect().center());
    QVERIFY(save->isPressed());
    QCOMPARE(save->frameShadow(), QFrame::Sunken);
    QVERIFY(save->grab().toImage() != flat);

    QTest::mouseRelease(save, mouseButton, {},
                        releaseInside ? save->rect().center() : outside(save));
    QVERIFY(!save->isPressed());
    QCOMPARE(save->grab().toImage(), flat);
    QCOMPARE(triggered.count(), commands);
}

void tst_MainWindow::frameStaysWhileAnyButtonIsHeld()
{
    MainWindowFixture f(siteLines);
    f.start();
    auto* save = f.control<PictureButton>("Picture3");
    QSignalSpy triggered(f.action("mnuSave"), &QAction::triggered);
    const QPoint centre = save->rect().center();

    QTest::mousePress(save, Qt::LeftButton, {}, centre);
    QTest::mousePress(save, Qt::RightButton, {}, centre);
    QTest::mouseRelease(save, Qt::RightButton, {}, centre);
    QVERIFY(save->isPressed());
    QTest::mouseRelease(save, Qt::LeftButton, {}, centre);
    QVERIFY(!save->isPressed());
    QCOMPARE(triggered.count(), 1);

    // A double click is one command: its second press shows the frame, nothing more.
    doubleClick(save, centre);
    QVERIFY(!save->isPressed());
    QCOMPARE(triggered.count(), 2);
}

void tst_MainWindow::disabledButtonTakesNoInput()
{
    MainWindowFixture f(siteLines);
    f.start();
    f.folder.connection->online = false;
    auto* test = f.control<PictureButton>("Picture8");
    QSignalSpy triggered(f.action("mnuTest"), &QAction::triggered);

    test->setEnabled(false);
    QTest::mousePress(test, Qt::LeftButton, {}, test->rect().center());
    QVERIFY(!test->isPressed());
    QTest::mouseRelease(test, Qt::LeftButton, {}, test->rect().center());
    QCOMPARE(triggered.count(), 0);

    // Disabled while held: the frame goes at once, and the late release runs nothing.
    test->setEnabled(true);
    QTest::mousePress(test, Qt::LeftButton, {}, test->rect().center());
    QVERIFY(test->isPressed());
    test->setEnabled(false);
    QVERIFY(!test->isPressed());
    test->setEnabled(true);
    QTest::mouseRelease(test, Qt::LeftButton, {}, test->rect().center());
    QCOMPARE(triggered.count(), 0);
}

void tst_MainWindow::advertisementLinks()
{
    MainWindowFixture f(siteLines);
    f.start();
    auto* casino = f.control("Text1");
    auto* egold = f.control("Text2");

    QTest::mouseClick(casino, Qt::LeftButton, {}, casino->rect().center());
    QCOMPARE(f.folder.shell->opened, (QList<QUrl>{QUrl(Settings::casinoAddress())}));

    QTest::mouseClick(egold, Qt::LeftButton, {}, egold->rect().center());
    QCOMPARE(f.folder.shell->opened.size(), 2);
    QCOMPARE(f.folder.shell->opened.last(), QUrl(Settings::egoldAddress()));

    // Pressed on the link and let go elsewhere, or another button: nothing opens.
    QTest::mousePress(egold, Qt::LeftButton, {}, egold->rect().center());
    QTest::mouseRelease(egold, Qt::LeftButton, {}, outside(egold));
    QTest::mouseClick(egold, Qt::RightButton, {}, egold->rect().center());
    QCOMPARE(f.folder.shell->opened.size(), 2);

    // A double click opens the page once.
    doubleClick(egold, egold->rect().center());
    QCOMPARE(f.folder.shell->opened.size(), 3);
}

void tst_MainWindow::handPointer()
{
    MainWindowFixture f(siteLines);
    f.start();
    for (const char* name : {"Text1", "Text2"}) {
        const QCursor cursor = f.control(name)->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
        const QImage hand = cursor.pixmap().toImage();
        QCOMPARE(hand.size(), QSize(32, 32));
        // The hot spot is the fingertip: drawn, with nothing above it.
        QCOMPARE(hand.pixelColor(12, 1).alpha(), 255);
        QCOMPARE(hand.pixelColor(12, 0).alpha(), 0);
        // A white glove with a dark-blue cuff.
        bool white = false;
        bool darkBlue = false;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                white |= hand.pixelColor(x, y) == QColor(Qt::white);
                darkBlue |= hand.pixelColor(x, y) == QColor(0, 0, 128);
            }
        }
        QVERIFY(white && darkBlue);
    }
}

// The arrows the menu bar shows when its menus do not fit are made when first drawn, and are
// then the very pictures of the style underneath; every other icon comes from it as it is.
void tst_MainWindow::menuBarArrowsAreTheStylesOwn_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<int>("pixels");
    QTest::newRow("across") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << QIcon::Normal
                            << 16;
    QTest::newRow("across, disabled, large")
        << int(QStyle::SP_ToolBarHorizontalExtensionButton) << QIcon::Disabled << 32;
    QTest::newRow("down") << int(QStyle::SP_ToolBarVerticalExtensionButton) << QIcon::Normal << 16;
    QTest::newRow("another icon") << int(QStyle::SP_MessageBoxWarning) << QIcon::Normal << 32;
}

void tst_MainWindow::menuBarArrowsAreTheStylesOwn()
{
    QFETCH(int, which);
    QFETCH(QIcon::Mode, mode);
    QFETCH(int, pixels);
    const auto icon = QStyle::StandardPixmap(which);
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    LazyIconStyle lazy(QStyleFactory::create(QStringLiteral("Fusion")));

    const QIcon deferred = lazy.standardIcon(icon);
    const QIcon direct = plain->standardIcon(icon);
    QVERIFY(!deferred.isNull());
    QCOMPARE(deferred.availableSizes(mode), direct.availableSizes(mode));
    QCOMPARE(deferred.actualSize(QSize(pixels, pixels), mode),
             direct.actualSize(QSize(pixels, pixels), mode));
    QCOMPARE(deferred.pixmap(pixels, mode).toImage(), direct.pixmap(pixels, mode).toImage());

    // Drawn, as a tool button draws it.
    QImage drawnDeferred(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawnDeferred.fill(Qt::transparent);
    QImage drawnDirect = drawnDeferred;
    {
        QPainter painter(&drawnDeferred);
        deferred.paint(&painter, drawnDeferred.rect(), Qt::AlignCenter, mode);
    }
    {
        QPainter painter(&drawnDirect);
        direct.paint(&painter, drawnDirect.rect(), Qt::AlignCenter, mode);
    }
    QCOMPARE(drawnDeferred, drawnDirect);
}

ZELMORA_TEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
