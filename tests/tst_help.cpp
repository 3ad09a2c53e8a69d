// The help window: opened from the menu bar and the toolbar, modal, its read-only text and its
// four advertisement links.
#include "Settings.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "ui/dialogs/frmHelp.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>

// Drives the help window through a live main window and checks its text, frame, modality and
// links. Most tests go through withHelp, which queues an answer for the coming modal window,
// clicks a help command, runs the test's lambda while the window is open and then closes it. What
// must be judged after closing is copied into locals of the test, since the window's widgets are
// gone by then. init builds the fixture that the helpers and the recorded shell openings depend
// on, and cleanup checks for leftovers before destroying it.
class tst_Help : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row too, so opens() gets one fresh main
    // window for its menu bar row and another for its toolbar row.
    void init();
    void cleanup();

    void opens_data();
    void opens();
    void textHoldsTheHelpInOrder();
    void windowFrameAndLinksFit();
    void mainWindowTakesNoInputWhileOpen();
    void textIsReadOnlyButSelectableAndCopyable();
    void nextOpeningStartsAtTheTop();
    void labelOpensItsAddress_data();
    void labelOpensItsAddress();
    void casinoLabelOpensTheMainWindowsCasinoPage();

private:
    enum class Via { MenuBar, Toolbar };
    using Act = std::function<void(frmHelp& help)>;

    // Opens help the way the user does and runs act inside the modal window, then closes it
    // with its close button. Returns when the window is gone, as the command does.
    void withHelp(Via via, const Act& act);
    void clickHelpCommand(Via via);
    QWidget* mainChild(const char* name) const;
    // A click that goes through the window system, so that modality applies as for the user.
    void clickThroughWindow(QWidget* widget, QPoint at = {});

    std::unique_ptr<MainWindowFixture> f;
    // What arrived as the modal window when help was expected, if it was not help.
    QStringList m_strangers;
};

void tst_Help::init()
{
    f = std::make_unique<MainWindowFixture>(QStringList{
        QStringLiteral("Сайты"), QStringLiteral("http://a.example/"), QStringLiteral("первый")});
    f->start();
    // One tst_Help object serves all tests, so names recorded by an earlier one would otherwise
    // fail this one's cleanup.
    m_strangers.clear();
}

void tst_Help::cleanup()
{
    // An answer still pending means that a modal window a test expected never came.
    QCOMPARE(f->answers.pending(), 0);
    QVERIFY2(m_strangers.isEmpty(), qPrintable(m_strangers.join(u',')));
    // The main window is still alive here and is named as the one that may remain. This has to
    // precede the reset, which destroys it.
    verifyNoWindowLeft({f->window.get()});
    f.reset();
}

QWidget* tst_Help::mainChild(const char* name) const
{
    auto* child = f->window->findChild<QWidget*>(QString::fromLatin1(name));
    // Callers use the result without a check, and QVERIFY cannot serve in a function that returns
    // a value, so a wrong name ends the whole run.
    if (!child)
        qFatal("the main window has no %s", name);
    return child;
}

void tst_Help::clickThroughWindow(QWidget* widget, QPoint at)
{
    // A default QPoint is (0, 0), which counts as null and stands for the centre. An explicit (0,
    // 0) therefore also clicks the centre, not the corner.
    if (at.isNull())
        at = widget->rect().center();
    QWidget* top = widget->window();
    // The click is sent to the top-level QWindow, so the point is first mapped from the widget to
    // that window. The window must have been shown, or there is no handle to click.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}

void tst_Help::clickHelpCommand(Via via)
{
    if (via == Via::MenuBar) {
        auto* mnuHelp = f->window->findChild<QAction*>(QStringLiteral("mnuHelp"));
        // A failure returns from this helper only. No window opens then, and the wait at the end
        // of withHelp reports it.
        QVERIFY(mnuHelp);
        QMenuBar* bar = f->window->menuBar();
        // The action has no widget of its own, so the click goes to the bar, in the bar's
        // coordinates, at the middle of the action's item.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(mnuHelp).center());
    } else {
        QTest::mouseClick(mainChild("Picture5"), Qt::LeftButton);
    }
}

void tst_Help::withHelp(Via via, const Act& act)
{
    // The answer is queued before the click, because the command returns only once the modal
    // window is gone; queued afterwards, it would come too late to close it.
    f->answers.expect([this, act](QWidget* modal) {
        auto* help = qobject_cast<frmHelp*>(modal);
        if (!help) {
            // Only recorded here and still closed below, so that the command can return; cleanup
            // turns the name into a failure.
            m_strangers.append(modal->objectName());
        } else {
            QVERIFY(QTest::qWaitForWindowExposed(help));
            // A failing QCOMPARE inside act leaves act alone, so the window is still closed
            // afterwards.
            act(*help);
        }
        modal->close();
    });
    clickHelpCommand(via);
    // If this fails, only withHelp returns and the test goes on. Locals that act should have set
    // keep their starting values, which is why those start out as failures, such as false or 0.
    QTRY_COMPARE(f->answers.pending(), 0);
}

// ---- opening

void tst_Help::opens_data()
{
    QTest::addColumn<Via>("via");
    QTest::newRow("menu bar Help") << Via::MenuBar;
    QTest::newRow("toolbar Help button") << Via::Toolbar;
}

void tst_Help::opens()
{
    QFETCH(Via, via);
    // A QPointer turns null when its object is destroyed, so it can tell after withHelp whether
    // the window was deleted or merely hidden.
    QPointer<frmHelp> seen;
    bool modalWhileOpen = false;
    QString shown;
    withHelp(via, [&](frmHelp& help) {
        seen = &help;
        modalWhileOpen = QApplication::activeModalWidget() == &help;
        shown = help.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText();
    });
    QVERIFY(modalWhileOpen);
    QCOMPARE(shown, frmHelp::helpText());
    // Closing discards the window.
    QVERIFY(seen.isNull());
}

// ---- the help text

void tst_Help::textHoldsTheHelpInOrder()
{
    const QString text = frmHelp::helpText();
    const QStringList lines = text.split(u'\n');
    // A range, since the text takes in values from Settings; each purse, for instance, adds a
    // line.
    QVERIFY2(lines.size() >= 85 && lines.size() <= 105, qPrintable(QString::number(lines.size())));
    QCOMPARE(lines.first(), QString());
    QVERIFY(!text.contains(u'{'));
    // Lines end in a bare \n, which the split above and the anchors that span two lines rely on.
    QVERIFY(!text.contains(u'\r'));

    int separators = 0;
    // A line of underscores alone counts: "___" has 3 of 3, "__a" only 2 of 3. An empty line would
    // match as 0 of 0, hence the first condition.
    for (const QString& line : lines)
        separators += !line.isEmpty() && line.count(u'_') == line.size();
    QVERIFY(separators >= 20);

    // The points in their order, the quoted sentences as they are, the settings filled in.
    const QStringList anchors = {
        QStringLiteral("Zelmora 05"),
        QStringLiteral("Справочник ресурсов интернета"),
        Settings::contactAddress(),
        QStringLiteral("Распространяется бесплатно."),
        QStringLiteral("Сайт\n") + Settings::programWebAddress(),
        QStringLiteral("05.07.2007"),
        QStringLiteral("Программа Zelmora предназначена для:\n - "),
        QStringLiteral("\"Test Links\""),
        QStringLiteral("\"Каталоги\""),
        QStringLiteral("(*.zlmr)"),
        QStringLiteral("\"Load\""),
        QStringLiteral("\"link.zlmr\""),
        QStringLiteral("\"mail.zlmr\""),
        QStringLiteral("(Link)"),
        Settings::contactAddress(),
        QStringLiteral("\"Описание\""),
        QStringLiteral("\"Shift\""),
        QStringLiteral("\"DELETE\""),
        QStringLiteral("\"Save\""),
        QStringLiteral("\"Mails\""),
        QStringLiteral("версией 04"),
        QStringLiteral("Если вам понравилась данная программа, то вы можете вознаградить "
                       "автора:\n") +
            Settings::paymentPurses().join(u'\n'),
        Settings::egoldAccount(),
    };
    // Each search starts behind the previous match: an anchor of 5 characters found at 10 sets
    // from to 15. The contact address, listed twice, must therefore occur twice, the second time
    // after "(Link)".
    qsizetype from = 0;
    for (const QString& anchor : anchors) {
        const qsizetype at = text.indexOf(anchor, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: ") + anchor));
        from = at + anchor.size();
    }
}

// ---- the window

void tst_Help::windowFrameAndLinksFit()
{
    withHelp(Via::Toolbar, [](frmHelp& help) {
        QCOMPARE(help.windowTitle(), QStringLiteral("Help"));
        const Qt::WindowFlags flags = help.windowFlags();
        // Window types share bits, so flags & Qt::Tool would be non-zero for a plain dialog too.
        // Masking out the type and comparing it whole tells them apart.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Equal minimum and maximum sizes keep the user from resizing the window.
        QCOMPARE(help.minimumSize(), QSize(470, 234));
        QCOMPARE(help.maximumSize(), QSize(470, 234));

        // Every control lies inside the client area, the links beside the text and each
        // caption fits its label.
        const QRect client = help.rect();
        auto* text = help.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QVERIFY(client.contains(text->geometry()));
        QCOMPARE(text->verticalScrollBar()->isVisible(), true);
        // A maximum above 0 means that the text is longer than the view, which the scrolling tests
        // depend on.
        QVERIFY(text->verticalScrollBar()->maximum() > 0);
        // Listed from top to bottom as they stand in the window, not by number; the loop checks
        // each label against the bottom of the one before.
        const QStringList names = {QStringLiteral("Label4"), QStringLiteral("Label3"),
                                   QStringLiteral("Label1"), QStringLiteral("Label2")};
        int lastBottom = 0;
        for (const QString& name : names) {
            auto* label = help.findChild<QLabel*>(name);
            QVERIFY2(label, qPrintable(name));
            QVERIFY2(client.contains(label->geometry()), qPrintable(name));
            QVERIFY2(label->x() > text->geometry().right(), qPrintable(name));
            QVERIFY2(label->y() >= lastBottom, qPrintable(name));
            lastBottom = label->geometry().bottom();
            const QFontMetrics metrics(label->font());
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(name));
            QVERIFY2(metrics.height() <= label->height(), qPrintable(name));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 192));
            // The help window's own pointer, not a system cursor.
            QCOMPARE(label->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(label->cursor().pixmap().size(), QSize(32, 32));
        }
    });
}

void tst_Help::mainWindowTakesNoInputWhileOpen()
{
    // Save would write the catalogue back: with the file gone, a reaction shows as a file.
    QVERIFY(QFile::remove(f->folder.filePath(QStringLiteral("link.zlmr"))));
    QWidget* save = mainChild("Picture3");
    QMenuBar* bar = f->window->menuBar();
    auto* mnuHelp = f->window->findChild<QAction*>(QStringLiteral("mnuHelp"));
    QVERIFY(mnuHelp);

    QStringList reacted;
    withHelp(Via::MenuBar, [&](frmHelp& help) {
        // Should a second window open after all, it is closed and counted.
        QTimer guard;
        // A second modal window would run an event loop of its own and could hold up the test. The
        // timer keeps firing inside that loop and closes the window from there.
        connect(&guard, &QTimer::timeout, &help, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != &help) {
                reacted.append(QStringLiteral("a second modal window"));
                modal->close();
            }
        });
        guard.start(10);

        clickThroughWindow(save);
        clickThroughWindow(bar, bar->actionGeometry(mnuHelp).center());
        clickThroughWindow(mainChild("Picture5"));
        // Gives late reactions time to show, and the 10 ms guard several turns to notice another
        // window.
        QTest::qWait(100);
        if (f->folder.exists(QStringLiteral("link.zlmr")))
            reacted.append(QStringLiteral("Save"));
        QCOMPARE(QApplication::activeModalWidget(), &help);
    });
    QVERIFY2(reacted.isEmpty(), qPrintable(reacted.join(u',')));

    // Closed again, the same click reaches the window.
    clickThroughWindow(save);
    // Shows that the click does work on Save. Without it the test would also pass if
    // clickThroughWindow never reached the button.
    QTRY_VERIFY(f->folder.exists(QStringLiteral("link.zlmr")));
}

void tst_Help::textIsReadOnlyButSelectableAndCopyable()
{
    withHelp(Via::Toolbar, [](frmHelp& help) {
        auto* text = help.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        const QString original = text->toPlainText();
        QVERIFY(!original.isEmpty());
        // The window may become active only after it is exposed, so the focus is waited for.
        QTRY_COMPARE(QApplication::focusWidget(), text);

        // A known other value, so that the comparison below proves the copy took place.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), original);

        // Typing, deleting, cutting and pasting over the selection change nothing.
        QTest::keyClicks(text, QStringLiteral("abc"));
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClick(text, Qt::Key_Delete);
        QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(text->toPlainText(), original);
        QCOMPARE(QGuiApplication::clipboard()->text(), original);

        // The keyboard scrolls down to the donation lines at the end.
        QScrollBar* bar = text->verticalScrollBar();
        // Still at the top after selecting and typing, so a value above 0 below is the work of
        // Ctrl+End.
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(bar->value() > 0);
        const QTextCursor account = text->document()->find(Settings::egoldAccount());
        QVERIFY(!account.isNull());
        // cursorRect is in viewport coordinates, so lying within the viewport's rectangle means
        // being visible now.
        QVERIFY(text->viewport()->rect().contains(text->cursorRect(account)));
        QTextCursor end(text->document());
        end.movePosition(QTextCursor::End);
        QVERIFY(text->viewport()->rect().contains(text->cursorRect(end)));
    });
}

void tst_Help::nextOpeningStartsAtTheTop()
{
    QPointer<frmHelp> first;
    int scrolledTo = 0;
    withHelp(Via::MenuBar, [&](frmHelp& help) {
        first = &help;
        QScrollBar* bar =
            help.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->verticalScrollBar();
        bar->setValue(bar->maximum());
        scrolledTo = bar->value();
    });
    // Had the text fitted without scrolling, this would be 0 and finding the next window at the
    // top would prove nothing.
    QVERIFY(scrolledTo > 0);
    QVERIFY(first.isNull());

    withHelp(Via::Toolbar, [](frmHelp& help) {
        auto* text = help.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QCOMPARE(text->verticalScrollBar()->value(), 0);
        // Looks up the text drawn at the view's top left corner, so the first line must really be
        // showing, whatever the scroll bar says.
        QCOMPARE(text->cursorForPosition(QPoint(2, 2)).blockNumber(), 0);
        QCOMPARE(text->textCursor().position(), 0);
    });
}

// ---- the links

void tst_Help::labelOpensItsAddress_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("address");
    QTest::newRow("Label4 E-gold") << "Label4"
                                   << "E-gold" << Settings::egoldAddress();
    QTest::newRow("Label3 casino") << "Label3"
                                   << "Казино" << Settings::casinoAddress();
    QTest::newRow("Label1 notebooks") << "Label1"
                                      << "Ноутбуки" << Settings::notebookShopAddress();
    QTest::newRow("Label2 monitors") << "Label2"
                                     << "Мониторы" << Settings::monitorShopAddress();
}

void tst_Help::labelOpensItsAddress()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, address);
    QVERIFY(address.startsWith(QStringLiteral("http://")));

    QList<QUrl> openedWhileOpen;
    bool stayedOpen = false;
    withHelp(Via::Toolbar, [&](frmHelp& help) {
        auto* link = help.findChild<QLabel*>(label);
        QVERIFY(link);
        QCOMPARE(link->text(), caption);
        // Pressing and leaving before the release is no click.
        QTest::mousePress(link, Qt::LeftButton);
        // (-5, -5) is relative to the label and so lies outside it, above and to the left.
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
        // The list must be empty here, or the single address expected after the real click could
        // stem from this press.
        QVERIFY(f->folder.shell->opened.isEmpty());

        clickThroughWindow(link);
        // Copied while help is open and compared again after closing: the address must open on the
        // click itself, and closing must not open another.
        openedWhileOpen = f->folder.shell->opened;
        stayedOpen = QApplication::activeModalWidget() == &help && help.isVisible();
    });
    QCOMPARE(openedWhileOpen, QList<QUrl>{QUrl(address)});
    QVERIFY(stayedOpen);
    QCOMPARE(f->folder.shell->opened, QList<QUrl>{QUrl(address)});
}

void tst_Help::casinoLabelOpensTheMainWindowsCasinoPage()
{
    // Help has a Text1 as well, but none is open yet, so this finds the main window's.
    QTest::mouseClick(mainChild("Text1"), Qt::LeftButton);
    QCOMPARE(f->folder.shell->opened.size(), 1);

    withHelp(Via::MenuBar, [this](frmHelp& help) {
        clickThroughWindow(help.findChild<QLabel*>(QStringLiteral("Label3")));
    });
    // Checked before indexing: entry 0 comes from the main window's click, entry 1 from the help
    // label.
    QCOMPARE(f->folder.shell->opened.size(), 2);
    QCOMPARE(f->folder.shell->opened[1], f->folder.shell->opened[0]);
    QCOMPARE(f->folder.shell->opened[0], QUrl(Settings::casinoAddress()));
}

// The moc include below supplies the meta-object code for a Q_OBJECT class defined in a .cpp file;
// without it the test would not link.
ZELMORA_TEST_MAIN(tst_Help)
#include "tst_help.moc"
