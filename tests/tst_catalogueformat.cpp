// The catalogue file format at the byte level: reading, writing, and the round trip.
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/TextMatcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The tests share a few row sets and go through CatalogueFormat in both directions: bytes to a
// Catalogue, values to bytes, and one after the other. The .moc file included at the end supplies
// the meta-object, since the class is declared in a .cpp and not in a header.
class tst_CatalogueFormat : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    // Borrows the rows of read(), so whole and piecemeal reading are held to the same results. A
    // column added there has to suit both tests.
    void readInPieces_data() { read_data(); }
    void readInPieces();
    void write_data();
    void write();
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void everyByteSurvives();
    void moreEntriesThanA16BitCount();
    void firstUnstorable_data();
    void firstUnstorable();
    void nearestForm_data();
    void nearestForm();
    void fileErrors();
    void matcher_data();
    void matcher();
    void matcherFoldsAsQtDoes();
};

using Lines = QStringList;

// The first line is the title, and after it links and descriptions take turns. Of n lines, n / 2
// are links and (n - 1) / 2 descriptions, rounded down: five lines give two of each, four give two
// links and one description.
void tst_CatalogueFormat::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasTitle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Lines>("links");
    QTest::addColumn<Lines>("descriptions");

    // A file without bytes has no title at all, which is not the same as an empty one. The
    // hasTitle column keeps the two apart.
    QTest::newRow("empty file") << QByteArray() << false << QString() << Lines{} << Lines{};
    QTest::newRow("one line") << QByteArray("T\r\n") << true << "T" << Lines{} << Lines{};
    QTest::newRow("one line without line end")
        << QByteArray("T") << true << "T" << Lines{} << Lines{};
    QTest::newRow("odd line count: whole entries")
        << QByteArray("T\r\nL1\r\nD1\r\nL2\r\nD2\r\n") << true << "T" << Lines{"L1", "L2"}
        << Lines{"D1", "D2"};
    QTest::newRow("even line count: last link without description")
        << QByteArray("T\r\nL1\r\nD1\r\nL2\r\n") << true << "T" << Lines{"L1", "L2"} << Lines{"D1"};
    // The five lines are "", "", "D1", "L2" and "". An empty line keeps its place; skipping one
    // would turn the links after it into descriptions.
    QTest::newRow("empty lines are values") << QByteArray("\r\n\r\nD1\r\nL2\r\n\r\n") << true << ""
                                            << Lines{"", "L2"} << Lines{"D1", ""};
    // The fourth line is empty but ended, so it counts as a second link, which has no description.
    QTest::newRow("extra empty line after the last description")
        << QByteArray("T\r\nL1\r\nD1\r\n\r\n") << true << "T" << Lines{"L1", ""} << Lines{"D1"};
    QTest::newRow("lone CR ends a line")
        << QByteArray("T\rL1\rD1\r") << true << "T" << Lines{"L1"} << Lines{"D1"};
    QTest::newRow("lone LF ends a line")
        << QByteArray("T\nL1\nD1\n") << true << "T" << Lines{"L1"} << Lines{"D1"};
    QTest::newRow("mixed line ends")
        << QByteArray("T\r\nL1\nD1\rL2\r\n") << true << "T" << Lines{"L1", "L2"} << Lines{"D1"};
    // CR LF is one line end, but LF CR is two with an empty line between them. Here that line
    // becomes the link and D its description.
    QTest::newRow("LF CR is two line ends")
        << QByteArray("T\n\rD\r\n") << true << "T" << Lines{""} << Lines{"D"};
    QTest::newRow("text after the last line end is a line")
        << QByteArray("T\r\nL1\r\nD1") << true << "T" << Lines{"L1"} << Lines{"D1"};
    // Blanks and tabs at either end belong to the value; trimming them would change the file when
    // it is written again.
    QTest::newRow("nothing trimmed") << QByteArray("  T \r\n http://a \r\n\tD\t\r\n") << true
                                     << "  T " << Lines{" http://a "} << Lines{"\tD\t"};
    QTest::newRow("Cyrillic in Windows-1251")
        << QByteArray("\xCA\xE0\xF2\xE0\xEB\xEE\xE3\r\nhttp://\xF0\xF4.ru\r\n\xD1\xE0\xE9\xF2\r\n")
        << true << QStringLiteral("Каталог") << Lines{QStringLiteral("http://рф.ru")}
        << Lines{QStringLiteral("Сайт")};
}

void tst_CatalogueFormat::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasTitle);
    QFETCH(QString, title);
    QFETCH(Lines, links);
    QFETCH(Lines, descriptions);

    const Catalogue catalogue = CatalogueFormat::read(bytes);
    QCOMPARE(catalogue.title.has_value(), hasTitle);
    // The title is an optional, so it may only be dereferenced when the file had one.
    if (hasTitle)
        QCOMPARE(*catalogue.title, title);
    QCOMPARE(catalogue.links, links);
    QCOMPARE(catalogue.descriptions, descriptions);
}

void tst_CatalogueFormat::readInPieces()
{
    // Byte by byte, so that every line and every CR LF is cut somewhere.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasTitle);
    QFETCH(QString, title);
    QFETCH(Lines, links);
    QFETCH(Lines, descriptions);

    CatalogueFormat::Reader reader;
    // A CR at the end of one piece leaves the reader unsure whether a LF follows, so it has to
    // remember the CR into the next call. Were it forgotten, "T\r\n" would give an extra empty
    // line.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        reader.feed(QByteArrayView(bytes).sliced(i, 1));
    // finish() has to supply a last line that no line end has closed, as in the row "T".
    const Catalogue catalogue = reader.finish();
    QCOMPARE(catalogue.title.has_value(), hasTitle);
    if (hasTitle)
        QCOMPARE(*catalogue.title, title);
    QCOMPARE(catalogue.links, links);
    QCOMPARE(catalogue.descriptions, descriptions);
}

// Writing starts from loose lists, which may be uneven or hold values the format can't take as
// they are. The rows fix how each such case is settled in the bytes.
void tst_CatalogueFormat::write_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<Lines>("links");
    QTest::addColumn<Lines>("descriptions");
    QTest::addColumn<QByteArray>("bytes");

    // The title line is written even when there is nothing after it.
    QTest::newRow("no entries") << "T" << Lines{} << Lines{} << QByteArray("T\r\n");
    QTest::newRow("two entries") << "T" << Lines{"L1", "L2"} << Lines{"D1", "D2"}
                                 << QByteArray("T\r\nL1\r\nD1\r\nL2\r\nD2\r\n");
    // A links list longer than the descriptions list is allowed. The second link gets an empty
    // line, so each link written still has two lines.
    QTest::newRow("missing description row is an empty line")
        << "T" << Lines{"L1", "L2"} << Lines{"D1"} << QByteArray("T\r\nL1\r\nD1\r\nL2\r\n\r\n");
    // D2 goes with its empty link. If only the link were dropped, D2 would move up into the place
    // of a link.
    QTest::newRow("empty link dropped with its description")
        << "T" << Lines{"L1", "", "L3"} << Lines{"D1", "D2", "D3"}
        << QByteArray("T\r\nL1\r\nD1\r\nL3\r\nD3\r\n");
    QTest::newRow("empty description kept")
        << "" << Lines{"L1"} << Lines{""} << QByteArray("\r\nL1\r\n\r\n");
    // A line break inside a value would split it into two lines and shift all that follow. CR LF
    // becomes one blank, a lone CR or LF one each, so the two LF after "four" leave two blanks.
    QTest::newRow("line breaks in values become blanks")
        << "A\r\nB" << Lines{"L\n1"} << Lines{"one\r\ntwo\rthree\nfour\n\n"}
        << QByteArray("A B\r\nL 1\r\none two three four  \r\n");
    QTest::newRow("Cyrillic in Windows-1251")
        << QStringLiteral("Ссылки") << Lines{QStringLiteral("http://пример.рф")}
        << Lines{QStringLiteral("Ёж")}
        << QByteArray("\xD1\xF1\xFB\xEB\xEA\xE8\r\nhttp://\xEF\xF0\xE8\xEC\xE5\xF0.\xF0\xF4\r\n"
                      "\xA8\xE6\r\n");
}

void tst_CatalogueFormat::write()
{
    QFETCH(QString, title);
    QFETCH(Lines, links);
    QFETCH(Lines, descriptions);
    QFETCH(QByteArray, bytes);

    QCOMPARE(CatalogueFormat::write(title, links, descriptions), bytes);
}

// Only files in the form that write() produces can come back unchanged: CR LF after each line, the
// last included, no empty link, and a description for each link. A row with lone LF would come
// back with CR LF.
void tst_CatalogueFormat::roundTripIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Latin") << QByteArray("Sites\r\nhttp://a.org/\r\nA site\r\nx@y.z\r\n...\r\n");
    QTest::newRow("Cyrillic") << QByteArray(
        "\xCA\xE0\xF2\xE0\xEB\xEE\xE3\r\nhttp://\xF0\xF4/\r\n\xB8\xE6 \xA8\r\n");
    QTest::newRow("empty title, empty description") << QByteArray("\r\nhttp://a/\r\n\r\n");
}

void tst_CatalogueFormat::roundTripIsByteIdentical()
{
    QFETCH(QByteArray, bytes);
    const Catalogue catalogue = CatalogueFormat::read(bytes);
    // The title is dereferenced unchecked, so each row needs at least one line.
    QCOMPARE(CatalogueFormat::write(*catalogue.title, catalogue.links, catalogue.descriptions),
             bytes);
}

void tst_CatalogueFormat::everyByteSurvives()
{
    // Every byte but the line ends, in a title, a link and a description.
    QByteArray value;
    // The counter is an int because a char could not reach 256 and end the loop. CR and LF are
    // left out since they would end the line, which leaves 254 bytes.
    for (int i = 0; i < 256; ++i)
        if (i != '\r' && i != '\n')
            value.append(char(i));
    const QByteArray bytes = value + "\r\n" + value + "\r\n" + value + "\r\n";
    const Catalogue catalogue = CatalogueFormat::read(bytes);
    QCOMPARE(catalogue.links.size(), 1);
    // One byte gives one character, so 254 bytes must make 254 characters. Windows-1251 assigns no
    // character to 0x98, and that byte has to survive too.
    QCOMPARE(catalogue.title->size(), 254);
    QCOMPARE(CatalogueFormat::write(*catalogue.title, catalogue.links, catalogue.descriptions),
             bytes);
    // What was decoded from the code page must also count as storable in it, or a title read from
    // a file could be refused when it is saved.
    QVERIFY(!CatalogueFormat::firstUnstorable(*catalogue.title));
}

void tst_CatalogueFormat::moreEntriesThanA16BitCount()
{
    // 40000 is above 32767, the highest value of a signed 16-bit number.
    const int count = 40000;
    QByteArray bytes("T\r\n");
    for (int i = 0; i < count; ++i)
        bytes += "http://h/" + QByteArray::number(i) + "\r\nd\r\n";
    const Catalogue catalogue = CatalogueFormat::read(bytes);
    QCOMPARE(catalogue.links.size(), count);
    // The last link shows that the entries are still in step at the end, not just that their
    // number is right.
    QCOMPARE(catalogue.links.last(), QStringLiteral("http://h/39999"));
    QCOMPARE(CatalogueFormat::write(*catalogue.title, catalogue.links, catalogue.descriptions),
             bytes);
}

// The character column holds the code point of the first character that can't be stored, with 0
// standing for none.
void tst_CatalogueFormat::firstUnstorable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("character"); // 0: all storable

    QTest::newRow("Latin and Cyrillic") << QStringLiteral("abc Ёж №1 «»") << 0u;
    QTest::newRow("empty") << QString() << 0u;
    // Both Chinese characters are outside the code page; only the first, 0x4E2D, is reported.
    QTest::newRow("Chinese") << QStringLiteral("ok 中文") << 0x4E2Du;
    // The emoji takes two QChars but is reported as the one code point 0x1F600, not as half of the
    // pair.
    QTest::newRow("emoji, a surrogate pair") << QStringLiteral("a 😀 b") << 0x1F600u;
    QTest::newRow("Latin accent") << QStringLiteral("café") << 0xE9u;
}

void tst_CatalogueFormat::firstUnstorable()
{
    QFETCH(QString, text);
    QFETCH(uint, character);
    const auto found = CatalogueFormat::firstUnstorable(text);
    // The optional must be empty exactly when the row says 0; only then is the value left
    // uncompared.
    QCOMPARE(found.has_value(), character != 0);
    if (found)
        QCOMPARE(uint(*found), character);
}

// The rows go from characters kept as they are, through ones with a near equivalent, to those with
// none. The stored text need not be as long as the original.
void tst_CatalogueFormat::nearestForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // Unicode can split й into и and a breve, and ё into е and two dots. Dropping accents from
    // every letter would damage Russian words, so what the code page has must be left alone first.
    QTest::newRow("storable: as it is, й and ё not taken apart") << "Каталог «й», ё — “x” № 1 …"
                                                                 << "Каталог «й», ё — “x” № 1 …";
    QTest::newRow("accents dropped") << "école Müller ệ Ångström"
                                     << "ecole Muller e Angstrom";
    // Letters such as ß, Æ, Ł, ø and þ have no accent that Unicode can split off, so they need
    // replacements of their own. Some become two letters.
    QTest::newRow("letters written out") << "Straße Æsir œuvre Łódź ø þ"
                                         << "Strasse AEsir oeuvre Lodz o th";
    QTest::newRow("quotes, dashes, minus to the code page's") << "‛a‟ ′ ″ a‐b a‑b a−b ‒ ―"
                                                              << "‘a“ ’ ” a-b a-b a-b – —";
    // Unicode breaks ½ down into 1, a fraction slash and 2. That slash is not in the code page
    // either and has to end up as the plain "/".
    QTest::newRow("compatibility forms") << "ﬁle Ｆｕｌｌ ½ x²"
                                         << "file Full 1/2 x2";
    // The two special spaces become ordinary blanks, while the zero-width space and the byte order
    // mark disappear without leaving one.
    QTest::newRow("spaces and invisible characters") << "a\u2003b\u202Fc\u200Bd\uFEFFe"
                                                     << "a b cde";
    QTest::newRow("anything else: one ? a character, a surrogate pair too") << "日本 😀 α"
                                                                            << "?? ? ?";
}

// What an import stores for the characters Windows-1251 lacks: the nearest it has.
void tst_CatalogueFormat::nearestForm()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    const QString nearest = CatalogueFormat::nearestForm(text);
    QCOMPARE(nearest, stored);
    // Whatever goes in, the result must be something write() can store without loss.
    QVERIFY(!CatalogueFormat::firstUnstorable(nearest));
}

void tst_CatalogueFormat::fileErrors()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const auto missing = CatalogueFile::read(CatalogueFile::location(dir.path(), "none.zlmr"));
    QVERIFY(!missing);
    QVERIFY(!missing.error().isEmpty());

    // An empty name points at the folder itself.
    const auto folder = CatalogueFile::read(CatalogueFile::location(dir.path(), QString()));
    QVERIFY(!folder);
    QVERIFY(!folder.error().isEmpty());

    // A folder where the file should go: the write fails and leaves nothing half-written.
    const QString blocked = CatalogueFile::location(dir.path(), "blocked.zlmr");
    QVERIFY(QDir().mkdir(blocked));
    const auto written = CatalogueFile::write(blocked, "T\r\n");
    QVERIFY(!written);
    QVERIFY(!written.error().text.isEmpty());
    QVERIFY(written.error().stamp.isNull());
    QVERIFY(QFileInfo(blocked).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);

    // A successful write replaces the whole file.
    const QString path = CatalogueFile::location(dir.path(), "a.zlmr");
    QVERIFY(CatalogueFile::write(path, "long old contents\r\n"));
    const auto replaced = CatalogueFile::write(path, "T\r\n");
    QVERIFY(replaced);
    const auto read = CatalogueFile::read(path);
    QVERIFY(read);
    QCOMPARE(*read->catalogue.title, QStringLiteral("T"));
    QCOMPARE(read->catalogue.links.size(), 0);
    // The stamps of what was written and of what was read again tell of the same content.
    QCOMPARE(read->stamp.size, replaced->size);
    QCOMPARE(read->stamp.hash, replaced->hash);
}

// The value is what is searched and the text what is looked for. The rows call for Unicode case
// folding, beyond Latin letters, although the search runs over Windows-1251 bytes.
void tst_CatalogueFormat::matcher_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expression");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("matches");

    QTest::newRow("Latin, case aside") << "EXAMPLE" << false << "http://www.example.com/" << true;
    QTest::newRow("Cyrillic, case aside") << "привет" << false << "Всем ПРИВЕТ" << true;
    QTest::newRow("Ё and ё") << "ёлка" << false << "ЁЛКА" << true;
    QTest::newRow("Ukrainian і and ї") << "ЇЖАК І" << false << "їжак і" << true;
    QTest::newRow("at the start") << "http" << false << "http://a/" << true;
    QTest::newRow("at the end") << ".COM" << false << "a.com" << true;
    QTest::newRow("cut by the end") << ".comx" << false << "a.com" << false;
    QTest::newRow("longer than the value") << "abcdef" << false << "abc" << false;
    // At the first position "aa" fits and the third letter fails. The search must start again one
    // place on, not after the letters already compared, or it would miss the match.
    QTest::newRow("a near miss before the match") << "aab" << false << "aaab" << true;
    QTest::newRow("the same letters apart") << "ab" << false << "a b" << false;
    QTest::newRow("an empty text is in every value") << "" << false << "" << true;
    // The value can't keep these characters once it is encoded, so no stored value can match them,
    // and whatever they are encoded as must not be taken for a match.
    QTest::newRow("a character the code page lacks") << "日本" << false << "日本" << false;
    // The letter sought is not in the code page, but under case folding it equals the micro sign,
    // which is. Testing only whether the text can be encoded would wrongly rule it out.
    QTest::newRow("a character that folds into the code page") << "Μ" << false << "5 µm" << true;
    QTest::newRow("an expression, case aside") << "^HTTP://\\w+$" << true << "http://ёлка" << true;
    QTest::newRow("an expression, no match") << "^a$" << true << "ab" << false;
    // The broken expression must leave a matcher that is not valid and matches nothing, even a
    // value with the same text.
    QTest::newRow("an expression that does not compile") << "(" << true << "(" << false;
}

void tst_CatalogueFormat::matcher()
{
    QFETCH(QString, text);
    QFETCH(bool, expression);
    QFETCH(QString, value);
    QFETCH(bool, matches);

    const TextMatcher matcher(text, expression ? TextMatcher::Kind::RegularExpression
                                               : TextMatcher::Kind::Text);
    // "(" occurs in one row, as an expression, so the text alone tells which matcher must be
    // invalid. A row with another broken expression would need this line changed.
    QCOMPARE(matcher.isValid(), text != u"(");
    // The matcher is given encoded bytes, the form in which values stand in the file.
    QCOMPARE(matcher.matches(CatalogueFormat::encode(value)), matches);
}

// Every character of the code page, in either case, against every byte it might stand beside
// or be: the bytes match exactly when Qt's own case-blind search of the text finds it.
void tst_CatalogueFormat::matcherFoldsAsQtDoes()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // Each byte decodes to one character, so this holds all that a stored value can contain.
    const QString characters = CatalogueFormat::decode(all);
    for (const QChar c : characters) {
        // Either case of the character alone, then the character with an "x" after it, which tests
        // a match that runs on past the changing byte.
        for (const QString& text :
             {QString(c).toUpper(), QString(c).toLower(), QString(c) + u'x'}) {
            const TextMatcher matcher(text);
            for (int byte = 0; byte < 256; ++byte) {
                // The letters around the byte can match as well: the text "A" is found in all 256
                // values because of the leading "a". The expected answer is therefore asked of Qt
                // for the whole value, not worked out from the byte.
                const QByteArray value = QByteArray("ab") + char(byte) + 'x';
                const bool expected =
                    CatalogueFormat::decode(value).contains(text, Qt::CaseInsensitive);
                // The message names the text and the byte, since this one test makes 256 * 3 * 256
                // = 196,608 comparisons and has no rows to tell them apart.
                QVERIFY2(matcher.matches(value) == expected,
                         qPrintable(QStringLiteral("'%1' in byte %2").arg(text).arg(byte)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_CatalogueFormat)
#include "tst_catalogueformat.moc"
