#include "cli/Zlmr.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFolder.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/Completions.h"
#include "cli/ExportCommand.h"
#include "cli/FindCommand.h"
#include "cli/ImportCommand.h"
#include "cli/ListCommand.h"
#include "interchange/Messages.h"
#include "platform/Disk.h"
#include "platform/ProgramDirectory.h"

#include <QTextStream>

namespace Zlmr {

QString cataloguePath(const Context& context, const QString& argument)
{
    if (argument.contains(u'/') || argument == u"-")
        return argument;
    const QString folder = context.programDirectory.path();
    QString path = CatalogueFile::location(folder, argument);
    if (Disk::status(path).present)
        return path;
    // Typed as the list shows it: a catalogue named in Windows-1251 is found by that name.
    const QString named = CatalogueFolder::nameShownAs(folder, argument);
    return named.isEmpty() ? path : CatalogueFile::location(folder, named);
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
        context.out << CommandLine::helpText(Messages::path(context.programDirectory.path()));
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
    case CommandLine::Command::Find:
        return FindCommand::run(invocation, context);
    case CommandLine::Command::Completions:
        context.out << Completions::script(Completions::shells()
                                               .find(invocation.operands.first())
                                               .value_or(Completions::Shell::Bash));
        return Done;
    }
    return Failed;
}

} // namespace Zlmr
