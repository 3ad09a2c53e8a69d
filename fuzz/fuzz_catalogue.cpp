// Any bytes must read as a catalogue without a fault, and what the writer makes of it must
// read back to the same catalogue and write again to the very same bytes.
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
