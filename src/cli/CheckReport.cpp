#include "cli/CheckReport.h"

#include "catalogue/OutcomeText.h"
#include "interchange/Messages.h"
#include "platform/FileName.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

namespace {

const QString notMarked = QStringLiteral("not marked");
// The longer of the two phrases: its 11 characters set the width of the mark column in the text
// format.
const QString notChecked = QStringLiteral("not checked");

QString markText(const CheckOutcome& outcome)
{
    if (outcome.failure == CheckOutcome::Failure::Recent)
        return QStringLiteral("skipped");
    if (!outcome.checked())
        return notChecked;
    const auto mark = outcome.mark();
    return mark ? QString(*mark) : notMarked;
}

// RFC 4180: every field quoted, quotes doubled. A field that a spreadsheet would take for a
// formula (one starting with "=", "+", "-" or "@", or with a tab or CR that it drops before
// looking) gets a "'" in front, which makes it text: links come from files that others wrote.
// A mark alone, "+" or "-", is no formula.
QString csvField(const QString& text)
{
    // The "'" goes inside the quotes: =1+1 becomes "'=1+1", and a"b becomes "a""b".
    QString quoted = text;
    if (!text.isEmpty() && text != u"+" && text != u"-" &&
        QStringView(u"=+-@\t\r").contains(text.front()))
        quoted.prepend(u'\'');
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// As each field is quoted, commas and line breaks within one do not split the row; an empty field
// is written as "".
QString csvRow(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(u',') + QStringLiteral("\r\n");
}

} // namespace

const NameTable<CheckReport::Format>& CheckReport::formats()
{
    // Built at the first call, so the command table, which takes its choices from here, can be
    // built at any time.
    static const NameTable<Format> table{
        {Format::Text, "text"}, {Format::Json, "json"}, {Format::Csv, "csv"}};
    return table;
}

CheckReport::CheckReport(Format format, int files, QTextStream& out, QTextStream& err)
    : m_format(format), m_files(files), m_out(out), m_err(err)
{
    if (m_format == Format::Json)
        m_out << "{\"entries\": [";
    else if (m_format == Format::Csv)
        m_out << csvRow(
            {QStringLiteral("file"), QStringLiteral("entry"), QStringLiteral("mark"),
             QStringLiteral("link"), QStringLiteral("outcome"), QStringLiteral("status"),
             QStringLiteral("bytes"), QStringLiteral("ms"), QStringLiteral("final"),
             QStringLiteral("reason"), QStringLiteral("failingSince"), QStringLiteral("failedRuns"),
             QStringLiteral("lastChecked"), QStringLiteral("movedTo"), QStringLiteral("archived")});
}

void CheckReport::beginFile(const QString& path, int count)
{
    m_path = FileName::shown(path);
    m_numberWidth = int(QString::number(std::max(count, 1)).size());
    if (m_format == Format::Text && m_files > 1)
        m_out << Messages::printable(m_path) << ":\n";
}

void CheckReport::entry(int number, const QString& link, const CheckOutcome& outcome)
{
    const QString words = OutcomeText::words(outcome);
    // What the history knows, for the links it keeps.
    const bool kept = outcome.lastChecked > 0;
    const QString movedTo = outcome.moved ? outcome.finalAddress : QString();
    const QString archived =
        outcome.archive == CheckOutcome::Archive::Found ? outcome.archivedCopy : QString();
    switch (m_format) {
    case Format::Text:
        m_out << QString::number(number).rightJustified(m_numberWidth) << "  "
              << markText(outcome).leftJustified(notChecked.size()) << "  "
              << Messages::printable(link) << "  "
              << Messages::printable(OutcomeText::full(outcome)) << '\n';
        break;
    case Format::Json: {
        QJsonObject record{{QStringLiteral("file"), m_path},
                           {QStringLiteral("entry"), number},
                           {QStringLiteral("link"), link},
                           {QStringLiteral("outcome"), words},
                           {QStringLiteral("ms"), outcome.elapsedMs}};
        if (const auto mark = outcome.mark()) {
            record.insert(QStringLiteral("mark"), QString(*mark));
            record.insert(QStringLiteral("status"), outcome.httpStatus);
            record.insert(QStringLiteral("bytes"), outcome.bytesRead);
            if (!outcome.finalAddress.isEmpty())
                record.insert(QStringLiteral("final"), outcome.finalAddress);
        } else {
            record.insert(QStringLiteral("mark"), QJsonValue::Null);
            record.insert(QStringLiteral("reason"), OutcomeText::reasonKey(outcome.failure));
            if (!outcome.checked())
                record.insert(QStringLiteral("checked"), false);
        }
        if (kept) {
            record.insert(QStringLiteral("lastChecked"),
                          OutcomeText::timestamp(outcome.lastChecked));
            record.insert(QStringLiteral("failedRuns"), outcome.failedRuns);
            record.insert(QStringLiteral("failingSince"),
                          outcome.failedRuns > 0
                              ? QJsonValue(OutcomeText::timestamp(outcome.failingSince))
                              : QJsonValue(QJsonValue::Null));
        }
        if (kept || outcome.moved)
            record.insert(QStringLiteral("movedTo"),
                          outcome.moved ? QJsonValue(movedTo) : QJsonValue(QJsonValue::Null));
        if (outcome.archive != CheckOutcome::Archive::NotAsked)
            record.insert(QStringLiteral("archived"),
                          archived.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(archived));
        m_out << (m_firstRecord ? "\n  " : ",\n  ") << Messages::jsonLine(record);
        break;
    }
    case Format::Csv: {
        const bool page = outcome.mark().has_value();
        m_out << csvRow(
            {Messages::printable(m_path), QString::number(number), markText(outcome),
             Messages::printable(link), Messages::printable(words),
             page ? QString::number(outcome.httpStatus) : QString(),
             page ? QString::number(outcome.bytesRead) : QString(),
             QString::number(outcome.elapsedMs), Messages::printable(outcome.finalAddress),
             OutcomeText::reasonKey(outcome.failure),
             kept && outcome.failedRuns > 0 ? OutcomeText::timestamp(outcome.failingSince)
                                            : QString(),
             kept ? QString::number(outcome.failedRuns) : QString(),
             kept ? OutcomeText::timestamp(outcome.lastChecked) : QString(),
             Messages::printable(movedTo), Messages::printable(archived)});
        break;
    }
    }
    m_firstRecord = false;
}

void CheckReport::finish(const RunSummary& summary, qint64 elapsedMs)
{
    const QString text = summary.text(elapsedMs);
    switch (m_format) {
    case Format::Text:
        m_out << text << '\n';
        break;
    case Format::Json: {
        const auto keyed = [](const std::map<CheckOutcome::Failure, int>& counts) {
            QJsonObject object;
            for (const auto& [failure, count] : counts)
                object.insert(OutcomeText::reasonKey(failure), count);
            return object;
        };
        const QJsonObject total{
            {QStringLiteral("entries"), summary.total()},
            {QStringLiteral("plus"), summary.plus()},
            {QStringLiteral("minus"), summary.minus()},
            {QStringLiteral("notMarked"), summary.notMarked()},
            {QStringLiteral("reasons"), keyed(summary.reasons())},
            {QStringLiteral("notChecked"), summary.notChecked()},
            {QStringLiteral("notCheckedReasons"), keyed(summary.notCheckedReasons())},
            {QStringLiteral("skipped"), summary.skipped()},
            {QStringLiteral("seconds"), double(elapsedMs) / 1000.0},
            {QStringLiteral("text"), text}};
        m_out << (m_firstRecord ? "],\n" : "\n],\n")
              << " \"summary\": " << Messages::jsonLine(total) << "}\n";
        break;
    }
    case Format::Csv:
        // The rows stay a table of entries only.
        m_err << text << '\n';
        break;
    }
}
