#pragma once

#include "Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// zlmr's arguments: a command, its operands and its options. Options may stand anywhere after
// the command, as "--name value" or "--name=value" ("-o value" or "-ovalue" for the output);
// "--" ends them. Each option's value is checked here, so the commands meet only good ones.
//
// Every command and option is one row of the table below: the parser, --help, the error words
// and the shell completions are all made from it, so a new command, option or choice is
// named in one place.
namespace CommandLine {

enum class Command { Help, Version, List, Import, Export, Check, Completions, Find };

// What an option's value is: the parser checks it, the completions offer what fits.
enum class Value {
    None,     // a flag
    Text,     // anything
    Path,     // a file's path ("-" where the command takes standard input or output)
    Count,    // a whole number of 1 or more
    Seconds,  // a number of seconds above 0
    Days,     // a number of days above 0
    Choice,   // one of Option::choices
    Statuses, // HTTP statuses and ranges of them: "200-299,403"
    Pattern,  // a regular expression
    Address,  // an http or https address
};

// What a command's operands are, for the completions; a Choice is one of
// CommandDefinition::operandChoices.
enum class Operand { Folder, File, Catalogue, Choice };

struct Option
{
    QString name; // the long name, without its dashes
    QChar shortName;
    Value value = Value::None;
    // How the help shows the value ("N", "FILE"); a choice shows its choices.
    QString valueName;
    // One line, or several separated by "\n".
    QString help;
    QStringList choices;
    // Given more than once, every value counts (Invocation::values); otherwise the last.
    bool repeatable = false;
};

struct CommandDefinition
{
    QString name;
    Command command;
    Operand operand;
    QString operandName;
    int minOperands = 0;
    int maxOperands = 1; // -1: no limit
    // What the command does, for the help: lines separated by "\n".
    QString summary;
    QList<Option> options;
    // The long name of an option that must be given, or empty.
    QString required;
    // Operand::Choice: the operands there are.
    QStringList operandChoices;
    // An operand of its own kind before the others ("TEXT"), counted in minOperands, or empty.
    QString firstOperand = QString();

    const Option* option(QStringView longName) const;
};

// The commands in the order the help lists them.
const QList<CommandDefinition>& commands();

struct Invocation
{
    Command command = Command::Help;
    QStringList operands;
    // By long name without its dashes ("output", "force"); a flag's value is empty. Every
    // value given, in order.
    QHash<QString, QStringList> options;

    bool has(const QString& name) const { return options.contains(name); }
    // The last value given.
    QString value(const QString& name) const
    {
        const QStringList given = options.value(name);
        return given.isEmpty() ? QString() : given.last();
    }
    QStringList values(const QString& name) const { return options.value(name); }
};

// arguments without the program's own name, or what is wrong with them, in words for the user
// ("import: missing -o NAME.zlmr"). No arguments at all is an error; --help (or -h) anywhere
// before "--" asks for help, and --version for the version.
Result<Invocation> parse(const QStringList& arguments);

// The text of zlmr --help; programFolder is where a bare catalogue name is looked for.
QString helpText(const QString& programFolder);

} // namespace CommandLine
