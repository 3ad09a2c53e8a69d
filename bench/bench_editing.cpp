// ADD and Delete on a catalogue of 32,767 entries, through the real commands: the Add window
// is opened from the Links menu and its ADD button pressed, Delete runs on a selected row.
// Each figure is the median of several runs, from the press to the end of the command, and
// once more with the events it left pending (the lists' relayout and repaint) handled.
#include "BenchSupport.h"
#include "catalogue/CatalogueFormat.h"
#include "catalogue/OpenCatalogue.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int entries = 32767;
constexpr int runs = 21;

// Lets the window finish whatever the last step left to do (layouts, repaints).
void settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20)
        QApplication::processEvents();
}

// The events a command leaves behind: the lists' relayout and the repaints it asks for.
void finish()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

double ms(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;

    QStringList links;
    QStringList descriptions;
    for (int i = 0; i < entries; ++i) {
        // Links of one length, so the duplicate test compares characters, not just sizes.
        links.append(QStringLiteral("http://www.site%1.example.com/").arg(i, 5, 10, QChar(u'0')));
        descriptions.append(QStringLiteral("Описание сайта номер %1").arg(i));
    }
    if (!Bench::writeFile(folder.filePath(QStringLiteral("link.zlmr")),
                          CatalogueFormat::write(QStringLiteral("Каталог"), links, descriptions)))
        return 1;

    frmZelmora window(Bench::servicesIn(folder.path()));
    window.show();
    settle();
    if (window.catalogue().links().entryCount() != entries)
        return 1;

    auto* mnuADD = window.findChild<QAction*>(QStringLiteral("mnuADD"));
    auto* mnuDelete = window.findChild<QAction*>(QStringLiteral("mnuDelete"));
    auto* lstLink = window.findChild<QListView*>(QStringLiteral("lstLink"));

    std::vector<double> add, addCommand, remove, removeCommand;
    QElapsedTimer clock;
    for (int run = 0; run < runs; ++run) {
        // A new link as long as the others, so that the scan compares every one to its end.
        const QString link =
            QStringLiteral("http://www.site%1.example.net/").arg(run, 5, 10, QChar(u'0'));
        QTimer::singleShot(0, &window, [&] {
            // The window is open and drawn before the press.
            settle();
            QWidget* dialog = QApplication::activeModalWidget();
            dialog->findChild<QLineEdit*>(QStringLiteral("txtLink"))->setText(link);
            clock.start();
            dialog->findChild<QPushButton*>(QStringLiteral("cmdAddLink"))->click();
        });
        mnuADD->trigger();
        addCommand.push_back(ms(clock));
        finish();
        add.push_back(ms(clock));
        if (window.catalogue().links().entryCount() != entries + 1)
            return 1;
        settle();

        // Delete a row from the middle, back to 32,767 entries.
        lstLink->setCurrentIndex(lstLink->model()->index(entries / 2 + run, 0));
        settle();
        clock.start();
        mnuDelete->trigger();
        removeCommand.push_back(ms(clock));
        finish();
        remove.push_back(ms(clock));
        if (window.catalogue().links().entryCount() != entries)
            return 1;
        settle();
    }

    // The first figure of each pair is the command itself: ADD with its duplicate test, the
    // count caption and the renumbering, or Delete with its renumbering. The second is what
    // the user waits for: from the press until the event loop has relaid out and repainted
    // both lists.
    std::printf("add_32767: %.3f ms\n", Bench::median(addCommand));
    std::printf("add_32767_redrawn: %.3f ms\n", Bench::median(add));
    std::printf("delete_32767: %.3f ms\n", Bench::median(removeCommand));
    std::printf("delete_32767_redrawn: %.3f ms\n", Bench::median(remove));
    return 0;
}
