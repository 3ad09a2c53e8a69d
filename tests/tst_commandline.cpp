// zlmr's arguments as the parser reads them, and the help and error words made from the same
// table of commands and options.
#include "cli/CheckReport.h"
#include "cli/CommandLine.h"
#include "cli/ExportCommand.h"
#include "cli/FindCommand.h"
#include "cli/ProgressBar.h"

#include <QTest>
#include <QTextStream>

using CommandLine::Command;
using Lines = QStringList;

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void everyChoiceOfItsTable_data();
    void everyChoiceOfItsTable();
    void helpNamesEveryCommandAndOption();
    void progressLine_data();
    void progressLine();
};

void tst_CommandLine::parses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("operands");
    // "name=value" per option given; a flag as "name=".
    QTest::addColumn<QStringList>("options");

    QTest::newRow("--help anywhere")
        << Lines{"import", "a", "--help"} << int(Command::Help) << Lines{} << Lines{};
    QTest::newRow("-h after --") << Lines{"list", "--", "-h"} << int(Command::List) << Lines{"-h"}
                                 << Lines{};
    QTest::newRow("help") << Lines{"help"} << int(Command::Help) << Lines{} << Lines{};
    QTest::newRow("--version") << Lines{"--version"} << int(Command::Version) << Lines{} << Lines{};
    QTest::newRow("list without a folder")
        << Lines{"list"} << int(Command::List) << Lines{} << Lines{};
    QTest::newRow("-o NAME, --title=T, a flag")
        << Lines{"import", "b.html", "-o", "n.zlmr", "--title=T", "--force"} << int(Command::Import)
        << Lines{"b.html"} << Lines{"output=n.zlmr", "title=T", "force="};
    QTest::newRow("-oNAME, options before the operand")
        << Lines{"import", "-on.zlmr", "--replace", "b.html"} << int(Command::Import)
        << Lines{"b.html"} << Lines{"output=n.zlmr", "replace="};
    QTest::newRow("the last of an option given twice")
        << Lines{"export", "c.zlmr", "-o", "1", "--output", "2"} << int(Command::Export)
        << Lines{"c.zlmr"} << Lines{"output=2"};
    QTest::newRow("- is an operand, -- ends the options")
        << Lines{"check", "-", "--", "--format"} << int(Command::Check) << Lines{"-", "--format"}
        << Lines{};
    QTest::newRow("values checked and kept as given")
        << Lines{"check", "a.zlmr", "--parallel", "8", "--per-host=2", "--timeout", "0.5"}
        << int(Command::Check) << Lines{"a.zlmr"}
        << Lines{"parallel=8", "per-host=2", "timeout=0.5"};
    QTest::newRow("statuses, patterns, a CA file")
        << Lines{"check",    "a.zlmr",      "--accept", "200-299, 403", "--exclude",
                 "^mailto:", "--exclude=x", "--cacert", "ca.pem"}
        << int(Command::Check) << Lines{"a.zlmr"}
        << Lines{"accept=200-299, 403", "exclude=x", "cacert=ca.pem"};
    QTest::newRow("the text, then catalogues")
        << Lines{"find", "--regex", "a|b", "x.zlmr", "y.zlmr"} << int(Command::Find)
        << Lines{"a|b", "x.zlmr", "y.zlmr"} << Lines{"regex="};
}

void tst_CommandLine::parses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, command);
    QFETCH(QStringList, operands);
    QFETCH(QStringList, options);

    const Result<CommandLine::Invocation> parsed = CommandLine::parse(arguments);
    QVERIFY2(parsed, qPrintable(parsed.error_or(QString())));
    QCOMPARE(int(parsed->command), command);
    QCOMPARE(parsed->operands, operands);
    QStringList given;
    for (auto it = parsed->options.cbegin(); it != parsed->options.cend(); ++it)
        given.append(it.key() + u'=' + parsed->value(it.key()));
    given.sort();
    options.sort();
    QCOMPARE(given, options);
}

void tst_CommandLine::refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing") << Lines{} << "no command given";
    QTest::newRow("an option first")
        << Lines{"--frob"} << "unknown option '--frob' (a command comes first)";
    QTest::newRow("--version with more")
        << Lines{"--version", "x"} << "--version takes no arguments";
    QTest::newRow("unknown command") << Lines{"frob"} << "unknown command 'frob'";
    QTest::newRow("unknown long option")
        << Lines{"list", "--frob=1"} << "list: unknown option '--frob'";
    QTest::newRow("unknown short option")
        << Lines{"export", "c.zlmr", "-x"} << "export: unknown option '-x'";
    QTest::newRow("an option of another command")
        << Lines{"list", "--force"} << "list: unknown option '--force'";
    QTest::newRow("a flag with a value")
        << Lines{"import", "a", "-o", "n", "--force=yes"} << "import: --force takes no value";
    QTest::newRow("a value missing") << Lines{"import", "a", "-o"} << "import: -o needs a value";
    QTest::newRow("the required option missing")
        << Lines{"export", "c.zlmr"} << "export: missing -o FILE";
    QTest::newRow("an operand missing") << Lines{"check"} << "check: missing FILE.zlmr";
    QTest::newRow("the first operand missing")
        << Lines{"find", "--format", "json"} << "find: missing TEXT";
    QTest::newRow("an operand too many")
        << Lines{"list", "a", "b"} << "list: one DIR only, got 'b' too";
    QTest::newRow("a count of 0") << Lines{"check", "a", "--parallel", "0"}
                                  << "check: --parallel: '0' is not a whole number of 1 or more";
    QTest::newRow("a count that is no number")
        << Lines{"check", "a", "--per-host=two"}
        << "check: --per-host: 'two' is not a whole number of 1 or more";
    QTest::newRow("no seconds") << Lines{"check", "a", "--timeout", "0"}
                                << "check: --timeout: '0' is not a number of seconds above 0";
    QTest::newRow("seconds past a day")
        << Lines{"check", "a", "--timeout", "86401"}
        << "check: --timeout: '86401' is not a number of seconds above 0";
    QTest::newRow("seconds that are no number")
        << Lines{"check", "a", "--timeout", "nan"}
        << "check: --timeout: 'nan' is not a number of seconds above 0";
    const char* noStatuses = "check: --accept: '%1' is not a list of HTTP statuses such as "
                             "200-299,403";
    for (const char* list : {"", "99", "600", "200-", "300-200", "200-299,", "2xx", "200-300-400"})
        QTest::newRow(qPrintable(QStringLiteral("statuses '%1'").arg(QLatin1String(list))))
            << Lines{"check", "a", "--accept", list}
            << QString::fromLatin1(noStatuses).arg(QLatin1String(list));
    QTest::newRow("a pattern that does not compile")
        << Lines{"check", "a", "--exclude", "a(b"}
        << "check: --exclude: 'a(b' is no regular expression: missing closing parenthesis";
    QTest::newRow("a choice in another case")
        << Lines{"export", "c", "-o", "f", "--format", "HTML"}
        << "export: --format: 'HTML' is not one of html, xbel, markdown, text";
}

void tst_CommandLine::refuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const Result<CommandLine::Invocation> parsed = CommandLine::parse(arguments);
    QVERIFY(!parsed);
    QCOMPARE(parsed.error(), error);
}

// A choice is good exactly when its format's own table names it: the parser, the help and the
// command that turns the name into a format read one list.
void tst_CommandLine::everyChoiceOfItsTable_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("export") << Lines{"export", "c.zlmr", "-o", "f"}
                            << ExportCommand::formats().names();
    QTest::newRow("check") << Lines{"check", "c.zlmr"} << CheckReport::formats().names();
    QTest::newRow("find") << Lines{"find", "text"} << FindCommand::formats().names();
}

void tst_CommandLine::everyChoiceOfItsTable()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, names);

    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        const Result<CommandLine::Invocation> parsed =
            CommandLine::parse(arguments + Lines{"--format", name});
        QVERIFY2(parsed, qPrintable(name + QStringLiteral(": ") + parsed.error_or(QString())));
        QCOMPARE(parsed->value(QStringLiteral("format")), name);
    }
    const Result<CommandLine::Invocation> wrong =
        CommandLine::parse(arguments + Lines{"--format", "pdf"});
    QVERIFY(!wrong);
    QVERIFY2(
        wrong.error().endsWith(QStringLiteral("is not one of ") + names.join(QLatin1String(", "))),
        qPrintable(wrong.error()));
}

void tst_CommandLine::helpNamesEveryCommandAndOption()
{
    const QString help = CommandLine::helpText(QStringLiteral("/folder"));
    QVERIFY(help.startsWith(u"Usage: zlmr COMMAND"));
    QVERIFY(help.contains(u"\n  /folder\n"));
    for (const CommandLine::CommandDefinition& command : CommandLine::commands()) {
        // The blank after the name keeps a longer command with the same beginning from matching.
        QVERIFY2(help.contains(QStringLiteral("\n  zlmr ") + command.name + u' '),
                 qPrintable(command.name));
        for (const CommandLine::Option& option : command.options) {
            const QString name = QStringLiteral("--") + option.name;
            QVERIFY2(help.contains(name), qPrintable(command.name + u' ' + name));
            for (const QString& choice : option.choices)
                QVERIFY2(help.contains(choice), qPrintable(name + u' ' + choice));
        }
    }
    // At most 79 characters, so that no line wraps in a terminal of 80 columns.
    for (const QString& line : help.split(u'\n'))
        QVERIFY2(line.size() < 80, qPrintable(line));
}

void tst_CommandLine::progressLine_data()
{
    QTest::addColumn<bool>("escapes");
    QTest::newRow("a terminal that takes escapes") << true;
    QTest::newRow("an old Windows console") << false;
}

// The progress line is redrawn in place and wiped at the end: by the escape that erases a
// line where the terminal takes it, by blanks over the longest line drawn where it does not.
void tst_CommandLine::progressLine()
{
    QFETCH(bool, escapes);
    QString shown;
    {
        QTextStream terminal(&shown);
        ProgressBar bar(terminal, escapes);
        bar.show(10, 10, 12300);
        bar.show(1, 10, 0);
        bar.clear();
        terminal << "after";
    }
    const QString longer = ProgressBar::line(10, 10, 12300);
    const QString shorter = ProgressBar::line(1, 10, 0);
    QVERIFY(longer.size() > shorter.size());
    if (escapes) {
        QCOMPARE(shown, "\r\x1b[K" + longer + "\r\x1b[K" + shorter + "\r\x1b[Kafter");
    } else {
        const QString gap(longer.size() - shorter.size(), u' ');
        QCOMPARE(shown, u'\r' + longer + u'\r' + shorter + gap + u'\r' +
                            QString(longer.size(), u' ') + u'\r' + "after");
    }
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
