// Charsets by name, alike on every system: Windows-1251 from the program's own table, the
// charsets that imports declare through Qt or the system (ICU on Linux, Windows' code pages).
#include "platform/Charsets.h"

#include <QStringDecoder>
#include <QTest>

class tst_Charsets : public QObject
{
    Q_OBJECT

private slots:
    void windows1251IsIcusTable();
    void decodesAndEncodes_data();
    void decodesAndEncodes();
    void badBytesAndMissingCharacters_data();
    void badBytesAndMissingCharacters();
    void unknownCharset();
    void windowsCodePage_data();
    void windowsCodePage();
};

// Where Qt has ICU (Linux), its Windows-1251 is the table every build ships.
void tst_Charsets::windows1251IsIcusTable()
{
    QStringDecoder icu("windows-1251");
    if (!icu.isValid())
        QSKIP("Qt has no ICU here to compare the table with");
    QByteArray every(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        every[byte] = char(byte);
    const QString fromIcu = icu(every);
    QVERIFY(!icu.hasError());
    QCOMPARE(fromIcu.size(), 256);
    const auto& table = Charsets::windows1251();
    for (int byte = 0; byte < 256; ++byte)
        QCOMPARE(QString::number(table[byte], 16), QString::number(fromIcu[byte].unicode(), 16));
}

void tst_Charsets::decodesAndEncodes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString hello = QStringLiteral("Привет, мир!");
    QTest::newRow("windows-1251") << QByteArray("windows-1251")
                                  << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!") << hello;
    QTest::newRow("cp1251, in capitals")
        << QByteArray("CP1251") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!") << hello;
    QTest::newRow("koi8-r") << QByteArray("koi8-r")
                            << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2!") << hello;
    QTest::newRow("ibm866") << QByteArray("ibm866")
                            << QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0!") << hello;
    QTest::newRow("iso-8859-5") << QByteArray("iso-8859-5")
                                << QByteArray("\xBF\xE0\xD8\xD2\xD5\xE2, \xDC\xD8\xE0!") << hello;
    QTest::newRow("windows-1252") << QByteArray("windows-1252")
                                  << QByteArray("caf\xE9 \x80 \x93quoted\x94")
                                  << QStringLiteral("café € “quoted”");
    QTest::newRow("utf-8") << QByteArray("UTF-8") << hello.toUtf8() << hello;
    QTest::newRow("shift_jis") << QByteArray("shift_jis") << QByteArray("\x93\xfa\x96\x7b")
                               << QStringLiteral("日本");
}

// The same bytes give the same text on every system, and the text the same bytes.
void tst_Charsets::decodesAndEncodes()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    Charsets::Decoder decoder(name);
    QVERIFY(decoder.isValid());
    QCOMPARE(decoder(bytes), text);
    QVERIFY(!decoder.hasError());

    Charsets::Encoder encoder(name);
    QVERIFY(encoder.isValid());
    QCOMPARE(encoder(text), bytes);
    QVERIFY(!encoder.hasError());
}

void tst_Charsets::badBytesAndMissingCharacters_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("utf-8: a byte that starts nothing")
        << QByteArray("utf-8") << QByteArray("a\xFF") << QString();
    QTest::newRow("shift_jis: half a character; ѣ is missing")
        << QByteArray("shift_jis") << QByteArray("\x82") << QStringLiteral("ѣ");
    QTest::newRow("koi8-r: every byte is a letter; Latin é is missing")
        << QByteArray("koi8-r") << QByteArray() << QStringLiteral("é");
    QTest::newRow("windows-1251: every byte is a character; 日 is missing")
        << QByteArray("windows-1251") << QByteArray() << QStringLiteral("日");
}

// Bytes that are no text in the charset are an error, never text silently made up; so is a
// character it cannot hold, which comes out as a stand-in ("?" in the catalogues' own).
void tst_Charsets::badBytesAndMissingCharacters()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    if (!bytes.isEmpty()) {
        Charsets::Decoder decoder(name);
        QVERIFY(decoder.isValid());
        (void)decoder(bytes);
        QVERIFY(decoder.hasError());
    }
    if (!text.isEmpty()) {
        Charsets::Encoder encoder(name);
        QVERIFY(encoder.isValid());
        const QByteArray bytes = encoder(QStringLiteral("x") + text);
        QVERIFY(encoder.hasError());
        QVERIFY(bytes.startsWith('x') && bytes.size() > 1);
        if (Charsets::isWindows1251(name))
            QCOMPARE(bytes, QByteArray("x?"));
    }
}

void tst_Charsets::unknownCharset()
{
    Charsets::Decoder decoder("x-no-such-charset");
    QVERIFY(!decoder.isValid());
    QCOMPARE(decoder("abc"), QString());
    QVERIFY(decoder.hasError());
    QVERIFY(!Charsets::Encoder("x-no-such-charset").isValid());
    QVERIFY(!Charsets::Encoder("").isValid());
}

void tst_Charsets::windowsCodePage_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("codePage");

    QTest::newRow("windows-1251") << QByteArray("windows-1251") << 1251u;
    QTest::newRow("x-cp1250") << QByteArray("x-cp1250") << 1250u;
    QTest::newRow("cp866") << QByteArray("cp866") << 866u;
    QTest::newRow("IBM866, spaced") << QByteArray(" IBM866 ") << 866u;
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << 20866u;
    QTest::newRow("koi8-u") << QByteArray("koi8-u") << 21866u;
    QTest::newRow("iso-8859-5") << QByteArray("iso-8859-5") << 28595u;
    QTest::newRow("x-mac-cyrillic") << QByteArray("x-mac-cyrillic") << 10007u;
    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << 932u;
    QTest::newRow("no number") << QByteArray("windows-") << 0u;
    QTest::newRow("a sign") << QByteArray("cp+1251") << 0u;
    QTest::newRow("too large") << QByteArray("cp70000") << 0u;
    QTest::newRow("unknown") << QByteArray("x-unknown") << 0u;
}

// How the names that documents declare become Windows' code pages, wherever it is asked.
void tst_Charsets::windowsCodePage()
{
    QFETCH(QByteArray, name);
    QFETCH(uint, codePage);
    QCOMPARE(Charsets::windowsCodePage(name), codePage);
}

QTEST_GUILESS_MAIN(tst_Charsets)
#include "tst_charsets.moc"
