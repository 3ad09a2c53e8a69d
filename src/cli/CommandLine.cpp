#include "cli/CommandLine.h"

#include "Settings.h"
#include "cli/CheckReport.h"
#include "cli/Completions.h"
#include "cli/ExportCommand.h"
#include "cli/FindCommand.h"
#include "cli/StatusList.h"
#include "platform/CertificateTrust.h"

#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace CommandLine {

namespace {

// This and the next three helpers fill an Option in the order long name, short name, kind of
// value, value name, help, choices. A null QChar means that there is no short name.
Option flag(const char* name, const char* help)
{
    return {QLatin1String(name), QChar(), Value::None, QString(), QString::fromUtf8(help), {}};
}

Option valued(const char* name, Value value, const char* valueName, const QString& help)
{
    return {QLatin1String(name), QChar(), value, QLatin1String(valueName), help, {}};
}

// Needs no value name, because the help prints the choices themselves, joined by "|". The first
// choice is the one shown as the default, so their order matters.
Option choice(const char* name, const QStringList& choices, const char* help)
{
    return {QLatin1String(name),     QChar(), Value::Choice, QString(),
            QString::fromUtf8(help), choices};
}

Option output(const char* valueName, const char* help)
{
    Option option = valued("output", Value::Path, valueName, QString::fromUtf8(help));
    option.shortName = u'o';
    return option;
}

QList<CommandDefinition> definitions()
{
    const QString seconds = QString::number(Settings::testRunTimeoutMs / 1000);
    return {
        {QStringLiteral("list"),
         Command::List,
         Operand::Folder,
         QStringLiteral("DIR"),
         0,
         1,
         QStringLiteral("The catalogues of the program folder, or of DIR: name, entries, title."),
         {},
         QString(),
         {}},
        {QStringLiteral("import"),
         Command::Import,
         Operand::File,
         QStringLiteral("FILE"),
         1,
         1,
         QStringLiteral("A catalogue from a browser's bookmark file (in the charset it declares),\n"
                        "XBEL, zlmr's markdown or text export, a catalogue in UTF-8 or a list of\n"
                        "addresses in UTF-8, one a line; which of them is told from the content.\n"
                        "Only http, https, ftp and mailto links are taken. A link with characters\n"
                        "that Windows-1251 lacks is stored as its URI (punycode, percent-encoded\n"
                        "UTF-8), a description's take their nearest form (\"é\" is \"e\").\n"
                        "A bookmark's description: \"Folder › Subfolder › Title ¶ its own text\".\n"
                        "FILE \"-\" is standard input."),
         {output("NAME.zlmr", "the catalogue to write (\"-\": standard output)"),
          valued("title", Value::Text, "T",
                 QStringLiteral("its title (default: the file's own, or its name)")),
          flag("strict", "leave out entries with what Windows-1251 lacks,\n"
                         "instead of converting it"),
          flag("replace", "convert such characters (the default; for older\n"
                          "scripts)"),
          flag("fetch-titles", "fetch the page's title for each entry without a\n"
                               "description (every entry of a list of addresses)"),
          flag("force", "replace NAME.zlmr if it exists")},
         QStringLiteral("output"),
         {}},
        {QStringLiteral("export"),
         Command::Export,
         Operand::Catalogue,
         QStringLiteral("NAME.zlmr"),
         1,
         1,
         QStringLiteral("The catalogue as a bookmark file that browsers import (html, the\n"
                        "default) or as XBEL, both with the folders its descriptions name, or as\n"
                        "markdown or text. Only http, https, ftp and mailto links that the\n"
                        "window would open go out. NAME.zlmr \"-\" is standard input."),
         {output("FILE", "the file to write (\"-\": standard output)"),
          choice("format", ExportCommand::formats().names(), "what to write"),
          flag("force", "replace FILE if it exists")},
         QStringLiteral("output"),
         {}},
        {QStringLiteral("check"),
         Command::Check,
         Operand::Catalogue,
         QStringLiteral("FILE.zlmr"),
         1,
         -1,
         QStringLiteral("Test every link of the catalogues, as the window's Test does: a line per\n"
                        "entry, then a summary. FILE.zlmr \"-\" is standard input; Ctrl+C ends\n"
                        "the test with what it found."),
         {choice("format", CheckReport::formats().names(), "what to print"),
          valued("parallel", Value::Count, "N",
                 QStringLiteral("fetches at a time in all, streams and connections\n"
                                "alike (%1)")
                     .arg(Settings::testRunParallel)),
          valued("per-host", Value::Count, "N",
                 QStringLiteral("connections at a time to a host that answers\n"
                                "HTTP/1 (%1); a host whose pages come over\n"
                                "HTTP/2 takes up to %2 at a time (or N if more)\n"
                                "as the streams of one connection")
                     .arg(Settings::testRunPerHost)
                     .arg(Settings::testRunStreamsPerHost)),
          valued("timeout", Value::Seconds, "S",
                 QStringLiteral("seconds without a byte before a fetch fails (%1)").arg(seconds)),
          valued("accept", Value::Statuses, "LIST",
                 QStringLiteral("the final statuses that count as a page, such as\n"
                                "200-299,403 (default: all but 400 to 599)")),
          [] {
              Option exclude =
                  valued("exclude", Value::Pattern, "REGEX",
                         QStringLiteral("leave out the links that match; may be given\n"
                                        "more than once"));
              exclude.repeatable = true;
              return exclude;
          }(),
          valued("cacert", Value::Path, "FILE", CertificateTrust::extraAuthoritiesHelp()),
          flag("verbose", "tell on standard error why each fetch went as it\n"
                          "did: its requests, proxy, connections, protocol,\n"
                          "redirects and times, a line an event"),
          flag("update-moved", "rewrite in the catalogues the links that moved\n"
                               "for good (every redirect permanent, to a page\n"
                               "that answers), and print each change"),
          flag("dry-run", "with --update-moved: print the changes and\n"
                          "write nothing"),
          valued("skip-recent", Value::Days, "DAYS",
                 QStringLiteral("fetch no link found alive within DAYS (as the\n"
                                "history of the links has it); list each one\n"
                                "with what was found then")),
          flag("archive", "look each dead link up at the archive and name\n"
                          "its nearest copy (this sends the dead links to\n"
                          "the archive); bounded by --timeout too"),
          valued("archive-service", Value::Address, "URL",
                 QStringLiteral("the availability service to ask, the link\n"
                                "appended; implies --archive (default:\n"
                                "%1)")
                     .arg(Settings::archiveService()))},
         QString(),
         {}},
        {QStringLiteral("completions"),
         Command::Completions,
         Operand::Choice,
         QStringLiteral("SHELL"),
         1,
         1,
         QStringLiteral("The completions of zlmr for bash, zsh or fish, to be sourced by the\n"
                        "shell (an installed zlmr has them in place already)."),
         {},
         QString(),
         Completions::shells().names()},
        {QStringLiteral("find"),
         Command::Find,
         Operand::Catalogue,
         QStringLiteral("CATALOGUE"),
         1,
         -1,
         QStringLiteral("The entries whose link or description holds TEXT, letter case aside, in\n"
                        "every catalogue of the program folder or in those named: a line per\n"
                        "entry, CATALOGUE:NUMBER: LINK \u2014 DESCRIPTION."),
         {flag("regex", "TEXT is a regular expression (letter case aside)"),
          choice("format", FindCommand::formats().names(), "what to print")},
         QString(),
         {},
         QStringLiteral("TEXT")},
    };
}

QString dashed(const Option& option)
{
    return QLatin1String("--") + option.name;
}

// How the synopsis and the error words name an option that needs a value: "-o NAME.zlmr".
QString shortest(const Option& option)
{
    QString name =
        option.shortName.isNull() ? dashed(option) : QLatin1String("-") + option.shortName;
    if (option.value == Value::None)
        return name;
    if (option.value == Value::Choice)
        return name + u' ' + option.choices.join(u'|');
    return name + u' ' + option.valueName;
}

Result<void> checkValue(const Option& option, const QString& value)
{
    const QString name = dashed(option);
    switch (option.value) {
    case Value::None:
    case Value::Text:
    case Value::Path:
        return {};
    case Value::Count: {
        bool ok = false;
        const int count = value.toInt(&ok);
        if (!ok || count < 1)
            return Unexpected{
                QStringLiteral("%1: '%2' is not a whole number of 1 or more").arg(name, value)};
        return {};
    }
    case Value::Seconds: {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 86400)
            return Unexpected{
                QStringLiteral("%1: '%2' is not a number of seconds above 0").arg(name, value)};
        return {};
    }
    case Value::Days: {
        bool ok = false;
        const double days = value.toDouble(&ok);
        if (!ok || !(days > 0) || days > 36500)
            return Unexpected{
                QStringLiteral("%1: '%2' is not a number of days above 0").arg(name, value)};
        return {};
    }
    case Value::Address: {
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != u"http" && url.scheme() != u"https"))
            return Unexpected{
                QStringLiteral("%1: '%2' is not an http or https address").arg(name, value)};
        return {};
    }
    case Value::Choice:
        if (!option.choices.contains(value))
            return Unexpected{QStringLiteral("%1: '%2' is not one of %3")
                                  .arg(name, value, option.choices.join(QLatin1String(", ")))};
        return {};
    case Value::Statuses:
        if (!StatusList::parse(value))
            return Unexpected{
                QStringLiteral("%1: '%2' is not a list of HTTP statuses such as 200-299,403")
                    .arg(name, value)};
        return {};
    case Value::Pattern: {
        const QRegularExpression pattern(value);
        if (!pattern.isValid())
            return Unexpected{QStringLiteral("%1: '%2' is no regular expression: %3")
                                  .arg(name, value, pattern.errorString())};
        return {};
    }
    }
    return {};
}

Unexpected<QString> failure(const QString& error)
{
    return Unexpected{error};
}

// "zlmr check FILE.zlmr... [--format text|json|csv] ...", wrapped below 80 columns with the
// continuation under the first operand.
QString synopsis(const CommandDefinition& definition)
{
    const QString start = QLatin1String("  zlmr ") + definition.name + u' ';
    QStringList words;
    const int leading = definition.firstOperand.isEmpty() ? 0 : 1;
    if (leading)
        words.append(definition.firstOperand);
    QString operand = definition.operand == Operand::Choice ? definition.operandChoices.join(u'|')
                                                            : definition.operandName;
    if (definition.maxOperands != 1)
        operand += QLatin1String("...");
    words.append(definition.minOperands == leading ? u'[' + operand + u']' : operand);
    for (const Option& option : definition.options) {
        if (option.name == definition.required)
            words.append(shortest(option));
    }
    for (const Option& option : definition.options) {
        if (option.name == definition.required)
            continue;
        QString word = dashed(option);
        if (option.value == Value::Choice)
            word += u' ' + option.choices.join(u'|');
        else if (option.value != Value::None)
            word += u' ' + option.valueName;
        words.append(u'[' + word + u']' + (option.repeatable ? QStringLiteral("...") : QString()));
    }
    QString text = start;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0 && text.size() - lineStart + 1 + words[i].size() > 79) {
            text += u'\n';
            lineStart = text.size();
            text += QString(start.size(), u' ');
        } else if (i > 0) {
            text += u' ';
        }
        text += words[i];
    }
    return text + u'\n';
}

// "      -o, --output NAME.zlmr  the catalogue to write", the help's lines under the first.
QString optionLines(const Option& option)
{
    constexpr int labelWidth = 24;
    const QString indent(6, u' ');
    QString label = option.shortName.isNull() ? dashed(option)
                                              : QLatin1String("-") + option.shortName +
                                                    QLatin1String(", ") + dashed(option);
    if (option.value == Value::Choice)
        label += u' ' + option.choices.join(u'|');
    else if (option.value != Value::None)
        label += u' ' + option.valueName;
    QString described = option.help;
    if (option.value == Value::Choice)
        described += QStringLiteral(" (default: %1)").arg(option.choices.first());
    const QStringList help = described.split(u'\n');
    QString text = indent + label;
    // At least two blanks must part the label from its help. "-o, --output NAME.zlmr" has 22
    // characters and just fits the 24; a label of 23 would send the help to the next line.
    if (label.size() + 2 > labelWidth)
        text += u'\n' + indent + QString(labelWidth, u' ');
    else
        text += QString(labelWidth - label.size(), u' ');
    text += help.first() + u'\n';
    for (qsizetype i = 1; i < help.size(); ++i)
        text += indent + QString(labelWidth, u' ') + help[i] + u'\n';
    return text;
}

} // namespace

// Takes the whole long name without its dashes; abbreviations are not matched. The pointer leads
// into options, so it is valid only as long as the definition is, and it is null for an unknown
// name.
const Option* CommandDefinition::option(QStringView longName) const
{
    for (const Option& candidate : options)
        if (candidate.name == longName)
            return &candidate;
    return nullptr;
}

const QList<CommandDefinition>& commands()
{
    // Built once and kept until the program ends, so the pointers that parse() takes into it stay
    // valid.
    static const QList<CommandDefinition> table = definitions();
    return table;
}

QString helpText(const QString& programFolder)
{
    QString text = QStringLiteral("Usage: zlmr COMMAND [ARGUMENT...] [OPTION...]\n"
                                  "The catalogues of Zelmora 05 from the command line.\n");
    for (const CommandDefinition& definition : commands()) {
        text += u'\n' + synopsis(definition);
        for (const QString& line : definition.summary.split(u'\n'))
            text += QLatin1String("      ") + line + u'\n';
        for (const Option& option : definition.options)
            text += optionLines(option);
    }
    text +=
        QStringLiteral("\n"
                       "  zlmr --help | --version\n"
                       "\n"
                       "A catalogue named without a folder is one of the program folder:\n"
                       "  %1\n"
                       "Exit status: 0 done; 1 done, but entries were left out (import, export)\n"
                       "or a link tested was dead or failed (check: links that are no web\n"
                       "address, such as mailto:, are not tested), or nothing matched (find);\n"
                       "2 a usage or file error, nothing written; 130 the check was\n"
                       "interrupted.\n")
            .arg(programFolder);
    return text;
}

Result<Invocation> parse(const QStringList& arguments)
{
    Invocation invocation;
    for (const QString& argument : arguments) {
        if (argument == u"--")
            break;
        if (argument == u"--help" || argument == u"-h") {
            invocation.command = Command::Help;
            return invocation;
        }
    }
    if (arguments.isEmpty())
        return failure(QStringLiteral("no command given"));
    const QString& first = arguments.first();
    if (first == u"--version") {
        if (arguments.size() > 1)
            return failure(QStringLiteral("--version takes no arguments"));
        invocation.command = Command::Version;
        return invocation;
    }
    if (first == u"help") {
        invocation.command = Command::Help;
        return invocation;
    }
    const CommandDefinition* definition = nullptr;
    for (const CommandDefinition& candidate : commands())
        if (first == candidate.name)
            definition = &candidate;
    if (!definition) {
        if (first.startsWith(u'-'))
            return failure(
                QStringLiteral("unknown option '%1' (a command comes first)").arg(first));
        return failure(QStringLiteral("unknown command '%1'").arg(first));
    }
    const QString& command = definition->name;
    invocation.command = definition->command;

    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || argument == u"-" || !argument.startsWith(u'-')) {
            invocation.operands.append(argument);
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        const Option* option = nullptr;
        std::optional<QString> attached;
        QString shown = argument;
        if (argument.startsWith(u"--")) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
            if (equals >= 0) {
                attached = argument.mid(equals + 1);
                shown = argument.left(equals);
            }
            option = definition->option(name);
        } else {
            for (const Option& candidate : definition->options)
                if (!candidate.shortName.isNull() && argument[1] == candidate.shortName)
                    option = &candidate;
            shown = argument.left(2);
            if (argument.size() > 2)
                attached = argument.mid(2);
        }
        if (!option)
            return failure(QStringLiteral("%1: unknown option '%2'").arg(command, shown));
        QStringList& given = invocation.options[option->name];
        if (option->value == Value::None) {
            if (attached)
                return failure(QStringLiteral("%1: %2 takes no value").arg(command, shown));
            given = QStringList{QString()};
            continue;
        }
        QString value;
        if (attached) {
            value = *attached;
        } else {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("%1: %2 needs a value").arg(command, shown));
            value = arguments[++i];
        }
        if (const Result<void> checked = checkValue(*option, value); !checked)
            return failure(QStringLiteral("%1: %2").arg(command, checked.error()));
        if (option->repeatable)
            given.append(value);
        else
            given = QStringList{value};
    }

    const qsizetype count = invocation.operands.size();
    const QString& operand = definition->operandName;
    if (count < definition->minOperands)
        return failure(QStringLiteral("%1: missing %2")
                           .arg(command, count == 0 && !definition->firstOperand.isEmpty()
                                             ? definition->firstOperand
                                             : operand));
    if (definition->maxOperands >= 0 && count > definition->maxOperands)
        return failure(QStringLiteral("%1: one %2 only, got '%3' too")
                           .arg(command, operand, invocation.operands[definition->maxOperands]));
    if (definition->operand == Operand::Choice)
        for (const QString& given : invocation.operands)
            if (!definition->operandChoices.contains(given))
                return failure(
                    QStringLiteral("%1: '%2' is not one of %3")
                        .arg(command, given, definition->operandChoices.join(QLatin1String(", "))));
    if (!definition->required.isEmpty() && !invocation.has(definition->required))
        return failure(QStringLiteral("%1: missing %2")
                           .arg(command, shortest(*definition->option(definition->required))));
    return invocation;
}

} // namespace CommandLine
