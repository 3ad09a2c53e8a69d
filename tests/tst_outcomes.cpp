// What a link test makes of the pages it fetches, without a page or a window: the scanner that
// looks for the error marker as a body arrives, the words for each outcome, and the tally of a
// run.
#include "catalogue/OutcomeText.h"
#include "check/ArchiveLookup.h"
#include "check/MarkerScanner.h"
#include "check/RunSummary.h"

#include <QTest>

namespace {

using Failure = CheckOutcome::Failure;
using Pieces = QList<QByteArray>;

// The failure field keeps its default here, and an outcome built this way has an empty reason key
// in the rows below. Callers leave out finalAddress when no redirect took place, and the words
// then have no "redirected to" part.
CheckOutcome page(int status, qint64 bytes, qint64 ms, bool marker,
                  const QString& finalAddress = QString())
{
    CheckOutcome outcome;
    outcome.arrived = true;
    outcome.httpStatus = status;
    outcome.bytesRead = bytes;
    outcome.elapsedMs = ms;
    outcome.markerFound = marker;
    outcome.finalAddress = finalAddress;
    return outcome;
}

// failed() is given no waiting time, so waitedMs is set afterwards. The words take their number
// from it: 1500 becomes "within 1.5 s".
CheckOutcome noAnswer(int waitedMs)
{
    CheckOutcome outcome = CheckOutcome::failed(Failure::NoAnswer);
    outcome.waitedMs = waitedMs;
    return outcome;
}

// The marker split after each of its characters, over two pieces.
Pieces split(QByteArrayView before, int at, QByteArrayView after)
{
    // Both cuts use the same position, so the two pieces joined hold the whole marker once. With
    // at = 3 and the text used below, they are "<HTML><TI" and "TLE>ERROR</TITLE>". The position
    // must lie between 0 and the marker's size, and toByteArray() copies, so the pieces own their
    // bytes.
    const QByteArrayView marker = MarkerScanner::marker();
    return {before.toByteArray() + marker.first(at).toByteArray(),
            marker.sliced(at).toByteArray() + after.toByteArray()};
}

} // namespace

// Lets the type be a column of test data. The macro specializes a Qt template, so it has to stand
// outside the anonymous namespace above.
Q_DECLARE_METATYPE(CheckOutcome)
Q_DECLARE_METATYPE(QList<CheckOutcome>)

class tst_Outcomes : public QObject
{
    Q_OBJECT

private slots:
    void markerScanner_data();
    void markerScanner();
    void outcomeWords_data();
    void outcomeWords();
    void sizesAndDurations_data();
    void sizesAndDurations();
    void longTextIsBounded();
    void runSummary_data();
    void runSummary();
    void archiveAnswers_data();
    void archiveAnswers();
};

void tst_Outcomes::markerScanner_data()
{
    // The type named here must be the one that QFETCH names in the test, and each row must supply
    // its values in column order.
    QTest::addColumn<Pieces>("pieces");
    // The piece at which the marker is first seen, -1 for never.
    QTest::addColumn<int>("foundAt");

    QTest::newRow("in one piece") << Pieces{"<HTML><TITLE>ERROR</TITLE>"} << 0;
    QTest::newRow("the whole body is the marker") << Pieces{"<TITLE>ERROR"} << 0;
    QTest::newRow("in a later piece") << Pieces{"<HTML>", "<HEAD>", "x<TITLE>ERROR 404"} << 2;
    // Starting at 1 and stopping before the marker's size leaves at least one marker character in
    // each piece, so the match can only be complete in piece 1.
    for (int at = 1; at < int(MarkerScanner::marker().size()); ++at)
        QTest::addRow("split after %d characters", at) << split("<HTML>", at, "</TITLE>") << 1;
    // The match is complete at the twelfth byte, index 11, so the scanner has to gather its tail
    // over many feeds.
    QTest::newRow("one byte a piece")
        << Pieces{"<", "T", "I", "T", "L", "E", ">", "E", "R", "R", "O", "R"} << 11;
    // The middle piece is shorter than what must be remembered. A scanner keeping only the end of
    // the latest piece would lose "<TIT" here.
    QTest::newRow("over three pieces, the middle one short")
        << Pieces{"....<TIT", "LE>", "ERROR"} << 2;
    // An empty piece must not wipe the kept tail. Empty pieces count in the index, hence 3.
    QTest::newRow("empty pieces between") << Pieces{"<TITLE>", "", "", "ERROR"} << 3;
    // After the first "<TITLE>" comes "<" where "E" is needed. That same "<" begins the real
    // match, so a scanner that skipped it on a mismatch would find nothing.
    QTest::newRow("a false start before it") << Pieces{"<TITLE><TITLE>ERR", "OR"} << 1;
    QTest::newRow("exact case only") << Pieces{"<title>error", "<Title>Error"} << -1;
    // Piece 0 ends one character short and must not report a find; the "R" in piece 1 completes
    // it.
    QTest::newRow("not all of it") << Pieces{"<TITLE>ERRO", "R"} << 1;
    QTest::newRow("not all of it, at the end") << Pieces{"abc<TITLE>ERRO"} << -1;
    QTest::newRow("broken by a byte between pieces") << Pieces{"<TITLE>", " ERROR"} << -1;
    // With no pieces the loop in the test is not entered, and seenAt keeps its starting -1.
    QTest::newRow("no body") << Pieces{} << -1;
    // Far apart in a long body: what is kept between pieces is too short to join them.
    QTest::newRow("its halves far apart") << Pieces{"<TITLE>", QByteArray(100, 'x'), "ERROR"} << -1;
}

void tst_Outcomes::markerScanner()
{
    QFETCH(Pieces, pieces);
    QFETCH(int, foundAt);

    // One scanner takes all pieces of a row, since they are parts of one body and its kept tail
    // must carry over.
    MarkerScanner scanner;
    int seenAt = -1;
    for (int i = 0; i < pieces.size(); ++i) {
        const bool found = scanner.feed(pieces[i]);
        QCOMPARE(found, scanner.found());
        // The guard records the first sighting; without it seenAt would move on to the last piece.
        if (found && seenAt < 0)
            seenAt = i;
        // Once seen, it stays seen.
        QCOMPARE(found, seenAt >= 0);
    }
    QCOMPARE(seenAt, foundAt);
}

void tst_Outcomes::outcomeWords_data()
{
    QTest::addColumn<CheckOutcome>("outcome");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");

    // In these rows a page's line is its words followed by the mark, and a missing page's line is
    // "not marked: " followed by its words.
    const auto row = [](const char* name, const CheckOutcome& outcome, const QString& words,
                        const QString& line, const QString& key) {
        QTest::newRow(name) << outcome << words << line << key;
    };
    using O = CheckOutcome;
    // The marker stands for an error title, so a page without it gets "+" and one with it gets
    // "-".
    row("a page", page(200, 66, 120, false), "HTTP 200 · 66 B · 120 ms — no error title",
        "HTTP 200 · 66 B · 120 ms — no error title: +", "");
    row("a page with the error title", page(404, 3 * 1024, 1234, true),
        "HTTP 404 · 3 KB · 1.2 s — error title found",
        "HTTP 404 · 3 KB · 1.2 s — error title found: -", "");
    row("a page reached by a redirect", page(200, 0, 5, false, "https://b.example/"),
        "HTTP 200 · 0 B · 5 ms · redirected to https://b.example/ — no error title",
        "HTTP 200 · 0 B · 5 ms · redirected to https://b.example/ — no error title: +", "");
    row("host not found", O::failed(Failure::HostNotFound), "host not found",
        "not marked: host not found", "host-not-found");
    row("refused", O::failed(Failure::ConnectionRefused), "connection refused",
        "not marked: connection refused", "refused");
    // The wait drops trailing zeros and stays in seconds even below one: 20'000 is "20 s" and 450
    // is "0.45 s". Elapsed times differ, giving "1.0 s" and "999 ms".
    row("no answer, whole seconds", noAnswer(20'000), "no answer within 20 s",
        "not marked: no answer within 20 s", "no-answer");
    row("no answer, tenths", noAnswer(1500), "no answer within 1.5 s",
        "not marked: no answer within 1.5 s", "no-answer");
    row("no answer, hundredths", noAnswer(450), "no answer within 0.45 s",
        "not marked: no answer within 0.45 s", "no-answer");
    row("TLS", O::failed(Failure::Tls), "TLS error", "not marked: TLS error", "tls");
    row("TLS, in the TLS layer's words", O::failed(Failure::Tls, "certificate has expired"),
        "TLS error: certificate has expired", "not marked: TLS error: certificate has expired",
        "tls");
    row("redirect loop", O::failed(Failure::RedirectLoop), "redirect loop",
        "not marked: redirect loop", "redirect-loop");
    // The detail goes in brackets here, while a TLS detail follows a colon. The key is the same
    // with or without it.
    row("too many redirects", O::failed(Failure::RedirectLoop, "too many redirects"),
        "redirect loop (too many redirects)", "not marked: redirect loop (too many redirects)",
        "redirect-loop");
    row("redirected to http", O::failed(Failure::RedirectLessSafe), "redirected from https to http",
        "not marked: redirected from https to http", "redirect-to-http");
    // The detail is the bare scheme; the wording adds the colon.
    row("redirected to no web page", O::failed(Failure::RedirectNotWeb, "javascript"),
        "redirected to an address that is not a web page (javascript:)",
        "not marked: redirected to an address that is not a web page (javascript:)",
        "redirect-not-web");
    row("redirected to no address at all", O::failed(Failure::RedirectNotWeb),
        "redirected to an address that is not a web page",
        "not marked: redirected to an address that is not a web page", "redirect-not-web");
    row("not a web address", O::failed(Failure::NotWebAddress, "gopher"),
        "not a web address (gopher:)", "not marked: not a web address (gopher:)", "not-web");
    // Forty characters are cut to 32, with no ellipsis, before the colon is added.
    row("a scheme is cut short", O::failed(Failure::NotWebAddress, QString(40, u's')),
        "not a web address (" + QString(32, u's') + ":)",
        "not marked: not a web address (" + QString(32, u's') + ":)", "not-web");
    row("no address at all", O::failed(Failure::NotWebAddress), "not a web address",
        "not marked: not a web address", "not-web");
    row("an e-mail address", O::failed(Failure::MailAddress),
        "not a web address (an e-mail address)",
        "not marked: not a web address (an e-mail address)", "mail-address");
    row("ftp", O::failed(Failure::Ftp), "ftp links are not tested",
        "not marked: ftp links are not tested", "ftp");
    // Here the detail replaces the standard words altogether; the next failure row shows the
    // fallback when there is none.
    row("broken, in words", O::failed(Failure::Broken, "Recv failure: Connection reset"),
        "Recv failure: Connection reset", "not marked: Recv failure: Connection reset",
        "connection-failed");
    row("broken, without words", O::failed(Failure::Broken), "connection failed",
        "not marked: connection failed", "connection-failed");
    row("stopped", O::failed(Failure::Stopped), "stopped", "not marked: stopped", "stopped");
    // A default outcome has neither arrived nor failed for a named reason, so it has words of its
    // own but an empty key, as pages do.
    row("no page and no reason", O(), "no page", "not marked: no page", "");
}

void tst_Outcomes::outcomeWords()
{
    QFETCH(CheckOutcome, outcome);
    QFETCH(QString, words);
    QFETCH(QString, line);
    QFETCH(QString, key);

    QCOMPARE(OutcomeText::words(outcome), words);
    QCOMPARE(OutcomeText::line(outcome), line);
    QCOMPARE(OutcomeText::reasonKey(outcome.failure), key);
}

void tst_Outcomes::sizesAndDurations_data()
{
    // Chooses the function under test, so that one table serves both sizes and durations.
    QTest::addColumn<bool>("isSize");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");

    const auto size = [](const char* name, qint64 bytes, const char* text) {
        QTest::newRow(name) << true << bytes << QString::fromUtf8(text);
    };
    const auto duration = [](const char* name, qint64 ms, const char* text) {
        QTest::newRow(name) << false << ms << QString::fromUtf8(text);
    };
    size("no bytes", 0, "0 B");
    size("just under a KB", 1023, "1023 B");
    size("a KB", 1024, "1 KB");
    // 1535 / 1024 is just under 1.5 and gives 1; the next row, 1536, is exactly 1.5 and gives 2.
    size("KB rounded down", 1535, "1 KB");
    size("KB rounded up", 1536, "2 KB");
    size("a MB", 1024 * 1024, "1 MB");
    size("a MB and a half", 3 * 512 * 1024, "1.5 MB");
    // This is about 10.4 MB. From ten on the tenths are dropped, while 1.5 MB above keeps them.
    size("whole MB from ten on", 10 * 1024 * 1024 + 400 * 1024, "10 MB");
    duration("no time", 0, "0 ms");
    duration("just under a second", 999, "999 ms");
    duration("a second", 1000, "1.0 s");
    // 36'849 ms is 36.849 s, shown as 36.8. The run summary rows expect the same text for the same
    // time.
    duration("seconds in tenths", 36'849, "36.8 s");
}

void tst_Outcomes::sizesAndDurations()
{
    QFETCH(bool, isSize);
    QFETCH(qint64, value);
    QFETCH(QString, text);

    QCOMPARE(isSize ? OutcomeText::size(value) : OutcomeText::duration(value), text);
}

// An address or a server's words of any length make a tooltip of at most maxShown characters,
// never cut within a character.
void tst_Outcomes::longTextIsBounded()
{
    const qsizetype max = OutcomeText::maxShown;
    const QString fits(max, u'a');
    QCOMPARE(OutcomeText::bounded(fits), fits);
    // One character over the limit is replaced by an ellipsis, so a cut text can be maxShown + 1
    // long.
    QCOMPARE(OutcomeText::bounded(fits + u'b'), fits + QChar(0x2026));
    const QString face = QStringLiteral("😀");
    // The face takes two UTF-16 units, at indexes max - 1 and max. Cutting at max would leave half
    // of it, so the expected text stops one unit earlier.
    const QString straddling = QString(max - 1, u'a') + face + u'b';
    QCOMPARE(OutcomeText::bounded(straddling), QString(max - 1, u'a') + QChar(0x2026));

    const QString address = QStringLiteral("http://a.example/") + QString(100'000, u'x');
    // The address is bounded by itself, and the status, size, time and other words around it need
    // room too, hence the extra 100.
    QVERIFY(OutcomeText::words(page(200, 1, 1, false, address)).size() < max + 100);
    // Here the detail is the entire text, so the limit is maxShown plus the ellipsis.
    QVERIFY(OutcomeText::words(CheckOutcome::failed(Failure::Broken, address)).size() <= max + 1);
}

void tst_Outcomes::runSummary_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<CheckOutcome>>("outcomes");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allAlive");

    const CheckOutcome plus = page(200, 10, 10, false);
    const CheckOutcome minus = page(200, 10, 10, true);
    const CheckOutcome refused = CheckOutcome::failed(Failure::ConnectionRefused);
    const CheckOutcome unknown = CheckOutcome::failed(Failure::HostNotFound);
    // With nothing to test nothing has failed, so an empty run counts as all alive.
    QTest::newRow("an empty catalogue") << 0 << QList<CheckOutcome>{} << "0 of 0 …"
                                        << "+ 0, - 0, not marked 0, 36.8 s" << true;
    QTest::newRow("every link +") << 2 << QList<CheckOutcome>{plus, plus} << "2 of 2 …"
                                  << "+ 2, - 0, not marked 0, 36.8 s" << true;
    QTest::newRow("one of each") << 3 << QList<CheckOutcome>{minus, refused, plus} << "3 of 3 …"
                                 << "+ 1, - 1, not marked 1 (refused 1), 36.8 s" << false;
    // The reasons in their fixed order, not in the order they came.
    QTest::newRow("reasons counted, in order")
        << 4 << QList<CheckOutcome>{noAnswer(100), refused, unknown, noAnswer(100)} << "4 of 4 …"
        << "+ 0, - 0, not marked 4 (host not found 1, refused 1, no answer 2), 36.8 s" << false;
    // A link that is no page to test neither fails the run nor counts as tested.
    QTest::newRow("not checked, apart")
        << 3
        << QList<CheckOutcome>{plus, CheckOutcome::failed(Failure::MailAddress),
                               CheckOutcome::failed(Failure::NotWebAddress,
                                                    QStringLiteral("place"))}
        << "3 of 3 …"
        << "+ 1, - 0, not marked 0, not checked 2 (not a web address 1, e-mail address 1), 36.8 s"
        << true;
    // The stopped link is one of the 2 done, and is also counted under not marked. The closing
    // words appear because 2 is less than the total of 5.
    QTest::newRow("stopped before the end")
        << 5 << QList<CheckOutcome>{plus, CheckOutcome::failed(Failure::Stopped)} << "2 of 5 …"
        << "+ 1, - 0, not marked 1 (stopped 1), 36.8 s, stopped after 2 of 5" << false;
}

void tst_Outcomes::runSummary()
{
    QFETCH(int, total);
    QFETCH(QList<CheckOutcome>, outcomes);
    QFETCH(QString, progress);
    QFETCH(QString, text);
    QFETCH(bool, allAlive);

    RunSummary summary;
    // What an earlier run counted is gone when the next one starts.
    summary.start(3);
    // This page carries the marker, so a count left over would show as "- 1" and spoil allAlive in
    // the rows that expect true.
    summary.add(page(200, 1, 1, true));
    summary.start(total);
    QCOMPARE(summary.progress(), QStringLiteral("0 of %1 …").arg(total));
    for (const CheckOutcome& outcome : outcomes)
        summary.add(outcome);
    // Each outcome counts as done, including those not marked, not checked or stopped.
    QCOMPARE(summary.done(), int(outcomes.size()));
    QCOMPARE(summary.progress(), progress);
    // The elapsed time is passed in rather than measured, which keeps the expected text fixed.
    QCOMPARE(summary.text(36'849), text);
    QCOMPARE(summary.allAlive(), allAlive);
}

// What the archive's availability service answers, and what a row says of it. Its answer is
// a third party's: a copy is only taken when it is a web address that a line can hold.
void tst_Outcomes::archiveAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("note");

    const QByteArray copy = "http://web.archive.org/web/20130919044612/http://example.com/";
    const QString shown = QString::fromLatin1(copy);
    const auto closest = [](const QByteArray& fields) {
        return "{\"archived_snapshots\": {\"closest\": {" + fields + "}}}";
    };
    QTest::newRow("a copy") << closest("\"available\": true, \"url\": \"" + copy +
                                       "\", \"timestamp\": \"20130919044612\", \"status\": "
                                       "\"200\"")
                            << "archived copy of 2013-09-19: " + shown;
    QTest::newRow("a copy, no status") << closest("\"available\": true, \"url\": \"" + copy +
                                                  "\", \"timestamp\": \"20130919044612\"")
                                       << "archived copy of 2013-09-19: " + shown;
    QTest::newRow("none") << QByteArray("{\"archived_snapshots\":{}}") << "no archived copy";
    QTest::newRow("not available")
        << closest("\"available\": false, \"url\": \"" + copy + "\"") << "no archived copy";
    QTest::newRow("a copy of an error page")
        << closest("\"available\": true, \"url\": \"" + copy + "\", \"status\": \"404\"")
        << "no archived copy";
    const QString unread = QStringLiteral("the archive could not be asked: its answer is not one "
                                          "the program reads");
    QTest::newRow("no JSON") << QByteArray("<html>Service unavailable</html>") << unread;
    QTest::newRow("an array") << QByteArray("[1, 2]") << unread;
    QTest::newRow("no snapshots") << QByteArray("{\"url\": \"x\"}") << unread;
    QTest::newRow("cut short") << closest("\"available\": true, \"url\": \"" + copy).left(60)
                               << unread;
    const QString noAddress = QStringLiteral("the archive could not be asked: its answer names no "
                                             "address the program opens");
    for (const auto& [name, url] :
         {std::pair{"a local file", QByteArray("file:///etc/passwd")},
          std::pair{"a script", QByteArray("javascript:alert(1)")},
          std::pair{"a line break in it", QByteArray("http://a.example/x\\r\\nEvil: 1")},
          std::pair{"a blank in it", QByteArray("http://a.example/x y")},
          std::pair{"no host", QByteArray("http:///path")}, std::pair{"a number", QByteArray()},
          std::pair{"too long", "http://a.example/" + QByteArray(5000, 'x')}})
        QTest::newRow(name) << closest("\"available\": true, \"url\": " +
                                       (url.isEmpty() ? QByteArray("7") : '"' + url + '"'))
                            << noAddress;
    // A copy whose time is unreadable is still a copy.
    QTest::newRow("no time") << closest("\"available\": true, \"url\": \"" + copy +
                                        "\", \"timestamp\": \"yesterday\"")
                             << "archived copy: " + shown;
}

void tst_Outcomes::archiveAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, note);

    const ArchiveLookup::Answer read = ArchiveLookup::read(answer);
    CheckOutcome outcome = CheckOutcome::failed(Failure::ConnectionRefused);
    outcome.archive = read.archive;
    outcome.archivedCopy = read.copy;
    outcome.archivedAt = read.takenAt;
    outcome.archiveProblem = read.problem;
    QCOMPARE(OutcomeText::archive(outcome), note);
    QCOMPARE(OutcomeText::line(outcome), QStringLiteral("not marked: connection refused\n") + note);
}

QTEST_GUILESS_MAIN(tst_Outcomes)
#include "tst_outcomes.moc"
