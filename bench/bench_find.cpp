// Finding the last entry of a 1,000,000-entry catalogue: zlmr find as a shell starts it, beside
// grep -ci over the same file's bytes. Prints "name: value unit" lines.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int entries = 1'000'000;
constexpr int rounds = 7;
// Only the last entry's link holds it, in another letter case.
const QString wanted = QStringLiteral("SITE0999999");

// The median wall time of a program run from its start to its end, or nothing when a run did
// not print expected or ended otherwise than with exit status 0.
std::optional<double> medianRun(const QString& program, const QStringList& arguments,
                                const QByteArray& expected)
{
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        QElapsedTimer wall;
        wall.start();
        process.start(program, arguments);
        if (!process.waitForFinished(60'000))
            return std::nullopt;
        seconds.push_back(double(wall.nsecsElapsed()) / 1e9);
        const QByteArray out = process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            out != expected) {
            std::fprintf(stderr, "bench_find: %s said:\n%s%s", qPrintable(program),
                         out.left(300).constData(), process.readAllStandardError().constData());
            return std::nullopt;
        }
    }
    return Bench::median(seconds);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.zlmr"));
    if (!folder.isValid() || Bench::writeLargeCatalogue(path, entries) < 0)
        return 1;

    // The file is in the page cache for both programs: what is measured is the search.
    const std::optional<double> zlmr =
        medianRun(QStringLiteral(ZLMR_PROGRAM), {QStringLiteral("find"), wanted, path},
                  path.toUtf8() +
                      ":1000000: http://www.site0999999.example.com/path/to/page.html \xE2\x80\x94 "
                      "A description of the site, long enough to be like a real one 99999\n");
    const std::optional<double> grep =
        medianRun(QStringLiteral("grep"), {QStringLiteral("-ci"), wanted, path}, "1\n");
    if (!zlmr || !grep)
        return 1;
    std::printf("zlmr_find_%d: %.3f s (grep -ci over the same bytes: %.3f s)\n", entries, *zlmr,
                *grep);
    return 0;
}
