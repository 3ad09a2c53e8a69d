#include "cli/FetchLogPrinter.h"

#include "cli/ProgressBar.h"
#include "platform/FetchLog.h"

#include <QTextStream>

namespace {

// The printer that lives; the log's messages come from the event loop's thread, as the fetches
// run there.
FetchLogPrinter* printing = nullptr;

} // namespace

FetchLogPrinter::FetchLogPrinter(QTextStream& err, ProgressBar* progress)
    : m_err(err), m_progress(progress)
{
    printing = this;
    m_previousHandler = qInstallMessageHandler(&FetchLogPrinter::print);
    m_previousFilter = QLoggingCategory::installFilter(&FetchLogPrinter::filter);
}

FetchLogPrinter::~FetchLogPrinter()
{
    QLoggingCategory::installFilter(m_previousFilter);
    qInstallMessageHandler(m_previousHandler);
    printing = nullptr;
}

void FetchLogPrinter::filter(QLoggingCategory* category)
{
    if (printing && printing->m_previousFilter)
        printing->m_previousFilter(category);
    if (qstrcmp(category->categoryName(), FetchLog::categoryName) == 0)
        category->setEnabled(QtDebugMsg, true);
}

void FetchLogPrinter::print(QtMsgType type, const QMessageLogContext& context,
                            const QString& message)
{
    FetchLogPrinter* printer = printing;
    if (!printer || !context.category || qstrcmp(context.category, FetchLog::categoryName) != 0) {
        if (printer && printer->m_previousHandler)
            printer->m_previousHandler(type, context, message);
        return;
    }
    const bool shown = printer->m_progress && printer->m_progress->isShown();
    if (shown)
        printer->m_progress->clear();
    printer->m_err << context.category << ": " << message << '\n';
    printer->m_err.flush();
    if (shown)
        printer->m_progress->redraw();
}
