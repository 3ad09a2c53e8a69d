#include "cli/Zlmr.h"

#include "catalogue/CatalogueFile.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/Completions.h"
#include "cli/ExportCommand.h"
#include "cli/FindCommand.h"
#include "cli/ImportCommand.h"
#include "cli/ListCommand.h"
#include "interchange/Messages.h"
#include "platform/ProgramDirectory.h"

#include <QTextStream>

namespace Zlmr {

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
        context.out << CommandLine::helpText(Messages::printable(context.programDirectory.path()));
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
