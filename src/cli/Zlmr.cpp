#include "cli/Zlmr.h"

#include "Settings.h"
#include "catalogue/CatalogueFile.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/ExportCommand.h"
#include "cli/ImportCommand.h"
#include "cli/ListCommand.h"
#include "cli/Messages.h"
#include "platform/ProgramDirectory.h"

#include <QTextStream>

namespace Zlmr {

namespace {

QString helpText(const Context& context)
{
    return QStringLiteral(
               "Usage: zlmr COMMAND [ARGUMENT...] [OPTION...]\n"
               "The catalogues of Zelmora 05 from the command line.\n"
               "\n"
               "  zlmr list [DIR]\n"
               "      The catalogues of the program folder, or of DIR: name, entries, title.\n"
               "\n"
               "  zlmr import FILE -o NAME.zlmr [--title T] [--replace] [--force]\n"
               "      A catalogue from a browser's bookmark file, a list of addresses (one a\n"
               "      line) or a catalogue in UTF-8.\n"
               "      -o, --output NAME.zlmr  the catalogue to write\n"
               "      --title T               its title (default: the file's own, or its name)\n"
               "      --replace               store characters that Windows-1251 lacks as \"?\"\n"
               "                              instead of leaving their entries out\n"
               "      --force                 replace NAME.zlmr if it exists\n"
               "\n"
               "  zlmr export NAME.zlmr -o FILE [--format html|markdown|text] [--force]\n"
               "      The catalogue as a bookmark file that browsers import (html, the\n"
               "      default), as markdown or as text.\n"
               "      -o, --output FILE       the file to write\n"
               "      --force                 replace FILE if it exists\n"
               "\n"
               "  zlmr check FILE.zlmr... [--format text|json|csv] [--parallel N]\n"
               "             [--per-host N] [--timeout S]\n"
               "      Test every link of the catalogues, as the window's Test does: a line per\n"
               "      entry, then a summary.\n"
               "      --parallel N            fetches at a time (%2)\n"
               "      --per-host N            fetches at a time to one host (%3)\n"
               "      --timeout S             seconds without a byte before a fetch fails (%4)\n"
               "\n"
               "  zlmr --help | --version\n"
               "\n"
               "A catalogue named without a folder is one of the program folder:\n"
               "  %1\n"
               "Exit status: 0 done; 1 done, but entries were left out (import) or links\n"
               "failed (check); 2 a usage or file error, nothing written.\n")
        .arg(Messages::printable(context.programDirectory.path()),
             QString::number(Settings::testRunParallel), QString::number(Settings::testRunPerHost),
             QString::number(Settings::testRunTimeoutMs / 1000));
}

} // namespace

QString cataloguePath(const Context& context, const QString& argument)
{
    if (argument.contains(u'/') || argument == u"-")
        return argument;
    return CatalogueFile::location(context.programDirectory.path(), argument);
}

int fail(Context& context, const QString& text)
{
    context.err << "zlmr: " << text << '\n';
    return Failed;
}

int run(const QStringList& arguments, Context& context)
{
    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    if (!parsed.ok) {
        context.err << "zlmr: " << Messages::printable(parsed.error) << '\n'
                    << "Try 'zlmr --help' for more information.\n";
        return Failed;
    }
    const CommandLine::Invocation& invocation = parsed.invocation;
    switch (invocation.command) {
    case CommandLine::Command::Help:
        context.out << helpText(context);
        return Done;
    case CommandLine::Command::Version:
        context.out << "zlmr " << context.version << '\n';
        return Done;
    case CommandLine::Command::List:
        return ListCommand::run(invocation, context);
    case CommandLine::Command::Import:
        return ImportCommand::run(invocation, context);
    case CommandLine::Command::Export:
        return ExportCommand::run(invocation, context);
    case CommandLine::Command::Check:
        return CheckCommand::run(invocation, context);
    }
    return Failed;
}

} // namespace Zlmr
