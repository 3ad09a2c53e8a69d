// Titles of pages for links that come without a description: reading a title from the head of a
// page.
#include "interchange/PageTitle.h"

#include <QStringEncoder>
#include <QTest>

using Lines = QStringList;

namespace {

QByteArray cp1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

QByteArray utf16le(const QString& text)
{
    return QByteArray("\xFF\xFE") +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

class tst_Titles : public QObject
{
    Q_OBJECT

private slots:
    void readsTitle_data();
    void readsTitle();
    void readerTakesOnlyTheHead_data();
    void readerTakesOnlyTheHead();
};

void tst_Titles::readsTitle_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("title");

    const QString russian = QStringLiteral("Новости — главное");
    QTest::newRow("plain") << QByteArray("<html><head><title>A page</title></head>") << "A page";
    QTest::newRow("attributes, upper case, white space folded")
        << QByteArray("<HTML><HEAD><TITLE lang=en>\n  A \t page\r\n </TITLE>") << "A page";
    QTest::newRow("references resolved")
        << QByteArray("<title>Tom &amp; Jerry &laquo;&#1071;&#x44F;&raquo; &bogus; &amp</title>")
        << QStringLiteral("Tom & Jerry «Яя» &bogus; &amp");
    QTest::newRow("undeclared UTF-8") << ("<title>" + russian.toUtf8() + "</title>") << russian;
    QTest::newRow("undeclared, not UTF-8: Windows-1251")
        << ("<title>" + cp1251(russian) + "</title>") << russian;
    QTest::newRow("meta charset") << ("<meta charset=\"windows-1251\"><title>" + cp1251(russian) +
                                      "</title>")
                                  << russian;
    QStringEncoder koi8("KOI8-R");
    const QString news = QStringLiteral("Новости дня");
    QTest::newRow("meta http-equiv, KOI8-R")
        << ("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><title>" +
            QByteArray(koi8(news)) + "</title>")
        << news;
    QTest::newRow("Latin-1 read as Windows-1252")
        << QByteArray("<meta charset=iso-8859-1><title>caf\xE9 \x93quoted\x94</title>")
        << QStringLiteral("café “quoted”");
    // The HTML standard: a declaration of UTF-16 in ASCII bytes means UTF-8, and UTF-7 is no
    // charset a page may declare.
    QTest::newRow("declared UTF-16, read as UTF-8")
        << ("<meta charset=utf-16><title>" + russian.toUtf8() + "</title>") << russian;
    QTest::newRow("declared UTF-7, not honoured")
        << QByteArray("<meta charset=utf-7><title>+ADw-b+AD4-</title>")
        << QStringLiteral("+ADw-b+AD4-");
    QTest::newRow("byte order mark, UTF-16")
        << utf16le(QStringLiteral("<title>") + russian + QStringLiteral("</title>")) << russian;
    QTest::newRow("control characters and NUL dropped")
        << QByteArray("<title>a\x01\x1b[31mb\0c</title>", 25) << "a [31mb c";
    QTest::newRow("in a comment, a script, a style: not the title")
        << QByteArray("<!-- <title>old</title> --><script>var t = '<title>js</title>';</script>"
                      "<style>/* <title> */</style><title>real</title>")
        << "real";
    QTest::newRow("only in the body's SVG: none")
        << QByteArray("<head></head><body><svg><title>icon</title></svg>") << "";
    QTest::newRow("none") << QByteArray("<html><head><meta charset=utf-8></head>") << "";
    QTest::newRow("empty") << QByteArray("<title> \n </title>") << "";
    QTest::newRow("never closed") << QByteArray("<title>cut off in the mid") << "";
    QTest::newRow("no HTML at all") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "";

    // Cut at a word, an ellipsis after it, within the longest.
    const QString word = QStringLiteral("слово ");
    const QString longTitle = word.repeated(100);
    const QString cut = longTitle.left(longTitle.left(PageTitle::longest).lastIndexOf(u' ')) + u'…';
    QTest::newRow("long: cut at a word") << ("<title>" + longTitle.toUtf8() + "</title>") << cut;
    const QString unbroken(2 * PageTitle::longest, u'x');
    QTest::newRow("long without a blank: cut") << ("<title>" + unbroken.toLatin1() + "</title>")
                                               << unbroken.left(PageTitle::longest - 1) + u'…';
}

void tst_Titles::readsTitle()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, title);

    const QString read = PageTitle::read(head);
    QCOMPARE(read, title);
    QVERIFY(read.size() <= PageTitle::longest);
    // The same in pieces of any size.
    for (const qsizetype size : {1, 7, 4096}) {
        PageTitle::Reader reader;
        for (qsizetype at = 0;
             at < head.size() &&
             reader.feed(QByteArrayView(head).sliced(at).first(std::min(size, head.size() - at)));
             at += size) {
        }
        QCOMPARE(reader.title(), title);
    }
}

// The reader wants no more once the title has ended or the body has begun, and never more than
// the head's bound: what a page sends after that is not read.
void tst_Titles::readerTakesOnlyTheHead_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qsizetype>("taken");
    QTest::addColumn<QString>("title");

    const QByteArray after(1024 * 1024, 'x');
    const QByteArray head = "<html><head><title>T</title>";
    QTest::newRow("after the title") << head + after << qsizetype(head.size()) << "T";
    const QByteArray body = "<html><head></head><body>";
    QTest::newRow("once the body begins") << body + after << qsizetype(body.size()) << "";
    // A "</title" in a script does not end the reading before the title.
    const QByteArray tricky = "<script>s='</title>'</script><title>U</title>";
    QTest::newRow("a closing tag in a script first")
        << tricky + after << qsizetype(tricky.size()) << "U";
    QTest::newRow("a head without end")
        << QByteArray(2 * PageTitle::headBytes, ' ') << PageTitle::headBytes << "";
}

void tst_Titles::readerTakesOnlyTheHead()
{
    QFETCH(QByteArray, page);
    QFETCH(qsizetype, taken);
    QFETCH(QString, title);

    PageTitle::Reader reader;
    qsizetype fed = 0;
    constexpr qsizetype piece = 16;
    while (fed < page.size()) {
        const QByteArrayView next =
            QByteArrayView(page).sliced(fed).first(std::min(piece, page.size() - fed));
        fed += next.size();
        if (!reader.feed(next))
            break;
    }
    // It asks for no more than the piece that held what it needed.
    QVERIFY2(fed >= taken && fed < taken + piece, qPrintable(QString::number(fed)));
    QCOMPARE(reader.title(), title);
    QVERIFY(!reader.feed("<title>late</title>"));
}

QTEST_GUILESS_MAIN(tst_Titles)
#include "tst_titles.moc"
