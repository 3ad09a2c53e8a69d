// zlmr: import from bookmark files, address lists and UTF-8 catalogues, export, list, check
// against a real HTTP server on 127.0.0.1, and the exit statuses of the real program. Real
// files in a scratch program folder throughout.
#include "Settings.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "cli/CommandLine.h"
#include "cli/Zlmr.h"
#include "interchange/BookmarkReader.h"
#include "platform/ConnectionState.h"
#include "platform/LinkHistory.h"
#include "platform/ProgramDirectory.h"
#include "support/CutShort.h"
#include "support/LocalHttpServer.h"
#include "support/NativeFiles.h"
#include "support/PeakMemory.h"
#include "support/Powers.h"
#include "support/RefusedPort.h"
#include "support/ScratchDisk.h"
#include "support/ScratchHome.h"
#include "support/SteadyText.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = QStringList;

// The availability service's answer for a page that has a copy.
QByteArray archivedCopyOf(const QString& page)
{
    return "{\"archived_snapshots\": {\"closest\": {\"available\": true, \"url\": "
           "\"http://web.archive.org/web/20130919044612/" +
           page.toUtf8() + "\", \"timestamp\": \"20130919044612\", \"status\": \"200\"}}}";
}

// A Firefox-style export: nested folders, a folder's own <DD>, named and numeric references,
// a description over two lines, a duplicate, a character outside Windows-1251, an empty HREF.
const QByteArray firefoxBookmarks = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>

<DL><p>
    <DT><H3 ADD_DATE="1700000000" LAST_MODIFIED="1700000001">Работа</H3>
    <DD>About the folder, not a link's
    <DL><p>
        <DT><H3>Qt</H3>
        <DL><p>
            <DT><A HREF="https://doc.qt.io/qt-6/?a=1&amp;b=2" ADD_DATE="1700000002">Qt docs</A>
            <DD>Справка по Qt &laquo;6&raquo; &#8212; &#x43A;лассы &amp; модули
        </DL><p>
        <DT><A HREF="https://wiki.example.org/" ICON="data:image/png;base64,iVBOR=">Wiki &lt;team&gt;</A>
    </DL><p>
    <DT><A HREF="https://doc.qt.io/qt-6/?a=1&amp;b=2">The same link again</A>
    <DT><A HREF="https://emoji.example/">Smile 😀</A>
    <DT><A HREF="http://top.example/">Top</A>
    <DD>A description
        over two lines
    <HR>
    <DT><A HREF="">No address</A>
</DL>
)";

// A Chromium-style export: the bookmarks bar, &#39; and &quot;, a link without text.
const QByteArray chromiumBookmarks = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file.
     It will be read and overwritten.
     DO NOT EDIT! -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3 ADD_DATE="13300000000000000" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks bar</H3>
    <DL><p>
        <DT><A HREF="https://example.com/it&#39;s" ADD_DATE="13300000000000001">It&#39;s &quot;it&quot;</A>
        <DT><A HREF="https://example.com/empty"></A>
    </DL><p>
</DL><p>
)";

// Written by hand: lower case, no doctype, unquoted and single-quoted attributes, </DD>, a
// "&" that starts no reference, an unknown name, an encoded line break, CR LF line ends.
const QByteArray handWrittenBookmarks = "<html><head><title>Мои закладки</title></head>\r\n"
                                        "<body><dl>\r\n"
                                        "<dt><a href=http://a.example/x>A</a>\r\n"
                                        "<dd>Описание&#10;A</dd>\r\n"
                                        "<dt><a href='http://b.example/'>B &amp c &unknown;</a>\r\n"
                                        "</dl></body></html>\r\n";

// Outside Windows-1251: a check mark in the title, an emoji (a surrogate pair) in a link text.
const QByteArray unstorableBookmarks = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                       "<TITLE>Закладки ✓</TITLE>\n"
                                       "<DL><p>\n"
                                       "<DT><A HREF=\"http://ok.example/\">Ок</A>\n"
                                       "<DT><A HREF=\"http://smile.example/\">Smile 😀</A>\n"
                                       "</DL><p>\n";

// Internet Explorer style, in windows-1251 as its <meta> says: a folder, a <DD>, a Firefox
// place: query, a relative link and a bookmarklet among the links.
const QByteArray cyrillicBookmarks = CatalogueFormat::encode(QStringLiteral(
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\n"
    "<TITLE>Избранное</TITLE>\n"
    "<DL><p>\n"
    "<DT><H3>Работа</H3>\n"
    "<DL><p>\n"
    "<DT><A HREF=\"http://погода.example/\">Погода на неделю</A>\n"
    "<DD>Прогноз &laquo;на завтра&raquo;\n"
    "<DT><A HREF=\"place:sort=8&amp;maxResults=10\">Недавние</A>\n"
    "<DT><A HREF=\"?lY47tw\">Короткая</A>\n"
    "<DT><A HREF=\"https://news.example/\">Новости</A>\n"
    "<DT><A HREF=\"javascript:void(0)\">Закладка-скрипт</A>\n"
    "</DL><p>\n"
    "</DL><p>\n"));

// Characters outside Windows-1251 in links (path, query, fragment, host, a mail address) and
// in titles; a Cyrillic host that the code page holds as it is.
const QByteArray iriBookmarks = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                "<TITLE>Links</TITLE>\n"
                                "<DL><p>\n"
                                "<DT><A HREF=\"https://de.example/Müller?q=é#ß\">Framasoft — "
                                "école ß “quotes”</A>\n"
                                "<DT><A HREF=\"https://bücher.example/\">Bücher</A>\n"
                                "<DT><A HREF=\"mailto:jürgen@example.de\">Jürgen</A>\n"
                                "<DT><A HREF=\"http://пример.example/путь\">Пример</A>\n"
                                "</DL><p>\n";

// What KDE's bookmark editor writes: a doctype, metadata of its own, nested folders with a
// <desc> of their own, a separator, a bookmark without href and a place: link.
const QByteArray xbelBookmarks = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xbel>
<xbel xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" version="1.0">
 <title>Закладки KDE</title>
 <folder folded="no">
  <title>Сайты</title>
  <desc>Of the folder, not kept</desc>
  <bookmark href="https://kde.example/">
   <title>KDE</title>
   <desc>Рабочий стол</desc>
   <info><metadata owner="http://freedesktop.org"><bookmark:icon name="www"/></metadata></info>
  </bookmark>
  <separator/>
  <folder>
   <title>Справка</title>
   <bookmark href="https://docs.example/a"><title>Docs</title></bookmark>
   <bookmark href="place:folder=1"><title>Places</title></bookmark>
  </folder>
 </folder>
 <bookmark><title>Without an address</title></bookmark>
 <bookmark href="http://top.example/"><title>http://top.example/</title></bookmark>
</xbel>
)";

const QByteArray addressList = "http://one.example/\r\n"
                               "  https://two.example/path?q=1  \r\n"
                               "\r\n"
                               "www.three.example\r\n"
                               "mailto:someone@example.com\r\n"
                               "http://one.example/\r\n";

const QByteArray utf8Catalogue = "\xEF\xBB\xBF"
                                 "Каталог из редактора\n"
                                 "http://a.example/\n"
                                 "Первый\n"
                                 "\n"
                                 "\n"
                                 "http://b.example/\n"
                                 "\n"
                                 "http://a.example/\n"
                                 "Опять\n"
                                 "http://c.example/";

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

const QByteArray goodPage = "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
const QByteArray errorPage =
    "<HTML><HEAD><TITLE>ERROR 404 Not Found</TITLE></HEAD><BODY>Gone</BODY></HTML>";

// The connection state, as the test sets it.
class FixedConnection final : public ConnectionState
{
public:
    explicit FixedConnection(bool online) : m_online(online) {}
    bool isOnline() override { return m_online; }

private:
    bool m_online;
};

// Sets the file's times that far in the past.
bool age(const QString& path, int seconds)
{
    const struct timespec then[2] = {{std::time(nullptr) - seconds, 0},
                                     {std::time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, 0) == 0;
}

// The state folder of every run of the library here.
QString stateFolder()
{
    static const QTemporaryDir folder;
    return folder.path();
}

// history: where check keeps what it finds; none when null.
Run runZlmr(const QString& programFolder, const QStringList& arguments, bool errIsTerminal = false,
            bool online = true, LinkHistory* history = nullptr)
{
    const FixedProgramDirectory directory(programFolder, stateFolder());
    FixedConnection connection(online);
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    Zlmr::Context context{directory, out, err, QStringLiteral("test"), errIsTerminal};
    context.connectionState = &connection;
    context.history = history;
    run.status = Zlmr::run(arguments, context);
    out.flush();
    err.flush();
    return run;
}

// The real zlmr as a portable copy in folder (a hard link where it can be): what it keeps
// beside its catalogues (the history of the links) stays in the test's folder.
QString portableZlmr(const QString& folder)
{
    QString program = folder + QStringLiteral("/zlmr");
    if (!QFile::exists(program) &&
        ::link(ZLMR_PROGRAM, QFile::encodeName(program).constData()) != 0 &&
        !QFile::copy(QStringLiteral(ZLMR_PROGRAM), program))
        qWarning("cannot copy zlmr into %s", qPrintable(folder));
    return program;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(missing)");
    return file.readAll();
}

QByteArray catalogueBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += CatalogueFormat::encode(line) + "\r\n";
    return bytes;
}

// Each line of err against "prefix|fragment": the line starts with prefix and holds fragment.
void compareReports(const QString& err, const QStringList& expected)
{
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList parts = expected[i].split(u'|');
        QVERIFY2(lines[i].startsWith(parts[0]) && lines[i].contains(parts.value(1)),
                 qPrintable(lines[i] + QLatin1String("  <- expected ") + expected[i]));
    }
}

// What changes from run to run made steady: times, the milliseconds of json and csv (the
// eighth field of a csv row), and the moments the history keeps ("TIME").
QString steady(QString text)
{
    static const QRegularExpression jsonMs(QStringLiteral("\"ms\":\\d+"));
    static const QRegularExpression jsonSeconds(QStringLiteral("\"seconds\":[0-9.e-]+"));
    static const QRegularExpression csvMs(QStringLiteral("^((?:\"[^\"]*\",){7})\"\\d+\""),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression moment(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"));
    text = steadyText(text);
    text.replace(jsonMs, QStringLiteral("\"ms\":N"));
    text.replace(jsonSeconds, QStringLiteral("\"seconds\":N"));
    text.replace(csvMs, QStringLiteral("\\1\"N\""));
    text.replace(moment, QStringLiteral("TIME"));
    return text;
}

} // namespace

class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void importSources_data();
    void importSources();
    void importErrors_data();
    void importErrors();
    void exportFormats_data();
    void exportFormats();
    void roundTrips_data();
    void roundTrips();
    void browserRoundTrip();
    void exportLeavesOut();
    void exportHoldsNoCatalogue_data();
    void exportHoldsNoCatalogue();
    void writeFailuresSayWhy_data();
    void writeFailuresSayWhy();
    void list();
    void checkFormats_data();
    void checkFormats();
    void checkSeveralCatalogues();
    void checkLimits_data();
    void checkLimits();
    void checkProgress_data();
    void checkProgress();
    void checkVerbose_data();
    void checkVerbose();
    void checkVerboseProgram();
    void listCountsLineEnds_data();
    void listCountsLineEnds();
    void outputTargets_data();
    void outputTargets();
    void outputIsNeverTheInput_data();
    void outputIsNeverTheInput();
    void racingImports();
    void standardStreams_data();
    void standardStreams();
    void exportToTerminal_data();
    void exportToTerminal();
    void csvFormulas();
    void checkInterrupted();
    void checkSkipsWhatWasAliveLately();
    void checkAsksTheArchive_data();
    void checkAsksTheArchive();
    void archiveLookupsAreBounded();
    void checkUpdatesMovedLinks_data();
    void checkUpdatesMovedLinks();
    void completions_data();
    void completions();
    void zshCompletions();
    void exitStatuses_data();
    void exitStatuses();
    void find_data();
    void find();
    void importFetchesTitles_data();
    void importFetchesTitles();
    void importTitlesInterrupted();
    void windows1251Names_data();
    void windows1251Names();
    void interruptedSaveIsPutBack_data();
    void interruptedSaveIsPutBack();
    void leftoversOfCutShortSaves();

private:
    // Where the programs the test starts keep what they keep in a home.
    ScratchHome m_home;
    QString m_startFolder;
    LocalHttpServer m_server;
    // Over TLS, with a certificate that only --cacert makes trusted.
    LocalHttpServer m_secure;
    // Stands in for the archive's availability service.
    LocalHttpServer m_archive;
    RefusedPort m_refusedPort;
    QString m_refused;
};

void tst_Cli::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_startFolder = QDir::currentPath();
    QVERIFY(m_server.listen() != 0);
    using R = LocalHttpServer;
    m_server.route(QStringLiteral("/plain"), R::page(goodPage));
    m_server.route(QStringLiteral("/gone"), R::page(errorPage, 404));
    // Long enough that every fetch zlmr starts at once is still open when the last begins,
    // short enough that a run of a few such pages takes a moment.
    LocalHttpServer::Response late = R::page(goodPage);
    late.delayMs = 100;
    m_server.route(QStringLiteral("/late"), late);
    LocalHttpServer::Response silent;
    silent.silent = true;
    m_server.route(QStringLiteral("/silent"), silent);
    QVERIFY(m_secure.listenTls() != 0);
    m_secure.route(QStringLiteral("/plain"), R::page(goodPage));
    // The pages of import --fetch-titles.
    m_server.route(QStringLiteral("/utf8"),
                   R::page(QStringLiteral("<title>Страница «А»</title>").toUtf8()));
    QStringEncoder cp1251("windows-1251");
    m_server.route(QStringLiteral("/cp1251"),
                   R::page("<meta charset=windows-1251><title>" +
                           QByteArray(cp1251(QStringLiteral("Каталог ссылок"))) + "</title>"));
    m_server.route(QStringLiteral("/untitled"), R::page("<html><body>no title"));
    m_server.route(QStringLiteral("/foreign"),
                   R::page(QStringLiteral("<title>Café naïve</title>").toUtf8()));
    for (int i = 1; i <= 6; ++i) {
        LocalHttpServer::Response page =
            R::page(QStringLiteral("<title>Поздняя %1</title>").arg(i).toUtf8());
        page.delayMs = 100;
        m_server.route(QStringLiteral("/late%1").arg(i), page);
    }
    QVERIFY(m_archive.listen() != 0);
    const auto redirect = [](int status, const char* to, int delayMs = 0) {
        LocalHttpServer::Response moved = R::redirect(QString::fromLatin1(to));
        moved.status = status;
        moved.delayMs = delayMs;
        return moved;
    };
    m_server.route(QStringLiteral("/moved"), redirect(301, "/plain", 200));
    m_server.route(QStringLiteral("/found"), redirect(302, "/plain"));
    m_server.route(QStringLiteral("/movedToGone"), redirect(308, "/gone"));

    // A port nobody listens on.
    QVERIFY(m_refusedPort.held());
    m_refused = m_refusedPort.address();
}

void tst_Cli::cleanup()
{
    QDir::setCurrent(m_startFolder);
    // Whatever a check left open on the server side is closed by now.
    QTRY_COMPARE(m_server.openConnections(), 0);
    QTRY_COMPARE(m_archive.openConnections(), 0);
    m_server.resetCounts();
    m_archive.resetCounts();
}

void tst_Cli::importSources_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Lines>("links");
    QTest::addColumn<Lines>("descriptions");
    QTest::addColumn<Lines>("reports");

    QTest::newRow("Firefox: folders, references, duplicate, converted, no address")
        << "firefox.html" << firefoxBookmarks << Lines{} << 1 << "Bookmarks"
        << Lines{"https://doc.qt.io/qt-6/?a=1&b=2", "https://wiki.example.org/",
                 "https://emoji.example/", "http://top.example/"}
        << Lines{"Работа › Qt › Qt docs ¶ Справка по Qt «6» — классы & модули",
                 "Работа › Wiki <team>", "Smile ?", "Top ¶ A description over two lines"}
        << Lines{"firefox.html:20: |is already entry 1 (line 15)",
                 "firefox.html:21: |https://emoji.example/: kept for Windows-1251, its description",
                 "firefox.html:26: |without an address"};
    QTest::newRow("Chromium: bookmarks bar, &#39;, a link without text")
        << "chromium.html" << chromiumBookmarks << Lines{} << 0 << "Bookmarks"
        << Lines{"https://example.com/it's", "https://example.com/empty"}
        << Lines{"Bookmarks bar › It's \"it\"", "Bookmarks bar › ..."} << Lines{};
    QTest::newRow("hand-written HTML, CR LF, loose markup: title and <DD> both kept")
        << "mine.htm" << handWrittenBookmarks << Lines{} << 0 << "Мои закладки"
        << Lines{"http://a.example/x", "http://b.example/"}
        << Lines{"A ¶ Описание A", "B &amp c &unknown;"} << Lines{};
    QTest::newRow("windows-1251 as declared; place:, relative and javascript: left out")
        << "ie.htm" << cyrillicBookmarks << Lines{} << 1 << "Избранное"
        << Lines{"http://погода.example/", "https://news.example/"}
        << Lines{"Работа › Погода на неделю ¶ Прогноз «на завтра»", "Работа › Новости"}
        << Lines{"ie.htm:9: |place:sort=8&maxResults=10 left out: ",
                 "ie.htm:10: |?lY47tw left out: ", "ie.htm:12: |javascript:void(0) left out: "};
    QTest::newRow("IRIs stored as URIs, accents dropped, each entry reported once")
        << "iri.html" << iriBookmarks << Lines{} << 0 << "Links"
        << Lines{"https://de.example/M%C3%BCller?q=%C3%A9#%C3%9F", "https://xn--bcher-kva.example/",
                 "mailto:j%C3%BCrgen@example.de", "http://пример.example/путь"}
        << Lines{"Framasoft — ecole ss “quotes”", "Bucher", "Jurgen", "Пример"}
        << Lines{"iri.html:4: |https://de.example/Müller?q=é#ß: kept for Windows-1251, stored as "
                 "https://de.example/M%C3%BCller?q=%C3%A9#%C3%9F, its description",
                 "iri.html:5: |stored as https://xn--bcher-kva.example/, its description",
                 "iri.html:6: |stored as mailto:j%C3%BCrgen@example.de, its description"};
    QTest::newRow("XBEL: nested folders, <desc>, metadata, a separator, no href, place:")
        << "bookmarks.xbel" << xbelBookmarks << Lines{} << 1 << "Закладки KDE"
        << Lines{"https://kde.example/", "https://docs.example/a", "http://top.example/"}
        << Lines{"Сайты › KDE ¶ Рабочий стол", "Сайты › Справка › Docs", "..."}
        << Lines{"bookmarks.xbel:17: |place:folder=1 left out: ",
                 "bookmarks.xbel:20: |a link without an address"};
    QTest::newRow("list of addresses: trimmed, blank line, duplicate, title from name")
        << "addresses.txt" << addressList << Lines{} << 0 << "addresses"
        << Lines{"http://one.example/", "https://two.example/path?q=1", "www.three.example",
                 "mailto:someone@example.com"}
        << Lines{"...", "...", "...", "..."}
        << Lines{"addresses.txt:6: |http://one.example/ is already entry 1 (line 1)"};
    QTest::newRow("list of addresses under a heading: the heading is the title")
        << "links.txt"
        << QByteArray("Ссылки на память\nhttp://a.example/\nhttp://b.example/\n"
                      "http://c.example/\n")
        << Lines{} << 0 << "Ссылки на память"
        << Lines{"http://a.example/", "http://b.example/", "http://c.example/"}
        << Lines{"...", "...", "..."} << Lines{};
    QTest::newRow("a list's lines that are no address: reported by line, never descriptions")
        << "a-f.txt"
        << QByteArray("http://a.example/\nb is a word\nhttp://c.example/\nhttp://d.example/\n"
                      "e, too\nhttp://f.example/\n")
        << Lines{} << 1 << "a-f"
        << Lines{"http://a.example/", "http://c.example/", "http://d.example/", "http://f.example/"}
        << Lines{"...", "...", "...", "..."}
        << Lines{"a-f.txt:2: |\"b is a word\" is not an address: left out",
                 "a-f.txt:5: |\"e, too\" is not an address: left out"};
    QTest::newRow("a list under a heading with a word where a description would be")
        << "words.txt"
        << QByteArray("Heading\nhttp://a.example/\nhttp://b.example/\nhttp://c.example/\n"
                      "note\nhttp://d.example/\n")
        << Lines{} << 1 << "Heading"
        << Lines{"http://a.example/", "http://b.example/", "http://c.example/", "http://d.example/"}
        << Lines{"...", "...", "...", "..."} << Lines{"words.txt:5: |\"note\" is not an address"};
    QTest::newRow("UTF-8 catalogue: BOM, LF, empty link, empty and missing descriptions")
        << "other.zlmr.txt" << utf8Catalogue << Lines{} << 0 << "Каталог из редактора"
        << Lines{"http://a.example/", "http://b.example/", "http://c.example/"}
        << Lines{"Первый", "...", "..."}
        << Lines{"other.zlmr.txt:8: |http://a.example/ is already entry 1 (line 2)"};
    QTest::newRow("--title, its line break made a blank")
        << "chromium.html" << chromiumBookmarks << Lines{"--title", "Две\nстроки"} << 0
        << "Две строки" << Lines{"https://example.com/it's", "https://example.com/empty"}
        << Lines{"Bookmarks bar › It's \"it\"", "Bookmarks bar › ..."} << Lines{};
    QTest::newRow("a title outside the code page in its nearest form, reported")
        << "smile.html" << unstorableBookmarks << Lines{} << 0 << "Закладки ?"
        << Lines{"http://ok.example/", "http://smile.example/"} << Lines{"Ок", "Smile ?"}
        << Lines{"smile.html:5: |http://smile.example/: kept for Windows-1251",
                 "smile.html:2: |the title Закладки ✓ kept for Windows-1251 as Закладки ?"};
    QTest::newRow("--strict: the emoji's entry left out, as without conversion")
        << "smile.html" << unstorableBookmarks << Lines{"--title=Свои", "--strict"} << 1 << "Свои"
        << Lines{"http://ok.example/"} << Lines{"Ок"}
        << Lines{"smile.html:5: |U+1F600 (😀) in its description cannot be stored"};
    // What a browser reads the charset as that a file declares: UTF-16 stands for UTF-8 in a
    // file whose <meta> could be read as ASCII; UTF-7 is no charset of HTML's, so its "+ADw-"
    // stays text and never becomes "<"; the first <meta> that names a charset counts.
    QTest::newRow("UTF-16 declared on ASCII: read as UTF-8")
        << "utf16.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-16\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<DL><p>\n"
                      "<DT><A HREF=\"http://a.example/\">A</A>\n"
                      "<DT><A HREF=\"http://b.example/\">B</A>\n</DL><p>\n")
        << Lines{} << 0 << "Bookmarks" << Lines{"http://a.example/", "http://b.example/"}
        << Lines{"A", "B"} << Lines{};
    QTest::newRow("UTF-7 declared: passed over, its markup stays text")
        << "utf7.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<meta charset=\"UTF-7\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<DL><p>\n"
                      "<DT><A HREF=\"http://a.example/\">+ADw-script+AD4-x+ADw-/script+AD4-</A>\n"
                      "</DL><p>\n")
        << Lines{} << 0 << "Bookmarks" << Lines{"http://a.example/"}
        << Lines{"+ADw-script+AD4-x+ADw-/script+AD4-"} << Lines{};
    QTest::newRow("windows-1251 declared by the second <meta>")
        << "second.htm"
        << CatalogueFormat::encode(
               QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                              "<META NAME=\"viewport\" CONTENT=\"width=device-width\">\n"
                              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                              "charset=windows-1251\">\n"
                              "<TITLE>Избранное</TITLE>\n<DL><p>\n"
                              "<DT><A HREF=\"http://a.example/\">Погода</A>\n</DL><p>\n"))
        << Lines{} << 0 << "Избранное" << Lines{"http://a.example/"} << Lines{"Погода"} << Lines{};
    // A NUL would cut a link short where it is handed to a browser, and a text wherever a
    // program takes it for its end: a link with one is left out, a text has it as "?".
    QTest::newRow("NUL characters: the link's entry left out, the texts' shown as ?")
        << "nul.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Nul^Title</TITLE>\n<DL><p>\n"
                      "<DT><A HREF=\"http://a.example/^evil\">A</A>\n"
                      "<DT><A HREF=\"http://b.example/\">B^b</A>\n</DL><p>\n")
               .replace('^', '\0')
        << Lines{} << 1 << "Nul?Title" << Lines{"http://b.example/"} << Lines{"B?b"}
        << Lines{"nul.html:4: |http://a.example/\\x00evil left out: it holds a NUL character",
                 "nul.html:5: |http://b.example/: kept for Windows-1251, its description in the "
                 "nearest form (a NUL character as \"?\")",
                 "nul.html:2: |the title Nul\\x00Title kept for Windows-1251 as Nul?Title"};
    QTest::newRow("--replace, as older scripts give it: the default")
        << "smile.html" << unstorableBookmarks << Lines{"--replace", "--title=T"} << 0 << "T"
        << Lines{"http://ok.example/", "http://smile.example/"} << Lines{"Ок", "Smile ?"}
        << Lines{"smile.html:5: |http://smile.example/: kept for Windows-1251"};
}

// Each source written to a real file, imported into a bare catalogue name (so into the program
// folder), and the catalogue read back through the program's own reader.
void tst_Cli::importSources()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, source);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, title);
    QFETCH(Lines, links);
    QFETCH(Lines, descriptions);
    QFETCH(Lines, reports);

    QTemporaryDir programFolder;
    QTemporaryDir downloads;
    writeFile(downloads.filePath(fileName), source);
    QDir::setCurrent(downloads.path());

    const Run run =
        runZlmr(programFolder.path(), QStringList{"import", fileName, "-o", "out.zlmr"} + options);
    QCOMPARE(run.status, status);
    compareReports(run.err, reports);
    const QString output = programFolder.filePath(QStringLiteral("out.zlmr"));
    QVERIFY2(run.out.startsWith(output + QLatin1String(": ") + QString::number(links.size())),
             qPrintable(run.out));

    const QByteArray bytes = readFile(output);
    QCOMPARE(bytes, catalogueBytes([&] {
                 Lines lines{title};
                 for (qsizetype i = 0; i < links.size(); ++i)
                     lines << links[i] << descriptions[i];
                 return lines;
             }()));
}

void tst_Cli::importErrors_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");

    QTest::newRow("not UTF-8: the line named")
        << QByteArray("http://a.example/\nhttp://b.example/\xE0\xE1\n") << Lines{}
        << "in.txt:2: not UTF-8 text (byte 0xE0)";
    QTest::newRow("an HTML page, not bookmarks")
        << QByteArray("<!DOCTYPE html>\n<html><body><a href=\"x\">x</a></body></html>\n") << Lines{}
        << "in.txt:1: an HTML page, not a bookmark file";
    QTest::newRow("--strict: the title outside the code page")
        << unstorableBookmarks << Lines{"--strict"}
        << "in.txt:2: the title Закладки ✓ holds U+2713 (✓)";
    QTest::newRow("--strict: --title outside the code page")
        << addressList << Lines{"--title", "日本", "--strict"}
        << "zlmr: --title: the title 日本 holds U+65E5";
    // Passed over as a browser passes it over: the file is then read as UTF-8, which it is not.
    QTest::newRow("a charset nobody knows, named, on text that is not UTF-8")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
               "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=x-klingon\">\n"
               "<DL><p><DT><A HREF=\"http://a.example/\">\xCF\xF0\xE8</A></DL>\n")
        << Lines{}
        << "in.txt:3: not UTF-8 text (byte 0xCF); the charset \"x-klingon\" that the file "
           "declares (line 2) is none of HTML's";
    QTest::newRow("a charset that HTML never decodes")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
               "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=ISO-2022-KR\">\n"
               "<DL><p><DT><A HREF=\"http://a.example/\">A</A></DL>\n")
        << Lines{}
        << "in.txt:2: the file declares the charset \"ISO-2022-KR\", which HTML never decodes";
    QTest::newRow("UTF-8 declared, windows-1251 given")
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<meta charset=\"utf-8\">\n<DL><p>\n"
                      "<DT><A HREF=\"http://a.example/\">\xCF\xF0\xE8\xE2\xE5\xF2</A>\n</DL>\n")
        << Lines{} << "in.txt:4: not UTF-8 text (byte 0xCF); the file declares UTF-8";
    QTest::newRow("XBEL that is no XML")
        << QByteArray("<?xml version=\"1.0\"?>\n<xbel>\n<bookmark href=\"http://a/\">\n</xbel>\n")
        << Lines{} << "in.txt:4: not well-formed XML: ";
    QTest::newRow("XBEL with entities of its own")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE xbel [<!ENTITY a \"aaaa\">]>\n"
                      "<xbel><title>&a;&a;</title></xbel>\n")
        << Lines{} << "in.txt:2: the XBEL declares entities of its own";
    QTest::newRow("the output exists")
        << addressList << Lines{"-o", "@/old.zlmr"} << "zlmr: @/old.zlmr: the catalogue exists";
    QTest::newRow("the input is missing")
        << QByteArray() << Lines{"@/none.html"} << "zlmr: @/none.html: ";
    QTest::newRow("the input is a folder")
        << QByteArray() << Lines{"@"} << "zlmr: @: it is a folder, not a file";
    QTest::newRow("the output is a folder")
        << addressList << Lines{"-o", "@/sub"} << "zlmr: @/sub: it is a folder, not a file";
    QTest::newRow("the output cannot be written")
        << addressList << Lines{"-o", "@/no/such/folder/x.zlmr"}
        << "zlmr: @/no/such/folder/x.zlmr: ";
}

// An import that fails says why, naming the file and line, and writes nothing: an existing
// catalogue keeps its bytes.
void tst_Cli::importErrors()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, options);
    QFETCH(QString, error);

    QTemporaryDir folder;
    const QString path = folder.path();
    writeFile(folder.filePath(QStringLiteral("in.txt")), source);
    const QByteArray old = catalogueBytes({"Old", "http://old.example/", "old"});
    writeFile(folder.filePath(QStringLiteral("old.zlmr")), old);
    QVERIFY(QDir(path).mkdir(QStringLiteral("sub")));
    QDir::setCurrent(path);

    QStringList arguments{"import"};
    if (options.isEmpty() || !options.first().startsWith(u'@'))
        arguments << "in.txt";
    for (const QString& option : options)
        arguments << QString(option).replace(u'@', path);
    if (!arguments.contains(QStringLiteral("-o")))
        arguments << "-o"
                  << "new.zlmr";

    const Run run = runZlmr(path, arguments);
    QCOMPARE(run.status, 2);
    // The failure comes last: what was found in the source before it is still reported.
    const QStringList errors = run.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!errors.isEmpty() && errors.last().startsWith(error.replace(u'@', path)),
             qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("new.zlmr"))));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("old.zlmr"))), old);
    QCOMPARE(QDir(path).entryList(QDir::Files | QDir::Hidden), QStringList({"in.txt", "old.zlmr"}));
}

void tst_Cli::exportFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("html (the default)") << QString()
                                        << QByteArray(
                                               R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Ссылки &lt;&amp;&gt; &quot;x&quot;</TITLE>
<H1>Ссылки &lt;&amp;&gt; &quot;x&quot;</H1>
<DL><p>
    <DT><H3>Ссылки &lt;&amp;&gt; &quot;x&quot;</H3>
    <DL><p>
        <DT><A HREF="http://a.example/?q=&lt;script&gt;&amp;x=&quot;1&quot;&#39;">Сайт &lt;b&gt;&amp;amp;&lt;/b&gt; *важно* [1]</A>
        <DT><A HREF="http://b.example/">http://b.example/</A>
        <DT><A HREF="http://c.example/">http://c.example/</A>
    </DL><p>
</DL><p>
)");
    QTest::newRow("xbel") << "xbel"
                          << QByteArray(
                                 R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xbel>
<xbel version="1.0">
  <title>Ссылки &lt;&amp;&gt; &quot;x&quot;</title>
  <bookmark href="http://a.example/?q=&lt;script&gt;&amp;x=&quot;1&quot;'">
    <title>Сайт &lt;b&gt;&amp;amp;&lt;/b&gt; *важно* [1]</title>
  </bookmark>
  <bookmark href="http://b.example/">
    <title>http://b.example/</title>
  </bookmark>
  <bookmark href="http://c.example/">
    <title>http://c.example/</title>
  </bookmark>
</xbel>
)");
    QTest::newRow("markdown") << "markdown"
                              << QByteArray(
                                     R"(# Ссылки \<\&\> "x"

- [Сайт \<b\>\&amp;\</b\> \*важно\* \[1\]](<http://a.example/?q=\<script\>\&x="1"'>)
- [http://b.example/](<http://b.example/>)
- [http://c.example/](<http://c.example/>)
)");
    QTest::newRow("text") << "text"
                          << QByteArray(
                                 R"(Ссылки <&> "x"

1. http://a.example/?q=<script>&x="1"'
   Сайт <b>&amp;</b> *важно* [1]
2. http://b.example/
   ...
3. http://c.example/
)");
}

// Everything in a value that the format reads as markup is escaped; an entry without a link is
// left out; a missing description reads as "..." (markdown and HTML) or as nothing (text).
void tst_Cli::exportFormats()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);

    QTemporaryDir folder;
    QByteArray catalogue =
        catalogueBytes({"Ссылки <&> \"x\"", "http://a.example/?q=<script>&x=\"1\"'",
                        "Сайт <b>&amp;</b> *важно* [1]", "http://b.example/", "...", "", "dropped",
                        "http://c.example/"});
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogue);
    QDir::setCurrent(folder.path());

    QStringList arguments{"export", "c.zlmr", "-o", "out"};
    if (!format.isEmpty())
        arguments << "--format" << format;
    const Run run = runZlmr(folder.path(), arguments);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(
        run.out,
        QStringLiteral("out: 3 entries from %1\n").arg(folder.filePath(QStringLiteral("c.zlmr"))));
    QCOMPARE(QString::fromUtf8(readFile(folder.filePath(QStringLiteral("out")))),
             QString::fromUtf8(expected));

    // The file is not overwritten without --force, and never by the catalogue's own name.
    const Run again = runZlmr(folder.path(), arguments);
    QCOMPARE(again.status, 2);
    QVERIFY2(again.err.contains(QLatin1String("--force replaces it")), qPrintable(again.err));
    const Run itself = runZlmr(
        folder.path(), {"export", "c.zlmr", "-o", "./c.zlmr", "--force", "--format", "text"});
    QCOMPARE(itself.status, 2);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("c.zlmr"))), catalogue);
}

void tst_Cli::roundTrips_data()
{
    QTest::addColumn<QString>("format");
    for (const char* format : {"html", "xbel", "markdown", "text"})
        QTest::newRow(format) << format;
}

// A catalogue exported in each format and imported back is the very same file: folders rebuilt
// from the descriptions and read back into them, titles, <DD> texts, "...", markup characters.
// (A folder's entries are written together, so they lie together here.)
void tst_Cli::roundTrips()
{
    QFETCH(QString, format);
    QTemporaryDir folder;
    const QByteArray catalogue = catalogueBytes(
        {"Справочник: «всё» & <прочее>", "http://a.example/?x=1&y=<2>", "Описание \"в кавычках\"",
         "mailto:me@example.com", "...", "https://b.example/путь", "Тег <DD> и &amp; в тексте",
         "https://c.example/", "Работа › Qt › Qt docs ¶ Справка по Qt", "https://e.example/",
         "Работа › Qt › Ещё", "https://d.example/", "Работа › ... ¶ Без заголовка",
         "https://g.example/", "Работа › Второе", "ftp://f.example/pub/",
         "закладка № 1 — тире [x] *y* #1"});
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogue);

    const QString exportedFile = folder.filePath(QStringLiteral("c.") + format);
    const Run exported =
        runZlmr(folder.path(), {"export", "c.zlmr", "-o", exportedFile, "--format", format});
    QCOMPARE(exported.status, 0);
    const Run imported = runZlmr(folder.path(), {"import", exportedFile, "-o", "back.zlmr"});
    QVERIFY2(imported.err.isEmpty(), qPrintable(imported.err));
    QCOMPARE(imported.status, 0);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("back.zlmr"))), catalogue);
}

// Browser to zlmr to browser: the bookmark file written from the imported catalogue holds the
// same folders, titles, descriptions and links as the browser's own.
void tst_Cli::browserRoundTrip()
{
    const QByteArray browser = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>
<DL><p>
    <DT><H3>Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://a.example/">A: the first</A>
        <DT><H3>Work</H3>
        <DL><p>
            <DT><A HREF="https://w.example/">Work site</A>
            <DD>What it is for
        </DL><p>
        <DT><A HREF="https://b.example/">B after the folder</A>
    </DL><p>
    <DT><A HREF="https://top.example/">Top</A>
    <DT><H3>Other</H3>
    <DL><p>
        <DT><A HREF="https://o.example/">https://o.example/</A>
    </DL><p>
</DL><p>
)";
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("browser.html")), browser);
    const Run imported = runZlmr(
        folder.path(), {"import", folder.filePath(QStringLiteral("browser.html")), "-o", "b.zlmr"});
    QCOMPARE(imported.status, 0);
    const Run exported = runZlmr(
        folder.path(), {"export", "b.zlmr", "-o", folder.filePath(QStringLiteral("again.html"))});
    QCOMPARE(exported.status, 0);

    const auto bookmarks = [](const QByteArray& bytes) {
        QStringList found;
        for (const BookmarkReader::Bookmark& bookmark :
             BookmarkReader::read(QString::fromUtf8(bytes)).bookmarks)
            found << bookmark.folders.join(u'/') + u'|' + bookmark.text + u'|' +
                         bookmark.description + u'|' + bookmark.address;
        return found;
    };
    const QStringList original = bookmarks(browser);
    QCOMPARE(original.size(), 5);
    QCOMPARE(bookmarks(readFile(folder.filePath(QStringLiteral("again.html")))), original);
}

// Only what the window would open goes out, each other entry reported by its number; a link
// without a scheme goes out as the web address the window opens.
void tst_Cli::exportLeavesOut()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"Mixed", "http://good.example/", "good", "javascript:alert(1)",
                              "script", "data:text/html,<b>x</b>", "data", "file:///etc/passwd",
                              "file", "mailto:a@b.example?attach=/etc/passwd", "attach",
                              "mailto:a@b.example?subject=hi", "mail", "www.plain.example/page",
                              "plain", "/home/user/notes.txt", "path"}));
    const QString output = folder.filePath(QStringLiteral("out.html"));
    const Run run = runZlmr(folder.path(), {"export", "c.zlmr", "-o", output});
    QCOMPARE(run.status, 1);
    const QString path = folder.filePath(QStringLiteral("c.zlmr"));
    compareReports(run.err, {path + ":4: entry 2 javascript:alert(1) left out: |\"javascript:\"",
                             path + ":6: entry 3 data:text/html,<b>x</b> left out: |\"data:\"",
                             path + ":8: entry 4 file:///etc/passwd left out: |\"file:\"",
                             path + ":10: entry 5 mailto:a@b.example?attach=/etc/passwd left "
                                    "out: |\"attach\"",
                             path + ":16: entry 8 /home/user/notes.txt left out: |local path"});
    QCOMPARE(run.out, output + QStringLiteral(": 3 entries from ") + path +
                          QStringLiteral("; 5 entries left out\n"));
    QStringList hrefs;
    for (const BookmarkReader::Bookmark& bookmark :
         BookmarkReader::read(QString::fromUtf8(readFile(output))).bookmarks)
        hrefs << bookmark.address;
    QCOMPARE(hrefs, QStringList({"http://good.example/", "mailto:a@b.example?subject=hi",
                                 "http://www.plain.example/page"}));
}

void tst_Cli::exportHoldsNoCatalogue_data()
{
    QTest::addColumn<QString>("format");
    // How much memory the export may take beside a few MiB of its own, as a share of the
    // catalogue's size: the streamed formats next to nothing; the tree formats the folder tree,
    // about the catalogue's text once.
    QTest::addColumn<double>("most");
    QTest::newRow("text") << "text" << 0.1;
    QTest::newRow("markdown") << "markdown" << 0.1;
    QTest::newRow("html") << "html" << 2.0;
    QTest::newRow("xbel") << "xbel" << 2.0;
}

// An export goes out as its catalogue is read: the catalogue is never held whole, nor the
// export itself; a tree format keeps only its folder tree.
void tst_Cli::exportHoldsNoCatalogue()
{
    QFETCH(QString, format);
    QFETCH(double, most);

    QTemporaryDir folder;
    const QString large = folder.filePath(QStringLiteral("large.zlmr"));
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray piece = "Large\r\n";
        for (int i = 0; i < 250'000; ++i) {
            piece += "http://www.site" + QByteArray::number(i).rightJustified(7, '0') +
                     ".example.com/path/to/page.html\r\n";
            // Half of them in folders, as an import of bookmarks leaves them.
            piece +=
                i % 2 ? QByteArray("A description of the site, long enough to be like a real one")
                      : CatalogueFormat::encode(QStringLiteral("Раздел %1 › Тема %2 › Страница ¶ "
                                                               "Описание сайта")
                                                    .arg(i % 50)
                                                    .arg(i % 7));
            piece += "\r\n";
            if (piece.size() > (1 << 20)) {
                QCOMPARE(file.write(piece), piece.size());
                piece.clear();
            }
        }
        QCOMPARE(file.write(piece), piece.size());
    }
    const qint64 size = QFileInfo(large).size();
    const QString out = folder.filePath(QStringLiteral("out"));
    const QStringList arguments{"export", large, "--format", format, "-o", out, "--force"};
    if (!PeakMemory::reset() || PeakMemory::statusKiB("VmRSS") < 0)
        QSKIP("no /proc memory figures here");
    const qint64 before = PeakMemory::statusKiB("VmRSS");
    const Run run = runZlmr(folder.path(), arguments);
    const qint64 grown = (PeakMemory::statusKiB("VmHWM") - before) * 1024;
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, out + QStringLiteral(": 250000 entries from ") + large + u'\n');
    // The pieces read and written, and what a memory checker holds back of the memory freed
    // (8 MiB in scripts/sanitize), take a few MiB whatever the catalogue's size.
    constexpr qint64 own = 16 << 20;
    QVERIFY2(grown <= own + qint64(most * double(size)),
             qPrintable(QStringLiteral("%1 MiB taken for a catalogue of %2 MiB")
                            .arg(grown >> 20)
                            .arg(size >> 20)));
    // And the export is whole: as many entries read back.
    const Run back = runZlmr(folder.path(), {"import", out, "-o", "back.zlmr"});
    QCOMPARE(back.status, 0);
    QVERIFY2(back.out.contains(QLatin1String(": 250000 entries from ")), qPrintable(back.out));
}

void tst_Cli::writeFailuresSayWhy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("reason");
    const QString full = QStringLiteral("No space left on device");
    const QString readOnly = QStringLiteral("Read-only file system");
    for (const char* command : {"import", "import --force", "export"}) {
        QTest::addRow("%s, disk full", command) << command << "full" << 0 << full;
        // A write then stops short without an error of its own.
        QTest::addRow("%s, a little room left", command) << command << "full" << 6000 << full;
        QTest::addRow("%s, read-only disk", command) << command << "read-only" << 0 << readOnly;
    }
}

// A write that fails names the file and gives the system's reason, and leaves what was there.
void tst_Cli::writeFailuresSayWhy()
{
    QFETCH(QString, command);
    QFETCH(QString, disk);
    QFETCH(int, room);
    QFETCH(QString, reason);

    ScratchDisk scratch;
    if (!scratch.mounted())
        QSKIP(qPrintable(scratch.why()));
    QTemporaryDir folder;
    QString list;
    QStringList catalogue{"Big"};
    for (int i = 0; i < 400; ++i) {
        list += QStringLiteral("https://host%1.example/a/long/enough/path/%1\n").arg(i);
        catalogue << QStringLiteral("https://host%1.example/").arg(i) << QString(40, u'ж');
    }
    writeFile(folder.filePath(QStringLiteral("list.txt")), list.toUtf8());
    writeFile(folder.filePath(QStringLiteral("big.zlmr")), catalogueBytes(catalogue));
    const QByteArray old = catalogueBytes({"Old", "http://old.example/", "old"});
    const bool replacing = command.endsWith(QLatin1String("--force"));
    const QString output = scratch.filePath(command == u"export" ? QStringLiteral("big.html")
                                                                 : QStringLiteral("out.zlmr"));
    if (replacing)
        writeFile(output, old);
    if (disk == u"full")
        QVERIFY(scratch.fill(room));
    else
        QVERIFY(scratch.makeReadOnly());
    const QStringList before = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden);

    QStringList arguments;
    if (command == u"export")
        arguments << "export" << folder.filePath(QStringLiteral("big.zlmr"));
    else
        arguments << "import" << folder.filePath(QStringLiteral("list.txt"));
    arguments << "-o" << output;
    if (replacing)
        arguments << "--force";
    const Run run = runZlmr(folder.path(), arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, QStringLiteral("zlmr: %1: %2\n").arg(output, reason));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), before);
    if (replacing)
        QCOMPARE(readFile(output), old);
}

// The window's folder rule: every file whose name holds ".zlmr" in any letter case, hidden ones
// too, in name order; folders and other files not. A control character in a title is shown,
// not sent to the terminal.
void tst_Cli::list()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("a.zlmr")),
              catalogueBytes({"Сайты \x1b[31m", "http://a/", "a", "http://b/", "b"}));
    writeFile(folder.filePath(QStringLiteral("Zeta.ZLMR.old")),
              catalogueBytes({"Old", "http://z/"}));
    writeFile(folder.filePath(QStringLiteral(".hidden.zlmr")), catalogueBytes({"Hidden"}));
    writeFile(folder.filePath(QStringLiteral("empty.zlmr")), QByteArray());
    writeFile(folder.filePath(QStringLiteral("notes.txt")), catalogueBytes({"Not a catalogue"}));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dir.zlmr")));
    const QString expected = QStringLiteral(".hidden.zlmr   0  Hidden\n"
                                            "a.zlmr         2  Сайты \\x1b[31m\n"
                                            "empty.zlmr     0\n"
                                            "Zeta.ZLMR.old  1  Old\n");

    QTemporaryDir elsewhere;
    const Run ofProgramFolder = runZlmr(folder.path(), {"list"});
    const Run ofDir = runZlmr(elsewhere.path(), {"list", folder.path()});
    for (const Run& run : {ofProgramFolder, ofDir}) {
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, expected);
    }
    const Run empty = runZlmr(elsewhere.path(), {"list"});
    QCOMPARE(empty.status, 0);
    QCOMPARE(empty.out, QString());
}

// One catalogue through each format, with the history kept as zlmr keeps it: entries in their
// order though the first answers last, a page, a marked 404, a refused link, an ftp link that
// is not fetched and a link without a scheme that is fetched as http.
void tst_Cli::checkFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString base = m_server.base();
    const QString bare = base.mid(7);
    const QString summary =
        QStringLiteral("+ 2, - 1, not marked 1 (refused 1), not checked 1 (ftp 1), N s");
    QTest::newRow("text")
        << ""
        << QStringLiteral("1  +            %1/late  HTTP 200 · 66 B · N ms — no error title\n"
                          "2  -            %1/gone  HTTP 404 · 77 B · N ms — error status, "
                          "error title found · failed once\n"
                          "3  not marked   %2  connection refused · failed once\n"
                          "4  not checked  ftp://ftp.example.ru/pub/  ftp links are not "
                          "tested\n"
                          "5  +            %3/plain  HTTP 200 · 66 B · N ms — no error "
                          "title\n")
                   .arg(base, m_refused, bare) +
               summary + u'\n'
        << "";
    QTest::newRow("json")
        << "json"
        << QStringLiteral(
               "{\"entries\": [\n"
               "  {\"bytes\":66,\"entry\":1,\"failedRuns\":0,\"failingSince\":null,\"file\":\"@\","
               "\"lastChecked\":\"TIME\",\"link\":\"%1/late\",\"mark\":\"+\",\"movedTo\":null,"
               "\"ms\":N,\"outcome\":\"HTTP 200 · 66 B · N ms — no error title\",\"status\":200},\n"
               "  "
               "{\"bytes\":77,\"entry\":2,\"failedRuns\":1,\"failingSince\":\"TIME\",\"file\":\"@"
               "\","
               "\"lastChecked\":\"TIME\",\"link\":\"%1/gone\",\"mark\":\"-\",\"movedTo\":null,"
               "\"ms\":N,\"outcome\":\"HTTP 404 · 77 B · N ms — error status, error title found\","
               "\"status\":404},\n"
               "  {\"entry\":3,\"failedRuns\":1,\"failingSince\":\"TIME\",\"file\":\"@\","
               "\"lastChecked\":\"TIME\",\"link\":\"%2\",\"mark\":null,\"movedTo\":null,\"ms\":N,"
               "\"outcome\":\"connection refused\",\"reason\":\"refused\"},\n"
               "  "
               "{\"checked\":false,\"entry\":4,\"file\":\"@\",\"link\":\"ftp://ftp.example.ru/pub/"
               "\","
               "\"mark\":null,\"ms\":N,\"outcome\":\"ftp links are not tested\","
               "\"reason\":\"ftp\"},\n"
               "  {\"bytes\":66,\"entry\":5,\"failedRuns\":0,\"failingSince\":null,\"file\":\"@\","
               "\"lastChecked\":\"TIME\",\"link\":\"%3/plain\",\"mark\":\"+\",\"movedTo\":null,"
               "\"ms\":N,\"outcome\":\"HTTP 200 · 66 B · N ms — no error title\",\"status\":200}\n"
               "],\n"
               " \"summary\": {\"entries\":5,\"minus\":1,\"notChecked\":1,"
               "\"notCheckedReasons\":{\"ftp\":1},\"notMarked\":1,\"plus\":2,"
               "\"reasons\":{\"refused\":1},\"seconds\":N,\"skipped\":0,\"text\":\"%4\"}}\n")
               .arg(base, m_refused, bare, summary)
        << "";
    QTest::newRow("csv")
        << "csv"
        << QStringLiteral(
               "\"file\",\"entry\",\"mark\",\"link\",\"outcome\",\"status\",\"bytes\",\"ms\","
               "\"final\",\"reason\",\"failingSince\",\"failedRuns\",\"lastChecked\",\"movedTo\","
               "\"archived\"\r\n"
               "\"@\",\"1\",\"+\",\"%1/late\",\"HTTP 200 · 66 B · N ms — no error title\","
               "\"200\",\"66\",\"N\",\"\",\"\",\"\",\"0\",\"TIME\",\"\",\"\"\r\n"
               "\"@\",\"2\",\"-\",\"%1/gone\",\"HTTP 404 · 77 B · N ms — error status, error "
               "title found\",\"404\",\"77\",\"N\",\"\",\"\",\"TIME\",\"1\",\"TIME\",\"\",\"\"\r\n"
               "\"@\",\"3\",\"not marked\",\"%2\",\"connection refused\",\"\",\"\",\"N\",\"\","
               "\"refused\",\"TIME\",\"1\",\"TIME\",\"\",\"\"\r\n"
               "\"@\",\"4\",\"not checked\",\"ftp://ftp.example.ru/pub/\",\"ftp links are not "
               "tested\",\"\",\"\",\"N\",\"\",\"ftp\",\"\",\"\",\"\",\"\",\"\"\r\n"
               "\"@\",\"5\",\"+\",\"%3/plain\",\"HTTP 200 · 66 B · N ms — no error title\","
               "\"200\",\"66\",\"N\",\"\",\"\",\"\",\"0\",\"TIME\",\"\",\"\"\r\n")
               .arg(base, m_refused, bare)
        << summary + u'\n';
}

void tst_Cli::checkFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir folder;
    const QString base = m_server.base();
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"Проверка", base + "/late", "slow", base + "/gone", "gone", m_refused,
                              "refused", "ftp://ftp.example.ru/pub/", "ftp", base.mid(7) + "/plain",
                              "no scheme"}));
    QStringList arguments{"check", "c.zlmr"};
    if (!format.isEmpty())
        arguments << "--format" << format;
    SqliteLinkHistory history(folder.filePath(QStringLiteral("state/history.sqlite")));
    const Run run = runZlmr(folder.path(), arguments, false, true, &history);
    QCOMPARE(run.status, 1);
    const QString path = folder.filePath(QStringLiteral("c.zlmr"));
    QCOMPARE(steady(run.out), QString(out).replace(u'@', path));
    QCOMPARE(steady(run.err), err);
    QCOMPARE(m_server.requests.size(), 3);
}

// Several catalogues make one run, each printed under its own name in its order, an empty one
// too; every entry "+" is status 0.
void tst_Cli::checkSeveralCatalogues()
{
    QTemporaryDir folder;
    const QString base = m_server.base();
    writeFile(folder.filePath(QStringLiteral("a.zlmr")),
              catalogueBytes({"A", base + "/late", "a1", base + "/late", "a2"}));
    writeFile(folder.filePath(QStringLiteral("empty.zlmr")), catalogueBytes({"Empty"}));
    writeFile(folder.filePath(QStringLiteral("b.zlmr")),
              catalogueBytes({"B", base + "/late", "b1"}));
    const Run run = runZlmr(folder.path(), {"check", "a.zlmr", "empty.zlmr", "b.zlmr"});
    QCOMPARE(run.status, 0);
    QCOMPARE(steady(run.out),
             QStringLiteral("%1:\n"
                            "1  +            %4/late  HTTP 200 · 66 B · N ms — no error title\n"
                            "2  +            %4/late  HTTP 200 · 66 B · N ms — no error title\n"
                            "%2:\n"
                            "%3:\n"
                            "1  +            %4/late  HTTP 200 · 66 B · N ms — no error title\n"
                            "+ 3, - 0, not marked 0, N s\n")
                 .arg(folder.filePath(QStringLiteral("a.zlmr")),
                      folder.filePath(QStringLiteral("empty.zlmr")),
                      folder.filePath(QStringLiteral("b.zlmr")), base));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // All three pages were asked for at once, across the catalogues.
    QCOMPARE(m_server.maxOutstanding, 3);
}

void tst_Cli::checkLimits_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxOutstanding");
    QTest::addColumn<QString>("outcome");

    const QString page = QStringLiteral("HTTP 200 · 66 B · N ms — no error title");
    QTest::newRow("the settings: 4 towards one host") << Lines{} << "/late" << 4 << page;
    QTest::newRow("--per-host 2") << Lines{"--per-host", "2"} << "/late" << 2 << page;
    QTest::newRow("--parallel 1") << Lines{"--parallel=1"} << "/late" << 1 << page;
    QTest::newRow("--timeout 0.25")
        << Lines{"--timeout", "0.25"} << "/silent" << 4 << "no answer within 0.25 s";
}

void tst_Cli::checkLimits()
{
    QFETCH(QStringList, options);
    QFETCH(QString, path);
    QFETCH(int, maxOutstanding);
    QFETCH(QString, outcome);

    QTemporaryDir folder;
    Lines lines{"Limits"};
    for (int i = 0; i < 6; ++i)
        lines << m_server.base() + path << "x";
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogueBytes(lines));
    const Run run = runZlmr(folder.path(), Lines{"check", "c.zlmr"} + options);
    QCOMPARE(run.status, path == u"/late" ? 0 : 1);
    QCOMPARE(m_server.requests.size(), 6);
    QCOMPARE(m_server.maxOutstanding, maxOutstanding);
    const QStringList out = steady(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 7);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(out[i].endsWith(QLatin1String("  ") + outcome), qPrintable(out[i]));
}

void tst_Cli::checkProgress_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("stderr a terminal: progress shown") << true;
    QTest::newRow("stderr no terminal: nothing there") << false;
}

void tst_Cli::checkProgress()
{
    QFETCH(bool, terminal);

    QTemporaryDir folder;
    const QString base = m_server.base();
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"P", base + "/plain", "1", base + "/late", "2"}));
    const Run run = runZlmr(folder.path(), {"check", "c.zlmr"}, terminal);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.count(u'\n'), 3);
    QVERIFY(!run.out.contains(u'\x1b'));
    if (!terminal) {
        QCOMPARE(run.err, QString());
        return;
    }
    // Drawn from the start, redrawn in place as entries end, and wiped at the end, so the
    // terminal is left with the results alone.
    const QString wipe = QStringLiteral("\r\x1b[K");
    QVERIFY2(run.err.startsWith(wipe + QStringLiteral("[------------------------------]  0/2  ")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("[###############---------------]  1/2  ")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("[##############################]  2/2  ")),
             qPrintable(run.err));
    QVERIFY(run.err.endsWith(wipe));
}

void tst_Cli::checkVerbose_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("text, stderr a terminal") << "" << true;
    QTest::newRow("json, stderr no terminal") << "json" << false;
    QTest::newRow("csv, stderr a terminal") << "csv" << true;
}

// --verbose tells each fetch's events on standard error, a whole line each, between the
// redrawings of the progress line; standard output is what it is without it.
void tst_Cli::checkVerbose()
{
    QFETCH(QString, format);
    QFETCH(bool, terminal);

    QTemporaryDir folder;
    const QString base = m_server.base();
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"V", base + "/plain", "1", base + "/late", "2", m_refused, "3"}));
    QStringList arguments{"check", "c.zlmr"};
    if (!format.isEmpty())
        arguments << "--format" << format;
    const Run quiet = runZlmr(folder.path(), arguments, terminal);
    const Run verbose = runZlmr(folder.path(), arguments << "--verbose", terminal);
    QCOMPARE(verbose.status, quiet.status);
    QCOMPARE(steady(verbose.out), steady(quiet.out));

    // What a terminal shows of each line: what follows the last wipe in it.
    const QString wipe = QStringLiteral("\r\x1b[K");
    QStringList shown;
    const QStringList lines = verbose.err.split(u'\n');
    for (const QString& line : lines)
        shown << line.sliced(line.lastIndexOf(wipe) < 0 ? 0 : line.lastIndexOf(wipe) + wipe.size());
    // The last is what stays on the terminal: the summary (csv) or nothing.
    const QString last = shown.takeLast();
    QCOMPARE(last, QString());
    if (format == u"csv")
        shown.removeLast();
    QVERIFY(!shown.isEmpty());
    for (const QString& line : shown)
        QVERIFY2(line.startsWith(QLatin1String("zelmora.fetch: #")), qPrintable(line));
    QCOMPARE(verbose.err.contains(wipe), terminal);
    for (const QString& event :
         {QStringLiteral(" request %1/plain").arg(base),
          QStringLiteral(" request %1/late").arg(base),
          QStringLiteral(" request %1").arg(m_refused), QStringLiteral(" answer 200, HTTP/1.1, "),
          QStringLiteral(" arrived: HTTP 200"), QStringLiteral(" failed: connection refused")})
        QVERIFY2(!shown.filter(event).isEmpty(), qPrintable(event));
}

// The real program with --verbose: its first fetch turns the log on from inside the filter
// that prints it.
void tst_Cli::checkVerboseProgram()
{
    QTemporaryDir folder;
    const QString catalogue = folder.filePath(QStringLiteral("c.zlmr"));
    writeFile(catalogue, catalogueBytes({"V", m_server.base() + "/plain", "1"}));
    QProcess zlmr;
    zlmr.start(QStringLiteral(ZLMR_PROGRAM), {"check", catalogue, "--verbose"});
    QVERIFY(zlmr.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(zlmr.state() == QProcess::NotRunning, 20000);
    const QString err = QString::fromUtf8(zlmr.readAllStandardError());
    QCOMPARE(zlmr.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zlmr.exitCode(), 0);
    QVERIFY2(
        err.contains(QStringLiteral("zelmora.fetch: #1 request %1/plain\n").arg(m_server.base())),
        qPrintable(err));
}

void tst_Cli::listCountsLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("CR LF") << QByteArray("T\r\nl1\r\nd1\r\nl2\r\nd2\r\n") << "c.zlmr  2  T";
    QTest::newRow("lone CR and lone LF") << QByteArray("T\rl1\rd1\nl2\nd2") << "c.zlmr  2  T";
    QTest::newRow("ends with a link line") << QByteArray("T\r\nl1\r\nd1\r\nl2") << "c.zlmr  2  T";
    QTest::newRow("an empty line after the last")
        << QByteArray("T\r\nl1\r\nd1\r\n\r\n") << "c.zlmr  2  T";
    QTest::newRow("the title alone") << QByteArray("T\r\n") << "c.zlmr  0  T";
    QTest::newRow("an empty title") << QByteArray("\r\nl1\r\nd1\r\n") << "c.zlmr  1";
    QTest::newRow("empty") << QByteArray() << "c.zlmr  0";
    // The reader's pieces are 256 KiB: a CR LF cut between two of them is one line end.
    QByteArray cut = "T\r\n" + QByteArray(256 * 1024 - 4, 'l') + "\r\nd\r\nl2\r\nd2\r\n";
    QTest::newRow("a CR LF cut between pieces") << cut << "c.zlmr  2  T";
    QByteArray lone = "T\r\n" + QByteArray(256 * 1024 - 4, 'l') + "\rd\r";
    QTest::newRow("a lone CR ending a piece") << lone << "c.zlmr  1  T";
}

// zlmr list counts the entries from the line ends alone, by the reader's own rules.
void tst_Cli::listCountsLineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), bytes);
    const Catalogue read = CatalogueFormat::read(bytes);
    QVERIFY(shown.contains(QStringLiteral("  %1").arg(read.links.size())));
    const Run run = runZlmr(folder.path(), {"list"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, shown + u'\n');
}

void tst_Cli::outputTargets_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("error");

    for (const char* command : {"import", "export"}) {
        for (const bool force : {false, true}) {
            const QString with = force ? QStringLiteral(", --force") : QString();
            const auto row = [&](const char* target, const char* error) {
                QTest::addRow("%s onto a %s%s", command, target, qPrintable(with))
                    << command << target << force << error;
            };
            row("device", "it is a device, not a file");
            row("fifo", "it is a named pipe, not a file");
            row("socket", "it is a socket, not a file");
            row("folder", "it is a folder, not a file");
        }
    }
}

// -o never writes to anything but a regular file or a new name: the node stays what it was.
void tst_Cli::outputTargets()
{
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(QString, error);

    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("list.txt")), addressList);
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogueBytes({"C", "http://c/", "c"}));
    QString path = folder.filePath(QStringLiteral("target"));
    QLocalServer socket;
    if (target == u"device")
        path = QStringLiteral("/dev/null");
    else if (target == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (target == u"socket")
        QVERIFY(socket.listen(path));
    else
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("target")));
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    QStringList arguments = command == u"import" ? Lines{"import", folder.filePath("list.txt")}
                                                 : Lines{"export", "c.zlmr"};
    arguments << "-o" << path;
    if (force)
        arguments << "--force";
    const Run run = runZlmr(folder.path(), arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, QStringLiteral("zlmr: %1: %2\n").arg(path, error));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    QCOMPARE(after.st_ino, before.st_ino);
}

void tst_Cli::outputIsNeverTheInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    for (const char* how : {"its own path", "a hard link", "a symlink"}) {
        QTest::addRow("export onto %s", how) << "export" << how << "is the catalogue itself";
        QTest::addRow("import onto %s", how) << "import" << how << "is the imported file itself";
    }
}

// A command that writes never writes onto the file it reads, --force or not, whatever name it
// is given by: the file keeps what it held.
void tst_Cli::outputIsNeverTheInput()
{
    QFETCH(QString, command);
    QFETCH(QString, how);
    QFETCH(QString, error);

    QTemporaryDir folder;
    const QString input = folder.filePath(command == u"export" ? QStringLiteral("c.zlmr")
                                                               : QStringLiteral("list.txt"));
    const QByteArray bytes =
        command == u"export" ? catalogueBytes({"C", "http://c/", "c"}) : QByteArray(addressList);
    writeFile(input, bytes);
    QString output = input;
    if (how == u"a hard link") {
        output = folder.filePath(QStringLiteral("other"));
        QCOMPARE(
            ::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
    } else if (how == u"a symlink") {
        output = folder.filePath(QStringLiteral("other"));
        QVERIFY(QFile::link(input, output));
    }

    const Run run = runZlmr(folder.path(), {command, input, "-o", output, "--force"});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, QStringLiteral("zlmr: %1: %2\n").arg(output, error));
    QCOMPARE(readFile(input), bytes);
}

// Twenty imports to one new name at once, without --force: one writes it, the others say that
// it exists, and the catalogue is the one import's whole.
void tst_Cli::racingImports()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("list.txt")), addressList);
    const QString output = folder.filePath(QStringLiteral("new.zlmr"));
    std::vector<std::unique_ptr<QProcess>> imports;
    for (int i = 0; i < 20; ++i) {
        imports.push_back(std::make_unique<QProcess>());
        imports.back()->setProcessEnvironment(m_home.environment());
        imports.back()->start(
            QStringLiteral(ZLMR_PROGRAM),
            {"import", folder.filePath(QStringLiteral("list.txt")), "-o", output});
    }
    int written = 0;
    int refused = 0;
    for (const auto& process : imports) {
        QVERIFY(process->waitForFinished(30000));
        const QString err = QString::fromUtf8(process->readAllStandardError());
        if (process->exitCode() == 0) {
            ++written;
            QVERIFY2(err.isEmpty() || err.contains(QLatin1String("already entry")),
                     qPrintable(err));
        } else {
            QCOMPARE(process->exitCode(), 2);
            QVERIFY2(err.endsWith(QStringLiteral("zlmr: %1: the catalogue exists; --force replaces "
                                                 "it\n")
                                      .arg(output)),
                     qPrintable(err));
            ++refused;
        }
    }
    QCOMPARE(written, 1);
    QCOMPARE(refused, 19);
    const Catalogue read = CatalogueFormat::read(readFile(output));
    QCOMPARE(read.links.size(), 4);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"list.txt", "new.zlmr"}));
}

void tst_Cli::standardStreams_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("said");

    QTest::newRow("import - -o -")
        << Lines{"import", "-", "-o", "-", "--title", "Из потока"} << addressList
        << catalogueBytes({"Из потока", "http://one.example/", "...",
                           "https://two.example/path?q=1", "...", "www.three.example", "...",
                           "mailto:someone@example.com", "..."})
        << "(standard output): 4 entries from (standard input) (list of addresses); 1 duplicate "
           "left out";
    QTest::newRow("export - -o - as text")
        << Lines{"export", "-", "-o", "-", "--format", "text"}
        << catalogueBytes({"Поток", "http://a.example/", "Первый"})
        << QByteArray("Поток\n\n1. http://a.example/\n   Первый\n")
        << "(standard output): 1 entry from (standard input)";
}

// "-" is standard input and output, for the real program in a pipe: the bytes alone on
// standard output, what was done on standard error.
void tst_Cli::standardStreams()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(QString, said);

    QTemporaryDir folder;
    QProcess zlmr;
    zlmr.setProcessEnvironment(m_home.environment());
    zlmr.setWorkingDirectory(folder.path());
    zlmr.start(QStringLiteral(ZLMR_PROGRAM), arguments);
    QVERIFY(zlmr.waitForStarted());
    zlmr.write(input);
    zlmr.closeWriteChannel();
    QVERIFY(zlmr.waitForFinished(30000));
    const QString err = QString::fromUtf8(zlmr.readAllStandardError());
    QCOMPARE(zlmr.exitCode(), 0);
    QCOMPARE(zlmr.readAllStandardOutput(), output);
    QVERIFY2(err.endsWith(said + u'\n'), qPrintable(err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_Cli::exportToTerminal_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text, to a terminal")
        << "text" << true
        << QByteArray("Сайты \\x1b]0;owned\\x07\n\n"
                      "1. http://a.example/\n   Красный \\x1b[31m\\x1b[2J \\x98\n");
    QTest::newRow("markdown, to a terminal")
        << "markdown" << true
        << QByteArray("# Сайты \\x1b\\]0;owned\\x07\n\n"
                      "- [Красный \\x1b\\[31m\\x1b\\[2J \\x98](<http://a.example/>)\n");
    QTest::newRow("html, to a terminal")
        << "html" << true << QByteArray("<TITLE>Сайты &#27;]0;owned&#7;</TITLE>\n");
    QTest::newRow("xbel, to a terminal")
        << "xbel" << true << QByteArray("<title>Красный \\x1b[31m\\x1b[2J \\x98</title>");
    // A file or a pipe gets the bytes as they are.
    QTest::newRow("text, to a pipe")
        << "text" << false
        << QByteArray("Сайты \x1b]0;owned\x07\n\n"
                      "1. http://a.example/\n   Красный \x1b[31m\x1b[2J \xc2\x98\n");
}

// A catalogue's control characters, shown as ls shows them where zlmr writes to a terminal:
// they cannot move its cursor, clear it or rename its window. Run on a pseudo-terminal of the
// test's own.
void tst_Cli::exportToTerminal()
{
    QFETCH(QString, format);
    QFETCH(bool, terminal);
    QFETCH(QByteArray, expected);

    QTemporaryDir folder;
    const QString catalogue = folder.filePath(QStringLiteral("c.zlmr"));
    writeFile(catalogue, catalogueBytes({"Сайты \x1b]0;owned\a", "http://a.example/",
                                         QStringLiteral("Красный \x1b[31m\x1b[2J \u0098")}));
    QProcess zlmr;
    zlmr.setProcessEnvironment(m_home.environment());
    int master = -1;
    const auto closeMaster = qScopeGuard([&master] {
        if (master >= 0)
            ::close(master);
    });
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        QVERIFY(::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) == 0);
        zlmr.setStandardOutputFile(QFile::decodeName(ptsname(master)));
    }
    zlmr.start(QStringLiteral(ZLMR_PROGRAM), {"export", catalogue, "-o", "-", "--format", format});
    QVERIFY(zlmr.waitForFinished(30000));
    QCOMPARE(zlmr.exitStatus(), QProcess::NormalExit);
    QVERIFY2(zlmr.exitCode() == 0, zlmr.readAllStandardError().constData());
    QByteArray shown;
    if (terminal) {
        // The terminal ends its lines with CR LF.
        char buffer[4096];
        for (ssize_t got = 0; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, qsizetype(got));
        shown.replace("\r\n", "\n");
        QVERIFY2(!shown.contains('\x1b') && !shown.contains("\xc2\x98"), shown.constData());
    } else {
        shown = zlmr.readAllStandardOutput();
    }
    QVERIFY2(shown.contains(expected), shown.constData());
}

// Fields a spreadsheet would read as formulas are written as text; the marks are not.
void tst_Cli::csvFormulas()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"F", "=HYPERLINK(\"http://x/\")", "1", "+1+1", "2", "-2+3", "3",
                              "@SUM(A1)", "4", m_server.base() + "/plain", "5"}));
    const Run run = runZlmr(folder.path(), {"check", "c.zlmr", "--format", "csv"});
    // Links that are no web address are not tested, and fail nothing.
    QCOMPARE(run.status, 0);
    const QStringList rows = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 6);
    const QStringList links{"\"'=HYPERLINK(\"\"http://x/\"\")\"", "\"'+1+1\"", "\"'-2+3\"",
                            "\"'@SUM(A1)\""};
    for (qsizetype i = 0; i < links.size(); ++i) {
        QVERIFY2(rows[i + 1].contains(u',' + links[i] + u','), qPrintable(rows[i + 1]));
        QVERIFY2(rows[i + 1].contains(QLatin1String(",\"not checked\",")), qPrintable(rows[i + 1]));
    }
    QVERIFY2(rows[5].contains(QLatin1String(",\"+\",\"") + m_server.base()), qPrintable(rows[5]));
}

// Ctrl+C in the middle of a check: the progress line is wiped, the entries found and the
// summary so far are printed, and the status is 130, as for any program that Ctrl+C ends.
void tst_Cli::checkInterrupted()
{
    QTemporaryDir folder;
    const QString base = m_server.base();
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"I", base + "/plain", "1", base + "/silent", "2", base + "/plain",
                              "3", base + "/plain", "4"}));
    // Standard error a terminal, so that the progress line is drawn.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    QVERIFY(::fcntl(terminal, F_SETFL, O_NONBLOCK) == 0);
    QProcess zlmr;
    zlmr.setProcessEnvironment(m_home.environment());
    zlmr.setStandardErrorFile(QString::fromLocal8Bit(::ptsname(terminal)));
    QByteArray shown;
    const auto readTerminal = [&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, got);
    };
    zlmr.start(portableZlmr(folder.path()),
               {"check", folder.filePath(QStringLiteral("c.zlmr")), "--parallel", "1"});
    QVERIFY(zlmr.waitForStarted());
    // Once the silent page holds the run, Ctrl+C.
    QTRY_VERIFY_WITH_TIMEOUT(
        (readTerminal(), m_server.requests.size() == 2 && shown.contains("1/4")), 20000);
    QCOMPARE(::kill(pid_t(zlmr.processId()), SIGINT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(zlmr.state() == QProcess::NotRunning, 20000);
    readTerminal();
    ::close(terminal);

    QCOMPARE(zlmr.exitStatus(), QProcess::NormalExit);
    QCOMPARE(zlmr.exitCode(), 130);
    const QString out = steady(QString::fromUtf8(zlmr.readAllStandardOutput()));
    QCOMPARE(out,
             QStringLiteral("1  +            %1/plain  HTTP 200 · 66 B · N ms — no error title\n"
                            "2  not marked   %1/silent  stopped\n"
                            "+ 1, - 0, not marked 1 (stopped 1), N s, stopped after 2 of 4\n")
                 .arg(base));
    // The terminal is left with the line wiped and the word on its own (LF shown as CR LF).
    QVERIFY2(shown.endsWith("\r\x1b[Kzlmr: interrupted\r\n"), shown.right(80).constData());

    // What the interrupted run found was kept: the next run with --skip-recent goes on from
    // there, fetching only what it had not found alive (the stopped page was not found at all).
    m_server.resetCounts();
    QProcess again;
    again.setProcessEnvironment(m_home.environment());
    again.start(portableZlmr(folder.path()), {"check", folder.filePath(QStringLiteral("c.zlmr")),
                                              "--skip-recent", "1", "--timeout", "0.2"});
    QTRY_VERIFY_WITH_TIMEOUT(again.state() == QProcess::NotRunning, 20000);
    QCOMPARE(again.exitCode(), 1);
    QCOMPARE(steady(QString::fromUtf8(again.readAllStandardOutput())),
             QStringLiteral("1  skipped      %1/plain  alive, checked just now\n"
                            "2  not marked   %1/silent  no answer within 0.2 s · failed once\n"
                            "3  skipped      %1/plain  alive, checked just now\n"
                            "4  skipped      %1/plain  alive, checked just now\n"
                            "+ 0, - 0, not marked 1 (no answer 1), skipped 3, N s\n")
                 .arg(base));
    QCOMPARE(m_server.requests.size(), 1);
}

// --skip-recent DAYS: a link found alive within DAYS is listed as it was found, not fetched;
// for scripts it is no link checked now, and the summary counts it apart.
void tst_Cli::checkSkipsWhatWasAliveLately()
{
    QTemporaryDir folder;
    const QString base = m_server.base();
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"S", base + "/plain", "alive", base + "/gone", "dead"}));
    SqliteLinkHistory history(folder.filePath(QStringLiteral("history.sqlite")));
    QCOMPARE(runZlmr(folder.path(), {"check", "c.zlmr"}, false, true, &history).status, 1);
    m_server.resetCounts();
    const Run run =
        runZlmr(folder.path(), {"check", "c.zlmr", "--skip-recent", "0.5", "--format", "json"},
                false, true, &history);
    QCOMPARE(run.status, 1);
    const QStringList lines = steady(run.out).split(u'\n');
    QCOMPARE(lines.value(1),
             QStringLiteral("  {\"checked\":false,\"entry\":1,\"failedRuns\":0,"
                            "\"failingSince\":null,\"file\":\"%1\",\"lastChecked\":\"TIME\","
                            "\"link\":\"%2/plain\",\"mark\":null,\"movedTo\":null,\"ms\":N,"
                            "\"outcome\":\"alive, checked just now\",\"reason\":\"recent\"},")
                 .arg(folder.filePath(QStringLiteral("c.zlmr")), base));
    QVERIFY2(lines.value(2).contains(QLatin1String("\"failedRuns\":2")),
             qPrintable(lines.value(2)));
    QVERIFY2(lines.value(4).contains(QLatin1String("\"skipped\":1")), qPrintable(lines.value(4)));
    QCOMPARE(m_server.requests.size(), 1);
    QCOMPARE(m_server.requests.value(0).path, QStringLiteral("/gone"));
}

void tst_Cli::completions_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("offered");

    for (const char* shell : {"bash", "fish"}) {
        const auto row = [shell](const char* name, const char* line, const QStringList& offered) {
            QTest::addRow("%s: %s", shell, name) << shell << line << offered;
        };
        row("the commands", "zlmr co", {"completions"});
        row("an option", "zlmr import --st", {"--strict"});
        row("a format", "zlmr export c.zlmr --format ", {"html", "markdown", "text", "xbel"});
        // fish offers the option and its value as one word.
        row("a format after =", "zlmr export c.zlmr --format=x",
            {QString(shell == QLatin1String("fish") ? "--format=" : "") + "xbel"});
        row("a shell", "zlmr completions ", {"bash", "fish", "zsh"});
        row("a check's options", "zlmr check --p", {"--parallel", "--per-host"});
        row("folders for list", "zlmr list ", {"sub/"});
        // find's first operand is the text to look for, the catalogues come after it.
        row("no file for find's text", "zlmr find ", {});
        // fish puts the catalogues first and offers the other files after them.
        QStringList catalogues{"c.zlmr", "sub/"};
        if (shell == QLatin1String("fish"))
            catalogues << "zlmr.fish";
        row("catalogues after find's text", "zlmr find qt ", catalogues);
    }
}

// The completions that zlmr makes from its own table, run in the shells themselves: what a
// user typing there is offered.
void tst_Cli::completions()
{
    QFETCH(QString, shell);
    QFETCH(QString, line);
    QFETCH(QStringList, offered);

    const QString program = QStandardPaths::findExecutable(shell);
    if (program.isEmpty())
        QSKIP("the shell is not installed");
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogueBytes({"C"}));
    const Run made = runZlmr(folder.path(), {"completions", shell});
    QCOMPARE(made.status, 0);
    const QString script = folder.filePath(QStringLiteral("zlmr.") + shell);
    writeFile(script, made.out.toUtf8());

    QString command;
    if (shell == u"bash") {
        // The words as bash cuts them: at blanks, and around "=".
        QStringList words = line.split(u' ');
        QStringList cut;
        for (const QString& word : words) {
            const qsizetype equals = word.indexOf(u'=');
            if (equals < 0)
                cut << word;
            else
                cut << word.left(equals) << QStringLiteral("=") << word.mid(equals + 1);
        }
        QStringList quoted;
        for (const QString& word : cut)
            quoted << u'\'' + word + u'\'';
        command = QStringLiteral("source %1; COMP_WORDS=(%2); COMP_CWORD=%3; _zlmr; "
                                 "printf '%s\\n' \"${COMPREPLY[@]}\" | sort")
                      .arg(script, quoted.join(u' '))
                      .arg(cut.size() - 1);
        // bash itself adds the slash to a folder, which compgen does not.
        for (QString& word : offered)
            word.remove(u'/');
    } else {
        command = QStringLiteral("source %1; complete -C '%2' | cut -f1 | sort").arg(script, line);
    }
    QProcess run;
    run.setProcessEnvironment(m_home.environment());
    run.setWorkingDirectory(folder.path());
    run.start(program, {"-c", command});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(run.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
             offered);
}

// zsh reads its completions, and they hold every command, option and choice of the table.
void tst_Cli::zshCompletions()
{
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zsh.isEmpty())
        QSKIP("zsh is not installed");
    QTemporaryDir folder;
    const Run made = runZlmr(folder.path(), {"completions", "zsh"});
    QCOMPARE(made.status, 0);
    const QString script = folder.filePath(QStringLiteral("_zlmr"));
    writeFile(script, made.out.toUtf8());
    QProcess check;
    check.setProcessEnvironment(m_home.environment());
    check.start(zsh, {"-n", script});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(check.readAllStandardError()), QString());
    QCOMPARE(check.exitCode(), 0);
    QVERIFY(made.out.startsWith(QLatin1String("#compdef zlmr\n")));
    for (const CommandLine::CommandDefinition& definition : CommandLine::commands()) {
        QVERIFY2(made.out.contains(u'\'' + definition.name + u':'), qPrintable(definition.name));
        for (const CommandLine::Option& option : definition.options) {
            QVERIFY2(made.out.contains(QLatin1String("--") + option.name), qPrintable(option.name));
            if (!option.choices.isEmpty())
                QVERIFY(made.out.contains(u'(' + option.choices.join(u' ') + u')'));
        }
    }
}

// --archive-service: each dead link, and only a dead one, is looked up at the service, which
// is asked for the page's address; what it answers goes after the link's outcome, whatever
// it is, and never changes the mark or the exit status.
void tst_Cli::checkAsksTheArchive_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("note");

    QTest::newRow("a copy") << "found"
                            << "archived copy of 2013-09-19: "
                               "http://web.archive.org/web/20130919044612/@/gone";
    QTest::newRow("no copy") << "none"
                             << "no archived copy";
    QTest::newRow("an error page") << "error"
                                   << "the archive could not be asked: it answered HTTP 503";
    QTest::newRow("no answer in time") << "silent"
                                       << "the archive could not be asked: no answer within 0.3 s";
    QTest::newRow("an answer without end")
        << "endless"
        << "the archive could not be asked: its answer is longer than 65536 bytes";
    QTest::newRow("not there") << "refused"
                               << "the archive could not be asked: connection refused";
}

void tst_Cli::checkAsksTheArchive()
{
    QFETCH(QString, service);
    QFETCH(QString, note);

    using R = LocalHttpServer;
    const QString base = m_server.base();
    const QString dead = base + "/gone";
    const QString question = "/" + service + "?url=" + QUrl::toPercentEncoding(dead);
    if (service == u"found") {
        m_archive.route(question, R::page(archivedCopyOf(dead)));
    } else if (service == u"none") {
        m_archive.route(question, R::page("{\"archived_snapshots\":{}}"));
    } else if (service == u"error") {
        m_archive.route(question, R::page(archivedCopyOf(dead), 503));
    } else if (service == u"silent") {
        LocalHttpServer::Response silent;
        silent.silent = true;
        m_archive.route(question, silent);
    } else if (service == u"endless") {
        LocalHttpServer::Response endless = R::page("{\"archived_snapshots\": \"");
        endless.endless = true;
        m_archive.route(question, endless);
    }
    const QString serviceAddress = service == u"refused"
                                       ? m_refused + QStringLiteral("available?url=")
                                       : m_archive.base() + "/" + service + "?url=";

    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("c.zlmr")),
              catalogueBytes({"A", base + "/plain", "alive", dead, "dead"}));
    const Run run = runZlmr(folder.path(), {"check", "c.zlmr", "--timeout", "0.3",
                                            "--archive-service", serviceAddress});
    QCOMPARE(run.status, 1);
    QCOMPARE(steady(run.out),
             QStringLiteral(
                 "1  +            %1/plain  HTTP 200 · 66 B · N ms — no error title\n"
                 "2  -            %1/gone  HTTP 404 · 77 B · N ms — error status, error title "
                 "found · %2\n"
                 "+ 1, - 1, not marked 0, N s\n")
                 .arg(base, QString(note).replace(u'@', base)));
    QCOMPARE(run.err, QString());
    if (service != u"refused") {
        QCOMPARE(m_archive.requests.size(), 1);
        QCOMPARE(m_archive.requests.first().path, question);
    }
}

// A dozen dead links: the service is asked four at a time, each answer waits for its row's
// line, and json names every copy.
void tst_Cli::archiveLookupsAreBounded()
{
    using R = LocalHttpServer;
    const QString base = m_server.base();
    Lines lines{"Dead"};
    for (int i = 0; i < 12; ++i) {
        const QString dead = base + "/gone?" + QString::number(i);
        lines << dead << "dead";
        LocalHttpServer::Response slow = R::page(archivedCopyOf(dead));
        slow.delayMs = 100;
        m_archive.route("/available?url=" + QUrl::toPercentEncoding(dead), slow);
    }
    lines << base + "/plain"
          << "alive";
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogueBytes(lines));
    const Run run =
        runZlmr(folder.path(), {"check", "c.zlmr", "--format", "json", "--archive",
                                "--archive-service", m_archive.base() + "/available?url="});
    QCOMPARE(run.status, 1);
    QCOMPARE(m_archive.requests.size(), 12);
    QCOMPARE(m_archive.maxOutstanding, Settings::archiveParallel);
    const QStringList records = run.out.split(u'\n');
    for (int i = 0; i < 12; ++i) {
        const QString copy = "\"archived\":\"http://web.archive.org/web/20130919044612/" + base +
                             "/gone?" + QString::number(i) + "\"";
        QVERIFY2(records.value(i + 1).contains(copy), qPrintable(records.value(i + 1)));
    }
    QVERIFY2(!records.value(13).contains(QLatin1String("archived")), qPrintable(records.value(13)));
}

// --update-moved rewrites in the catalogue the links that moved for good, and nothing else of
// it: the other lines and every line end stay as they were. A link's fragment goes with it.
// --dry-run only says what would change; a catalogue changed while the links were tested
// keeps what changed, and one that cannot be written is said to be.
void tst_Cli::checkUpdatesMovedLinks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");

    QTest::newRow("written") << "write" << 1
                             << "@:1: $/moved → $/plain\n"
                                "@:5: $/moved#part → $/plain#part\n"
                                "@: 2 moved links updated\n";
    QTest::newRow("--dry-run") << "dry run" << 1
                               << "@:1: $/moved → $/plain\n"
                                  "@:5: $/moved#part → $/plain#part\n"
                                  "@: 2 moved links to update (--dry-run: nothing written)\n";
    QTest::newRow("changed meanwhile")
        << "change" << 1
        << "@:1: $/moved  left as it is: the catalogue changed since it was read\n"
           "@:5: $/moved#part → $/plain#part\n"
           "@: 1 moved link updated\n";
    QTest::newRow("cannot be written") << "read-only" << 2 << "";
}

void tst_Cli::checkUpdatesMovedLinks()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QString, told);

    const QString base = m_server.base();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("c.zlmr"));
    // The line ends of a file that went through several editors.
    const QByteArray before =
        CatalogueFormat::encode(u"Сайты") + "\r\n" + base.toLatin1() + "/moved\r\n" +
        CatalogueFormat::encode(u"Описание") + "\n" + base.toLatin1() + "/found\r\nfound\r" +
        base.toLatin1() + "/plain\r\nplain\r\n" + base.toLatin1() + "/movedToGone\r\ngone\r\n" +
        base.toLatin1() + "/moved#part\r\nwith a part\r\nmailto:a@example.com\r\nmail";
    writeFile(path, before);
    QByteArray expected = before;
    QByteArray changedMeanwhile = before;
    changedMeanwhile.replace(base.toLatin1() + "/moved\r\n", "http://elsewhere.example/\r\n");
    if (how == u"write") {
        expected.replace(base.toLatin1() + "/moved\r\n", base.toLatin1() + "/plain\r\n");
        expected.replace(base.toLatin1() + "/moved#part", base.toLatin1() + "/plain#part");
    } else if (how == u"change") {
        // Another program saves the catalogue while its first link is being tested.
        QTimer::singleShot(50, [&] { writeFile(path, changedMeanwhile); });
        expected = changedMeanwhile;
        expected.replace(base.toLatin1() + "/moved#part", base.toLatin1() + "/plain#part");
    }
    std::unique_ptr<WithoutPowers> asUser;
    if (how == u"read-only") {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        asUser = std::make_unique<WithoutPowers>(WithoutPowers::Permissions);
    }
    QStringList arguments{"check", "c.zlmr", "--update-moved"};
    if (how == u"dry run")
        arguments << "--dry-run";
    const Run run = runZlmr(folder.path(), arguments);
    asUser.reset();
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QCOMPARE(run.status, status);
    QCOMPARE(readFile(path), expected);
    const QStringList lines = steady(run.out).split(u'\n');
    QCOMPARE(
        lines.value(0),
        QStringLiteral("1  +            %1/moved  HTTP 200 · 66 B · N ms · moved to %1/plain — "
                       "no error title")
            .arg(base));
    QCOMPARE(lines.value(1),
             QStringLiteral("2  +            %1/found  HTTP 200 · 66 B · N ms · redirected to "
                            "%1/plain — no error title")
                 .arg(base));
    const qsizetype summary = run.out.indexOf(QLatin1String("+ 4, - 1, not marked 0"));
    QVERIFY2(summary > 0, qPrintable(run.out));
    const QString after = run.out.mid(run.out.indexOf(u'\n', summary) + 1);
    QCOMPARE(after, QString(told).replace(u'@', path).replace(u'$', base));
    if (how == u"read-only")
        QVERIFY2(run.err.startsWith("zlmr: " + path + ": "), qPrintable(run.err));
    else
        QCOMPARE(run.err, QString());
}

void tst_Cli::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Expected at the start of stdout ("out:...") or in stderr ("err:...").
    QTest::addColumn<QString>("shows");

    QTest::newRow("no arguments") << Lines{} << 2 << "err:no command given";
    QTest::newRow("--help") << Lines{"--help"} << 0 << "out:Usage: zlmr COMMAND";
    QTest::newRow("a command's -h") << Lines{"import", "-h"} << 0 << "out:Usage: zlmr COMMAND";
    QTest::newRow("--version") << Lines{"--version"} << 0 << "out:zlmr " ZELMORA_VERSION "\n";
    QTest::newRow("unknown command") << Lines{"frob"} << 2 << "err:unknown command 'frob'";
    QTest::newRow("unknown option") << Lines{"import", "@/good.html", "-o", "@/n.zlmr", "--frob"}
                                    << 2 << "err:import: unknown option '--frob'";
    QTest::newRow("a flag with a value")
        << Lines{"import", "@/good.html", "-o", "@/n.zlmr", "--force=yes"} << 2
        << "err:--force takes no value";
    QTest::newRow("import without -o")
        << Lines{"import", "@/good.html"} << 2 << "err:import: missing -o NAME.zlmr";
    QTest::newRow("import of two files")
        << Lines{"import", "@/good.html", "@/list.txt", "-o", "@/n.zlmr"} << 2
        << "err:import: one FILE only";
    QTest::newRow("-o without its value")
        << Lines{"import", "@/good.html", "-o"} << 2 << "err:-o needs a value";
    QTest::newRow("import of a missing file")
        << Lines{"import", "@/none.html", "-o", "@/n.zlmr"} << 2 << "err:@/none.html: ";
    QTest::newRow("import of a named pipe")
        << Lines{"import", "@/pipe.html", "-o", "@/n.zlmr"} << 2 << "err:it is a named pipe";
    QTest::newRow("import of a device")
        << Lines{"import", "/dev/zero", "-o", "@/n.zlmr"} << 2 << "err:it is a device";
    QTest::newRow("import, -oFILE and --title=T")
        << Lines{"import", "@/good.html", "-o@/n.zlmr", "--title=T"} << 0
        << "out:@/n.zlmr: 1 entry";
    QTest::newRow("import, operand after --")
        << Lines{"import", "-o", "@/n.zlmr", "--", "@/good.html"} << 0 << "out:@/n.zlmr: 1 entry";
    QTest::newRow("import leaving an entry out")
        << Lines{"import", "@/smile.html", "-o", "@/n.zlmr", "--title", "T", "--strict"} << 1
        << "err:@/smile.html:5: U+1F600";
    QTest::newRow("import over a catalogue")
        << Lines{"import", "@/list.txt", "-o", "@/cat.zlmr"} << 2 << "err:--force replaces it";
    QTest::newRow("import over a catalogue, --force")
        << Lines{"import", "@/list.txt", "-o", "@/cat.zlmr", "--force"} << 0
        << "out:@/cat.zlmr: 2 entries from @/list.txt (list of addresses)";
    QTest::newRow("export as markdown")
        << Lines{"export", "@/cat.zlmr", "--format", "markdown", "-o", "@/c.md"} << 0
        << "out:@/c.md: 1 entry from @/cat.zlmr";
    QTest::newRow("export, unknown format")
        << Lines{"export", "@/cat.zlmr", "--format", "pdf", "-o", "@/c.pdf"} << 2
        << "err:export: --format: 'pdf' is not one of html, xbel, markdown, text";
    QTest::newRow("export of a missing catalogue")
        << Lines{"export", "@/none.zlmr", "-o", "@/c.html"} << 2 << "err:@/none.zlmr: ";
    QTest::newRow("list of a folder") << Lines{"list", "@"} << 0 << "out:cat.zlmr  1  Cat";
    QTest::newRow("list of a missing folder")
        << Lines{"list", "@/none"} << 2 << "err:@/none: no such folder";
    QTest::newRow("check, every link \"+\"")
        << Lines{"check", "@/checks/good.zlmr"} << 0 << "out:1  +";
    QTest::newRow("check, a marked page")
        << Lines{"check", "@/checks/marked.zlmr"} << 1 << "out:1  -";
    QTest::newRow("check, a link not marked")
        << Lines{"check", "@/checks/good.zlmr", "@/checks/refused.zlmr"} << 1 << "err:";
    QTest::newRow("check, an empty catalogue")
        << Lines{"check", "@/checks/empty.zlmr"} << 0 << "out:+ 0, - 0, not marked 0, ";
    QTest::newRow("check, as json")
        << Lines{"check", "@/checks/good.zlmr", "--format", "json"} << 0 << "out:{\"entries\": [";
    QTest::newRow("check of a missing catalogue")
        << Lines{"check", "@/checks/none.zlmr"} << 2 << "err:@/checks/none.zlmr: ";
    QTest::newRow("check, a missing catalogue among good ones")
        << Lines{"check", "@/checks/good.zlmr", "@/checks/none.zlmr"} << 2
        << "err:@/checks/none.zlmr: ";
    QTest::newRow("check, --timeout 0") << Lines{"check", "@/checks/good.zlmr", "--timeout", "0"}
                                        << 2 << "err:--timeout: '0' is not a number of seconds";
    QTest::newRow("check, --parallel 0") << Lines{"check", "@/cat.zlmr", "--parallel", "0"} << 2
                                         << "err:--parallel: '0' is not a whole number";
    QTest::newRow("check, --archive-service no web address")
        << Lines{"check", "@/cat.zlmr", "--archive-service", "file:///etc/passwd"} << 2
        << "err:--archive-service: 'file:///etc/passwd' is not an http or https address";
    QTest::newRow("check, --dry-run alone") << Lines{"check", "@/cat.zlmr", "--dry-run"} << 2
                                            << "err:check: --dry-run goes with --update-moved";
    QTest::newRow("check, --update-moved of standard input")
        << Lines{"check", "-", "--update-moved"} << 2
        << "err:check: --update-moved cannot rewrite standard input";
    QTest::newRow("check, --skip-recent 0")
        << Lines{"check", "@/cat.zlmr", "--skip-recent", "0"} << 2
        << "err:--skip-recent: '0' is not a number of days above 0";
    QTest::newRow("check without a catalogue") << Lines{"check"} << 2 << "err:missing FILE.zlmr";
    // For cron and CI: a dead page fails the run, links that are no web page do not.
    QTest::newRow("check, a dead page") << Lines{"check", "@/checks/dead.zlmr"} << 1 << "out:1  -";
    QTest::newRow("check, no link to test")
        << Lines{"check", "@/checks/untested.zlmr"} << 0 << "out:1  not checked  mailto:";
    QTest::newRow("check, --accept the dead page's status")
        << Lines{"check", "@/checks/dead.zlmr", "--accept", "200-299,404"} << 0 << "out:1  +";
    QTest::newRow("check, --accept that leaves out 200")
        << Lines{"check", "@/checks/good.zlmr", "--accept=204,300-399"} << 1 << "out:1  -";
    QTest::newRow("check, --accept no list")
        << Lines{"check", "@/checks/good.zlmr", "--accept", "200-99"} << 2
        << "err:--accept: '200-99' is not a list of HTTP statuses";
    QTest::newRow("check, --exclude the refused link")
        << Lines{"check", "@/checks/refused.zlmr", "--exclude", "^nothing", "--exclude", "127\\.0"}
        << 0 << "out:1  not checked  http://127.0.0.1:";
    QTest::newRow("check, --exclude no pattern")
        << Lines{"check", "@/checks/good.zlmr", "--exclude", "(x"} << 2
        << "err:--exclude: '(x' is no regular expression";
    QTest::newRow("check over https, certificate not trusted")
        << Lines{"check", "@/checks/secure.zlmr"} << 1 << "out:1  not marked   https://";
    QTest::newRow("check over https, --cacert")
        << Lines{"check", "@/checks/secure.zlmr", "--cacert", "@/checks/ca.pem"} << 0 << "out:1  +";
    QTest::newRow("check, --cacert a missing file")
        << Lines{"check", "@/checks/secure.zlmr", "--cacert", "@/none.pem"} << 2
        << "err:--cacert @/none.pem: ";
    // Refused before the first link, as every file zlmr reads: opened, either would hold the
    // run for good.
    QTest::newRow("check, --cacert a named pipe")
        << Lines{"check", "@/checks/secure.zlmr", "--cacert", "@/pipe.html"} << 2
        << "err:--cacert @/pipe.html: it is a named pipe, not a file";
    QTest::newRow("check, --cacert a device")
        << Lines{"check", "@/checks/secure.zlmr", "--cacert", "/dev/zero"} << 2
        << "err:--cacert /dev/zero: it is a device, not a file";
}

// The real program, as a shell runs it: "@" in an argument stands for a scratch folder.
void tst_Cli::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, shows);

    QTemporaryDir folder;
    const QString path = folder.path();
    writeFile(folder.filePath(QStringLiteral("good.html")),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
              "<DT><A HREF=\"http://good.example/\">Good</A>\n</DL><p>\n");
    writeFile(folder.filePath(QStringLiteral("smile.html")), unstorableBookmarks);
    writeFile(folder.filePath(QStringLiteral("list.txt")),
              "http://x.example/\nhttp://y.example/\n");
    writeFile(folder.filePath(QStringLiteral("cat.zlmr")),
              catalogueBytes({"Cat", "http://cat.example/", "Кот"}));
    // The catalogues to check lie apart, so that listing the folder shows only cat.zlmr.
    const QString base = m_server.base();
    QVERIFY(QDir(path).mkdir(QStringLiteral("checks")));
    writeFile(folder.filePath(QStringLiteral("checks/good.zlmr")),
              catalogueBytes({"Good", base + "/plain", "1", base + "/late", "2"}));
    writeFile(folder.filePath(QStringLiteral("checks/marked.zlmr")),
              catalogueBytes({"Marked", base + "/gone", "1"}));
    writeFile(folder.filePath(QStringLiteral("checks/refused.zlmr")),
              catalogueBytes({"Refused", m_refused, "1"}));
    writeFile(folder.filePath(QStringLiteral("checks/empty.zlmr")), catalogueBytes({"Empty"}));
    writeFile(folder.filePath(QStringLiteral("checks/dead.zlmr")),
              catalogueBytes({"Dead", base + "/nowhere", "1"}));
    writeFile(folder.filePath(QStringLiteral("checks/untested.zlmr")),
              catalogueBytes({"Untested", "mailto:a@example.com", "1", "javascript:void(0)", "2",
                              "place:sort=8", "3", "ftp://ftp.example.ru/", "4"}));
    writeFile(folder.filePath(QStringLiteral("checks/secure.zlmr")),
              catalogueBytes({"Secure", m_secure.base() + "/plain", "1"}));
    writeFile(folder.filePath(QStringLiteral("checks/ca.pem")),
              LocalHttpServer::testCertificate().toPem());
    // Nothing ever writes to it: an import that opened it would wait for good.
    QCOMPARE(
        ::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.html"))).constData(), 0600),
        0);
    for (QString& argument : arguments)
        argument.replace(u'@', path);
    shows.replace(u'@', path);

    // The test's server answers from this event loop, so the program is waited for in it.
    QProcess zlmr;
    zlmr.setProcessEnvironment(m_home.environment());
    QEventLoop loop;
    connect(&zlmr, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&zlmr, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    zlmr.start(portableZlmr(path), arguments);
    loop.exec();
    QCOMPARE(zlmr.state(), QProcess::NotRunning);
    QCOMPARE(zlmr.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(zlmr.readAllStandardOutput());
    const QString err = QString::fromUtf8(zlmr.readAllStandardError());
    QVERIFY2(zlmr.exitCode() == status, qPrintable(out + err));
    if (shows.startsWith(QLatin1String("out:")))
        QVERIFY2(out.startsWith(shows.mid(4)), qPrintable(out + err));
    else
        QVERIFY2(err.contains(shows.mid(4)), qPrintable(out + err));
}

void tst_Cli::find_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    // Expected in stderr; empty for nothing at all.
    QTest::addColumn<QString>("err");

    const QString example1 = "a.zlmr:1: http://www.Example.com/ — Пример сайта\n";
    const QString example2 = "b.zlmr:2: http://last.example/пример — \n";
    QTest::newRow("every catalogue of the folder, Cyrillic case aside")
        << Lines{"find", "ПРИМЕР"} << 0
        << example1 + "b.zlmr:1: http://other.example/ — Ещё ПрИмЕр\n" + example2 << "";
    QTest::newRow("Latin case aside, in the link")
        << Lines{"find", "EXAMPLE.COM"} << 0 << example1 << "";
    QTest::newRow("Ё and ё") << Lines{"find", "ЁЛКА"} << 0
                             << "a.zlmr:3: http://ёлка.example/ — ...\n"
                             << "";
    QTest::newRow("a control character shown, not sent")
        << Lines{"find", "свободная"} << 0
        << "a.zlmr:2: http://mail.example/ — СВОБОДНАЯ почта \\x1b[31m\n"
        << "";
    QTest::newRow("catalogues named, by path and by bare name")
        << Lines{"find", "example/", "@/b.zlmr", "a.zlmr"} << 0
        << "@/b.zlmr:1: http://other.example/ — Ещё ПрИмЕр\n"
           "@/b.zlmr:2: http://last.example/пример — \n"
           "a.zlmr:2: http://mail.example/ — СВОБОДНАЯ почта \\x1b[31m\n"
           "a.zlmr:3: http://ёлка.example/ — ...\n"
        << "";
    QTest::newRow("a regular expression, letter case aside")
        << Lines{"find", "--regex", "^HTTP://\\w+\\.example/$"} << 0
        << "a.zlmr:2: http://mail.example/ — СВОБОДНАЯ почта \\x1b[31m\n"
           "a.zlmr:3: http://ёлка.example/ — ...\n"
           "b.zlmr:1: http://other.example/ — Ещё ПрИмЕр\n"
        << "";
    QTest::newRow("as json") << Lines{"find", "ещё", "--format=json"} << 0
                             << "{\"matches\": [\n"
                                "  {\"catalogue\":\"b.zlmr\",\"description\":\"Ещё ПрИмЕр\","
                                "\"link\":\"http://other.example/\",\"number\":1}\n"
                                "]}\n"
                             << "";
    QTest::newRow("nothing matched") << Lines{"find", "nowhere"} << 1 << ""
                                     << "";
    QTest::newRow("nothing matched, as json")
        << Lines{"find", "nowhere", "--format", "json"} << 1 << "{\"matches\": []}\n"
        << "";
    QTest::newRow("a text the code page cannot hold") << Lines{"find", "日本"} << 1 << ""
                                                      << "";
    QTest::newRow("the title is not searched") << Lines{"find", "Сайты"} << 1 << ""
                                               << "";
    QTest::newRow("a missing catalogue among good ones")
        << Lines{"find", "пример", "none.zlmr", "b.zlmr"} << 2
        << "b.zlmr:1: http://other.example/ — Ещё ПрИмЕр\n" + example2 << "@/none.zlmr: ";
    QTest::newRow("a folder for a catalogue") << Lines{"find", "x", "@/dir.zlmr"} << 2 << ""
                                              << "@/dir.zlmr: ";
    // Past what the matching engine may spend on one value, nothing is known: no "nothing
    // matched", but an error that names the entry.
    QTest::newRow("a pattern too complex for the text")
        << Lines{"find", "--regex", "^(a|b)+$", "@/deep/long.zlmr"} << 2 << ""
        << "zlmr: @/deep/long.zlmr:1: the pattern is too complex for this text\n";
    QTest::newRow("a pattern too complex for one text, matching another")
        << Lines{"find", "--regex", "^(a|b)+$|^short$", "@/deep/long.zlmr"} << 2
        << "@/deep/long.zlmr:2: http://short.example/ — short\n"
        << "zlmr: @/deep/long.zlmr:1: the pattern is too complex for this text\n";
    QTest::newRow("no regular expression") << Lines{"find", "(", "--regex"} << 2 << ""
                                           << "find: --regex: '(' is not a regular expression";
    QTest::newRow("an unknown format") << Lines{"find", "x", "--format", "csv"} << 2 << ""
                                       << "find: --format: 'csv' is not one of text, json";
    QTest::newRow("no text") << Lines{"find"} << 2 << ""
                             << "find: missing TEXT";
}

// The real program in a folder of its own, where its catalogues lie beside it: "@" in an
// argument or an expected text stands for that folder.
void tst_Cli::find()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir folder;
    const QString path = folder.path();
    const QString program = folder.filePath(QStringLiteral("zlmr"));
    QVERIFY(QFile::copy(QStringLiteral(ZLMR_PROGRAM), program));
    writeFile(
        folder.filePath(QStringLiteral("a.zlmr")),
        catalogueBytes({"Сайты", "http://www.Example.com/", "Пример сайта", "http://mail.example/",
                        "СВОБОДНАЯ почта \x1b[31m", "http://ёлка.example/", "..."}));
    // Ends with a link line: its entry's description is empty.
    writeFile(folder.filePath(QStringLiteral("b.zlmr")),
              catalogueBytes({"Другие", "http://other.example/", "Ещё ПрИмЕр"}) +
                  CatalogueFormat::encode(u"http://last.example/пример"));
    writeFile(folder.filePath(QStringLiteral("notes.txt")), catalogueBytes({"t", "пример", "x"}));
    QVERIFY(QDir(path).mkdir(QStringLiteral("dir.zlmr")));
    // Apart, so that the folder's own catalogues stay those above: a description of 20,000
    // letters that a backtracking pattern cannot get through.
    QVERIFY(QDir(path).mkdir(QStringLiteral("deep")));
    writeFile(folder.filePath(QStringLiteral("deep/long.zlmr")),
              catalogueBytes({"Long", "http://long.example/", QStringLiteral("ab").repeated(10'000),
                              "http://short.example/", "short"}));
    for (QString& argument : arguments)
        argument.replace(u'@', path);
    out.replace(u'@', path);
    err.replace(u'@', path);

    QProcess zlmr;
    zlmr.setProcessEnvironment(m_home.environment());
    zlmr.start(program, arguments);
    QVERIFY(zlmr.waitForFinished(20000));
    QCOMPARE(zlmr.exitStatus(), QProcess::NormalExit);
    const QString shownOut = QString::fromUtf8(zlmr.readAllStandardOutput());
    const QString shownErr = QString::fromUtf8(zlmr.readAllStandardError());
    QVERIFY2(zlmr.exitCode() == status, qPrintable(shownOut + shownErr));
    QCOMPARE(shownOut, out);
    if (err.isEmpty())
        QCOMPARE(shownErr, QString());
    else
        QVERIFY2(shownErr.contains(err), qPrintable(shownErr));
}

// --fetch-titles: the entries of a list, which come without descriptions, are described by
// their pages' titles, fetched in parallel within a test's limits; an entry whose page gives
// none keeps "...", and each such is told, with why, in the order of the list.
void tst_Cli::importFetchesTitles_data()
{
    QTest::addColumn<Lines>("options");
    QTest::addColumn<bool>("online");
    QTest::addColumn<Lines>("descriptions");
    QTest::addColumn<Lines>("reports");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("requests");

    const QString late = QStringLiteral("Поздняя %1");
    const Lines lateTitles{late.arg(1), late.arg(2), late.arg(3),
                           late.arg(4), late.arg(5), late.arg(6)};
    const QString duplicate = QStringLiteral(":8: |is already entry 1 (line 2): left out");
    const Lines failures{":4: no title for |/untitled: the page has no title",
                         ":5: no title for |/gone: HTTP 404",
                         ":6: no title for mailto:someone@example.com: |",
                         ":9: no title for ftp://127.0.0.1/file: |"};
    QTest::newRow("online")
        << Lines{"--fetch-titles"} << true
        << Lines{"Страница «А»", "Каталог ссылок", "...", "...", "...", "Cafe naive", "..."} +
               lateTitles
        << Lines{duplicate} + failures
        << "13 entries from %1 (list of addresses); 1 duplicate left out; 9 titles fetched; 4 "
           "entries without a title"
        << 11;
    QTest::newRow("strict: a title outside the code page is not used")
        << Lines{"--fetch-titles", "--strict"} << true
        << Lines{"Страница «А»", "Каталог ссылок", "...", "...", "...", "...", "..."} + lateTitles
        << Lines{duplicate,
                 failures[0],
                 failures[1],
                 failures[2],
                 ":7: no title for |/foreign: its title Café naïve holds U+00E9 (é)",
                 failures[3]}
        << "13 entries from %1 (list of addresses); 1 duplicate left out; 8 titles fetched; 5 "
           "entries without a title"
        << 11;
    QTest::newRow("offline: nothing fetched")
        << Lines{"--fetch-titles"} << false << Lines(7, "...") + Lines(6, "...")
        << Lines{duplicate, "zlmr: the machine has no network connection: no titles fetched"}
        << "13 entries from %1 (list of addresses); 1 duplicate left out; 0 titles fetched; 13 "
           "entries without a title"
        << 0;
    QTest::newRow("without the option, as ever")
        << Lines() << true << Lines(13, "...") << Lines{duplicate}
        << "13 entries from %1 (list of addresses); 1 duplicate left out" << 0;
}

void tst_Cli::importFetchesTitles()
{
    QFETCH(Lines, options);
    QFETCH(bool, online);
    QFETCH(Lines, descriptions);
    QFETCH(Lines, reports);
    QFETCH(QString, summary);
    QFETCH(int, requests);

    QTemporaryDir folder;
    const QString base = m_server.base();
    Lines list{"Мои сайты",        base + "/utf8", base + "/cp1251",
               base + "/untitled", base + "/gone", "mailto:someone@example.com",
               base + "/foreign",  base + "/utf8", "ftp://127.0.0.1/file"};
    for (int i = 1; i <= 6; ++i)
        list << base + QStringLiteral("/late%1").arg(i);
    const QString input = folder.filePath(QStringLiteral("list.txt"));
    writeFile(input, list.join(u'\n').toUtf8() + '\n');
    m_server.resetCounts();

    const Run run =
        runZlmr(folder.path(), Lines{"import", input, "-o", "out.zlmr"} + options, false, online);
    QCOMPARE(run.status, 0);
    for (QString& report : reports)
        if (report.startsWith(u':'))
            report.prepend(input);
    compareReports(run.err, reports);
    QCOMPARE(run.out.trimmed(), folder.filePath(QStringLiteral("out.zlmr")) + QStringLiteral(": ") +
                                    summary.arg(input));
    const Catalogue written =
        CatalogueFormat::read(readFile(folder.filePath(QStringLiteral("out.zlmr"))));
    QCOMPARE(written.title, QStringLiteral("Мои сайты"));
    QCOMPARE(written.links.size(), 13);
    QCOMPARE(written.descriptions, descriptions);
    QCOMPARE(m_server.requests.size(), requests);
    // In parallel, as a check's fetches are: as many at once to the one host as it allows.
    if (requests > 0)
        QCOMPARE(m_server.maxOutstanding, Settings::testRunPerHost);
}

// Ctrl+C while the titles are fetched ends the fetches and writes nothing; on a terminal the
// progress line was drawn meanwhile, and is wiped.
void tst_Cli::importTitlesInterrupted()
{
    QTemporaryDir folder;
    const QString base = m_server.base();
    const QString input = folder.filePath(QStringLiteral("list.txt"));
    writeFile(input, (base + "/utf8\n" + base + "/silent\n").toUtf8());
    m_server.resetCounts();
    QTimer interrupt;
    connect(&interrupt, &QTimer::timeout, this, [&] {
        for (const LocalHttpServer::Request& request : std::as_const(m_server.requests))
            if (request.path == u"/silent") {
                interrupt.stop();
                ::raise(SIGINT);
            }
    });
    interrupt.start(10);
    const Run run =
        runZlmr(folder.path(), {"import", input, "-o", "out.zlmr", "--fetch-titles"}, true);
    QCOMPARE(run.status, 130);
    QVERIFY2(run.err.contains(QLatin1String("\r\x1b[K[")), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1String("\r\x1b[Kzlmr: interrupted; nothing written\n")),
             qPrintable(run.err));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("out.zlmr"))));
    QCOMPARE(run.out, QString());
}

void tst_Cli::windows1251Names_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("out");
    // Expected in stderr; empty for nothing at all.
    QTest::addColumn<QString>("err");

    // "$name" is the catalogue's own name, in Windows-1251.
    const QString text = QStringLiteral("Привет\n\n1. ftp://privet.example/\n   Первый\n"
                                        "2. mailto:a@example.com\n   Почта\n");
    QTest::newRow("list") << "./zlmr list"
                          << QStringLiteral("a.zlmr       1  A\nПривет.zlmr  2  Привет\n") << "";
    QTest::newRow("export, named by its bytes")
        << "./zlmr export \"$name\" -o - --format text" << text
        << QStringLiteral("(standard output): 2 entries from @/Привет.zlmr\n");
    QTest::newRow("export, named as it shows")
        << QStringLiteral("./zlmr export Привет.zlmr -o - --format text") << text
        << QStringLiteral("(standard output): 2 entries from @/Привет.zlmr\n");
    QTest::newRow("find, in every catalogue")
        << QStringLiteral("./zlmr find первый")
        << QStringLiteral("Привет.zlmr:1: ftp://privet.example/ — Первый\n") << "";
    QTest::newRow("check, named by its bytes")
        << "./zlmr check \"$name\" --format json"
        << QStringLiteral("\"file\":\"@/Привет.zlmr\",\"link\":\"ftp://privet.example/\"") << "";
    QTest::newRow("import into it, by its bytes")
        << "./zlmr import list.txt -o \"$name\" --force --title Привет"
        << QStringLiteral("@/Привет.zlmr: 2 entries from list.txt") << "";
}

// A catalogue copied from a Windows disk has its name in Windows-1251, which is no UTF-8: the
// real program, run by a shell, lists it by the name it shows and reads and writes it by its
// own bytes ("@/" stands for the program's folder).
void tst_Cli::windows1251Names()
{
    QFETCH(QString, command);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir folder;
    QTemporaryDir home;
    const QByteArray native = QFile::encodeName(folder.path());
    QVERIFY(QFile::copy(QStringLiteral(ZLMR_PROGRAM), folder.filePath(QStringLiteral("zlmr"))));
    const QByteArray name = CatalogueFormat::encode(u"Привет.zlmr");
    // Links that a check does not fetch.
    const QByteArray catalogue = catalogueBytes(
        {"Привет", "ftp://privet.example/", "Первый", "mailto:a@example.com", "Почта"});
    QVERIFY(NativeFiles::write(native + '/' + name, catalogue));
    // Qt's own removal of the folder does not see it.
    const auto removeIt = qScopeGuard([&] { ::unlink((native + '/' + name).constData()); });
    writeFile(folder.filePath(QStringLiteral("a.zlmr")), catalogueBytes({"A", "http://a/", "a"}));
    writeFile(folder.filePath(QStringLiteral("list.txt")),
              "ftp://privet.example/\nmailto:a@example.com\n");
    const QList<QByteArray> files = NativeFiles::names(native);

    QString octal;
    for (const char byte : name)
        octal += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(byte)), 3, 8,
                                            QLatin1Char('0'));
    QProcess shell;
    shell.setWorkingDirectory(folder.path());
    shell.setProcessEnvironment(ownHome(home.path()));
    shell.start(QStringLiteral("/bin/sh"),
                {"-c", QStringLiteral("name=$(printf '%1') && %2").arg(octal, command)});
    QVERIFY(shell.waitForFinished(20000));
    const QString shownOut = QString::fromUtf8(shell.readAllStandardOutput());
    const QString shownErr = QString::fromUtf8(shell.readAllStandardError());
    QVERIFY2(shell.exitCode() == 0, qPrintable(shownOut + shownErr));
    out.replace(QStringLiteral("@/"), folder.path() + u'/');
    err.replace(QStringLiteral("@/"), folder.path() + u'/');
    QVERIFY2(shownOut.contains(out), qPrintable(shownOut));
    QCOMPARE(shownErr, err);
    // Nothing was written under another name.
    QCOMPARE(NativeFiles::names(native), files);
    if (command.contains(QLatin1String("import")))
        QCOMPARE(NativeFiles::read(native + '/' + name),
                 catalogueBytes(
                     {"Привет", "ftp://privet.example/", "...", "mailto:a@example.com", "..."}));
}

void tst_Cli::interruptedSaveIsPutBack_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("when");
    QTest::newRow("a second hard link, cut short in the middle of the write") << "hard link"
                                                                              << "writing";
    QTest::newRow("a second hard link, cut short while its copy was made") << "hard link"
                                                                           << "copying";
    QTest::newRow("a folder that takes no new file, cut short in the middle of the write")
        << "read-only folder"
        << "writing";
}

// A save that writes into the catalogue itself (it has a second hard link, or its folder takes
// no new file) keeps a whole copy of it until the new content is on the disk. The real zlmr is
// cut short in the middle of such a save, at a byte the system holds it to: the next start
// puts the old catalogue back whole, and says so.
void tst_Cli::interruptedSaveIsPutBack()
{
    QFETCH(QString, where);
    QFETCH(QString, when);

    QTemporaryDir folder;
    QTemporaryDir home;
    const QString zlmr = folder.filePath(QStringLiteral("zlmr"));
    QVERIFY(QFile::copy(QStringLiteral(ZLMR_PROGRAM), zlmr));
    QStringList oldLines{"Old"};
    for (int i = 0; i < 2000; ++i)
        oldLines << QStringLiteral("http://old%1.example/").arg(i) << QStringLiteral("Старая");
    const QByteArray old = catalogueBytes(oldLines);
    QString list;
    for (int i = 0; i < 60000; ++i)
        list += QStringLiteral("http://new%1.example/a/longer/path/%1\n").arg(i);
    writeFile(folder.filePath(QStringLiteral("list.txt")), list.toUtf8());
    const QString path = folder.filePath(QStringLiteral("cat.zlmr"));
    writeFile(path, old);
    // What the save writes, had it finished.
    const QString input = folder.filePath(QStringLiteral("list.txt"));
    const Run whole = runZlmr(folder.path(), {"import", input, "-o", "new.zlmr"});
    QCOMPARE(whole.status, 0);
    const QByteArray written = readFile(folder.filePath(QStringLiteral("new.zlmr")));
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("new.zlmr"))));
    QVERIFY(written.size() > old.size() + 2 * 1024 * 1024);

    CutShortRun run;
    run.program = zlmr;
    run.arguments = QStringList{"import", input, "-o", "cat.zlmr", "--force"};
    run.home = home.path();
    QString copies = folder.path();
    if (where == u"hard link") {
        QCOMPARE(
            ::link(QFile::encodeName(path).constData(),
                   QFile::encodeName(folder.filePath(QStringLiteral("second.zlmr"))).constData()),
            0);
    } else {
        run.readOnlyFolder = folder.path();
        run.writableFile = path;
        copies = home.filePath(QStringLiteral("state/zelmora05"));
    }
    // Past the copy, well inside the new content; or inside the copy.
    const qint64 limit = when == u"writing" ? old.size() + 1024 * 1024 : old.size() / 2;
    run.limit = limit;
    const CutShort cut = runCutShort(run);
    if (cut.err.contains(QLatin1String("could not be mounted")))
        QSKIP("no mount namespace here: a folder that refuses root cannot be made");
    QVERIFY2(cut.cutShort, qPrintable(cut.err));
    const auto named = [](const QString& in, const char* prefix) {
        return QDir(in).entryList({QLatin1String(prefix) + u'*'}, QDir::Files | QDir::Hidden);
    };
    if (when == u"writing") {
        // Half new, half gone: what the next start would have read as the catalogue.
        QCOMPARE(readFile(path), written.left(limit));
        QCOMPARE(named(copies, ".zelmora05-copy-").size(), 1);
    } else {
        QCOMPARE(readFile(path), old);
        QVERIFY(named(copies, ".zelmora05-copy-").isEmpty());
    }

    // The next start, of any command.
    QProcess next;
    next.setWorkingDirectory(folder.path());
    next.setProcessEnvironment(ownHome(home.path()));
    next.start(zlmr, {"list"});
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(next.readAllStandardError()),
             when == u"writing" ? QStringLiteral("zlmr: %1: a save into it was cut short; it was "
                                                 "put back as it was before that save\n")
                                      .arg(path)
                                : QString());
    static const QRegularExpression listed(QStringLiteral("^cat\\.zlmr +2000  Old$"),
                                           QRegularExpression::MultilineOption);
    QVERIFY(QString::fromUtf8(next.readAllStandardOutput()).contains(listed));
    QCOMPARE(readFile(path), old);
    if (where == u"hard link")
        QCOMPARE(readFile(folder.filePath(QStringLiteral("second.zlmr"))), old);
    QVERIFY(named(copies, ".zelmora05-copy-").isEmpty());
}

// A save that renames a new file over the catalogue, cut short while it writes that file, leaves
// it behind. The next start takes such a file away once it is a minute old, and so does the
// next save; files of other names, new ones, and one that a save running now holds stay.
void tst_Cli::leftoversOfCutShortSaves()
{
    QTemporaryDir folder;
    QTemporaryDir home;
    const QString zlmr = folder.filePath(QStringLiteral("zlmr"));
    QVERIFY(QFile::copy(QStringLiteral(ZLMR_PROGRAM), zlmr));
    QString list;
    for (int i = 0; i < 20000; ++i)
        list += QStringLiteral("http://new%1.example/a/longer/path/%1\n").arg(i);
    const QString input = folder.filePath(QStringLiteral("list.txt"));
    writeFile(input, list.toUtf8());
    const QByteArray old = catalogueBytes({"Old", "http://old.example/", "old"});
    const QString path = folder.filePath(QStringLiteral("cat.zlmr"));
    writeFile(path, old);

    CutShortRun run;
    run.program = zlmr;
    run.arguments = QStringList{"import", input, "-o", "cat.zlmr", "--force"};
    run.home = home.path();
    run.limit = 100 * 1024;
    const CutShort cut = runCutShort(run);
    QVERIFY2(cut.cutShort, qPrintable(cut.err));
    const QStringList left =
        QDir(folder.path())
            .entryList({QStringLiteral(".zelmora05-save-*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    const QString cutShort = folder.filePath(left.first());
    QCOMPARE(QFileInfo(cutShort).size(), run.limit);
    QCOMPARE(readFile(path), old);

    // Another save, running now, holds its file; a file of a name of someone else's.
    const QString held = folder.filePath(QStringLiteral(".zelmora05-save-running"));
    writeFile(held, "being written");
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    const auto release = qScopeGuard([holder] { ::close(holder); });
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    const QString young = folder.filePath(QStringLiteral(".zelmora05-save-young"));
    writeFile(young, "just made");
    const QString other = folder.filePath(QStringLiteral(".zelmora05-saved"));
    writeFile(other, "not ours");
    for (const QString& file : {cutShort, held, other})
        QVERIFY(age(file, 120));

    const auto files = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); };
    QProcess next;
    next.setProcessEnvironment(ownHome(home.path()));
    next.start(zlmr, {"list"});
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(next.readAllStandardError(), QByteArray());
    QCOMPARE(files(), QStringList({".zelmora05-save-running", ".zelmora05-save-young",
                                   ".zelmora05-saved", "cat.zlmr", "list.txt", "zlmr"}));

    // The next save, once the young one is old too.
    QVERIFY(age(young, 120));
    next.start(zlmr, {"import", input, "-o", "cat.zlmr", "--force"});
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(files(), QStringList({".zelmora05-save-running", ".zelmora05-saved", "cat.zlmr",
                                   "list.txt", "zlmr"}));
    QCOMPARE(CatalogueFormat::read(readFile(path)).links.size(), 20000);
}

QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
