/*
 * Builds a completion script for bash, zsh or fish as one string, anew at each call, from the
 * table that CommandLine::commands() returns. script() picks one of three builders; each walks the
 * commands in table order, handles a command's options before its operands, and turns the kind of
 * value or operand into that shell's own way of offering files, folders or fixed words. Where a
 * completion function has special characters of its own, as in zsh, they are escaped first, and
 * quoted() or fishQuoted() then wraps the result for the shell.
 */
#include "cli/Completions.h"

#include "cli/CommandLine.h"

#include <QStringList>

namespace Completions {

namespace {

using CommandLine::CommandDefinition;
using CommandLine::Operand;
using CommandLine::Option;
using CommandLine::Value;

// Each builder fills %1 with its shell's name and puts the text behind a "# ", so it has to stay a
// single line: a line break here would leave the rest standing as shell code.
const QString made = QStringLiteral("made by \"zlmr completions %1\" from zlmr's own table of "
                                    "commands and options.");

// A help text on one line, for a shell that shows one line a candidate.
QString oneLine(const QString& help)
{
    return QString(help).replace(u'\n', u' ');
}

// What a command does, in its help's first sentence.
QString firstSentence(const QString& summary)
{
    // Joining the lines first lets a sentence that ends at a line break count too, since ".\n"
    // becomes ". ". The full stop is kept: "Lists links. Sorted." gives "Lists links.", and a text
    // with no ". " in it comes back whole.
    const QString line = oneLine(summary);
    const qsizetype end = line.indexOf(QLatin1String(". "));
    return end < 0 ? line : line.left(end + 1);
}

// text in single quotes for a POSIX shell.
QString quoted(const QString& text)
{
    // Nothing can be escaped inside POSIX single quotes, so each quote in the text closes the
    // string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
    QString out = text;
    out.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + out + u'\'';
}

QStringList commandNames()
{
    QStringList names;
    for (const CommandDefinition& definition : CommandLine::commands())
        names.append(definition.name);
    return names;
}

// The script works from cur, the word under the cursor, and prev, the one before it. Bash by
// default breaks words at "=", so "--format=x" arrives as "--format", "=" and "x": prev is then
// taken from two words back, and a cur of "=" alone counts as an empty value. mapfile makes one
// candidate of each line compgen prints, so a file name with spaces stays whole.
QString bash()
{
    QString out = QStringLiteral("# bash completion for zlmr, ") + made.arg(QLatin1String("bash")) +
                  QStringLiteral("\n"
                                 "_zlmr_reply()\n"
                                 "{\n"
                                 "    mapfile -t COMPREPLY < <(compgen \"$@\")\n"
                                 "}\n"
                                 "\n"
                                 "_zlmr()\n"
                                 "{\n"
                                 "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
                                 "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                                 "    # \"--format=x\": the option stands before the \"=\".\n"
                                 "    if [[ $prev == = ]]; then\n"
                                 "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
                                 "    elif [[ $cur == = ]]; then\n"
                                 "        cur=\n"
                                 "    fi\n"
                                 "    COMPREPLY=()\n"
                                 "    if ((COMP_CWORD == 1)); then\n"
                                 "        _zlmr_reply -W ");
    out += quoted(commandNames().join(u' ') + QLatin1String(" help --help --version")) +
           QStringLiteral(" -- \"$cur\"\n"
                          "        return\n"
                          "    fi\n"
                          "    case ${COMP_WORDS[1]} in\n");
    // Each command becomes one arm of the outer case. Its steps run in a fixed order: a value for
    // the option in prev, then option names when cur starts with a dash, then operands. The first
    // that fits returns, so operands are not mixed into an option's value.
    for (const CommandDefinition& definition : CommandLine::commands()) {
        out += QLatin1String("    ") + definition.name + QLatin1String(")\n");
        out += QLatin1String("        case $prev in\n");
        QStringList optionWords{QStringLiteral("--help")};
        for (const Option& option : definition.options) {
            QStringList names{QLatin1String("--") + option.name};
            if (!option.shortName.isNull())
                names.prepend(QLatin1String("-") + option.shortName);
            // The names are collected before flags are skipped, so a flag is still offered as a
            // word. It gets no arm in the inner case because the word after it is not its value.
            optionWords += names;
            if (option.value == Value::None)
                continue;
            out += QLatin1String("        ") + names.join(u'|') + QLatin1String(")\n");
            if (option.value == Value::Choice)
                out += QLatin1String("            _zlmr_reply -W ") +
                       quoted(option.choices.join(u' ')) + QLatin1String(" -- \"$cur\"\n");
            else if (option.value == Value::Path)
                out += QLatin1String("            _zlmr_reply -f -- \"$cur\"\n");
            // Text, counts and seconds reach this return with COMPREPLY still empty, so nothing is
            // offered for them; without it the operands would be suggested as the option's value.
            out += QLatin1String("            return\n            ;;\n");
        }
        out += QLatin1String("        esac\n");
        out += QLatin1String("        if [[ $cur == -* ]]; then\n            _zlmr_reply -W ") +
               quoted(optionWords.join(u' ')) +
               QLatin1String(" -- \"$cur\"\n            return\n        fi\n");
        // An operand of its own kind first (find's TEXT): nothing to offer there.
        if (!definition.firstOperand.isEmpty())
            out += QLatin1String("        ((COMP_CWORD == 2)) && return\n");
        switch (definition.operand) {
        case Operand::Folder:
            out += QLatin1String("        _zlmr_reply -d -- \"$cur\"\n");
            break;
        case Operand::File:
            out += QLatin1String("        _zlmr_reply -f -- \"$cur\"\n");
            break;
        case Operand::Catalogue:
            // The "!" turns the filter round: compgen's -X drops names that match, and here it
            // drops those that do not. The brackets accept any letter case, the last star lets
            // more follow the ending, and plusdirs adds folders so that the user can walk down to
            // a catalogue.
            out += QLatin1String("        _zlmr_reply -f -X '!*.[zZ][lL][mM][rR]*' -o plusdirs -- "
                                 "\"$cur\"\n");
            break;
        case Operand::Choice:
            // Word 0 is zlmr and word 1 the command, so the choices are offered for word 2 alone.
            out += QLatin1String("        ((COMP_CWORD == 2)) && _zlmr_reply -W ") +
                   quoted(definition.operandChoices.join(u' ')) + QLatin1String(" -- \"$cur\"\n");
            break;
        }
        out += QLatin1String("        ;;\n");
    }
    // With -o filenames bash treats the candidates as file names: it escapes spaces in them and
    // puts a slash after a folder.
    out += QStringLiteral("    esac\n"
                          "}\n"
                          "\n"
                          "complete -o filenames -F _zlmr zlmr\n");
    return out;
}

// Text inside a zsh _arguments description, in brackets.
QString zshDescription(const QString& help)
{
    // Brackets delimit the description in an _arguments spec, so those in the text need a
    // backslash. Backslashes are doubled first; done last, that step would also double the ones
    // just added before the brackets.
    QString out = oneLine(help);
    out.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'[', QLatin1String("\\["))
        .replace(u']', QLatin1String("\\]"));
    return out;
}

// Gives the last field of an _arguments spec, the action that produces candidates: "-/" limits
// _files to folders, "(#i)" makes the pattern after it ignore case, and words in parentheses are
// offered as they stand.
QString zshOperandAction(const CommandDefinition& definition)
{
    switch (definition.operand) {
    case Operand::Folder:
        return QStringLiteral("_files -/");
    case Operand::File:
        return QStringLiteral("_files");
    case Operand::Catalogue:
        return QStringLiteral("_files -g \"*.(#i)zlmr*\"");
    case Operand::Choice:
        return u'(' + definition.operandChoices.join(u' ') + u')';
    }
    return QString();
}

QString zsh()
{
    // "#compdef zlmr" has to be the very first line, since zsh's completion system reads only that
    // line to learn which command the file serves.
    QString out = QStringLiteral("#compdef zlmr\n# zsh completion for zlmr, ") +
                  made.arg(QLatin1String("zsh")) +
                  QStringLiteral("\n"
                                 "_zlmr()\n"
                                 "{\n"
                                 "    local -a commands\n"
                                 "    commands=(\n");
    for (const CommandDefinition& definition : CommandLine::commands()) {
        QString description = firstSentence(definition.summary);
        // _describe takes "name:description" and splits it at a colon, so colons in the
        // description are escaped before the separating one is added.
        description.replace(u':', QLatin1String("\\:"));
        out += QLatin1String("        ") + quoted(definition.name + u':' + description) + u'\n';
    }
    // The shift makes the command the first word and CURRENT follows it down by one, so _arguments
    // counts operands from behind the command: in "zlmr check x", x becomes operand 1. The command
    // has to be saved before the shift.
    out += QStringLiteral("    )\n"
                          "    if ((CURRENT == 2)); then\n"
                          "        _describe -t commands 'zlmr command' commands\n"
                          "        compadd -- help --help --version\n"
                          "        return\n"
                          "    fi\n"
                          "    local command=$words[2]\n"
                          "    shift words\n"
                          "    ((CURRENT--))\n"
                          "    case $command in\n");
    for (const CommandDefinition& definition : CommandLine::commands()) {
        out += QLatin1String("    ") + definition.name + QLatin1String(")\n");
        out += QLatin1String("        _arguments -s \\\n");
        // The list in parentheses names what --help rules out: all other options and all operands.
        out += QLatin1String("            '(- *)--help[show the help]' \\\n");
        for (const Option& option : definition.options) {
            const QString description = u'[' + zshDescription(option.help) + u']';
            // A value is written as ":message:action". With the action left empty, as for text and
            // numbers, zsh has only the message to show and no candidates; a flag gets no such
            // part at all.
            QString value;
            if (option.value == Value::Choice)
                value = QLatin1String(":") + option.name + QLatin1String(":(") +
                        option.choices.join(u' ') + u')';
            else if (option.value == Value::Path)
                value = u':' + option.valueName + QLatin1String(":_files");
            else if (option.value != Value::None)
                value = u':' + option.valueName + u':';
            const QString equals = option.value == Value::None ? QString() : QStringLiteral("=");
            QString argument;
            if (option.shortName.isNull()) {
                argument = quoted(QLatin1String("--") + option.name + equals + description + value);
            } else {
                const QString plus = option.value == Value::None ? QString() : QStringLiteral("+");
                // The braces stay outside the quotes so that zsh expands them into two specs with
                // the same description. For an output option with the short name o this gives
                // {-o+,--output=}: "+" allows the value in the same word or the next, and "="
                // allows it after the sign or in the next word. The leading list makes either form
                // rule out both.
                argument = quoted(QStringLiteral("(-%1 --%2)").arg(option.shortName, option.name)) +
                           QStringLiteral("{-%1%2,--%3%4}")
                               .arg(option.shortName, plus, option.name, equals) +
                           quoted(description + value);
            }
            out += QLatin1String("            ") + argument + QLatin1String(" \\\n");
        }
        // "*" stands for any number of operands, "1" for one that is required. The lone ":"
        // doubles the colon added below, and "::" marks an operand as optional.
        const QString position = definition.maxOperands != 1   ? QStringLiteral("*")
                                 : definition.minOperands == 0 ? QStringLiteral(":")
                                                               : QStringLiteral("1");
        if (!definition.firstOperand.isEmpty())
            out += QLatin1String("            ") +
                   quoted(QLatin1String("1:") + definition.firstOperand + QLatin1String(": ")) +
                   QLatin1String(" \\\n");
        // The operand comes last because it has no trailing backslash, which ends the _arguments
        // call begun above.
        out +=
            QLatin1String("            ") +
            quoted(position + u':' + definition.operandName + u':' + zshOperandAction(definition)) +
            QLatin1String("\n        ;;\n");
    }
    out += QStringLiteral("    esac\n"
                          "}\n"
                          "\n"
                          "_zlmr \"$@\"\n");
    return out;
}

// text in single quotes for fish, where a backslash escapes too.
QString fishQuoted(const QString& text)
{
    QString out = text;
    // The backslashes are doubled before the quotes are escaped, or those added for the quotes
    // would be doubled too.
    out.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    return u'\'' + out + u'\'';
}

// The first complete line turns file names off for zlmr as a whole, so each place that takes a
// path must ask for them again with -F. Words under __fish_use_subcommand are offered only until a
// command has been typed.
QString fish()
{
    QString out = QStringLiteral("# fish completion for zlmr, ") + made.arg(QLatin1String("fish")) +
                  QStringLiteral("\n"
                                 "complete -c zlmr -f\n"
                                 "complete -c zlmr -n __fish_use_subcommand -s h -l help "
                                 "-d 'show the help'\n"
                                 "complete -c zlmr -n __fish_use_subcommand -l version "
                                 "-d 'show the version'\n"
                                 "complete -c zlmr -n __fish_use_subcommand -a help "
                                 "-d 'show the help'\n");
    for (const CommandDefinition& definition : CommandLine::commands()) {
        out += QLatin1String("complete -c zlmr -n __fish_use_subcommand -a ") + definition.name +
               QLatin1String(" -d ") + fishQuoted(firstSentence(definition.summary)) + u'\n';
    }
    for (const CommandDefinition& definition : CommandLine::commands()) {
        const QString condition =
            QLatin1String("complete -c zlmr -n ") +
            fishQuoted(QLatin1String("__fish_seen_subcommand_from ") + definition.name);
        for (const Option& option : definition.options) {
            QString line = condition;
            if (!option.shortName.isNull())
                line += QLatin1String(" -s ") + option.shortName;
            line += QLatin1String(" -l ") + option.name;
            // "-x" demands a value and offers no files, "-r -F" demands one and does offer them,
            // and a flag gets neither.
            if (option.value == Value::Choice)
                line += QLatin1String(" -x -a ") + fishQuoted(option.choices.join(u' '));
            else if (option.value == Value::Path)
                line += QLatin1String(" -r -F");
            else if (option.value != Value::None)
                line += QLatin1String(" -x");
            out += line + QLatin1String(" -d ") + fishQuoted(oneLine(option.help)) + u'\n';
        }
        // After an operand of its own kind (find's TEXT), the catalogues.
        const QString operands =
            definition.firstOperand.isEmpty()
                ? condition
                : QLatin1String("complete -c zlmr -n ") +
                      fishQuoted(QLatin1String("__fish_seen_subcommand_from ") + definition.name +
                                 QLatin1String("; and test (count (commandline -opc)) -ge 3"));
        switch (definition.operand) {
        case Operand::Folder:
            // The single quotes keep the parentheses from running when the script is loaded; fish
            // runs the command at each completion, so the folders are current.
            out += operands + QLatin1String(" -a '(__fish_complete_directories)'\n");
            break;
        case Operand::File:
            out += operands + QLatin1String(" -F\n");
            break;
        case Operand::Catalogue:
            out += operands + QLatin1String(" -a '(__fish_complete_suffix .zlmr)'\n");
            break;
        case Operand::Choice:
            out += operands + QLatin1String(" -a ") +
                   fishQuoted(definition.operandChoices.join(u' ')) + u'\n';
            break;
        }
    }
    return out;
}

} // namespace

const NameTable<Shell>& shells()
{
    static const NameTable<Shell> table{
        {Shell::Bash, "bash"}, {Shell::Zsh, "zsh"}, {Shell::Fish, "fish"}};
    return table;
}

QString script(Shell shell)
{
    // There is no default, so a compiler that checks switches can point here when a shell is
    // added.
    switch (shell) {
    case Shell::Bash:
        return bash();
    case Shell::Zsh:
        return zsh();
    case Shell::Fish:
        return fish();
    }
    return QString();
}

} // namespace Completions
