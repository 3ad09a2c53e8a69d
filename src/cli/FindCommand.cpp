#include "cli/FindCommand.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFolder.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/TextMatcher.h"
#include "cli/CommandFiles.h"
#include "interchange/Messages.h"
#include "platform/Disk.h"
#include "platform/FileName.h"
#include "platform/ProgramDirectory.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <functional>

namespace FindCommand {

namespace {

using Found = std::function<void(qint64 number, QByteArrayView link, QByteArrayView description)>;

// The entries of the file at path that match, each handed to found in entry order, and those a
// regular expression was too complex to decide, to undecided; why not, when the file could not
// be read. The file is read piece by piece and its values are matched as bytes: only a
// matching entry is ever decoded, and nothing else is done with the bytes (no stamp of the
// file is needed here).
Result<void> scan(const QString& path, const TextMatcher& matcher, const Found& found,
                  const std::function<void(qint64 number)>& undecided)
{
    using Match = TextMatcher::Match;
    // Line 1 is the title, even lines are links, odd lines from 3 on descriptions: a link waits
    // in `link` for its description.
    int lineCount = 0;
    QByteArray link;
    Match linkMatch = Match::No;
    Result<void> read = CommandFiles::FileLines(path).forEach([&](QByteArrayView line, int number) {
        lineCount = number;
        if (number == 1)
            return true;
        if (number % 2 == 0) {
            // Reuses the buffer: no allocation per link.
            link.resize(0);
            link.append(line);
            linkMatch = matcher.match(line);
            return true;
        }
        const Match described = linkMatch == Match::Yes ? Match::Yes : matcher.match(line);
        if (described == Match::Yes)
            found(number / 2, link, line);
        else if (linkMatch == Match::TooComplex || described == Match::TooComplex)
            undecided(number / 2);
        linkMatch = Match::No;
        return true;
    });
    if (!read)
        return read;
    // The file ends with a link line: that entry's description is empty.
    if (lineCount >= 2 && lineCount % 2 == 0) {
        if (linkMatch == Match::Yes)
            found(lineCount / 2, link, {});
        else if (linkMatch == Match::TooComplex)
            undecided(lineCount / 2);
    }
    return {};
}

} // namespace

const NameTable<Format>& formats()
{
    static const NameTable<Format> table{{Format::Text, "text"}, {Format::Json, "json"}};
    return table;
}

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    const QString text = invocation.operands.first();
    const TextMatcher matcher(text, invocation.has(QStringLiteral("regex"))
                                        ? TextMatcher::Kind::RegularExpression
                                        : TextMatcher::Kind::Text);
    if (!matcher.isValid())
        return Zlmr::fail(
            context,
            QStringLiteral("find: --regex: %1").arg(Messages::printable(matcher.errorString())));
    const Format format =
        formats().find(invocation.value(QStringLiteral("format"))).value_or(formats().first());

    // As the user named them, or the program folder's, by the bare names the window lists.
    QStringList catalogues = invocation.operands.mid(1);
    if (catalogues.isEmpty()) {
        const QString folder = context.programDirectory.path();
        if (!Disk::status(folder).folder || !Disk::files(folder))
            return Zlmr::fail(
                context,
                QStringLiteral("%1: the folder cannot be read").arg(Messages::path(folder)));
        catalogues = CatalogueFolder::catalogueNames(folder);
    }

    bool matched = false;
    bool failed = false;
    bool firstRecord = true;
    if (format == Format::Json)
        context.out << "{\"matches\": [";
    for (const QString& catalogue : catalogues) {
        const QString path = Zlmr::cataloguePath(context, catalogue);
        const QString shownName = Messages::path(catalogue);
        const Result<void> scanned = scan(
            path, matcher,
            [&](qint64 number, QByteArrayView link, QByteArrayView description) {
                matched = true;
                const QString linkText = CatalogueFormat::decode(link);
                const QString descriptionText = CatalogueFormat::decode(description);
                if (format == Format::Json) {
                    const QJsonObject record{
                        {QStringLiteral("catalogue"), FileName::shown(catalogue)},
                        {QStringLiteral("number"), number},
                        {QStringLiteral("link"), linkText},
                        {QStringLiteral("description"), descriptionText}};
                    context.out << (firstRecord ? "\n  " : ",\n  ") << Messages::jsonLine(record);
                    firstRecord = false;
                    return;
                }
                context.out << shownName << ':' << number << ": " << Messages::printable(linkText)
                            << QStringView(u" \u2014 ") << Messages::printable(descriptionText)
                            << '\n';
            },
            [&](qint64 number) {
                // Not a "nothing matched": the entry was never really searched.
                Zlmr::fail(context,
                           QStringLiteral("%1:%2: the pattern is too complex for this text")
                               .arg(shownName)
                               .arg(number));
                failed = true;
            });
        if (!scanned) {
            Zlmr::fail(context,
                       QStringLiteral("%1: %2").arg(Messages::path(path), scanned.error()));
            failed = true;
        }
    }
    if (format == Format::Json)
        context.out << (firstRecord ? "]}\n" : "\n]}\n");
    if (failed)
        return Zlmr::Failed;
    return matched ? Zlmr::Done : Zlmr::NotAll;
}

} // namespace FindCommand
