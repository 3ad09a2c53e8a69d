#pragma once

#include "catalogue/CheckOutcome.h"
#include "check/RunSummary.h"
#include "cli/NameTable.h"

#include <QString>

class QTextStream;

// What zlmr check prints: a line (or record) per entry in entry order, then the summary. text
// for people; json (one document) and csv (a header, then a row per entry, the summary on
// err) for scripts.
class CheckReport
{
public:
    enum class Format { Text, Json, Csv };
    // By the names --format takes; the first is the default.
    static const NameTable<Format>& formats();

    // files: how many catalogues the entries come from (text names each one when there are
    // several).
    CheckReport(Format format, int files, QTextStream& out, QTextStream& err);

    // Entries of a catalogue follow; its entries number from 1, and there are count of them.
    void beginFile(const QString& path, int count);
    void entry(int number, const QString& link, const CheckOutcome& outcome);
    void finish(const RunSummary& summary, qint64 elapsedMs);

private:
    Format m_format;
    int m_files;
    QTextStream& m_out;
    QTextStream& m_err;
    QString m_path;
    int m_numberWidth = 1;
    bool m_firstRecord = true;
};
