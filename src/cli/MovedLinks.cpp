#include "cli/MovedLinks.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/LinkAddress.h"
#include "cli/CommandFiles.h"
#include "interchange/Messages.h"

#include <QTextStream>

#include <algorithm>

namespace MovedLinks {

int update(Zlmr::Context& context, QTextStream& out, const Moves& moves, bool dryRun)
{
    int status = Zlmr::Done;
    bool anyMoved = false;
    for (const auto& [path, fileMoves] : moves) {
        if (fileMoves.empty())
            continue;
        anyMoved = true;
        const QString shown = Messages::printable(path);
        // By entry: a catalogue named twice is one file.
        std::map<qsizetype, CatalogueFormat::LinkChange> changes;
        std::map<qsizetype, std::pair<QString, QString>> links;
        for (const Move& move : fileMoves) {
            const QString to = LinkAddress::movedLink(move.link, move.movedTo);
            changes[move.entry] = {CatalogueFormat::encode(move.link), CatalogueFormat::encode(to)};
            links[move.entry] = {move.link, to};
        }
        // Read again: the file may have changed while the links were being tested.
        const Result<QByteArray> input = CommandFiles::read(context, path);
        if (!input) {
            Zlmr::fail(context, QStringLiteral("%1: %2").arg(shown, input.error()));
            status = Zlmr::Failed;
            continue;
        }
        std::vector<qsizetype> changed;
        const QByteArray bytes = CatalogueFormat::withLinks(*input, changes, changed);
        if (!dryRun && !changed.empty()) {
            const Result<CatalogueFile::Stamp, CatalogueFile::WriteError> written =
                CatalogueFile::write(path, bytes);
            if (!written) {
                Zlmr::fail(context, QStringLiteral("%1: %2").arg(shown, written.error().text));
                status = Zlmr::Failed;
                continue;
            }
        }
        for (const auto& [entry, link] : links) {
            out << shown << ':' << entry + 1 << ": " << Messages::printable(link.first);
            if (std::find(changed.begin(), changed.end(), entry) == changed.end())
                out << "  left as it is: the catalogue changed since it was read\n";
            else
                out << " \u2192 " << Messages::printable(link.second) << '\n';
        }
        const qsizetype count = qsizetype(changed.size());
        const QString counted = count == 1 ? QStringLiteral("1 moved link")
                                           : QStringLiteral("%1 moved links").arg(count);
        out << shown << ": "
            << (dryRun ? counted + QStringLiteral(" to update (--dry-run: nothing written)")
                       : counted + QStringLiteral(" updated"))
            << '\n';
    }
    if (!anyMoved)
        out << "No link has moved.\n";
    return status;
}

} // namespace MovedLinks
