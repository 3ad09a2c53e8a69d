// The real zlmr, run as a shell runs it, on inputs built to be hard: a run of "&" without ";",
// 100,000 nested folders, 5,000 nested folders each holding a link, a 200 MB list of addresses;
// and "zlmr list" over a catalogue of 1,000,000 entries. Prints the median wall time of the
// rounds and the program's peak resident memory, as "name: value unit" lines.
#include "ProgramRun.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using Bench::Measure;
using Bench::run;

bool writePieces(const QString& path, const std::function<bool(QByteArray&)>& next)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece;
    for (;;) {
        const bool more = next(piece);
        if (file.write(piece) != piece.size())
            return false;
        piece.clear();
        if (!more)
            return true;
    }
}

const QByteArray bookmarkHead = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n";

// A link whose text is a megabyte of "&" that end no reference.
QByteArray ampersands()
{
    return bookmarkHead + "<DT><A HREF=\"http://amp.example/\">" + QByteArray(1 << 20, '&') +
           "</A>\n</DL><p>\n";
}

// depth folders, each inside the one before; with linkEach a link in every one of them, else a
// single link in the innermost.
QByteArray nested(int depth, bool linkEach)
{
    QByteArray html = bookmarkHead;
    for (int i = 0; i < depth; ++i) {
        html += "<DT><H3>F" + QByteArray::number(i) + "</H3>\n<DL><p>\n";
        if (linkEach || i == depth - 1)
            html += "<DT><A HREF=\"http://n" + QByteArray::number(i) + ".example/\">L</A>\n";
    }
    for (int i = 0; i < depth; ++i)
        html += "</DL><p>\n";
    return html + "</DL><p>\n";
}

void print(const char* name, const Measure& measure)
{
    std::printf("%s: %.2f ms\n%s_peak: %.1f MiB\n", name, measure.ms, name, measure.peakMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // Rounds per figure: 3 unless given.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QByteArray zlmr = Bench::zlmrProgram(ZLMR_PROGRAM);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString out = path("out.zlmr");
    const auto import = [&](const char* file) {
        return QStringList{QStringLiteral("import"), path(file), QStringLiteral("-o"), out,
                           QStringLiteral("--force")};
    };

    QFile amp(path("amp.html"));
    if (!amp.open(QIODevice::WriteOnly) || amp.write(ampersands()) < 0)
        return 1;
    amp.close();
    print("import_hostile_amp_1mb", run(zlmr, rounds, import("amp.html"), 0));

    QFile nest(path("nest.html"));
    if (!nest.open(QIODevice::WriteOnly) || nest.write(nested(100'000, false)) < 0)
        return 1;
    nest.close();
    print("import_hostile_nest_100k", run(zlmr, rounds, import("nest.html"), 0));

    QFile deep(path("deep.html"));
    const QByteArray deepBytes = nested(5'000, true);
    if (!deep.open(QIODevice::WriteOnly) || deep.write(deepBytes) < 0)
        return 1;
    deep.close();
    print("import_hostile_nest_5000_links", run(zlmr, rounds, import("deep.html"), 0));
    std::printf("import_hostile_nest_5000_links_input: %.2f MiB\n"
                "import_hostile_nest_5000_links_catalogue: %.2f MiB\n",
                double(deepBytes.size()) / (1 << 20), double(QFileInfo(out).size()) / (1 << 20));

    // 200 MB of addresses, 50 bytes a line.
    constexpr qint64 listSize = 200'000'000;
    qint64 written = 0;
    int number = 0;
    if (!writePieces(path("list.txt"), [&](QByteArray& piece) {
            while (piece.size() < (1 << 20) && written + piece.size() < listSize) {
                piece += "https://site" + QByteArray::number(number++).rightJustified(9, '0') +
                         ".example.com/page/a.html\n";
            }
            written += piece.size();
            return written + 50 < listSize;
        }))
        return 1;
    const Measure list = run(zlmr, rounds, import("list.txt"), 0);
    print("import_list_200mb", list);
    std::printf("import_list_200mb_peak_per_input: %.2f x\n",
                list.peakMiB * (1 << 20) / double(QFileInfo(path("list.txt")).size()));
    std::fflush(stdout);
    QFile::remove(path("list.txt"));

    // A catalogue of 1,000,000 entries, listed.
    const QString folder = path("catalogues");
    if (!QDir().mkpath(folder))
        return 1;
    int entry = 0;
    if (!writePieces(folder + QLatin1String("/big.zlmr"), [&](QByteArray& piece) {
            if (entry == 0)
                piece += "Big\r\n";
            for (; entry < 1'000'000 && piece.size() < (1 << 20); ++entry)
                piece += "http://www.site" + QByteArray::number(entry).rightJustified(7, '0') +
                         ".example.com/path/to/page.html\r\nA description of the site\r\n";
            return entry < 1'000'000;
        }))
        return 1;
    print("list_1000000", run(zlmr, std::max(rounds, 5), {QStringLiteral("list"), folder}, 0));
    return 0;
}
