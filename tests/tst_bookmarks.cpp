// The import's readers at their own level, without files or the program: the bookmark reader,
// the charset a file declares, XBEL, the description form, and inputs built to be hard, whose
// cost must grow with their size alone.
#include "interchange/BookmarkReader.h"
#include "interchange/CatalogueImport.h"
#include "interchange/EntryDescription.h"
#include "interchange/ImportSource.h"
#include "interchange/XbelReader.h"
#include "support/WorkCounter.h"

#include <QTest>

#include <algorithm>

using Lines = QStringList;

namespace {

// Each bookmark as "folder/folder|text|description|line|description line".
Lines shown(const BookmarkReader::Document& document)
{
    Lines lines;
    for (const BookmarkReader::Bookmark& bookmark : document.bookmarks)
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(bookmark.folders.join(u'/'), bookmark.address, bookmark.text,
                          bookmark.description)
                     .arg(bookmark.line)
                     .arg(bookmark.descriptionLine);
    return lines;
}

// What growsLinearly() needs to know of one import: how many entries it made, or -1 if the source
// was refused, and the size of the catalogue lines built from them.
struct Imported
{
    qsizetype entries = 0;
    qsizetype bytes = 0;
};

Imported import(const QByteArray& bytes)
{
    CatalogueImport::Builder builder(false, {});
    const Result<ImportSource::Source, SourceError> source = ImportSource::read(
        bytes, {[&builder](const ImportSource::Entry& entry) { builder.add(entry); },
                [&builder](int line, const QString& why) { builder.leaveOut(line, why); }});
    return Imported{source ? builder.entries() : -1, builder.lines().size()};
}

// The start shared by the generated HTML inputs. It already opens the outermost list, so what is
// appended stands inside that list.
const QByteArray head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>T</TITLE>\n<DL><p>\n";

// One link whose text is count ampersands with no ";" anywhere after them. A reader that looked
// from each "&" to the end of the text for its ";" would take about count * count / 2 steps.
QByteArray ampersands(int count)
{
    return head + "<DT><A HREF=\"http://a.example/\">" + QByteArray(count, '&') + "</A>\n</DL>\n";
}

// Folders nested depth deep. With linkEach there is a link in each of them, so depth entries with
// ever longer paths; without it only the innermost has one, so a single entry and the cost is that
// of the nesting itself.
QByteArray nestedLists(int depth, bool linkEach)
{
    QByteArray html = head;
    for (int i = 0; i < depth; ++i) {
        html += "<DT><H3>Folder " + QByteArray::number(i) + "</H3>\n<DL><p>\n";
        if (linkEach || i == depth - 1)
            html += "<DT><A HREF=\"http://n" + QByteArray::number(i) + ".example/\">L</A>\n";
    }
    for (int i = 0; i < depth; ++i)
        html += "</DL><p>\n";
    return html;
}

// The same shape in XBEL, with a bookmark in each folder, so depth is also the number of entries
// expected. The closing tags come in a second loop because the folders must stay open around those
// inside them.
QByteArray nestedXbel(int depth)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<xbel>\n";
    for (int i = 0; i < depth; ++i)
        xml += "<folder><title>F" + QByteArray::number(i) + "</title>\n<bookmark href=\"http://x" +
               QByteArray::number(i) + ".example/\"><title>B</title></bookmark>\n";
    for (int i = 0; i < depth; ++i)
        xml += "</folder>\n";
    return xml + "</xbel>\n";
}

// Plain text with no markup, an address line and a line that is no address by turns. Only the
// addresses are expected to become entries, so 20000 pairs make 20000 entries.
QByteArray strayLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "http://l" + QByteArray::number(i) + ".example/\nnot an address " +
                QByteArray::number(i) + "\n";
    return text;
}

} // namespace

class tst_Bookmarks : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void declaredCharset_data();
    void declaredCharset();
    void importsInTheDeclaredCharset_data();
    void importsInTheDeclaredCharset();
    void readsXbel_data();
    void readsXbel();
    void descriptionForm_data();
    void descriptionForm();
    void growsLinearly_data();
    void growsLinearly();
};

// The expected bookmarks are written in the form shown() gives, so a row checks folder path,
// address, text, description and both line numbers at once. Lines count from 1, and moving a \n in
// the HTML moves the numbers expected.
void tst_Bookmarks::reads_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Lines>("bookmarks");

    QTest::newRow("nested folders, a link's <DD>, a folder's <DD> not kept")
        << "<TITLE>Bookmarks</TITLE>\n<DL><p>\n<DT><H3>Work</H3>\n<DD>of the folder\n<DL><p>\n"
           "<DT><H3>Qt</H3>\n<DL><p>\n<DT><A HREF=\"http://q/\">Qt</A>\n<DD>docs\n</DL><p>\n"
           "<DT><A HREF=\"http://w/\">W</A>\n</DL><p>\n<DT><A HREF=\"http://t/\">Top</A>\n</DL>"
        << "Bookmarks"
        << Lines{"Work/Qt|http://q/|Qt|docs|8|9", "Work|http://w/|W||11|0", "|http://t/|Top||13|0"};
    QTest::newRow("one <DD> a link; <HR> and a folder end it; <BR> a blank")
        << "<DL><DT><A HREF=\"http://a/\">A</A><DD>one<BR>two<DD>second\n<HR><DD>third\n"
           "<DT><A HREF=\"http://b/\">B</A></DL>"
        << "" << Lines{"|http://a/|A|one two|1|1", "|http://b/|B||3|0"};
    QTest::newRow("references, loose attributes, white space in an HREF")
        << "<dl><dt><a name=x>anchor</a><dt><a href='http://a/?x=1&amp;y=2' add_date=1>A &amp; "
           "&eacute;&#1071;&#x44F; &nosuch; &amp</a>\n<dt><a href=\" http://b/\tpath\n\" >B</a>"
        << "" << Lines{"|http://a/?x=1&y=2|A & éЯя &nosuch; &amp||1|0", "|http://b/path|B||2|0"};
    QTest::newRow("comments, doctype and processing passed over; <H1> as title")
        << "<!DOCTYPE x><!-- <DT><A HREF=\"http://no/\"> --><?x?><H1>Menu</H1>"
           "<DL><DT><A HREF=\"http://a/\">A</A></DL>"
        << "Menu" << Lines{"|http://a/|A||1|0"};
    // The folder Cat has the file's title and no folder beside it, so it is dropped and the path
    // is "Sub", not "Cat/Sub".
    QTest::newRow("the one folder named as the file stands for the file")
        << "<TITLE>Cat</TITLE><DL><DT><H3>Cat</H3><DL><DT><H3>Sub</H3><DL>"
           "<DT><A HREF=\"http://a/\">A</A></DL></DL></DL>"
        << "Cat" << Lines{"Sub|http://a/|A||1|0"};
    // The second folder is empty and still counts: with it there, Cat stays in the path.
    QTest::newRow("a folder beside it: no folder stands for the file")
        << "<TITLE>Cat</TITLE><DL><DT><H3>Cat</H3><DL><DT><A HREF=\"http://a/\">A</A></DL>"
           "<DT><H3>Other</H3><DL></DL></DL>"
        << "Cat" << Lines{"Cat|http://a/|A||1|0"};
    QTest::newRow("unnamed folders left out of the path")
        << "<DL><DT><H3></H3><DL><DT><H3>Named</H3><DL><DT><A HREF=\"http://a/\">A</A></DL></DL>"
           "</DL>"
        << "" << Lines{"Named|http://a/|A||1|0"};
    // Folders F0 to F11 with a link in the innermost, then a link after all twelve lists have
    // closed. The second link must have an empty path, which holds only if the two folders left
    // out of the path are still counted when their lists end.
    QString deep = QStringLiteral("<DL>");
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("<DT><H3>F%1</H3><DL>").arg(i);
    deep += QStringLiteral("<DT><A HREF=\"http://deep/\">D</A>");
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("</DL>");
    deep += QStringLiteral("<DT><A HREF=\"http://up/\">U</A></DL>");
    QTest::newRow("twelve folders deep: the outer ten kept, the path whole again after")
        << deep << ""
        << Lines{"F0/F1/F2/F3/F4/F5/F6/F7/F8/F9|http://deep/|D||1|0", "|http://up/|U||1|0"};
    QTest::newRow("a long folder name kept at 256 characters")
        << "<DL><DT><H3>" + QString(300, u'n') +
               "</H3><DL><DT><A HREF=\"http://a/\">A</A></DL></DL>"
        << "" << Lines{QString(256, u'n') + "|http://a/|A||1|0"};
    // Broken markup at the very end of the input, with a tag that never closes, must end the
    // reading with an empty document.
    QTest::newRow("not bookmarks at all: nothing, no fault") << "just < text & more </ <a"
                                                             << "" << Lines{};
}

void tst_Bookmarks::reads()
{
    QFETCH(QString, html);
    QFETCH(QString, title);
    QFETCH(Lines, bookmarks);
    const BookmarkReader::Document document = BookmarkReader::read(html);
    QCOMPARE(document.title, title);
    QCOMPARE(shown(document), bookmarks);
}

void tst_Bookmarks::declaredCharset_data()
{
    QTest::addColumn<QByteArray>("head");
    // The encoding as HTML names it, and the label it was declared by.
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("label");

    const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
    const auto pragma = [&doctype](const char* label) {
        return doctype + "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + label +
               "\">\n<DL>";
    };
    QTest::newRow("http-equiv, as browsers write it")
        << pragma("Windows-1251") << QByteArray("windows-1251") << QByteArray("Windows-1251");
    QTest::newRow("meta charset, single quotes")
        << QByteArray("<html><head><meta charset='koi8-r'/></head><dl>") << QByteArray("koi8-r")
        << QByteArray("koi8-r");
    QTest::newRow("spaces around =, attributes in any order")
        << QByteArray("<meta content=\"text/html; charset = utf-8 \" http-equiv=content-type>")
        << QByteArray("utf-8") << QByteArray("utf-8");
    QTest::newRow("none") << doctype + "<DL><p>" << QByteArray() << QByteArray();
    QTest::newRow("only in the head, not in a link's text")
        << QByteArray("<DL><DT><A HREF=\"x\"><meta charset=koi8-r></A>") << QByteArray()
        << QByteArray();
    // The labels of the web's encoding table.
    QTest::newRow("cp1251 is windows-1251")
        << pragma("cp1251") << QByteArray("windows-1251") << QByteArray("cp1251");
    QTest::newRow("latin1 is windows-1252, blanks and case aside")
        << QByteArray("<meta charset=\" LATIN1\t\"><dl>") << QByteArray("windows-1252")
        << QByteArray(" LATIN1\t");
    QTest::newRow("us-ascii is windows-1252")
        << pragma("us-ascii") << QByteArray("windows-1252") << QByteArray("us-ascii");
    // A document whose <meta> could be read as ASCII is no UTF-16.
    QTest::newRow("UTF-16 stands for UTF-8")
        << pragma("UTF-16") << QByteArray("utf-8") << QByteArray("UTF-16");
    QTest::newRow("UTF-16LE stands for UTF-8") << QByteArray("<meta charset=utf-16le><dl>")
                                               << QByteArray("utf-8") << QByteArray("utf-16le");
    QTest::newRow("x-user-defined is windows-1252")
        << QByteArray("<meta charset=x-user-defined><dl>") << QByteArray("windows-1252")
        << QByteArray("x-user-defined");
    QTest::newRow("ISO-2022-KR is never decoded")
        << pragma("ISO-2022-KR") << QByteArray("replacement") << QByteArray("ISO-2022-KR");
    // Labels that name nothing HTML decodes are passed over, as a browser passes them over.
    QTest::newRow("UTF-7 declares nothing")
        << pragma("UTF-7") << QByteArray() << QByteArray("UTF-7");
    QTest::newRow("UTF-32 declares nothing")
        << QByteArray("<meta charset=\"utf-32\"><dl>") << QByteArray() << QByteArray("utf-32");
    QTest::newRow("a label nobody knows declares nothing")
        << pragma("x-klingon") << QByteArray() << QByteArray("x-klingon");
    QTest::newRow("a label nobody knows, then one HTML knows")
        << QByteArray("<meta charset=utf-7><meta charset=koi8-u><dl>") << QByteArray("koi8-u")
        << QByteArray("koi8-u");
    QTest::newRow("the charset of the second <meta>, the first has none")
        << QByteArray("<meta name=\"viewport\" content=\"width=device-width\">\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=cp1251\">"
                      "<dl>")
        << QByteArray("windows-1251") << QByteArray("cp1251");
    // Only with http-equiv="Content-Type" does a content attribute declare.
    QTest::newRow("content without http-equiv")
        << QByteArray("<meta name=description content=\"charset=koi8-r\"><dl>") << QByteArray()
        << QByteArray();
    QTest::newRow("the charset attribute before content")
        << QByteArray("<meta charset=koi8-r http-equiv=content-type "
                      "content=\"text/html; charset=cp1251\"><dl>")
        << QByteArray("koi8-r") << QByteArray("koi8-r");
    QTest::newRow("a comment is passed over")
        << QByteArray("<!-- <meta charset=koi8-r> --><meta charset=cp1251><dl>")
        << QByteArray("windows-1251") << QByteArray("cp1251");
    QTest::newRow("a quoted \">\" of another tag does not end it")
        << QByteArray("<link title=\"a > <meta charset=koi8-r>\"><meta charset=cp1251><dl>")
        << QByteArray("windows-1251") << QByteArray("cp1251");
    QTest::newRow("a label with a blank inside") << QByteArray("<meta charset=\"l2 latin2\"><dl>")
                                                 << QByteArray() << QByteArray("l2 latin2");
}

void tst_Bookmarks::declaredCharset()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, label);
    const HtmlEncoding::Declaration declared = BookmarkReader::declaredCharset(head);
    QCOMPARE(declared.encoding, encoding);
    QCOMPARE(declared.label, label);
    if (!label.isEmpty())
        QCOMPARE(head.mid(declared.at, 5).toLower(), QByteArray("<meta"));
}

void tst_Bookmarks::importsInTheDeclaredCharset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");

    const QByteArray page =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" "
        "CONTENT=\"text/html; charset=%1\">\n<TITLE>%2</TITLE>\n<DL><p>\n"
        "<DT><A HREF=\"http://a.example/\">%3</A>\n</DL>\n";
    const auto bookmarks = [&page](const char* charset, const char* title, const char* text) {
        return QByteArray(page).replace("%1", charset).replace("%2", title).replace("%3", text);
    };
    const QByteArray xbel = "<?xml version=\"1.0\" encoding=\"%1\"?>\n<xbel><title>%2</title>"
                            "<bookmark href=\"http://a.example/\"><title>%3</title></bookmark>"
                            "</xbel>\n";
    const auto xml = [&xbel](const char* charset, const char* title, const char* text) {
        return QByteArray(xbel).replace("%1", charset).replace("%2", title).replace("%3", text);
    };
    // "Кат" and "Привет" in each charset.
    QTest::newRow("bookmarks in windows-1251")
        << bookmarks("windows-1251", "\xCA\xE0\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2") << "windows-1251";
    QTest::newRow("bookmarks in koi8-r")
        << bookmarks("koi8-r", "\xEB\xC1\xD4", "\xF0\xD2\xC9\xD7\xC5\xD4") << "koi8-r";
    QTest::newRow("bookmarks in ibm866")
        << bookmarks("ibm866", "\x8A\xA0\xE2", "\x8F\xE0\xA8\xA2\xA5\xE2") << "ibm866";
    QTest::newRow("XBEL in koi8-r")
        << xml("koi8-r", "\xEB\xC1\xD4", "\xF0\xD2\xC9\xD7\xC5\xD4") << "koi8-r";
    QTest::newRow("XBEL in windows-1251")
        << xml("windows-1251", "\xCA\xE0\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2") << "windows-1251";
}

// A file is read in the charset it declares on every system (Qt for Windows has no ICU), and
// the import says which.
void tst_Bookmarks::importsInTheDeclaredCharset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QStringList descriptions;
    const Result<ImportSource::Source, SourceError> source = ImportSource::read(
        bytes,
        {[&descriptions](const ImportSource::Entry& entry) { descriptions << entry.description; },
         [](int, const QString&) {}});
    QVERIFY2(source, qPrintable(source.error_or(SourceError()).text));
    QCOMPARE(source->charset, charset);
    QCOMPARE(source->title, QStringLiteral("Кат"));
    QCOMPARE(descriptions, QStringList{QStringLiteral("Привет")});
}

// The error column holds only the start of the message expected, and an empty one means the
// reading must succeed.
void tst_Bookmarks::readsXbel_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Lines>("bookmarks");
    QTest::addColumn<QString>("error");

    QTest::newRow("folders, titles, descriptions, metadata, an alias")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xbel>\n<xbel>\n"
                      "<title>All</title>\n<folder><title>A</title><desc>no</desc>\n"
                      "<bookmark href=\" http://a/ \"><title>  Two\n words </title>"
                      "<desc>Its own</desc><info><metadata><title>not it</title></metadata>"
                      "</info></bookmark>\n<alias ref=\"x\"/><separator/>\n<folder><title>B"
                      "</title><bookmark href=\"http://b/\"/></folder></folder>\n"
                      "<bookmark href=\"http://top/\"><title>Top</title></bookmark>\n</xbel>\n")
        << "All"
        << Lines{"A|http://a/|Two words|Its own|6|7", "A/B|http://b/|||9|0",
                 "|http://top/|Top||10|0"}
        << "";
    QTest::newRow("its own encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<xbel><title>\xCA\xE0\xF2"
                      "</title></xbel>")
        << "Кат" << Lines{} << "";
    // The message goes on after the colon with words this row does not fix, which is why
    // beginnings are compared.
    QTest::newRow("an encoding nobody knows")
        << QByteArray("<?xml version=\"1.0\" encoding=\"x-klingon\"?>\n<xbel/>") << "" << Lines{}
        << "not well-formed XML: ";
    QTest::newRow("not XBEL's root")
        << QByteArray("<?xml version=\"1.0\"?>\n<html/>") << "" << Lines{}
        << "an XML file whose root is <html>, not XBEL's <xbel>";
    // The entity is declared but never used; the declaration alone is enough for the file to be
    // refused.
    QTest::newRow("entities declared")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE xbel [<!ENTITY l \"lol\">]><xbel/>") << ""
        << Lines{} << "the XBEL declares entities of its own, which are not read";
}

void tst_Bookmarks::readsXbel()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, title);
    QFETCH(Lines, bookmarks);
    QFETCH(QString, error);
    const Result<XbelReader::Contents, SourceError> read = XbelReader::read(xml);
    QCOMPARE(read.has_value(), error.isEmpty());
    if (!read) {
        QVERIFY2(read.error().text.startsWith(error), qPrintable(read.error().text));
        return;
    }
    QCOMPARE(read->document.title, title);
    QCOMPARE(shown(read->document), bookmarks);
}

// The parsed column holds three parts: the folders joined with "/", the title and the text. It
// differs from the input where compose() has to change or drop something to keep the description
// readable back.
void tst_Bookmarks::descriptionForm_data()
{
    QTest::addColumn<Lines>("folders");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("description");
    // The parts parse() gives back; "=" for the same as given.
    QTest::addColumn<Lines>("parsed");

    QTest::newRow("a title alone") << Lines{} << "Qt: docs"
                                   << ""
                                   << "Qt: docs" << Lines{"="};
    // The text itself holds both separators and comes back whole, so parse() must split at the
    // first "¶" and look for folders only before it.
    QTest::newRow("folders, title and text")
        << Lines{"Работа", "Qt"} << "Qt docs"
        << "Справка › всё ¶ прочее"
        << "Работа › Qt › Qt docs ¶ Справка › всё ¶ прочее" << Lines{"="};
    // The "..." stands in for the missing title and is read back as an empty one. With no folders,
    // title or text at all, as in the next row, it is not written.
    QTest::newRow("no title: \"...\"") << Lines{"A"} << ""
                                       << "text"
                                       << "A › ... ¶ text" << Lines{"="};
    QTest::newRow("nothing at all") << Lines{} << ""
                                    << ""
                                    << "" << Lines{"="};
    QTest::newRow("unnamed folders passed over") << Lines{"", "A", ""} << "T"
                                                 << ""
                                                 << "A › T" << Lines{"A", "T", ""};
    QTest::newRow("separators in names are made plain")
        << Lines{"a › b"} << "x ¶ y"
        << ""
        << "a > b › x | y" << Lines{"a > b", "x | y", ""};
    // Read back, "…" is a ninth folder like the others. Composing those nine again must give the
    // same description, not cut it further.
    QTest::newRow("nine folders: the outer eight and \"…\"")
        << Lines{"1", "2", "3", "4", "5", "6", "7", "8", "9"} << "T"
        << ""
        << "1 › 2 › 3 › 4 › 5 › 6 › 7 › 8 › … › T" << Lines{"1/2/3/4/5/6/7/8/…", "T", ""};
    // 200 letters, the three characters of " › ", 52 letters and "…" make 256, so the second name
    // loses 48 of its 100 letters. The title comes after the cut path and is not counted in it.
    QTest::newRow("a path longer than 256 characters cut there")
        << Lines{QString(200, u'a'), QString(100, u'b')} << "T"
        << "" << QString(200, u'a') + " › " + QString(52, u'b') + "… › T"
        << Lines{QString(200, u'a') + u'/' + QString(52, u'b') + "…", "T", ""};
}

// The one form a bookmark's place and words take in a description, and its reading back.
void tst_Bookmarks::descriptionForm()
{
    QFETCH(Lines, folders);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, description);
    QFETCH(Lines, parsed);
    QCOMPARE(EntryDescription::compose(folders, title, text), description);
    const EntryDescription::Parts parts = EntryDescription::parse(description);
    // The short form "=" is opened out here into the three parts given, so the comparisons below
    // can index parsed without a special case.
    if (parsed == Lines{"="})
        parsed = Lines{folders.join(u'/'), title, text};
    QCOMPARE(parts.folders.join(u'/'), parsed[0]);
    QCOMPARE(parts.title, parsed[1]);
    QCOMPARE(parts.text, parsed[2]);
    // Read back and written again, it stays as it is.
    QCOMPARE(EntryDescription::compose(parts.folders, parts.title, parts.text), description);
}

// The large input must be built with four times the count of the small one, since the limits in
// growsLinearly() rest on that factor. The entries column is what the large input gives.
void tst_Bookmarks::growsLinearly_data()
{
    QTest::addColumn<QByteArray>("small");
    QTest::addColumn<QByteArray>("large");
    QTest::addColumn<qsizetype>("entries");
    // What would grow with the square of the size: the catalogue kept, or the work done.
    QTest::addColumn<bool>("kept");

    // Paths kept whole would hold 1 + 2 + ... + 1000 = 500,500 folder names for the small input
    // and 8,002,000 for the large, sixteen times as many. Paths with a limit to their length keep
    // the ratio near four.
    QTest::newRow("nested folders each with a link: the paths kept")
        << nestedLists(1000, true) << nestedLists(4000, true) << qsizetype(4000) << true;
    QTest::newRow("nested XBEL folders each with a link: the paths kept")
        << nestedXbel(1000) << nestedXbel(4000) << qsizetype(4000) << true;
    QTest::newRow("a run of \"&\" without \";\": the work")
        << ampersands(20000) << ampersands(80000) << qsizetype(1) << false;
    QTest::newRow("nested lists: the work")
        << nestedLists(2000, false) << nestedLists(8000, false) << qsizetype(1) << false;
    QTest::newRow("nested XBEL folders: the work")
        << nestedXbel(2000) << nestedXbel(8000) << qsizetype(8000) << false;
    QTest::newRow("a list's stray lines: the work")
        << strayLines(5000) << strayLines(20000) << qsizetype(20000) << false;
}

// An input four times as large costs about four times as much, never sixteen, whatever its
// nesting or entities: in catalogue bytes, and in instructions run (where the system counts
// them; elsewhere in CPU time).
void tst_Bookmarks::growsLinearly()
{
    QFETCH(QByteArray, small);
    QFETCH(QByteArray, large);
    QFETCH(qsizetype, entries);
    QFETCH(bool, kept);

    Imported smallImport;
    Imported largeImport;
    const auto smallWork = WorkCounter::instructions([&] { smallImport = import(small); });
    const auto largeWork = WorkCounter::instructions([&] { largeImport = import(large); });
    QCOMPARE(largeImport.entries, entries);
    if (kept) {
        const double ratio = double(largeImport.bytes) / double(smallImport.bytes);
        QVERIFY2(ratio < 6, qPrintable(QStringLiteral("%1 times the bytes").arg(ratio)));
        return;
    }
    if (smallWork && largeWork) {
        const double ratio = double(*largeWork) / double(*smallWork);
        QVERIFY2(ratio < 6, qPrintable(QStringLiteral("%1 times the instructions").arg(ratio)));
        return;
    }
    // Without a counter, CPU time: four times the input in the square of it would take sixteen
    // times as long, so eight leaves room for the machine's own unevenness.
    const double ratio =
        double(WorkCounter::leastCpuTime([&] { import(large); })) /
        double(std::max<quint64>(1, WorkCounter::leastCpuTime([&] { import(small); })));
    QVERIFY2(ratio < 8, qPrintable(QStringLiteral("%1 times the CPU time").arg(ratio)));
}

QTEST_GUILESS_MAIN(tst_Bookmarks)
#include "tst_bookmarks.moc"
