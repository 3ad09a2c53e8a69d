#include "cli/CheckReport.h"

#include "check/OutcomeText.h"
#include "cli/Messages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

namespace {

const QString notMarked = QStringLiteral("not marked");

QString markText(const CheckOutcome& outcome)
{
    const auto mark = outcome.mark();
    return mark ? QString(*mark) : notMarked;
}

// RFC 4180: every field quoted, quotes doubled.
QString csvField(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString csvRow(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(u',') + QStringLiteral("\r\n");
}

QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

const NameTable<CheckReport::Format>& CheckReport::formats()
{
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
        m_out << csvRow({QStringLiteral("file"), QStringLiteral("entry"), QStringLiteral("mark"),
                         QStringLiteral("link"), QStringLiteral("outcome"),
                         QStringLiteral("status"), QStringLiteral("bytes"), QStringLiteral("ms"),
                         QStringLiteral("final"), QStringLiteral("reason")});
}

void CheckReport::beginFile(const QString& path, int count)
{
    m_path = path;
    m_numberWidth = int(QString::number(std::max(count, 1)).size());
    if (m_format == Format::Text && m_files > 1)
        m_out << Messages::printable(path) << ":\n";
}

void CheckReport::entry(int number, const QString& link, const CheckOutcome& outcome)
{
    const QString words = OutcomeText::words(outcome);
    switch (m_format) {
    case Format::Text:
        m_out << QString::number(number).rightJustified(m_numberWidth) << "  "
              << markText(outcome).leftJustified(notMarked.size()) << "  "
              << Messages::printable(link) << "  " << Messages::printable(words) << '\n';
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
        }
        m_out << (m_firstRecord ? "\n  " : ",\n  ") << json(record);
        break;
    }
    case Format::Csv: {
        const bool page = outcome.mark().has_value();
        m_out << csvRow({Messages::printable(m_path), QString::number(number), markText(outcome),
                         Messages::printable(link), Messages::printable(words),
                         page ? QString::number(outcome.httpStatus) : QString(),
                         page ? QString::number(outcome.bytesRead) : QString(),
                         QString::number(outcome.elapsedMs),
                         Messages::printable(outcome.finalAddress),
                         OutcomeText::reasonKey(outcome.failure)});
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
        QJsonObject reasons;
        for (const auto& [failure, count] : summary.reasons())
            reasons.insert(OutcomeText::reasonKey(failure), count);
        const QJsonObject total{{QStringLiteral("entries"), summary.total()},
                                {QStringLiteral("plus"), summary.plus()},
                                {QStringLiteral("minus"), summary.minus()},
                                {QStringLiteral("notMarked"), summary.notMarked()},
                                {QStringLiteral("reasons"), reasons},
                                {QStringLiteral("seconds"), double(elapsedMs) / 1000.0},
                                {QStringLiteral("text"), text}};
        m_out << (m_firstRecord ? "],\n" : "\n],\n") << " \"summary\": " << json(total) << "}\n";
        break;
    }
    case Format::Csv:
        // The rows stay a table of entries only.
        m_err << text << '\n';
        break;
    }
}
