#include "ui/main/frmZelmora.h"

#include "Settings.h"
#include "catalogue/CatalogueFolder.h"
#include "catalogue/OpenCatalogue.h"
#include "platform/FileName.h"
#include "platform/LinkHistory.h"
#include "platform/SaveCopy.h"
#include "ui/Accessibility.h"
#include "ui/AddressPolicy.h"
#include "ui/Fonts.h"
#include "ui/Pictures.h"
#include "ui/StandardPalette.h"
#include "ui/Twips.h"
#include "ui/dialogs/frmHelp.h"
#include "ui/dialogs/frmSave.h"
#include "ui/main/AdLink.h"
#include "ui/main/CatalogueList.h"
#include "ui/main/EntryRows.h"
#include "ui/main/EtchedFrame.h"
#include "ui/main/LinkListView.h"
#include "ui/main/MainWindowLayout.h"
#include "ui/main/NumberColumn.h"
#include "ui/main/NumberColumnView.h"
#include "ui/main/PictureButton.h"
#include "ui/main/edit/DroppedLink.h"
#include "ui/main/edit/LinkEditor.h"
#include "ui/main/find/LinkFinder.h"
#include "ui/main/test/LinkTestRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>

namespace {

const QString countPrefix = QStringLiteral("Всего ссылок:  ");
const QString captionPrefix = QStringLiteral("Zelmora 05  -  ");

using Fonts::face;

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Where the named control stands, in pixels, relative to what holds it.
QRect placeOf(const char* name)
{
    const QRect place = MainWindowLayout::twipsOf(name);
    return twipRect(place.left(), place.top(), place.width(), place.height());
}

} // namespace

frmZelmora::frmZelmora(Services services, QWidget* parent)
    : QMainWindow(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmZelmora"));
    m_catalogue = new OpenCatalogue(*m_services.programDirectory, this);
    m_numbers = new NumberColumn(m_catalogue->links(), this);
    buildWindow();
    buildMenus();
    bindCatalogue();
    m_folder = new CatalogueFolder(m_catalogue->programDirectory(), this);
    m_followLater = new QTimer(this);
    m_followLater->setSingleShot(true);
    m_followLater->setInterval(250);
    connect(m_followLater, &QTimer::timeout, this, &frmZelmora::followOpenFile);

    // Start-up: a catalogue left half written is whole again before anything is read.
    putBackInterruptedSaves();
    m_catalogue->setFileName(Settings::siteCatalogue());
    LoadFile();
    fillCatalogueList(m_folder->names());
    // From here on the list follows the folder, and the window the open catalogue's file.
    connect(m_folder, &CatalogueFolder::namesChanged, this, &frmZelmora::fillCatalogueList);
    connect(m_folder, &CatalogueFolder::touched, this, &frmZelmora::followOpenFile);
    lstLink->setFocus();
}

frmZelmora::~frmZelmora()
{
    // Before the services go: no fetch may report back into a window that is half destroyed.
    m_testRun->stop();
}

void frmZelmora::buildWindow()
{
    // Before any control: each takes the scheme over as it is created.
    StandardPalette::pin(this);
    setCaption(Settings::programTitle());
    setFont(face(QStringLiteral("Baltica Cyrillic"), 12, true));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(Pictures::windowIcon());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twips(MainWindowLayout::client.width()),
                         twips(MainWindowLayout::client.height()));
    setCentralWidget(client);

    buildToolbar(client);
    buildCaptions(client);
    buildLists(client);
    buildFooter(client);
    setTabOrders();
    connectControls();
}

void frmZelmora::buildToolbar(QWidget* client)
{
    Picture1 = named(new QFrame(client), "Picture1");
    Picture1->setGeometry(placeOf("Picture1"));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(1);
    Picture1->setFocusPolicy(Qt::TabFocus);
    Accessibility::setRole(Picture1, QAccessible::ToolBar);
    Picture1->setAccessibleName(QStringLiteral("Toolbar"));
    // The strip's own controls are placed inside its frame.
    const QPoint inStrip = Picture1->contentsRect().topLeft();
    const int stripInside = Picture1->contentsRect().height();

    const auto button = [](QWidget* parent, QPoint origin, const char* name, const QString& tip) {
        auto* b = named(new PictureButton(Pictures::toolbar(name), tip, parent), name);
        b->setGeometry(placeOf(name).translated(origin));
        return b;
    };
    const auto line = [&](const char* name) {
        const MainWindowLayout::Separator& place =
            MainWindowLayout::find(MainWindowLayout::separators, name);
        auto* l = named(new QFrame(Picture1), name);
        Accessibility::setRole(l, QAccessible::Separator);
        // 3 pixels wide about x; the part below the strip's inside is cut off.
        const int y = twips(place.top);
        l->setGeometry(
            QRect(twips(place.x) - 1, y, 3, std::min(twips(place.bottom), stripInside) - y)
                .translated(inStrip));
        l->setAutoFillBackground(true);
        QPalette palette = l->palette();
        palette.setColor(QPalette::Window, StandardPalette::base());
        l->setPalette(palette);
        // A line is drawn on the strip itself, under every control in it.
        l->lower();
        return l;
    };

    Picture2 = button(Picture1, inStrip, "Picture2", QStringLiteral("Load"));
    Line1 = line("Line1");
    Picture4 = button(Picture1, inStrip, "Picture4", QStringLiteral("Add link"));
    Picture7 = button(Picture1, inStrip, "Picture7", QStringLiteral("Delete link"));
    Picture6 = button(Picture1, inStrip, "Picture6", QStringLiteral("Edit link"));
    Line2 = line("Line2");
    Picture8 = button(Picture1, inStrip, "Picture8", QStringLiteral("Test links"));
    Line3 = line("Line3");
    Picture5 = button(Picture1, inStrip, "Picture5", QStringLiteral("Help"));
    Line4 = line("Line4");
    // Save lies on the window, over the strip.
    Picture3 = button(client, QPoint(), "Picture3", QStringLiteral("Save"));
    Picture3->raise();

    const auto adLink = [&](const char* name, const QString& caption, const QString& address) {
        QFont font = face(QStringLiteral("Times New Roman"), 9.75, true, true);
        font.setUnderline(true);
        auto* link = named(new AdLink(caption, address, font, Picture1), name);
        link->setGeometry(placeOf(name).translated(inStrip));
        link->setFrame(false);
        link->setAutoFillBackground(true);
        QPalette palette = link->palette();
        palette.setColor(QPalette::Text, QColor(0, 0, 192));
        palette.setColor(QPalette::Base, StandardPalette::scrollBar());
        link->setPalette(palette);
        return link;
    };
    Text1 = adLink("Text1", QStringLiteral("On-line КАЗИНО"), Settings::casinoAddress());
    Text2 = adLink("Text2", QStringLiteral("E-GOLD"), Settings::egoldAddress());
}

void frmZelmora::buildCaptions(QWidget* client)
{
    const auto caption = [client](const char* name, const QString& text) {
        auto* label = named(new QLabel(text, client), name);
        label->setGeometry(placeOf(name));
        label->setFont(face(QStringLiteral("Times New Roman"), 12, true));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return label;
    };
    Label4 = caption("Label4", QStringLiteral("Каталоги"));
    Label1 = caption("Label1", QStringLiteral("Ссылки"));
    Label2 = caption("Label2", QStringLiteral("Описание"));
}

void frmZelmora::buildLists(QWidget* client)
{
    FileKatalog = named(new QListWidget(client), "FileKatalog");
    FileKatalog->setGeometry(placeOf("FileKatalog"));
    FileKatalog->setFont(face(QStringLiteral("Times New Roman"), 9.75, true));
    FileKatalog->setAccessibleName(Label4->text());
    FileKatalog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FileKatalog->setTextElideMode(Qt::ElideNone);
    FileKatalog->viewport()->installEventFilter(this);

    // The number column and the link list scroll by whole rows and never sideways: a long
    // link is cut at the edge, so both show the same rows in the same height.
    const auto rowList = [](QListView* list, const char* name) {
        named(list, name);
        list->setGeometry(placeOf(name));
        list->setFont(face(QStringLiteral("Arial"), 9.75));
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideNone);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return list;
    };
    lstTest = rowList(new NumberColumnView(client), "lstTest");
    lstTest->setModel(m_numbers);
    lstTest->setEnabled(false);
    {
        // Disabled shows in the disabled text colour on the list's usual white.
        QPalette palette = lstTest->palette();
        palette.setColor(QPalette::Disabled, QPalette::Base,
                         palette.color(QPalette::Active, QPalette::Base));
        lstTest->setPalette(palette);
    }
    lstTest->setAccessibleName(QStringLiteral("Номера ссылок"));

    lstLink = rowList(new LinkListView(client), "lstLink");
    lstLink->setModel(&m_catalogue->links());
    lstLink->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLink->setAccessibleName(Label1->text());

    // The font before the parent, as the advertisement links have it: a text box lays out its
    // empty page from the start, and would do it first in the window's own face.
    txtDesc = named(new QPlainTextEdit, "txtDesc");
    txtDesc->setFont(face(QStringLiteral("Times New Roman"), 12.75));
    txtDesc->setParent(client);
    txtDesc->setGeometry(placeOf("txtDesc"));
    txtDesc->setReadOnly(true);
    txtDesc->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtDesc->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDesc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtDesc->setAccessibleName(Label2->text());
}

void frmZelmora::buildFooter(QWidget* client)
{
    LblNumSite = named(new QLabel(client), "LblNumSite");
    LblNumSite->setGeometry(placeOf("LblNumSite"));
    LblNumSite->setFont(face(QStringLiteral("Times New Roman"), 11.25, true));
    LblNumSite->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LblNumSite->setAutoFillBackground(true);
    {
        QPalette palette = LblNumSite->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 255, 255));
        palette.setColor(QPalette::Window, StandardPalette::buttonText());
        LblNumSite->setPalette(palette);
    }

    Label6 = named(new QLabel(QStringLiteral("Двойной клик по ссылке приведет к ее открытию. "
                                             "Желательно при этом удерживать клавишу \"Shift\""),
                              client),
                   "Label6");
    Label6->setGeometry(placeOf("Label6"));
    Label6->setFont(face(QStringLiteral("Times New Roman"), 8.25, true));
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label6->setWordWrap(true);

    // The font before the parent, for the same reason: a group box measures its caption as it
    // is made.
    Frame1 = named(new EtchedFrame(QStringLiteral("Select")), "Frame1");
    Frame1->setFont(face(QStringLiteral("Arial"), 8.25, true));
    Frame1->setParent(client);
    Frame1->setGeometry(placeOf("Frame1"));
    const auto option = [this](const char* name, const QString& text) {
        auto* o = named(new QRadioButton(text, Frame1), name);
        o->setGeometry(placeOf(name));
        o->setFont(face(QStringLiteral("MS Sans Serif"), 8.25));
        // Opaque, as option buttons are: "Sites" covers the frame's edge where it reaches
        // past it.
        o->setAutoFillBackground(true);
        return o;
    };
    optMail = option("optMail", QStringLiteral("Mails"));
    optSite = option("optSite", QStringLiteral("Sites"));
    optSite->setChecked(true);
    // As in any group of options, Tab stops only at the chosen one; the arrow keys move
    // between them.
    const auto tabStopAtChosen = [this] {
        for (QRadioButton* o : {optMail, optSite})
            o->setFocusPolicy(o->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    tabStopAtChosen();
    connect(optMail, &QRadioButton::toggled, this, tabStopAtChosen);
    connect(optSite, &QRadioButton::toggled, this, tabStopAtChosen);

    lblOpenFile = named(new QLabel(QStringLiteral("Label3"), client), "lblOpenFile");
    lblOpenFile->hide();

    // Labels are painted on the window itself, under every control that overlaps them.
    for (QLabel* label : {Label4, Label1, Label2, LblNumSite, Label6})
        label->lower();
}

void frmZelmora::setTabOrders()
{
    setTabOrder(lstLink, txtDesc);
    setTabOrder(txtDesc, optMail);
    setTabOrder(optMail, optSite);
    setTabOrder(optSite, Picture1);
    setTabOrder(Picture1, Picture3);
    setTabOrder(Picture3, Picture2);
    setTabOrder(Picture2, Picture4);
    setTabOrder(Picture4, Picture5);
    setTabOrder(Picture5, Picture6);
    setTabOrder(Picture6, Picture7);
    setTabOrder(Picture7, Picture8);
    setTabOrder(Picture8, FileKatalog);
    setTabOrder(FileKatalog, Text1);
    setTabOrder(Text1, Text2);
}

void frmZelmora::connectControls()
{
    // The keyboard opens a catalogue as it moves the selection; the mouse on release (see
    // eventFilter), so that the save prompt never opens in the middle of a press.
    connect(FileKatalog, &QListWidget::currentRowChanged, this, [this] {
        if (m_katalogPressed)
            m_katalogMovedWhilePressed = true;
        else
            FileKatalog_Click();
    });
    connect(optMail, &QRadioButton::clicked, this, &frmZelmora::optMail_Click);
    connect(optSite, &QRadioButton::clicked, this, &frmZelmora::optSite_Click);
    connect(lstLink->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmZelmora::lstLink_Click);
    connect(lstLink, &QListView::clicked, this, &frmZelmora::lstLink_Click);
    connect(lstLink, &QListView::doubleClicked, this, &frmZelmora::lstLink_DblClick);
    auto* links = static_cast<LinkListView*>(lstLink);
    connect(links, &LinkListView::openAsked, this, &frmZelmora::lstLink_DblClick);
    connect(links, &LinkListView::pasteAsked, this, &frmZelmora::lstLink_Paste);
    connect(links, &LinkListView::linkDropped, this,
            [this](const DroppedLink::Reading& reading) { takeLink(reading, false); });
    connect(lstLink->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &frmZelmora::coupleNumberColumn);
    connect(lstLink->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &frmZelmora::coupleNumberColumn);
    connect(lstTest->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &frmZelmora::coupleNumberColumn);
    // Whatever else moves the number column (a command bringing one of its rows into view),
    // it goes straight back beside the link list.
    connect(lstTest->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &frmZelmora::coupleNumberColumn);
    connect(m_numbers, &QAbstractItemModel::modelReset, this, &frmZelmora::coupleNumberColumn);
    connect(Text1, &AdLink::clicked, this, &frmZelmora::Text1_Click);
    connect(Text2, &AdLink::clicked, this, &frmZelmora::Text2_Click);
}

void frmZelmora::buildMenus()
{
    // The menus draw in the standard face, not the window's own, nor the desktop theme's menu
    // font: every property is set, so nothing of the window's face comes through.
    QFont menuFont = Fonts::standard();
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    menuBar()->setFont(menuFont);
    // Every command has its key, shown beside its item; Alt and the underlined letter open a
    // menu, and in an open menu an item's underlined letter runs it.
    const auto item = [](QMenu* menu, const QString& text, const char* name,
                         const QList<QKeySequence>& keys) {
        QAction* action = named(menu->addAction(text), name);
        action->setShortcuts(keys);
        return action;
    };
    mnuFile = named(menuBar()->addMenu(QStringLiteral("&File")), "mnuFile");
    mnuLoad = item(mnuFile, QStringLiteral("&Load"), "mnuLoad", {Qt::CTRL | Qt::Key_O});
    mnuSave = item(mnuFile, QStringLiteral("&Save"), "mnuSave", {Qt::CTRL | Qt::Key_S});
    mnuQuit = item(mnuFile, QStringLiteral("&Quit"), "mnuQuit", {Qt::CTRL | Qt::Key_Q});
    mnuLinks = named(menuBar()->addMenu(QStringLiteral("&Links")), "mnuLinks");
    // Drop-down menus are windows of their own: they take no palette or font from the menu bar.
    for (QMenu* menu : {mnuFile, mnuLinks}) {
        StandardPalette::pin(menu);
        menu->setFont(menuFont);
    }
    mnuADD = item(mnuLinks, QStringLiteral("&Add"), "mnuADD", {Qt::Key_Insert});
    mnuEDIT = item(mnuLinks, QStringLiteral("&Edit"), "mnuEDIT", {Qt::Key_F2});
    mnuDelete = item(mnuLinks, QStringLiteral("&Delete"), "mnuDelete", {Qt::Key_Delete});
    mnuTest = item(mnuLinks, QStringLiteral("&Test"), "mnuTest", {Qt::Key_F5});
    mnuTest->setCheckable(true);
    mnuFind = item(mnuLinks, QStringLiteral("&Find..."), "mnuFind", {Qt::CTRL | Qt::Key_F});
    mnuFindNext = item(mnuLinks, QStringLiteral("Find &next"), "mnuFindNext", {Qt::Key_F3});
    mnuFindPrevious = item(mnuLinks, QStringLiteral("Find &previous"), "mnuFindPrevious",
                           {Qt::SHIFT | Qt::Key_F3});
    mnuNextDead = item(mnuLinks, QStringLiteral("Next dead &link"), "mnuNextDead", {Qt::Key_F4});
    mnuMoved = item(mnuLinks, QStringLiteral("Update &moved links..."), "mnuMoved",
                    {Qt::CTRL | Qt::Key_U});
    mnuOpenArchived = item(mnuLinks, QStringLiteral("&Open archived copy"), "mnuOpenArchived",
                           {Qt::CTRL | Qt::SHIFT | Qt::Key_O});
    // A setting: off until the user turns it on, for it sends the dead links to the archive.
    mnuArchive = item(mnuLinks, QStringLiteral("Look up archived &copies"), "mnuArchive", {});
    mnuArchive->setCheckable(true);
    mnuUndo = item(mnuLinks, QStringLiteral("&Undo"), "mnuUndo", {Qt::CTRL | Qt::Key_Z});
    mnuRedo = item(mnuLinks, QStringLiteral("&Redo"), "mnuRedo",
                   {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    // "Help" on the menu bar is itself the command: no drop-down menu.
    mnuHelp = named(menuBar()->addAction(QStringLiteral("&Help")), "mnuHelp");
    mnuHelp->setShortcut(Qt::Key_F1);

    connect(mnuLoad, &QAction::triggered, this, &frmZelmora::mnuLoad_Click);
    connect(mnuSave, &QAction::triggered, this, &frmZelmora::mnuSave_Click);
    // Through the same save prompt as the window's close button.
    connect(mnuQuit, &QAction::triggered, this, &QWidget::close);
    m_editor = new LinkEditor(*m_catalogue, m_services, *lstLink->selectionModel(), *this);
    m_testRun = new LinkTestRun(
        m_services, m_catalogue->links(), *mnuTest, *Picture8, *this,
        std::make_unique<SqliteLinkHistory>(m_services.programDirectory->historyFolder() + u'/' +
                                                SqliteLinkHistory::fileName(),
                                            Settings::historyWaitMs));
    m_finder = new LinkFinder(m_catalogue->links(), *lstLink, m_services, *this,
                              [this](const QModelIndex& row) { selectAsClicked(row); });
    connect(mnuADD, &QAction::triggered, m_editor, &LinkEditor::mnuADD_Click);
    connect(mnuEDIT, &QAction::triggered, m_editor, &LinkEditor::mnuEDIT_Click);
    connect(mnuDelete, &QAction::triggered, m_editor, &LinkEditor::mnuDelete_Click);
    connect(mnuTest, &QAction::triggered, m_testRun, &LinkTestRun::mnuTest_Click);
    connect(mnuFind, &QAction::triggered, m_finder, &LinkFinder::mnuFind_Click);
    connect(mnuFindNext, &QAction::triggered, m_finder, &LinkFinder::mnuFindNext_Click);
    connect(mnuFindPrevious, &QAction::triggered, m_finder, &LinkFinder::mnuFindPrevious_Click);
    connect(mnuNextDead, &QAction::triggered, m_finder, &LinkFinder::mnuNextDead_Click);
    connect(mnuMoved, &QAction::triggered, m_editor, &LinkEditor::mnuMoved_Click);
    connect(mnuUndo, &QAction::triggered, m_editor, &LinkEditor::mnuUndo_Click);
    connect(mnuRedo, &QAction::triggered, m_editor, &LinkEditor::mnuRedo_Click);
    connect(mnuHelp, &QAction::triggered, this, &frmZelmora::mnuHelp_Click);
    mnuArchive->setChecked(m_testRun->archiving());
    connect(mnuArchive, &QAction::triggered, this, [this](bool checked) {
        if (!m_testRun->setArchiving(checked))
            mnuArchive->setChecked(m_testRun->archiving());
    });
    connect(mnuOpenArchived, &QAction::triggered, this, [this] {
        if (const int row = selectedIndex(); row >= 0)
            m_testRun->openArchivedCopy(row);
    });
    // Undo and Redo offer themselves only where there is a step to take.
    const QUndoStack& history = m_editor->history();
    mnuUndo->setEnabled(history.canUndo());
    mnuRedo->setEnabled(history.canRedo());
    connect(&history, &QUndoStack::canUndoChanged, mnuUndo, &QAction::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, mnuRedo, &QAction::setEnabled);
    // F3, Shift+F3 and F4 go on from the Find window as well.
    m_finder->setDialogActions({mnuFindNext, mnuFindPrevious, mnuNextDead});

    // A toolbar button runs its menu item, so both ways start the very same command.
    connect(Picture2, &PictureButton::clicked, mnuLoad, &QAction::trigger);
    connect(Picture3, &PictureButton::clicked, mnuSave, &QAction::trigger);
    connect(Picture4, &PictureButton::clicked, mnuADD, &QAction::trigger);
    connect(Picture6, &PictureButton::clicked, mnuEDIT, &QAction::trigger);
    connect(Picture7, &PictureButton::clicked, mnuDelete, &QAction::trigger);
    connect(Picture8, &PictureButton::clicked, mnuTest, &QAction::trigger);
    connect(Picture5, &PictureButton::clicked, mnuHelp, &QAction::trigger);

    // The window is as large as the menu bar and the client area together, and no larger.
    setFixedSize(sizeHint());
}

void frmZelmora::fillCatalogueList(const QStringList& names)
{
    CatalogueList::show(*FileKatalog, names);
}

void frmZelmora::bindCatalogue()
{
    connect(m_catalogue, &OpenCatalogue::titleChanged, this, [this](const QString& title) {
        // A catalogue without a title line shows as the window does before any was read.
        setCaption(m_catalogue->titleRead() ? captionPrefix + title : Settings::programTitle());
        lblOpenFile->setText(title);
    });
    connect(m_editor, &LinkEditor::entriesAboutToMove, m_testRun, &LinkTestRun::stop);
    connect(m_editor, &LinkEditor::countToRefresh, this, &frmZelmora::RefreshCount);
    connect(m_editor, &LinkEditor::numbersToRenew, this, &frmZelmora::Renumber);
    connect(m_editor, &LinkEditor::descriptionToShow, txtDesc, &QPlainTextEdit::setPlainText);

    // The count caption's tooltip tells how the last run went (a row's, what it found there).
    connect(m_testRun, &LinkTestRun::summaryChanged, LblNumSite, &QLabel::setToolTip);
}

// ---- the open catalogue

const QString& frmZelmora::FileNameLoad() const
{
    return m_catalogue->fileName();
}

bool frmZelmora::BoolForSAve() const
{
    return m_editor->saved();
}

bool frmZelmora::LoadFile()
{
    // The run marks rows by position: it ends before the rows go.
    m_testRun->stop();
    txtDesc->setPlainText(QString());
    const Result<void> loaded = m_catalogue->load();
    m_folder->follow(m_catalogue->location());
    Renumber();
    RefreshCount();
    if (loaded)
        return true;
    m_services.messageBox->show(this, QString(),
                                QStringLiteral("The catalogue \"%1\" could not be opened:\n%2")
                                    .arg(FileName::shown(m_catalogue->location()), loaded.error()));
    return false;
}

void frmZelmora::putBackInterruptedSaves()
{
    const QList<SaveCopy::Recovered> recovered = SaveCopy::atStart(
        {m_catalogue->programDirectory()}, m_services.programDirectory->statePath());
    QStringList put;
    QStringList said;
    for (const SaveCopy::Recovered& file : recovered) {
        if (file.error.isEmpty())
            put.append(QStringLiteral("\"%1\"").arg(FileName::shown(file.file)));
        else
            said.append(
                QStringLiteral("\"%1\" was being saved when the program stopped, and was "
                               "left half written. It could not be put back (%2); its "
                               "old content is kept in \"%3\".")
                    .arg(FileName::shown(file.file), file.error, FileName::shown(file.copy)));
    }
    if (put.size() == 1)
        said.prepend(QStringLiteral("%1 was being saved when the program stopped, and was left "
                                    "half written. It has been put back as it was before that "
                                    "save.")
                         .arg(put.first()));
    else if (put.size() > 1)
        said.prepend(QStringLiteral("These files were being saved when the program stopped, and "
                                    "were left half written. They have been put back as they "
                                    "were before those saves:\n%1")
                         .arg(put.join(u'\n')));
    if (!said.isEmpty())
        m_services.messageBox->show(this, QString(), said.join(QStringLiteral("\n\n")));
}

bool frmZelmora::SaveChanges()
{
    // What is on disk is never replaced unseen: No keeps it, and holds a switch or closing.
    if (m_catalogue->unreadOnDisk()) {
        const int count = m_catalogue->links().entryCount();
        if (!m_services.messageBox->ask(
                this, QString(),
                QStringLiteral("The catalogue \"%1\" could not be read, so saving replaces "
                               "everything it holds with the %2 %3 shown. Replace it?")
                    .arg(FileName::shown(m_catalogue->fileName()))
                    .arg(count)
                    .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))))
            return false;
    } else if (m_catalogue->changedOnDisk() &&
               !m_services.messageBox->ask(
                   this, QString(),
                   QStringLiteral("The catalogue \"%1\" was changed by another program since it "
                                  "was opened. Overwrite it?")
                       .arg(FileName::shown(m_catalogue->fileName())))) {
        return false;
    }
    const Result<void> saved = m_catalogue->save();
    if (saved)
        return true;
    m_services.messageBox->show(this, QString(),
                                QStringLiteral("The catalogue \"%1\" could not be saved:\n%2\n\n"
                                               "Your changes are still on screen.")
                                    .arg(FileName::shown(m_catalogue->location()), saved.error()));
    return false;
}

void frmZelmora::followOpenFile()
{
    // Not under a modal window (an edit works on the rows it was opened on), nor during a test
    // run (it marks rows by position): once they are over.
    if (QApplication::activeModalWidget() || m_testRun->isRunning()) {
        m_followLater->start();
        return;
    }
    const int row = selectedIndex();
    const QString link = row >= 0 ? m_catalogue->links().linkAt(row) : QString();
    if (m_catalogue->followFile(!BoolForSAve()) != OpenCatalogue::Follow::ReadAgain)
        return;
    txtDesc->setPlainText(QString());
    Renumber();
    RefreshCount();
    if (row < 0)
        return;
    // The selected entry stays selected where its link still is, in its own row first.
    const LinkListModel& links = m_catalogue->links();
    int found = row < links.entryCount() && links.linkAt(row) == link ? row : -1;
    for (int i = 0; found < 0 && i < links.entryCount(); ++i)
        if (links.linkAt(i) == link)
            found = i;
    if (found < 0)
        return;
    const QModelIndex index = EntryRows::indexOf(*lstLink->model(), found);
    m_restoringSelection = true;
    lstLink->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_restoringSelection = false;
    lstLink->scrollTo(index);
    txtDesc->setPlainText(links.shownDescription(found));
}

void frmZelmora::Renumber()
{
    // The number column shows the entries' numbers by itself; renumbering takes the marks
    // away, and the last run's summary. What the run found for each entry stays with it (its
    // row's tooltip, and the next dead link) until the entry is edited or a new run begins.
    m_catalogue->links().clearMarks();
    m_testRun->forgetSummary();
}

void frmZelmora::RefreshCount()
{
    LblNumSite->setText(countPrefix + QString::number(m_catalogue->links().entryCount()));
}

int frmZelmora::selectedIndex() const
{
    return EntryRows::selectedEntry(*lstLink->selectionModel());
}

// ---- switching, loading, saving, closing

bool frmZelmora::SavePrompt()
{
    if (BoolForSAve())
        return true;
    if (frmSave::ask(this) == frmSave::Answer::No)
        return true;
    return SaveChanges();
}

void frmZelmora::switchTo(const QString& fileName)
{
    if (!SavePrompt())
        return;
    m_catalogue->setFileName(fileName);
    LoadFile();
}

void frmZelmora::FileKatalog_Click()
{
    QListWidgetItem* item = FileKatalog->currentItem();
    if (!item)
        return;
    switchTo(CatalogueList::fileName(item));
}

void frmZelmora::openBuiltIn(const QString& fileName)
{
    if (m_catalogue->fileName() != fileName) {
        if (!SavePrompt())
            return;
        m_catalogue->setFileName(fileName);
        LoadFile();
    }
    Renumber();
}

void frmZelmora::optMail_Click()
{
    openBuiltIn(Settings::mailCatalogue());
}

void frmZelmora::optSite_Click()
{
    openBuiltIn(Settings::siteCatalogue());
}

void frmZelmora::mnuLoad_Click()
{
    if (!SavePrompt())
        return;
    const QString chosen = m_services.fileOpenDialog->getOpenFileName(
        this, m_catalogue->programDirectory(), QStringLiteral("Zelmora File,  *.zlmr (*.zlmr)"));
    // Only the bare name counts: the catalogue is looked for in the program's directory.
    const QString name = QFileInfo(chosen).fileName();
    // Cancelled: the sites catalogue is opened instead.
    m_catalogue->setFileName(name.isEmpty() ? Settings::siteCatalogue() : name);
    LoadFile();
    RefreshCount();
    Renumber();
}

void frmZelmora::mnuSave_Click()
{
    SaveChanges();
}

void frmZelmora::mnuHelp_Click()
{
    frmHelp::showHelp(m_services, this);
}

void frmZelmora::closeEvent(QCloseEvent* event)
{
    if (!SavePrompt()) {
        event->ignore();
        return;
    }
    m_testRun->stop();
    event->accept();
}

void frmZelmora::setCaption(const QString& caption)
{
    // Qt reads "[*]" in a window title as the place of the modified mark; doubled, it shows as
    // it stands.
    QString title = LinkListModel::shown(caption);
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title);
}

bool frmZelmora::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FileKatalog->viewport()) {
        // Only the left button picks a catalogue; the others do nothing here, not even move
        // the selection.
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
             type == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        if (event->type() == QEvent::MouseButtonPress) {
            m_katalogPressed = true;
            m_katalogMovedWhilePressed = false;
        } else if (event->type() == QEvent::MouseButtonRelease && m_katalogPressed) {
            m_katalogPressed = false;
            const auto* release = static_cast<QMouseEvent*>(event);
            const bool overItem = FileKatalog->indexAt(release->position().toPoint()).isValid();
            if (overItem || m_katalogMovedWhilePressed)
                FileKatalog_Click();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- the link list

void frmZelmora::lstLink_Click()
{
    const int s = selectedIndex();
    // Put back after the file was read again: the clipboard keeps what the user put there.
    if (s < 0 || m_restoringSelection)
        return;
    const LinkListModel& links = m_catalogue->links();
    txtDesc->setPlainText(links.shownDescription(s));
    const QString link = links.linkAt(s);
    m_services.clipboard->setText(link);
    // X11 users paste with the middle button as well.
    m_services.clipboard->setSelection(link);
}

void frmZelmora::lstLink_DblClick()
{
    const int s = selectedIndex();
    if (s < 0)
        return;
    const QString link = m_catalogue->links().linkAt(s);
    if (m_catalogue->fileName() == Settings::mailCatalogue())
        AddressPolicy::open(m_services, this, QStringLiteral("mailto:") + link);
    else
        AddressPolicy::open(m_services, this, link);
}

void frmZelmora::selectAsClicked(const QModelIndex& row)
{
    if (!row.isValid())
        return;
    QItemSelectionModel& selection = *lstLink->selectionModel();
    const bool selectedAlready = selection.isSelected(row);
    selection.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    lstLink->scrollTo(row);
    // A click on the selected row copies it again; another row's selection has done so.
    if (selectedAlready)
        lstLink_Click();
}

void frmZelmora::lstLink_Paste()
{
    const QMimeData* data = m_services.clipboard->contents();
    if (!data)
        return;
    const DroppedLink::Reading reading = DroppedLink::read(*data);
    if (reading.found())
        takeLink(reading, true);
}

void frmZelmora::takeLink(const DroppedLink::Reading& reading, bool pasted)
{
    // After the key press or the drop has ended: Add's window and the message are modal, and
    // the program the drag came from waits for the drop's end.
    QTimer::singleShot(
        0, m_editor, [editor = m_editor, reading, pasted] { editor->addDropped(reading, pasted); });
}

void frmZelmora::coupleNumberColumn()
{
    // Both lists scroll by whole rows, so the scroll value is the top row.
    lstTest->verticalScrollBar()->setValue(lstLink->verticalScrollBar()->value());
}

void frmZelmora::Text1_Click()
{
    AddressPolicy::open(m_services, this, Settings::casinoAddress());
}

void frmZelmora::Text2_Click()
{
    AddressPolicy::open(m_services, this, Settings::egoldAddress());
}
