#include "cli/CommandLine.h"

#include <QList>

#include <optional>

namespace CommandLine {

namespace {

enum class Value { None, Text, Count, Seconds, Choice };

struct Option
{
    const char* name;
    char shortName;
    Value value;
    // Choice: the allowed values, separated by "|".
    const char* choices = nullptr;
};

struct CommandDefinition
{
    const char* name;
    Command command;
    int minOperands;
    int maxOperands; // -1: no limit
    const char* operandName;
    QList<Option> options;
    const char* required = nullptr;
    const char* requiredText = nullptr;
};

const QList<CommandDefinition>& commands()
{
    static const QList<CommandDefinition> definitions{
        {"list", Command::List, 0, 1, "DIR", {}},
        {"import",
         Command::Import,
         1,
         1,
         "FILE",
         {{"output", 'o', Value::Text},
          {"title", 0, Value::Text},
          {"replace", 0, Value::None},
          {"force", 0, Value::None}},
         "output",
         "-o NAME.zlmr"},
        {"export",
         Command::Export,
         1,
         1,
         "NAME.zlmr",
         {{"output", 'o', Value::Text},
          {"format", 0, Value::Choice, "html|markdown|text"},
          {"force", 0, Value::None}},
         "output",
         "-o FILE"},
        {"check",
         Command::Check,
         1,
         -1,
         "FILE.zlmr",
         {{"format", 0, Value::Choice, "text|json|csv"},
          {"parallel", 0, Value::Count},
          {"per-host", 0, Value::Count},
          {"timeout", 0, Value::Seconds}}},
    };
    return definitions;
}

QString checkValue(const Option& option, const QString& value)
{
    const QString name = QLatin1String("--") + QLatin1String(option.name);
    switch (option.value) {
    case Value::None:
    case Value::Text:
        return QString();
    case Value::Count: {
        bool ok = false;
        const int count = value.toInt(&ok);
        if (!ok || count < 1)
            return QStringLiteral("%1: '%2' is not a whole number of 1 or more").arg(name, value);
        return QString();
    }
    case Value::Seconds: {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 86400)
            return QStringLiteral("%1: '%2' is not a number of seconds above 0").arg(name, value);
        return QString();
    }
    case Value::Choice: {
        const QStringList choices = QString::fromLatin1(option.choices).split(u'|');
        if (!choices.contains(value))
            return QStringLiteral("%1: '%2' is not one of %3")
                .arg(name, value, choices.join(QLatin1String(", ")));
        return QString();
    }
    }
    return QString();
}

Parsed failure(const QString& error)
{
    Parsed parsed;
    parsed.error = error;
    return parsed;
}

} // namespace

Parsed parse(const QStringList& arguments)
{
    Parsed parsed;
    for (const QString& argument : arguments) {
        if (argument == u"--")
            break;
        if (argument == u"--help" || argument == u"-h") {
            parsed.ok = true;
            parsed.invocation.command = Command::Help;
            return parsed;
        }
    }
    if (arguments.isEmpty())
        return failure(QStringLiteral("no command given"));
    const QString& first = arguments.first();
    if (first == u"--version") {
        if (arguments.size() > 1)
            return failure(QStringLiteral("--version takes no arguments"));
        parsed.ok = true;
        parsed.invocation.command = Command::Version;
        return parsed;
    }
    if (first == u"help") {
        parsed.ok = true;
        parsed.invocation.command = Command::Help;
        return parsed;
    }
    const CommandDefinition* definition = nullptr;
    for (const CommandDefinition& candidate : commands())
        if (first == QLatin1String(candidate.name))
            definition = &candidate;
    if (!definition) {
        if (first.startsWith(u'-'))
            return failure(
                QStringLiteral("unknown option '%1' (a command comes first)").arg(first));
        return failure(QStringLiteral("unknown command '%1'").arg(first));
    }
    const QString command = QLatin1String(definition->name);
    Invocation& invocation = parsed.invocation;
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
            for (const Option& candidate : definition->options)
                if (name == QLatin1String(candidate.name))
                    option = &candidate;
        } else {
            for (const Option& candidate : definition->options)
                if (candidate.shortName && argument[1] == QLatin1Char(candidate.shortName))
                    option = &candidate;
            shown = argument.left(2);
            if (argument.size() > 2)
                attached = argument.mid(2);
        }
        if (!option)
            return failure(QStringLiteral("%1: unknown option '%2'").arg(command, shown));
        const QString name = QLatin1String(option->name);
        if (option->value == Value::None) {
            if (attached)
                return failure(QStringLiteral("%1: %2 takes no value").arg(command, shown));
            invocation.options.insert(name, QString());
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
        const QString wrong = checkValue(*option, value);
        if (!wrong.isEmpty())
            return failure(QStringLiteral("%1: %2").arg(command, wrong));
        invocation.options.insert(name, value);
    }

    const qsizetype count = invocation.operands.size();
    const QString operand = QLatin1String(definition->operandName);
    if (count < definition->minOperands)
        return failure(QStringLiteral("%1: missing %2").arg(command, operand));
    if (definition->maxOperands >= 0 && count > definition->maxOperands)
        return failure(QStringLiteral("%1: one %2 only, got '%3' too")
                           .arg(command, operand, invocation.operands[definition->maxOperands]));
    if (definition->required && !invocation.has(QLatin1String(definition->required)))
        return failure(
            QStringLiteral("%1: missing %2").arg(command, QLatin1String(definition->requiredText)));
    parsed.ok = true;
    return parsed;
}

} // namespace CommandLine
