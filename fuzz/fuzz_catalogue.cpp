// Any bytes must read as a catalogue without a fault, in one piece or in many, and what the
// writer makes of it must read back to the same catalogue and write again to the very same
// bytes.
#include "catalogue/CatalogueFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const Catalogue first = CatalogueFormat::read(input);
    if (first.descriptions.size() > first.links.size() ||
        first.descriptions.size() + 1 < first.links.size())
        std::abort();

    // Fed in pieces, cut where the first byte says and then byte by byte, the reader reads the
    // same catalogue.
    CatalogueFormat::Reader pieces;
    const qsizetype cut = size > 0 ? qsizetype(data[0]) % (qsizetype(size) + 1) : 0;
    pieces.feed(input.first(cut));
    for (qsizetype i = cut; i < input.size(); ++i)
        pieces.feed(input.sliced(i, 1));
    const Catalogue fed = pieces.finish();
    if (fed.title != first.title || fed.links != first.links ||
        fed.descriptions != first.descriptions)
        std::abort();

    const QString title = first.title.value_or(QStringLiteral("Label3"));
    const QByteArray written = CatalogueFormat::write(title, first.links, first.descriptions);
    const Catalogue second = CatalogueFormat::read(written);
    if (!second.title || *second.title != title)
        std::abort();
    // Entries with an empty link are dropped on the way; every other one survives in order.
    QStringList keptLinks;
    for (const QString& link : first.links)
        if (!link.isEmpty())
            keptLinks.append(link);
    if (second.links != keptLinks || second.descriptions.size() != second.links.size())
        std::abort();

    const QByteArray rewritten = CatalogueFormat::write(title, second.links, second.descriptions);
    if (rewritten != written)
        std::abort();
    return 0;
}
