// zlmr's import of a 10,000-bookmark file as browsers export it (nested folders, references,
// descriptions), read, checked and written as a catalogue; and the export of that catalogue
// back to a bookmark file. Prints "name: median unit" lines.
#include "BenchSupport.h"
#include "cli/Zlmr.h"
#include "platform/ProgramDirectory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int rounds = 15;
// Must equal the product of the loop bounds in generate(), 20 * 5 * 100. It only labels the
// printed figures, so changing it alone would not change the input.
constexpr int bookmarks = 10000;

QByteArray generate()
{
    QString html = QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                  "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                  "charset=UTF-8\">\n"
                                  "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n");
    // 20 folders of 5 subfolders of 100 links each.
    int number = 0;
    for (int folder = 0; folder < 20; ++folder) {
        html += QStringLiteral("    <DT><H3 ADD_DATE=\"1700000000\">Раздел %1</H3>\n    <DL><p>\n")
                    .arg(folder);
        for (int sub = 0; sub < 5; ++sub) {
            html += QStringLiteral("        <DT><H3>Тема %1 &amp; прочее</H3>\n        <DL><p>\n")
                        .arg(sub);
            // link starts again at 0 in each subfolder, while number runs on through the whole
            // file from 0 to 9999 and keeps every address distinct.
            for (int link = 0; link < 100; ++link, ++number) {
                // The address and the title both carry character references, so the importer has
                // decoding to do on each link. Number 42 gives site42 with id=42 in its query.
                html += QStringLiteral("            <DT><A HREF=\"https://site%1.example.com/"
                                       "page?id=%1&amp;lang=ru\" ADD_DATE=\"1700000000\" "
                                       "ICON=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg\">"
                                       "Страница номер %1 &mdash; о разном</A>\n")
                            .arg(number);
                // Every second link gets a description, 50 in each subfolder and 5,000 in all, so
                // entries with and without one alternate.
                if (link % 2 == 0)
                    html += QStringLiteral("            <DD>Описание &laquo;%1&raquo; сайта о "
                                           "всяком полезном\n")
                                .arg(number);
            }
            html += QStringLiteral("        </DL><p>\n");
        }
        html += QStringLiteral("    </DL><p>\n");
    }
    html += QStringLiteral("</DL><p>\n");
    return html.toUtf8();
}

double medianMs(const std::function<void()>& work)
{
    return Bench::medianMs(rounds, work);
}

int runZlmr(const QString& folder, const QStringList& arguments)
{
    const FixedProgramDirectory directory(folder, folder + QStringLiteral("/.state"));
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Zlmr::Context context{directory, outStream, errStream, QString()};
    return Zlmr::run(arguments, context);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bookmarks.html"));
    if (!Bench::writeFile(source, generate()))
        return 1;

    // Each round writes to the same output name, hence --force: from the second round on the
    // catalogue is already there.
    const QStringList import{QStringLiteral("import"), source, QStringLiteral("-o"),
                             QStringLiteral("b.zlmr"), QStringLiteral("--force")};
    // A round that does not end with Done aborts the program, so a failed import never enters the
    // median.
    std::printf("import_%d: %.2f ms\n", bookmarks, medianMs([&] {
                    if (runZlmr(dir.path(), import) != Zlmr::Done)
                        std::abort();
                }));
    std::fflush(stdout);

    // Reads the b.zlmr that the last import round left in the folder, so the export has to be
    // timed after the import.
    const QStringList exportHtml{QStringLiteral("export"), QStringLiteral("b.zlmr"),
                                 QStringLiteral("-o"), dir.filePath(QStringLiteral("b.html")),
                                 QStringLiteral("--force")};
    std::printf("export_%d: %.2f ms\n", bookmarks, medianMs([&] {
                    if (runZlmr(dir.path(), exportHtml) != Zlmr::Done)
                        std::abort();
                }));
    return 0;
}
