// zlmr: import from bookmark files, address lists and UTF-8 catalogues, export, list, check
// against a real HTTP server on 127.0.0.1, and the exit statuses of the real program. Real
// files in a scratch program folder throughout.
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "cli/Zlmr.h"
#include "platform/ProgramDirectory.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchDisk.h"
#include "support/SteadyText.h"
#include "support/TestMain.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <sys/stat.h>

namespace {

using Lines = QStringList;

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

Run runZlmr(const QString& programFolder, const QStringList& arguments, bool errIsTerminal = false)
{
    const FixedProgramDirectory directory(programFolder);
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    Zlmr::Context context{directory, out, err, QStringLiteral("test"), errIsTerminal};
    run.status = Zlmr::run(arguments, context);
    out.flush();
    err.flush();
    return run;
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

// What changes from run to run made steady: times, and the milliseconds of json and csv.
QString steady(QString text)
{
    static const QRegularExpression jsonMs(QStringLiteral("\"ms\":\\d+"));
    static const QRegularExpression jsonSeconds(QStringLiteral("\"seconds\":[0-9.e-]+"));
    static const QRegularExpression csvMs(QStringLiteral("\"\\d+\"(,\"[^\"]*\",\"[^\"]*\"\r\n)"));
    text = steadyText(text);
    text.replace(jsonMs, QStringLiteral("\"ms\":N"));
    text.replace(jsonSeconds, QStringLiteral("\"seconds\":N"));
    text.replace(csvMs, QStringLiteral("\"N\"\\1"));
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
    void exportReadBackByImport();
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
    void exitStatuses_data();
    void exitStatuses();

private:
    QString m_startFolder;
    LocalHttpServer m_server;
    QString m_refused;
};

void tst_Cli::initTestCase()
{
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

    // A port nobody listens on.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
}

void tst_Cli::cleanup()
{
    QDir::setCurrent(m_startFolder);
    // Whatever a check left open on the server side is closed by now.
    QTRY_COMPARE(m_server.openConnections(), 0);
    m_server.resetCounts();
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

    QTest::newRow("Firefox: folders, references, duplicate, code page, no address")
        << "firefox.html" << firefoxBookmarks << Lines{} << 1 << "Bookmarks"
        << Lines{"https://doc.qt.io/qt-6/?a=1&b=2", "https://wiki.example.org/",
                 "http://top.example/"}
        << Lines{"Работа / Qt: Справка по Qt «6» — классы & модули", "Работа: Wiki <team>",
                 "A description over two lines"}
        << Lines{"firefox.html:20: |is already entry 1 (line 15)",
                 "firefox.html:21: |U+1F600 (😀) in its description",
                 "firefox.html:26: |without an address"};
    QTest::newRow("Chromium: bookmarks bar, &#39;, a link without text")
        << "chromium.html" << chromiumBookmarks << Lines{} << 0 << "Bookmarks"
        << Lines{"https://example.com/it's", "https://example.com/empty"}
        << Lines{"Bookmarks bar: It's \"it\"", "Bookmarks bar"} << Lines{};
    QTest::newRow("hand-written HTML, CR LF, loose markup")
        << "mine.htm" << handWrittenBookmarks << Lines{} << 0 << "Мои закладки"
        << Lines{"http://a.example/x", "http://b.example/"}
        << Lines{"Описание A", "B &amp c &unknown;"} << Lines{};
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
    QTest::newRow("UTF-8 catalogue: BOM, LF, empty link, empty and missing descriptions")
        << "other.zlmr.txt" << utf8Catalogue << Lines{} << 0 << "Каталог из редактора"
        << Lines{"http://a.example/", "http://b.example/", "http://c.example/"}
        << Lines{"Первый", "...", "..."}
        << Lines{"other.zlmr.txt:8: |http://a.example/ is already entry 1 (line 2)"};
    QTest::newRow("--title, its line break made a blank")
        << "chromium.html" << chromiumBookmarks << Lines{"--title", "Две\nстроки"} << 0
        << "Две строки" << Lines{"https://example.com/it's", "https://example.com/empty"}
        << Lines{"Bookmarks bar: It's \"it\"", "Bookmarks bar"} << Lines{};
    QTest::newRow("--title passes the title; the emoji's entry left out")
        << "smile.html" << unstorableBookmarks << Lines{"--title=Свои"} << 1 << "Свои"
        << Lines{"http://ok.example/"} << Lines{"Ок"}
        << Lines{"smile.html:5: |U+1F600 (😀) in its description cannot be stored"};
    QTest::newRow("--replace: one \"?\" a character, a reported keep")
        << "smile.html" << unstorableBookmarks << Lines{"--replace"} << 0 << "Закладки ?"
        << Lines{"http://ok.example/", "http://smile.example/"} << Lines{"Ок", "Smile ?"}
        << Lines{"smile.html:5: |entry http://smile.example/ kept with characters outside"};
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
    QTest::newRow("the title outside the code page")
        << unstorableBookmarks << Lines{} << "in.txt:2: the title Закладки ✓ holds U+2713 (✓)";
    QTest::newRow("--title outside the code page")
        << addressList << Lines{"--title", "日本"} << "zlmr: --title: the title 日本 holds U+65E5";
    QTest::newRow("the output exists")
        << addressList << Lines{"-o", "@/old.zlmr"} << "zlmr: @/old.zlmr: the catalogue exists";
    QTest::newRow("the input is missing")
        << QByteArray() << Lines{"@/none.html"} << "zlmr: @/none.html: ";
    QTest::newRow("the input is a folder")
        << QByteArray() << Lines{"@"} << "zlmr: @: it is a folder, not a file";
    QTest::newRow("the output is a folder")
        << addressList << Lines{"-o", "@/sub"} << "zlmr: @/sub: is a folder";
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
        <DD>Сайт &lt;b&gt;&amp;amp;&lt;/b&gt; *важно* [1]
        <DT><A HREF="http://b.example/">http://b.example/</A>
        <DD>...
        <DT><A HREF="http://c.example/">http://c.example/</A>
        <DD>...
    </DL><p>
</DL><p>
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

// A catalogue exported as a bookmark file and imported back is the very same file: the folder
// named after the title stands for the catalogue, and descriptions come back from <DD>.
void tst_Cli::exportReadBackByImport()
{
    QTemporaryDir folder;
    const QByteArray catalogue = catalogueBytes(
        {"Справочник: «всё» & <прочее>", "http://a.example/?x=1&y=<2>", "Описание \"в кавычках\"",
         "mailto:me@example.com", "...", "https://b.example/путь", "Тег <DD> и &amp; в тексте",
         "javascript:alert('x')", "закладка № 1 — тире"});
    writeFile(folder.filePath(QStringLiteral("c.zlmr")), catalogue);

    const Run exported = runZlmr(
        folder.path(), {"export", "c.zlmr", "-o", folder.filePath(QStringLiteral("c.html"))});
    QCOMPARE(exported.status, 0);
    const Run imported = runZlmr(
        folder.path(), {"import", folder.filePath(QStringLiteral("c.html")), "-o", "back.zlmr"});
    QCOMPARE(imported.status, 0);
    QVERIFY2(imported.err.isEmpty(), qPrintable(imported.err));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("back.zlmr"))), catalogue);
}

// The window's folder rule: every file whose name holds ".zlmr" in any letter case, hidden ones
// too, in name order; folders and other files not. A control character in a title is shown,
// not sent to the terminal.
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

// One catalogue through each format: entries in their order though the first answers last, a
// page, a marked 404, a refused link, an ftp link that is not fetched and a link without a
// scheme that is fetched as http.
void tst_Cli::checkFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString base = m_server.base();
    const QString bare = base.mid(7);
    const QString summary = QStringLiteral("+ 2, - 1, not marked 2 (refused 1, ftp 1), N s");
    QTest::newRow("text") << ""
                          << QStringLiteral(
                                 "1  +           %1/late  HTTP 200 · 66 B · N ms — no error title\n"
                                 "2  -           %1/gone  HTTP 404 · 77 B · N ms — error title "
                                 "found\n"
                                 "3  not marked  %2  connection refused\n"
                                 "4  not marked  ftp://ftp.example.ru/pub/  ftp links are not "
                                 "tested\n"
                                 "5  +           %3/plain  HTTP 200 · 66 B · N ms — no error "
                                 "title\n")
                                     .arg(base, m_refused, bare) +
                                 summary + u'\n'
                          << "";
    QTest::newRow("json")
        << "json"
        << QStringLiteral(
               "{\"entries\": [\n"
               "  {\"bytes\":66,\"entry\":1,\"file\":\"@\",\"link\":\"%1/late\",\"mark\":\"+\","
               "\"ms\":N,\"outcome\":\"HTTP 200 · 66 B · N ms — no error title\",\"status\":200},\n"
               "  {\"bytes\":77,\"entry\":2,\"file\":\"@\",\"link\":\"%1/gone\",\"mark\":\"-\","
               "\"ms\":N,\"outcome\":\"HTTP 404 · 77 B · N ms — error title found\","
               "\"status\":404},\n"
               "  {\"entry\":3,\"file\":\"@\",\"link\":\"%2\",\"mark\":null,\"ms\":N,"
               "\"outcome\":\"connection refused\",\"reason\":\"refused\"},\n"
               "  {\"entry\":4,\"file\":\"@\",\"link\":\"ftp://ftp.example.ru/pub/\","
               "\"mark\":null,\"ms\":N,\"outcome\":\"ftp links are not tested\","
               "\"reason\":\"ftp\"},\n"
               "  {\"bytes\":66,\"entry\":5,\"file\":\"@\",\"link\":\"%3/plain\",\"mark\":\"+\","
               "\"ms\":N,\"outcome\":\"HTTP 200 · 66 B · N ms — no error title\",\"status\":200}\n"
               "],\n"
               " \"summary\": {\"entries\":5,\"minus\":1,\"notMarked\":2,\"plus\":2,"
               "\"reasons\":{\"ftp\":1,\"refused\":1},\"seconds\":N,\"text\":\"%4\"}}\n")
               .arg(base, m_refused, bare, summary)
        << "";
    QTest::newRow("csv")
        << "csv"
        << QStringLiteral(
               "\"file\",\"entry\",\"mark\",\"link\",\"outcome\",\"status\",\"bytes\",\"ms\","
               "\"final\",\"reason\"\r\n"
               "\"@\",\"1\",\"+\",\"%1/late\",\"HTTP 200 · 66 B · N ms — no error title\","
               "\"200\",\"66\",\"N\",\"\",\"\"\r\n"
               "\"@\",\"2\",\"-\",\"%1/gone\",\"HTTP 404 · 77 B · N ms — error title found\","
               "\"404\",\"77\",\"N\",\"\",\"\"\r\n"
               "\"@\",\"3\",\"not marked\",\"%2\",\"connection refused\",\"\",\"\",\"N\",\"\","
               "\"refused\"\r\n"
               "\"@\",\"4\",\"not marked\",\"ftp://ftp.example.ru/pub/\",\"ftp links are not "
               "tested\",\"\",\"\",\"N\",\"\",\"ftp\"\r\n"
               "\"@\",\"5\",\"+\",\"%3/plain\",\"HTTP 200 · 66 B · N ms — no error title\","
               "\"200\",\"66\",\"N\",\"\",\"\"\r\n")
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
    const Run run = runZlmr(folder.path(), arguments);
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
                            "1  +           %4/late  HTTP 200 · 66 B · N ms — no error title\n"
                            "2  +           %4/late  HTTP 200 · 66 B · N ms — no error title\n"
                            "%2:\n"
                            "%3:\n"
                            "1  +           %4/late  HTTP 200 · 66 B · N ms — no error title\n"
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
    QTest::newRow("--timeout 0.15")
        << Lines{"--timeout", "0.15"} << "/silent" << 4 << "no answer within 0.15 s";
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
        << Lines{"import", "@/smile.html", "-o", "@/n.zlmr", "--title", "T"} << 1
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
        << "err:export: --format: 'pdf' is not one of html, markdown, text";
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
    QTest::newRow("check without a catalogue") << Lines{"check"} << 2 << "err:missing FILE.zlmr";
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
    // Nothing ever writes to it: an import that opened it would wait for good.
    QCOMPARE(
        ::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.html"))).constData(), 0600),
        0);
    for (QString& argument : arguments)
        argument.replace(u'@', path);
    shows.replace(u'@', path);

    // The test's server answers from this event loop, so the program is waited for in it.
    QProcess zlmr;
    QEventLoop loop;
    connect(&zlmr, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&zlmr, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    zlmr.start(QStringLiteral(ZLMR_PROGRAM), arguments);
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

ZELMORA_TEST_MAIN(tst_Cli)
#include "tst_cli.moc"
