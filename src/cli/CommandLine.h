#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// zlmr's arguments: a command, its operands and its options. Options may stand anywhere after
// the command, as "--name value" or "--name=value" ("-o value" or "-ovalue" for the output);
// "--" ends them. Each option's value is checked here, so the commands meet only good ones.
namespace CommandLine {

enum class Command { Help, Version, List, Import, Export, Check };

struct Invocation
{
    Command command = Command::Help;
    QStringList operands;
    // By long name without its dashes ("output", "force"); a flag's value is empty. The last
    // of an option given twice counts.
    QHash<QString, QString> options;

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
};

struct Parsed
{
    bool ok = false;
    // What is wrong, in words for the user ("import: missing -o NAME.zlmr").
    QString error;
    Invocation invocation;
};

// arguments without the program's own name. No arguments at all is an error; --help (or -h)
// anywhere before "--" asks for help, and --version for the version.
Parsed parse(const QStringList& arguments);

} // namespace CommandLine
