#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

class ProgressBar;
class QTextStream;

// zlmr check --verbose: while one lives, the fetch's log is on, and each of its lines goes to
// standard error as a line of its own, the progress line taken away before it and drawn again
// after; standard output and the other messages stay as they are.
class FetchLogPrinter
{
public:
    // progress: the progress line on err, or null.
    FetchLogPrinter(QTextStream& err, ProgressBar* progress);
    ~FetchLogPrinter();

    FetchLogPrinter(const FetchLogPrinter&) = delete;
    FetchLogPrinter& operator=(const FetchLogPrinter&) = delete;

private:
    static void filter(QLoggingCategory* category);
    static void print(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QTextStream& m_err;
    ProgressBar* m_progress;
    QtMessageHandler m_previousHandler = nullptr;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
};
