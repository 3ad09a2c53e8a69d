// zlmr export, as a shell runs it, of a catalogue of 5,000,000 entries, half of them in folders
// as an import of bookmarks leaves them, in each format to a file: the median wall time and the
// program's peak resident memory. Beside each peak, that of an export of one entry (what the
// program takes whatever it exports), and for html and xbel what the folder tree of those
// entries takes alone, built here (the floor of a format that writes its folders together).
// Prints "name: value unit" lines. Arguments: the number of entries, then of rounds.
#include "BenchSupport.h"
#include "ProgramRun.h"
#include "catalogue/CatalogueFile.h"
#include "catalogue/CatalogueFormat.h"
#include "interchange/FolderTree.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Links of 52 characters; descriptions of 62, or a folder path, a title and a text.
bool writeCatalogue(const QString& path, int entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece = "Benchmark catalogue\r\n";
    for (int i = 0; i < entries; ++i) {
        piece += "http://www.site" + QByteArray::number(i).rightJustified(7, '0') +
                 ".example.com/path/to/page.html\r\n";
        if (i % 2)
            piece += "A description of the site, long enough to be like a real one\r\n";
        else
            piece += CatalogueFormat::encode(
                         QStringLiteral("Раздел %1 › Тема %2 › Страница %3 ¶ Описание сайта")
                             .arg(i % 40)
                             .arg(i % 9)
                             .arg(i)) +
                     "\r\n";
        if (piece.size() > (1 << 20)) {
            if (file.write(piece) != piece.size())
                return false;
            piece.clear();
        }
    }
    return file.write(piece) == piece.size() && file.flush();
}

// The memory the folder tree of the catalogue's entries takes, in MiB: what html and xbel need
// at the least.
double treeMiB(const QString& path)
{
    if (!Bench::resetPeakMemory())
        return 0;
    const double before = Bench::statusMiB("VmRSS");
    FolderTree tree;
    qint64 lines = 0;
    QString link;
    const Result<CatalogueFile::Stamp> read =
        CatalogueFile::readLines(path, [&](QByteArrayView line) {
            if (++lines == 1)
                return;
            if (lines % 2 == 0)
                link = CatalogueFormat::decode(line);
            else
                tree.add(link, CatalogueFormat::decode(line));
        });
    if (!read)
        std::abort();
    return Bench::statusMiB("VmHWM") - before;
}

} // namespace

int main(int argc, char* argv[])
{
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5'000'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QByteArray zlmr = Bench::zlmrProgram(ZLMR_PROGRAM);
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("large.zlmr"));
    const QString one = dir.filePath(QStringLiteral("one.zlmr"));
    const QString out = dir.filePath(QStringLiteral("out"));
    if (!dir.isValid() || !writeCatalogue(catalogue, entries) || !writeCatalogue(one, 1))
        return 1;
    std::printf("export_%d_catalogue: %.1f MiB\n", entries,
                double(QFileInfo(catalogue).size()) / (1 << 20));
    std::fflush(stdout);

    const auto exported = [&](const QString& from, const char* format, int times) {
        const Bench::Measure measure = Bench::run(
            zlmr, times,
            {QStringLiteral("export"), from, QStringLiteral("--format"), QLatin1String(format),
             QStringLiteral("-o"), out, QStringLiteral("--force")},
            0);
        QFile::remove(out);
        return measure;
    };
    for (const char* format : {"text", "markdown", "html", "xbel"}) {
        const Bench::Measure large = exported(catalogue, format, rounds);
        const Bench::Measure small = exported(one, format, 1);
        std::printf("export_%s_%d: %.0f ms\n", format, entries, large.ms);
        std::printf("export_%s_%d_peak: %.1f MiB (one entry: %.1f MiB)\n", format, entries,
                    large.peakMiB, small.peakMiB);
        std::fflush(stdout);
    }
    // Last: built here, the tree would count in the peaks of the programs started after it.
    std::printf("export_%d_folder_tree: %.1f MiB\n", entries, treeMiB(catalogue));
    return 0;
}
