// What the keyboard and assistive technology meet in the windows, and how the windows look
// whatever the desktop's theme: roles, names, descriptions and actions of the controls, Space
// and Enter on the toolbar and the links, the light scheme under a dark desktop palette, the
// mouse buttons the lists answer to, the caption, and the primary selection.
#include "Settings.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "ui/Accessibility.h"
#include "ui/dialogs/frmHelp.h"
#include "ui/main/PictureButton.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>

#include <vector>

namespace {

const QStringList siteLines = {
    QStringLiteral("Полезные сайты"),      QStringLiteral("http://www.example.ru/"),
    QStringLiteral("Пример: первый сайт"), QStringLiteral("http://www.example.com/"),
    QStringLiteral("Second site"),         QStringLiteral("http://www.example.org/"),
    QStringLiteral("Third site")};

const QString captionPrefix = QStringLiteral("Zelmora 05  -  ");

// The light scheme's colours, as a user sees them.
const QColor face(239, 239, 239);
const QColor white(255, 255, 255);
const QColor black(0, 0, 0);
const QColor grayText(128, 128, 128);
const QColor linkBlue(0, 0, 192);
const QColor cyan(0, 255, 255);

// What a dark desktop theme hands the program (the figures of a common dark GTK theme).
QPalette darkDesktop()
{
    // The light text is 240, one step from the 239 of the standard grey. The exact comparisons in
    // the tests still tell the two apart, so a colour taken from the desktop does not pass for the
    // program's own.
    const QColor light(240, 240, 240);
    const QColor dark(50, 50, 50);
    QPalette palette;
    // A widget takes its colours from the group matching its state, so all three are filled. Only
    // the text colours differ for the disabled group.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? QColor(130, 130, 130) : light;
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            palette.setColor(group, role, text);
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::Button, QPalette::ToolTipBase})
            palette.setColor(group, role, dark);
        palette.setColor(group, QPalette::Base, QColor(36, 36, 36));
        palette.setColor(group, QPalette::AlternateBase, QColor(43, 43, 43));
        palette.setColor(group, QPalette::Light, QColor(75, 75, 75));
        palette.setColor(group, QPalette::Midlight, QColor(42, 42, 42));
        palette.setColor(group, QPalette::Dark, QColor(33, 33, 33));
        palette.setColor(group, QPalette::Mid, QColor(38, 38, 38));
        palette.setColor(group, QPalette::Shadow, QColor(25, 25, 25));
    }
    return palette;
}

// Every accessibility event, as a bridge to a screen reader meets it: each asks for the
// interface of its object as it arrives.
struct SeenEvent
{
    // Kept for comparing identity only. The object may be gone by the time a test looks through
    // the list, so it must not be dereferenced.
    const QObject* object;
    QAccessible::Event type;
    // Filled for StateChanged events only; for other types no flag is set.
    QAccessible::State changed;
};
// Global because Qt takes the update handler as a plain function pointer, which has no room for an
// object. cleanup() empties it, so a test sees only the events since the previous one ended.
std::vector<SeenEvent> seenEvents;

void recordEvent(QAccessibleEvent* event)
{
    // The object is being torn down at this point, so its interface must not be asked for.
    if (event->type() == QAccessible::ObjectDestroyed)
        return;
    // Called for its side effect: Qt creates and caches the interface of the object now, as it
    // would for a bridge. The result is not needed.
    event->accessibleInterface();
    SeenEvent seen{event->object(), event->type(), {}};
    // The cast holds only for this event type, which is why the type is tested first.
    if (event->type() == QAccessible::StateChanged)
        seen.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    seenEvents.push_back(seen);
}

// Reads every object the moment it joins its parent, as a screen reader's bridge may while the
// controls are still being built: what it reads then must not stick.
class EagerReader final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A child given its parent in its constructor announces itself before the constructors of
        // its derived classes have run. An interface created at this moment may therefore describe
        // a plainer kind of widget than the finished one, and the tests check that the right role
        // is still reported later.
        if (event->type() == QEvent::ChildAdded)
            QAccessible::queryAccessibleInterface(static_cast<QChildEvent*>(event)->child());
        // The event is only watched, never swallowed, so the window is built as it would be
        // without the filter.
        return QObject::eventFilter(watched, event);
    }
};

// Stands in for the desktop's clipboard and primary selection.
class RecordingClipboard final : public Clipboard
{
public:
    void setText(const QString& value) override
    {
        text = value;
        // Counts the writes to the clipboard and to the primary selection together, so a count of
        // 0 shows that neither was touched.
        ++writes;
    }
    void setSelection(const QString& value) override
    {
        selection = value;
        ++writes;
    }
    const QMimeData* contents() const override { return nullptr; }
    QString text;
    QString selection;
    int writes = 0;
};

// Starts the window as the fixture does, with the clipboard recorded.
RecordingClipboard* startRecording(MainWindowFixture& f)
{
    Services services = f.folder.services();
    auto clipboard = std::make_unique<RecordingClipboard>();
    // Taken before the move, since the unique_ptr is empty afterwards. The services passed to
    // start() own the recorder, so the pointer must not be used after the window is gone.
    RecordingClipboard* recorder = clipboard.get();
    services.clipboard = std::move(clipboard);
    f.start(std::move(services));
    return recorder;
}

// The interface belongs to Qt's accessibility cache and must not be deleted by the caller. A
// missing one is reported by the object's name and returned as null.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(object);
    if (!reader)
        qWarning("no accessible interface for %s", qPrintable(object->objectName()));
    return reader;
}

QColor pixel(QWidget* widget, QPoint at)
{
    // grab() renders the widget into a picture of its own, so other windows covering it make no
    // difference and it need not be on the screen. The point is in image pixels, which are the
    // widget's own coordinates at a scale of 1.
    return widget->grab().toImage().pixelColor(at);
}

// The match is exact, so it suits flat areas and strokes that cover at least one pixel fully.
// Smoothed small text may have no such pixel; showsBlackText() is there for that.
bool shows(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// Whether a widget shows text in black: a small regular face, smoothed, may not reach pure black
// in any pixel, but it comes close, and a light theme's text or a frame never does.
bool showsBlackText(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The strongest of the three channels decides: (60, 60, 60) counts as black, while the
            // dark blue (0, 0, 192) fails on its blue part and the grey (128, 128, 128) on all of
            // them.
            if (std::max({c.red(), c.green(), c.blue()}) <= 64)
                return true;
        }
    return false;
}

// The darkest grey in a picture, by its red part.
int darkest(const QImage& image)
{
    // An empty picture gives 255, as if it were white. The red part stands for the whole pixel
    // only where text and background are grey; dark blue and cyan have a red part of 0 and would
    // read as black.
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            least = std::min(least, image.pixelColor(x, y).red());
    return least;
}

void activate(QWidget* window)
{
    QApplication::setActiveWindow(window);
    // A failure here marks the test as failed but returns only from this helper, so the calling
    // test runs on.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Sends one half of a keystroke, which QTest::keyClick cannot do, so that a test can look at a
// control while the key is held. With autoRepeat it imitates the repeats a keyboard sends
// meanwhile.
void sendKey(QWidget* widget, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(widget, &event);
}

// What the desktop delivers for a double click: press, release, double click, release.
void doubleClick(QWidget* widget, Qt::MouseButton button, QPoint pos)
{
    QTest::mouseClick(widget, button, {}, pos);
    QTest::mouseDClick(widget, button, {}, pos);
    QTest::mouseRelease(widget, button, {}, pos);
}

} // namespace

// QTest runs a slot once for each row that the slot of the same name ending in _data adds, and
// cleanup() after every one of those runs. Each run builds its own windows, so what passes from
// one to the next is application-wide state: the palette, the recorded events and the desktop
// clipboard. The first two are reset in cleanup().
class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void controls_data();
    void controls();
    void roleGivenAfterAReaderLooked();
    void toolbarRunsOnKeysAndPress_data();
    void toolbarRunsOnKeysAndPress();
    void spaceShowsThePressedLookUntilReleased();
    void disabledButtonDoesNothing();
    void focusRectangle_data();
    void focusRectangle();
    void advertisementLinksRunOnKeysAndPress_data();
    void advertisementLinksRunOnKeysAndPress();
    void helpLinksTakeTabAndRunOnKeys();

    void lightSchemeUnderDarkDesktop();
    void dialogsUnderDarkDesktop();

    void otherMouseButtonsDoNothingInTheLinkList_data();
    void otherMouseButtonsDoNothingInTheLinkList();
    void otherMouseButtonsOpenNoCatalogue_data();
    void otherMouseButtonsOpenNoCatalogue();

    void captionShowsTitleExactly_data();
    void captionShowsTitleExactly();

    void selectingFillsThePrimarySelection();
    void qtClipboardSelection();

private:
    // A member, because it stays installed on the application through all the tests. The test
    // object is destroyed before the application is.
    EagerReader m_eagerReader;
};

void tst_Accessibility::initTestCase()
{
    // A screen reader is listening: every event goes through the recorder. Without a bridge
    // on this platform accessibility may stay inactive, and the interfaces are then read
    // straight, as the bridge reads them.
    QAccessible::installUpdateHandler(&recordEvent);
    QAccessible::setActive(true);
    // A filter on the application object sees the events of all objects in the main thread, so the
    // controls of windows created later are read early too.
    qApp->installEventFilter(&m_eagerReader);
}

void tst_Accessibility::cleanup()
{
    // Done here and not at the end of the dark-theme tests, because a failed check returns early
    // from a test and would leave the dark palette for the next one.
    QApplication::setPalette(QPalette());
    seenEvents.clear();
    // The fixture was a local of the test and has closed its window by now, so a window still
    // visible was left behind by something else.
    verifyNoWindowLeft();
}

// ---- roles, names, descriptions, actions

void tst_Accessibility::controls_data()
{
    QTest::addColumn<bool>("inHelp");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("actions");

    // The order matters, as the lists of action names are compared whole.
    const QStringList pressable = {QAccessibleActionInterface::pressAction(),
                                   QAccessibleActionInterface::setFocusAction()};
    // The tip is expected twice, as the spoken name and as the description.
    const auto button = [&](const char* name, const char* tip) {
        QTest::newRow(name) << false << name << int(QAccessible::PushButton) << tip << tip
                            << pressable;
    };
    button("Picture2", "Load");
    button("Picture3", "Save");
    button("Picture4", "Add link");
    button("Picture7", "Delete link");
    button("Picture6", "Edit link");
    button("Picture8", "Test links");
    button("Picture5", "Help");

    QTest::newRow("Text1") << false << "Text1" << int(QAccessible::Link) << "On-line КАЗИНО"
                           << Settings::casinoAddress() << pressable;
    QTest::newRow("Text2") << false << "Text2" << int(QAccessible::Link) << "E-GOLD"
                           << Settings::egoldAddress() << pressable;

    // The toolbar itself can take the focus but cannot be pressed, so it lacks the press action
    // its buttons have.
    QTest::newRow("Picture1") << false << "Picture1" << int(QAccessible::ToolBar) << "Toolbar"
                              << "" << QStringList{QAccessibleActionInterface::setFocusAction()};
    for (const char* line : {"Line1", "Line2", "Line3", "Line4"})
        QTest::newRow(line) << false << line << int(QAccessible::Separator) << ""
                            << "" << QStringList();
    QTest::newRow("Frame1") << false << "Frame1" << int(QAccessible::Grouping) << "Select"
                            << "" << QStringList();

    const auto helpLink = [&](const char* name, const char* caption, const QString& address) {
        // The prefix tells in a failure message which window the control belongs to, as both
        // windows use names of this kind.
        QTest::newRow(qPrintable(QStringLiteral("help ") + QLatin1String(name)))
            << true << name << int(QAccessible::Link) << caption << address << pressable;
    };
    helpLink("Label4", "E-gold", Settings::egoldAddress());
    helpLink("Label3", "Казино", Settings::casinoAddress());
    helpLink("Label1", "Ноутбуки", Settings::notebookShopAddress());
    helpLink("Label2", "Мониторы", Settings::monitorShopAddress());
}

void tst_Accessibility::controls()
{
    QFETCH(bool, inHelp);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, spoken);
    QFETCH(QString, description);
    QFETCH(QStringList, actions);

    MainWindowFixture f(siteLines);
    f.start();
    std::unique_ptr<frmHelp> help;
    QWidget* window = f.window.get();
    if (inHelp) {
        // Never shown: names, roles and actions can be read from a window that is not visible. It
        // uses the main window's services and, declared after f, is destroyed before them.
        help = std::make_unique<frmHelp>(f.window->services());
        window = help.get();
    }
    auto* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    QAccessibleInterface* reader = accessible(control);
    QVERIFY(reader);
    QCOMPARE(int(reader->role()), role);
    QCOMPARE(reader->text(QAccessible::Name), spoken);
    QCOMPARE(reader->text(QAccessible::Description), description);
    QAccessibleActionInterface* acting = reader->actionInterface();
    // No action interface at all counts the same as one without actions, which is what the rows
    // for the lines and the frame expect.
    QCOMPARE(acting ? acting->actionNames() : QStringList(), actions);

    const QAccessible::State state = reader->state();
    // Both flags follow from columns already in the table: a control is focusable exactly when it
    // offers the focus action, and linked exactly when its role is Link.
    QCOMPARE(bool(state.focusable), actions.contains(QAccessibleActionInterface::setFocusAction()));
    QCOMPARE(bool(state.linked), role == int(QAccessible::Link));
    QVERIFY(!state.pressed);
    // The reader finds the control where it is: as a child of its container.
    QAccessibleInterface* container = reader->parent();
    QVERIFY(container);
    // Checks the way back down as well. indexOfChild() gives -1 when the container does not list
    // the control among its children.
    QVERIFY(container->indexOfChild(reader) >= 0);
}

void tst_Accessibility::roleGivenAfterAReaderLooked()
{
    QWidget window;
    auto* line = new QFrame(&window);
    window.show();
    QAccessibleInterface* before = accessible(line);
    QVERIFY(before);
    // Without this the test would prove nothing, since the role set below could have been there
    // from the start.
    QVERIFY(before->role() != QAccessible::Separator);
    Accessibility::setRole(line, QAccessible::Separator);
    QCOMPARE(accessible(line)->role(), QAccessible::Separator);
    // Found from its window as well.
    QAccessibleInterface* parent = accessible(&window);
    // One child only: the interface made before the change must not stay in the tree beside the
    // one with the new role.
    QCOMPARE(parent->childCount(), 1);
    QCOMPARE(parent->child(0)->role(), QAccessible::Separator);
}

// ---- the toolbar from the keyboard and from assistive technology

void tst_Accessibility::toolbarRunsOnKeysAndPress_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("opensWindow");
    QTest::addColumn<QString>("via");

    const struct
    {
        const char* button;
        const char* item;
        // Whether the command opens a modal window in the state this test creates: no link is
        // selected, and the connection is reported as offline.
        bool opensWindow;
    } buttons[] = {
        {"Picture2", "mnuLoad", true},  {"Picture3", "mnuSave", false},
        {"Picture4", "mnuADD", true},   {"Picture7", "mnuDelete", false},
        {"Picture6", "mnuEDIT", false}, {"Picture8", "mnuTest", true},
        {"Picture5", "mnuHelp", true},
    };
    for (const auto& b : buttons) {
        for (const char* via : {"Space", "Return", "Enter", "Press"}) {
            QTest::addRow("%s %s", b.button, via)
                << b.button << b.item << b.opensWindow << QString::fromLatin1(via);
        }
    }
}

void tst_Accessibility::toolbarRunsOnKeysAndPress()
{
    QFETCH(QString, button);
    QFETCH(QString, item);
    QFETCH(bool, opensWindow);
    QFETCH(QString, via);

    MainWindowFixture f(siteLines);
    f.start();
    // No network for the test run: it ends at its connection check.
    f.folder.connection->online = false;
    activate(f.window.get());

    const auto actions = f.window->findChildren<QAction*>();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // Every action of the window is watched, not just the expected one, so a key that runs a
    // second command or the wrong one is noticed. spies and actions share their indexes.
    for (QAction* a : actions)
        spies.push_back(std::make_unique<QSignalSpy>(a, &QAction::triggered));
    const auto triggered = [&] {
        QStringList names;
        for (std::size_t i = 0; i < spies.size(); ++i)
            for (int n = 0; n < spies[i]->count(); ++n)
                names.append(actions[qsizetype(i)]->objectName());
        return names;
    };
    QString shown;
    if (opensWindow) {
        // Queued before the key is sent, because the key does not return until the modal window
        // has closed. For the other buttons nothing is queued, and a window that opens all the
        // same fails the test in the answerer.
        f.answers.expect([&](QWidget* modal) {
            shown = modal->objectName();
            modal->close();
        });
    }

    auto* target = f.control<PictureButton>(qPrintable(button));
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    if (via == u"Press") {
        accessible(target)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press may be carried out only after doAction() has returned, so its result is waited
        // for. A key is handled before keyClick() returns and is checked at once.
        QTRY_COMPARE(triggered(), QStringList{item});
    } else {
        const Qt::Key key = via == u"Space"    ? Qt::Key_Space
                            : via == u"Return" ? Qt::Key_Return
                                               : Qt::Key_Enter;
        // The Enter key of the number pad carries the keypad modifier, as it does on a real
        // keyboard; a handler that insists on no modifiers would miss it.
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(triggered(), QStringList{item});
    }
    QCOMPARE(f.answers.pending(), 0);
    // The object name of the window was stored by the answer, so it is empty exactly when no
    // window came.
    QCOMPARE(shown.isEmpty(), !opensWindow);
    QVERIFY(!target->isPressed());
}

void tst_Accessibility::spaceShowsThePressedLookUntilReleased()
{
    MainWindowFixture f(siteLines);
    f.start();
    activate(f.window.get());
    auto* del = f.control<PictureButton>("Picture7");
    QSignalSpy deleted(f.window->findChild<QAction*>(QStringLiteral("mnuDelete")),
                       &QAction::triggered);
    del->setFocus(Qt::TabFocusReason);
    // The look at rest but with the focus already on the button, so that the later difference
    // comes from the press and not from the focus rectangle.
    const QImage flat = del->grab().toImage();

    // Held: sunken, told to the screen reader, and no command yet however long it is held.
    sendKey(del, QEvent::KeyPress, Qt::Key_Space);
    QVERIFY(del->isPressed());
    QVERIFY(del->grab().toImage() != flat);
    QVERIFY(accessible(del)->state().pressed);
    // Qt sends no accessibility events while accessibility is inactive, so the recorded list is
    // consulted only when it is active. The state read straight from the interface is checked
    // either way.
    if (QAccessible::isActive()) {
        QVERIFY(std::any_of(seenEvents.begin(), seenEvents.end(), [del](const SeenEvent& e) {
            return e.object == del && e.type == QAccessible::StateChanged && e.changed.pressed;
        }));
    }
    // A held key may arrive as pairs of release and press marked as repeats. Such a release must
    // not count as letting go, or holding Space would run the command over and over.
    sendKey(del, QEvent::KeyPress, Qt::Key_Space, true);
    sendKey(del, QEvent::KeyRelease, Qt::Key_Space, true);
    sendKey(del, QEvent::KeyPress, Qt::Key_Space, true);
    QVERIFY(del->isPressed());
    QCOMPARE(deleted.count(), 0);

    // Let go: flat again, one command.
    sendKey(del, QEvent::KeyRelease, Qt::Key_Space);
    QVERIFY(!del->isPressed());
    QVERIFY(!accessible(del)->state().pressed);
    QCOMPARE(deleted.count(), 1);

    // A held Enter runs its command once.
    sendKey(del, QEvent::KeyPress, Qt::Key_Return);
    sendKey(del, QEvent::KeyPress, Qt::Key_Return, true);
    sendKey(del, QEvent::KeyPress, Qt::Key_Return, true);
    sendKey(del, QEvent::KeyRelease, Qt::Key_Return);
    // Two in all: one from Space above and one from the three presses of Return.
    QCOMPARE(deleted.count(), 2);

    // Space taken elsewhere before it is let go: the look goes, no command runs.
    sendKey(del, QEvent::KeyPress, Qt::Key_Space);
    QVERIFY(del->isPressed());
    // Tab moves the focus while Space is still down. The release is then sent to the button
    // straight, as the worst case, and must find nothing left to finish.
    QTest::keyClick(del, Qt::Key_Tab);
    QVERIFY(!del->hasFocus());
    QVERIFY(!del->isPressed());
    sendKey(del, QEvent::KeyRelease, Qt::Key_Space);
    QCOMPARE(deleted.count(), 2);

    // Space with a modifier is no press.
    del->setFocus(Qt::TabFocusReason);
    QTest::keyClick(del, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!del->isPressed());
    QCOMPARE(deleted.count(), 2);
}

void tst_Accessibility::disabledButtonDoesNothing()
{
    MainWindowFixture f(siteLines);
    f.start();
    // Should a command run in spite of the disabled button, it ends at the connection check and
    // makes no network requests.
    f.folder.connection->online = false;
    activate(f.window.get());
    auto* test = f.control<PictureButton>("Picture8");
    QSignalSpy triggered(f.window->findChild<QAction*>(QStringLiteral("mnuTest")),
                         &QAction::triggered);
    test->setEnabled(false);

    // Tab passes it by.
    f.control<QWidget>("Picture7")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The check has a meaning only while the disabled button stands between these two in the tab
    // order.
    QCOMPARE(QApplication::focusWidget(), f.control<QWidget>("FileKatalog"));

    // Keys sent to it straight, and the screen reader's Press, run nothing.
    QTest::keyClick(test, Qt::Key_Space);
    QTest::keyClick(test, Qt::Key_Return);
    QAccessibleInterface* reader = accessible(test);
    QVERIFY(reader->state().disabled);
    reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press action may be delivered through the event queue, so the queue is emptied before
    // the count is taken; otherwise a 0 could merely be early.
    QCoreApplication::processEvents();
    QCOMPARE(triggered.count(), 0);
    QVERIFY(!test->isPressed());

    // Disabled while Space holds it: the look goes, the late release runs nothing.
    test->setEnabled(true);
    test->setFocus(Qt::TabFocusReason);
    sendKey(test, QEvent::KeyPress, Qt::Key_Space);
    QVERIFY(test->isPressed());
    test->setEnabled(false);
    QVERIFY(!test->isPressed());
    // Enabled again before the release arrives, so that the release is not ignored just because
    // the button is disabled. The press itself has to have been forgotten.
    test->setEnabled(true);
    sendKey(test, QEvent::KeyRelease, Qt::Key_Space);
    QCOMPARE(triggered.count(), 0);
}

void tst_Accessibility::focusRectangle_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Save, on the window") << "Picture3";
    QTest::newRow("Test links, opaque to its edges") << "Picture8";
    QTest::newRow("Help") << "Picture5";
    QTest::newRow("advertisement link") << "Text2";
}

// Compares pictures of the control before and after Tab reaches it. The pixels along the edge have
// to change in sufficient number, and for a picture button the pixels inside must not change at
// all.
void tst_Accessibility::focusRectangle()
{
    QFETCH(QString, name);
    MainWindowFixture f(siteLines);
    f.start();
    activate(f.window.get());
    auto* control = f.window->findChild<QWidget*>(name);
    QVERIFY(control);
    const QImage unfocused = control->grab().toImage();

    // Reached with Tab, as a keyboard user does.
    QWidget* before = control->previousInFocusChain();
    // Walks back to the nearest control on which Tab would stop, passing those that are disabled
    // or do not take the focus by Tab. One Tab from there must then land on the control under
    // test.
    while (!(before->focusPolicy() & Qt::TabFocus) || !before->isEnabled())
        before = before->previousInFocusChain();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control);

    // A dotted rectangle along the edge, seen on every background; inside it a picture
    // stays as it was.
    const QImage focused = control->grab().toImage();
    // Tab also selects the text of a line edit, which changes its inside, so the inside is
    // compared for picture buttons only.
    const bool picture = qobject_cast<PictureButton*>(control);
    int onEdge = 0;
    int edge = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const bool border =
                x == 0 || y == 0 || x == focused.width() - 1 || y == focused.height() - 1;
            const bool changed = focused.pixelColor(x, y) != unfocused.pixelColor(x, y);
            if (border) {
                ++edge;
                onEdge += changed ? 1 : 0;
            } else if (picture) {
                QVERIFY2(!changed, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }
    // A dotted line changes only some of the pixels it runs over, and a dot may match the
    // background, so a quarter is enough. A control of 24 by 24 has 92 edge pixels, corners
    // counted once, and needs 23 changed.
    QVERIFY2(onEdge >= edge / 4, qPrintable(QStringLiteral("%1 of %2").arg(onEdge).arg(edge)));

    QTest::keyClick(control, Qt::Key_Tab);
    QVERIFY(!control->hasFocus());
    if (name != u"Text2") // the text box keeps what Tab selected
        QCOMPARE(control->grab().toImage(), unfocused);
}

// ---- the links

void tst_Accessibility::advertisementLinksRunOnKeysAndPress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("address");
    for (const char* via : {"Space", "Return", "Enter", "Press"}) {
        QTest::addRow("Text1 %s", via) << "Text1" << via << Settings::casinoAddress();
        QTest::addRow("Text2 %s", via) << "Text2" << via << Settings::egoldAddress();
    }
}

// The links are line edits, so besides opening the address once, each way of activating them must
// leave the caption as it was.
void tst_Accessibility::advertisementLinksRunOnKeysAndPress()
{
    QFETCH(QString, name);
    QFETCH(QString, via);
    QFETCH(QString, address);

    MainWindowFixture f(siteLines);
    f.start();
    activate(f.window.get());
    auto* link = f.window->findChild<QLineEdit*>(name);
    QVERIFY(link);
    link->setFocus(Qt::TabFocusReason);
    const QString caption = link->text();
    if (via == u"Press") {
        accessible(link)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Waited for, as the press may be carried out after doAction() has returned. The whole
        // list is compared, so an address opened twice by the time of the check fails as well.
        QTRY_COMPARE(f.folder.shell->opened, QList<QUrl>{QUrl(address)});
    } else {
        const Qt::Key key = via == u"Space"    ? Qt::Key_Space
                            : via == u"Return" ? Qt::Key_Return
                                               : Qt::Key_Enter;
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(f.folder.shell->opened, QList<QUrl>{QUrl(address)});
    }
    QCOMPARE(link->text(), caption);
    // Other keys open nothing and change nothing.
    QTest::keyClicks(link, QStringLiteral("ab"));
    QTest::keyClick(link, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(f.folder.shell->opened.size(), 1);
    QCOMPARE(link->text(), caption);
}

void tst_Accessibility::helpLinksTakeTabAndRunOnKeys()
{
    MainWindowFixture f(siteLines);
    f.start();
    activate(f.window.get());

    QStringList reached;
    QImage focused, unfocused;
    // The answer runs while trigger() below is blocked in the help window. A check that fails in
    // here returns from the lambda only; the answerer then sees the failed test and rejects the
    // window.
    f.answers.expect([&](QWidget* modal) {
        auto* help = qobject_cast<frmHelp*>(modal);
        QVERIFY(help);
        auto* label3 = help->findChild<QLabel*>(QStringLiteral("Label3"));
        unfocused = label3->grab().toImage();
        // From the text, Tab goes down the column of links.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Text1"));
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget()->objectName());
            // Label3 is the second stop. Its picture is taken as the focus passes, to be compared
            // with the one from before.
            if (QApplication::focusWidget() == label3)
                focused = label3->grab().toImage();
        }
        // Label2 has the focus: Return opens it; back to Label3, Space opens that.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Two steps back, from Label2 over Label1 to Label3.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Opening a link leaves the help window where it is.
        QVERIFY(help->isVisible());
        help->close();
    });
    // Returns only after the help window has closed, so everything the answer gathered is complete
    // in the checks that follow.
    f.window->findChild<QAction*>(QStringLiteral("mnuHelp"))->trigger();
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(reached, (QStringList{"Label4", "Label3", "Label1", "Label2"}));
    QVERIFY(!focused.isNull());
    QVERIFY(focused != unfocused);
    // The order is that of the keys: Return on Label2 first, then Space on Label3.
    QCOMPARE(f.folder.shell->opened,
             (QList<QUrl>{QUrl(Settings::monitorShopAddress()), QUrl(Settings::casinoAddress())}));
}

// ---- the light scheme under a dark desktop

void tst_Accessibility::lightSchemeUnderDarkDesktop()
{
    // Set before the window exists, so the controls are created under the dark palette, as in a
    // program started on a dark desktop.
    QApplication::setPalette(darkDesktop());
    MainWindowFixture f(siteLines);
    frmZelmora& w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Run twice, under two different dark palettes. A failed comparison leaves only the lambda,
    // which is why the test asks for the failure itself before it goes on.
    const auto checkWhatTheUserSees = [&] {
        // The strip, the captions and the option frame on the standard grey.
        auto* strip = f.control<QFrame>("Picture1");
        // Measured from contentsRect() and two pixels in, so that the sample falls on the strip
        // and not on its frame.
        QCOMPARE(pixel(strip, strip->contentsRect().topLeft() + QPoint(2, 2)), face);
        QCOMPARE(pixel(w.centralWidget(), QPoint(2, 40)), face);
        QVERIFY(shows(f.control<QLabel>("Label1"), black));
        QCOMPARE(pixel(w.menuBar(), QPoint(w.menuBar()->width() - 3, 3)), face);
        // The separators in the window colour, white.
        QCOMPARE(pixel(f.control<QWidget>("Line2"), QPoint(1, 5)), white);

        // The count: cyan on the button text colour, black.
        auto* count = f.control<QLabel>("LblNumSite");
        QCOMPARE(pixel(count, QPoint(1, 1)), black);
        QVERIFY(shows(count, cyan));

        // The advertisement links: dark blue on the scroll-bar colour.
        for (const char* name : {"Text1", "Text2"}) {
            auto* link = f.control<QLineEdit>(name);
            QCOMPARE(pixel(link, QPoint(1, 1)), face);
            QVERIFY2(shows(link, linkBlue), name);
        }

        // Test links: its plus sign black on opaque white.
        auto* test = f.control<PictureButton>("Picture8");
        QCOMPARE(pixel(test, QPoint(6, 6)), white);
        QCOMPARE(pixel(test, QPoint(0, 0)), white);
        QCOMPARE(pixel(test, QPoint(4, 0)), black);

        // Lists and the description box: black on white, grey-scrolled in the standard grey.
        auto* links = f.control<QListView>("lstLink");
        // Near the bottom of the list, below the three rows, where only the background shows.
        QCOMPARE(pixel(links->viewport(), QPoint(2, links->viewport()->height() - 3)), white);
        QCOMPARE(darkest(links->viewport()->grab().toImage()), 0);
        QCOMPARE(links->verticalScrollBar()->palette().color(QPalette::Button), face);
        QCOMPARE(links->verticalScrollBar()->palette().color(QPalette::Window), face);
        QCOMPARE(pixel(f.control<QListWidget>("FileKatalog")->viewport(), QPoint(2, 60)), white);
        QCOMPARE(pixel(f.control<QPlainTextEdit>("txtDesc")->viewport(), QPoint(2, 2)), white);

        // The number column: grey text on white, the darkest grey the standard grey text.
        auto* numbers = f.control<QListView>("lstTest");
        const QImage column = numbers->viewport()->grab().toImage();
        QCOMPARE(column.pixelColor(column.width() - 2, 2), white);
        // An equality, not a limit: some stroke must reach the full grey, and nothing in the
        // column may be darker than it.
        QCOMPARE(darkest(column), grayText.red());
        QCOMPARE(numbers->palette().color(QPalette::Disabled, QPalette::Text), grayText);

        // The drop-down menus as well.
        for (QMenu* menu : {w.findChild<QMenu*>(QStringLiteral("mnuFile")),
                            w.findChild<QMenu*>(QStringLiteral("mnuLinks"))}) {
            QCOMPARE(menu->palette().color(QPalette::Window), face);
            QCOMPARE(menu->palette().color(QPalette::WindowText), black);
        }
    };
    checkWhatTheUserSees();
    if (QTest::currentTestFailed())
        return;

    // The desktop switches its theme while the program runs: nothing changes.
    QPalette other = darkDesktop();
    // A colour different from the first dark palette, so that the switch is a real change to which
    // the widgets have to react.
    other.setColor(QPalette::Window, QColor(20, 20, 60));
    other.setColor(QPalette::Button, QColor(20, 20, 60));
    QApplication::setPalette(other);
    // Lets the palette change and the updates it causes reach the widgets before they are looked
    // at again.
    QCoreApplication::processEvents();
    checkWhatTheUserSees();
}

void tst_Accessibility::dialogsUnderDarkDesktop()
{
    QApplication::setPalette(darkDesktop());
    MainWindowFixture f(siteLines);
    frmZelmora& w = f.start();

    QStringList seen;
    const auto check = [&](QWidget* modal) {
        seen.append(modal->objectName());
        QCOMPARE(pixel(modal, QPoint(2, 2)), face);
        const auto buttons = modal->findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        for (QPushButton* button : buttons)
            QVERIFY2(showsBlackText(button), qPrintable(button->text()));
        if (auto* field = modal->findChild<QLineEdit*>(QStringLiteral("txtLink"))) {
            QCOMPARE(pixel(field, QPoint(field->width() - 4, field->height() / 2)), white);
            QVERIFY(showsBlackText(field));
        }
    };

    // Add and Edit.
    f.answers.expect([&](QWidget* modal) {
        check(modal);
        ModalAnswerer::clickButton(modal, QStringLiteral("Command1"));
    });
    w.findChild<QAction*>(QStringLiteral("mnuADD"))->trigger();
    auto* links = f.control<QListView>("lstLink");
    QTest::mouseClick(links->viewport(), Qt::LeftButton, {},
                      links->visualRect(links->model()->index(0, 0)).center());
    f.answers.expect([&](QWidget* modal) {
        check(modal);
        ModalAnswerer::clickButton(modal, QStringLiteral("Command1"));
    });
    w.findChild<QAction*>(QStringLiteral("mnuEDIT"))->trigger();

    // The save prompt, then the box telling that mail.zlmr is missing.
    f.touchEntries();
    f.answers.expect([&](QWidget* modal) {
        check(modal);
        ModalAnswerer::clickButton(modal, QStringLiteral("No"));
    });
    f.answers.expect([&](QWidget* modal) {
        check(modal);
        QVERIFY(shows(modal, black));
        ModalAnswerer::clickButton(modal, QStringLiteral("OK"));
    });
    QTest::mouseClick(f.control<QRadioButton>("optMail"), Qt::LeftButton);
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(seen, (QStringList{"frmAdd", "frmEdit", "frmSave", "messageBox"}));

    // Help: its text black on white, its links dark blue on the standard grey.
    frmHelp help(w.services());
    auto* text = help.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    QCOMPARE(pixel(text->viewport(), QPoint(text->viewport()->width() - 3, 3)), white);
    QCOMPARE(darkest(text->viewport()->grab().toImage()), 0);
    QCOMPARE(pixel(&help, QPoint(2, 2)), face);
    for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
        auto* label = help.findChild<QLabel*>(QLatin1String(name));
        QCOMPARE(pixel(label, QPoint(1, 1)), face);
        QVERIFY2(shows(label, linkBlue), name);
    }
}

// ---- the mouse buttons the lists answer to

void tst_Accessibility::otherMouseButtonsDoNothingInTheLinkList_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// Tries everything a button can do over the rows and checks each effect a selection would have:
// the selected index, the clipboard, the description and an opened link.
void tst_Accessibility::otherMouseButtonsDoNothingInTheLinkList()
{
    QFETCH(Qt::MouseButton, button);
    MainWindowFixture f(siteLines);
    RecordingClipboard* clipboard = startRecording(f);
    auto* links = f.control<QListView>("lstLink");
    auto* description = f.control<QPlainTextEdit>("txtDesc");
    QWidget* viewport = links->viewport();
    const auto row = [links](int r) {
        return links->visualRect(links->model()->index(r, 0)).center();
    };

    // Clicked, double-clicked and dragged over the rows with another button: nothing.
    QTest::mouseClick(viewport, button, {}, row(1));
    doubleClick(viewport, button, row(1));
    QTest::mousePress(viewport, button, {}, row(0));
    // Built by hand: a move names no button as its cause but lists the held one among the pressed
    // buttons, which is what makes it a drag.
    QMouseEvent drag(QEvent::MouseMove, row(2), viewport->mapToGlobal(row(2)), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, button, {}, row(2));
    QVERIFY(links->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(clipboard->writes, 0);
    QVERIFY(description->toPlainText().isEmpty());
    QVERIFY(f.folder.shell->opened.isEmpty());

    // The left button selects.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, row(1));
    // Shows also that the points used above do hit the rows, so the silence under the other
    // buttons was not due to clicks that missed.
    QCOMPARE(f.window->selectedIndex(), 1);
    QCOMPARE(clipboard->text, QStringLiteral("http://www.example.com/"));
    QCOMPARE(description->toPlainText(), QStringLiteral("Second site"));

    // The other button on another row moves nothing.
    QTest::mouseClick(viewport, button, {}, row(2));
    // Checked with a row already selected, since a handler could leave an empty selection alone
    // and still move an existing one.
    QCOMPARE(f.window->selectedIndex(), 1);
    QCOMPARE(clipboard->text, QStringLiteral("http://www.example.com/"));
}

void tst_Accessibility::otherMouseButtonsOpenNoCatalogue_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void tst_Accessibility::otherMouseButtonsOpenNoCatalogue()
{
    QFETCH(Qt::MouseButton, button);
    MainWindowFixture f(siteLines);
    f.folder.write(QStringLiteral("other.zlmr"),
                   catalogueBytes({"Другой каталог", "http://other.example/", "x"}));
    frmZelmora& w = f.start();
    // Unsaved changes: opening a catalogue would ask about them first.
    f.touchEntries();
    auto* list = f.control<QListWidget>("FileKatalog");
    QWidget* viewport = list->viewport();
    const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("other.zlmr"), {});
    QCOMPARE(found.size(), 1);
    const QPoint other = list->visualItemRect(found.first()).center();

    QTest::mouseClick(viewport, button, {}, other);
    doubleClick(viewport, button, other);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("link.zlmr"));
    QCOMPARE(list->currentItem(), nullptr);
    QCOMPARE(f.answers.pending(), 0);

    // The left button opens it, after the prompt.
    f.answers.expectButton(QStringLiteral("No"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, other);
    QCOMPARE(f.answers.pending(), 0);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("other.zlmr"));
    QCOMPARE(w.windowTitle(), captionPrefix + QStringLiteral("Другой каталог"));
}

// ---- the caption

void tst_Accessibility::captionShowsTitleExactly_data()
{
    // Qt takes "[*]" in a window title as the place for its modified mark and a doubled "[*][*]"
    // as one literal "[*]". Runs of one, two and three markers and markers set apart are therefore
    // treated differently, and each must come out as written.
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "Полезные сайты";
    QTest::newRow("marker inside") << "Сайты [*] и ссылки";
    QTest::newRow("marker alone") << "[*]";
    QTest::newRow("two in a row") << "[*][*]";
    QTest::newRow("three in a row") << "[*][*][*]";
    QTest::newRow("two apart") << "a[*]b[*]c";
    QTest::newRow("in brackets") << "[[*]]";
    QTest::newRow("half markers") << "[* *] [*";
}

void tst_Accessibility::captionShowsTitleExactly()
{
    QFETCH(QString, title);
    MainWindowFixture f({title, "http://a.example/", "a"});
    f.folder.write(QStringLiteral("mail.zlmr"),
                   catalogueBytes({title + QStringLiteral(" [*]"), "a@example.ru", "A"}));
    frmZelmora& w = f.start();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const auto shownCaption = [&w] { return w.windowHandle()->title(); };
    QCOMPARE(shownCaption(), captionPrefix + title);
    QCOMPARE(accessible(&w)->text(QAccessible::Name), captionPrefix + title);

    // Every catalogue opened afterwards too.
    QTest::mouseClick(f.control<QRadioButton>("optMail"), Qt::LeftButton);
    QCOMPARE(w.FileNameLoad(), QStringLiteral("mail.zlmr"));
    QCOMPARE(shownCaption(), captionPrefix + title + QStringLiteral(" [*]"));
}

// ---- the primary selection

void tst_Accessibility::selectingFillsThePrimarySelection()
{
    // Goes through both ways of selecting a row, mouse and keyboard, and expects the clipboard and
    // the primary selection to follow each time with the same address.
    MainWindowFixture f(siteLines);
    RecordingClipboard* clipboard = startRecording(f);
    activate(f.window.get());
    auto* links = f.control<QListView>("lstLink");

    QTest::mouseClick(links->viewport(), Qt::LeftButton, {},
                      links->visualRect(links->model()->index(0, 0)).center());
    QCOMPARE(clipboard->text, QStringLiteral("http://www.example.ru/"));
    QCOMPARE(clipboard->selection, QStringLiteral("http://www.example.ru/"));

    links->setFocus();
    // Moves from row 0, left current by the click, to row 1.
    QTest::keyClick(links, Qt::Key_Down);
    QCOMPARE(clipboard->text, QStringLiteral("http://www.example.com/"));
    QCOMPARE(clipboard->selection, QStringLiteral("http://www.example.com/"));
}

void tst_Accessibility::qtClipboardSelection()
{
    // The desktop's own clipboard: the primary selection where it has one, and the clipboard
    // left alone by it.
    QClipboard* desktop = QGuiApplication::clipboard();
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("copied"));
    QCOMPARE(desktop->text(), QStringLiteral("copied"));
    clipboard.setSelection(QStringLiteral("selected"));
    // Checked on every platform: where there is no primary selection, the call must not fall back
    // to overwriting the clipboard.
    QCOMPARE(desktop->text(), QStringLiteral("copied"));
    if (desktop->supportsSelection())
        QCOMPARE(desktop->text(QClipboard::Selection), QStringLiteral("selected"));
}

// Supplies main(). The include after it brings in the code moc generates for the Q_OBJECT class
// defined in this source file.
ZELMORA_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
