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
#include "platform/PathSyntax.h"
#include "platform/ProgramDirectory.h"
#include "platform/SaveCopy.h"

#include <QTextStream>

namespace Zlmr {

QString cataloguePath(const Context& context, const QString& argument)
{
    if (PathSyntax::hasFolder(argument) || argument == u"-")
        return argument;
    const QString folder = context.programDirectory.path();
    QString path = CatalogueFile::location(folder, argument);
    if (Disk::status(path).present)
        return path;
    // Typed as the list shows it: a catalogue named in Windows-1251 is found by that name.
    const QString named = CatalogueFolder::nameShownAs(folder, argument);
    return named.isEmpty() ? path : CatalogueFile::location(folder, named);
}

// Returning the status lets a caller report and leave in one statement. The text is written as
// given, without the Messages::printable step that run() applies to a parse error.
int fail(Context& context, const QString& text)
{
    context.err << "zlmr: " << text << '\n';
    return Failed;
}

namespace {

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The folders whose files the command reads or writes, the program folder first: where a save
// cut short may have left a file half written.
QStringList foldersOf(const Result<CommandLine::Invocation>& parsed, const Context& context)
{
    QStringList folders{context.programDirectory.path()};
    if (!parsed)
        return folders;
    const CommandLine::Invocation& invocation = *parsed;
    QStringList paths;
    switch (invocation.command) {
    case CommandLine::Command::List:
        if (!invocation.operands.isEmpty())
            folders.append(invocation.operands.first());
        break;
    case CommandLine::Command::Import:
        paths.append(cataloguePath(context, invocation.value(QStringLiteral("output"))));
        break;
    case CommandLine::Command::Export:
        paths.append(cataloguePath(context, invocation.operands.value(0)));
        paths.append(invocation.value(QStringLiteral("output")));
        break;
    case CommandLine::Command::Check:
        for (const QString& operand : invocation.operands)
            paths.append(cataloguePath(context, operand));
        break;
    case CommandLine::Command::Find:
        for (const QString& operand : invocation.operands.mid(1))
            paths.append(cataloguePath(context, operand));
        break;
    default:
        break;
    }
    for (const QString& path : paths)
        if (!path.isEmpty() && path != u"-")
            folders.append(folderOf(path));
    folders.removeDuplicates();
    return folders;
}

// Puts back what a save cut short left half written, and says so on err.
void putBackInterruptedSaves(const Result<CommandLine::Invocation>& parsed, Context& context)
{
    const QList<SaveCopy::Recovered> recovered =
        SaveCopy::atStart(foldersOf(parsed, context), context.programDirectory.statePath());
    for (const SaveCopy::Recovered& file : recovered) {
        if (file.error.isEmpty())
            context.err << "zlmr: " << Messages::path(file.file)
                        << ": a save into it was cut short; it was put back as it was before "
                           "that save\n";
        else
            context.err << "zlmr: " << Messages::path(file.file)
                        << ": a save into it was cut short, and it could not be put back: "
                        << file.error << " (its old content is kept in "
                        << Messages::path(file.copy) << ")\n";
    }
}

} // namespace

int run(const QStringList& arguments, Context& context)
{
    const Result<CommandLine::Invocation> parsed = CommandLine::parse(arguments);
    putBackInterruptedSaves(parsed, context);
    if (!parsed) {
        context.err << "zlmr: " << Messages::printable(parsed.error()) << '\n'
                    << "Try 'zlmr --help' for more information.\n";
        return Failed;
    }
    const CommandLine::Invocation& invocation = *parsed;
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
