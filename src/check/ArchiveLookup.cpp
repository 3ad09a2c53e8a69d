#include "check/ArchiveLookup.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// A copy's address longer than this is none to offer.
constexpr qsizetype maxCopyAddress = 4096;

using Archive = CheckOutcome::Archive;

ArchiveLookup::Answer failed(const QString& problem)
{
    ArchiveLookup::Answer answer;
    answer.archive = Archive::Failed;
    answer.problem = problem;
    return answer;
}

bool isCopyAddress(const QString& address)
{
    if (address.size() > maxCopyAddress || !(address.startsWith(QLatin1String("http://")) ||
                                             address.startsWith(QLatin1String("https://"))))
        return false;
    // Shown, opened and printed as it is: nothing in it may end a line or hide in one.
    if (!std::all_of(address.begin(), address.end(),
                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; }))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// "20130919044612", in UTC; 0 when it is no such time.
qint64 takenAt(const QString& timestamp)
{
    if (timestamp.size() != 14 ||
        !std::all_of(timestamp.begin(), timestamp.end(), [](QChar c) { return c.isDigit(); }))
        return 0;
    const QDateTime at = QDateTime::fromString(timestamp, QStringLiteral("yyyyMMddHHmmss"));
    if (!at.isValid())
        return 0;
    return QDateTime(at.date(), at.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Why the service gave no answer, in a few words.
QString whyNot(const PageFetch::Result& result)
{
    using Failure = PageFetch::Failure;
    switch (result.failure) {
    case Failure::HostNotFound:
        return QStringLiteral("host not found");
    case Failure::Refused:
        return QStringLiteral("connection refused");
    case Failure::TimedOut:
        return QStringLiteral("no answer within %1 s").arg(double(result.waitedMs) / 1000.0);
    case Failure::Tls:
        return QStringLiteral("TLS error: ") + result.detail;
    case Failure::Proxy:
        return QStringLiteral("proxy error: ") + result.detail;
    default:
        break;
    }
    return result.detail.isEmpty() ? QStringLiteral("no answer") : result.detail;
}

} // namespace

struct ArchiveLookup::Asking
{
    Question question;
    QByteArray body;
    bool beyondCap = false;
    std::unique_ptr<PageFetch::Transfer> transfer;
};

ArchiveLookup::Answer ArchiveLookup::read(QByteArrayView body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    const QJsonValue snapshots = document.object().value(QLatin1String("archived_snapshots"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !snapshots.isObject())
        return failed(QStringLiteral("its answer is not one the program reads"));
    const QJsonValue closest = snapshots.toObject().value(QLatin1String("closest"));
    Answer answer;
    answer.archive = Archive::NotFound;
    if (!closest.isObject())
        return answer;
    const QJsonObject copy = closest.toObject();
    const QJsonValue status = copy.value(QLatin1String("status"));
    if (copy.value(QLatin1String("available")) != QJsonValue(true) ||
        (!status.isUndefined() && !status.toString().startsWith(u'2')))
        return answer;
    const QString address = copy.value(QLatin1String("url")).toString();
    if (!isCopyAddress(address))
        return failed(QStringLiteral("its answer names no address the program opens"));
    answer.archive = Archive::Found;
    answer.copy = address;
    answer.takenAt = takenAt(copy.value(QLatin1String("timestamp")).toString());
    return answer;
}

ArchiveLookup::ArchiveLookup(PageFetch& fetch, QObject* parent) : QObject(parent), m_fetch(fetch) {}

// Destroying the transfers ends them silently.
ArchiveLookup::~ArchiveLookup() = default;

void ArchiveLookup::lookUp(int row, const QString& address, const CheckOutcome& outcome)
{
    m_waiting.push_back(Question{row, address, outcome});
    // From the event loop, as a fetch reports: the caller is in the middle of its own report.
    QTimer::singleShot(0, this, &ArchiveLookup::askDue);
}

void ArchiveLookup::askDue()
{
    while (!m_waiting.empty() && int(m_asking.size()) < std::max(m_limits.parallel, 1)) {
        Question question = std::move(m_waiting.front());
        m_waiting.pop_front();
        const int row = question.row;
        // A row asked again (a second run) replaces its question.
        m_asking.erase(row);
        auto asking = std::make_unique<Asking>();
        Asking* a = asking.get();
        const QString address =
            m_service + QString::fromLatin1(QUrl::toPercentEncoding(question.address));
        a->question = std::move(question);
        m_asking.emplace(row, std::move(asking));
        PageFetch::Options options;
        options.userAgent = Settings::testRunUserAgent();
        options.timeoutMs = m_limits.timeoutMs;
        options.deadlineMs = m_limits.deadlineMs;
        // One byte past the cap tells an answer that is too long from one that just fits.
        options.byteCap = m_limits.byteCap + 1;
        a->transfer = m_fetch.start(
            address, options,
            [a, cap = m_limits.byteCap](QByteArrayView piece) {
                a->body.append(piece.data(), piece.size());
                if (a->body.size() > cap) {
                    a->beyondCap = true;
                    return false;
                }
                return true;
            },
            [this, row](const PageFetch::Result& result) { answered(row, result); });
    }
}

void ArchiveLookup::answered(int row, const PageFetch::Result& result)
{
    auto node = m_asking.extract(row);
    if (node.empty())
        return;
    // The transfer is the caller: it goes with the next answer, or with this object.
    m_ended = std::move(node.mapped());
    Asking& a = *m_ended;
    Answer answer;
    if (result.outcome != PageFetch::Outcome::Arrived)
        answer = failed(whyNot(result));
    else if (result.status != 200)
        answer = failed(QStringLiteral("it answered HTTP %1").arg(result.status));
    else if (a.beyondCap)
        answer = failed(QStringLiteral("its answer is longer than %1 bytes").arg(m_limits.byteCap));
    else
        answer = read(a.body);
    report(std::move(a.question), answer);
    askDue();
    if (isIdle())
        emit idle();
}

void ArchiveLookup::report(Question question, const Answer& answer)
{
    CheckOutcome& outcome = question.outcome;
    outcome.archive = answer.archive;
    outcome.archivedCopy = answer.copy;
    outcome.archivedAt = answer.takenAt;
    outcome.archiveProblem = answer.problem;
    emit found(question.row, outcome);
}

void ArchiveLookup::stop()
{
    std::vector<Question> unanswered;
    for (auto& [row, asking] : m_asking)
        unanswered.push_back(std::move(asking->question));
    for (Question& question : m_waiting)
        unanswered.push_back(std::move(question));
    m_asking.clear();
    m_waiting.clear();
    for (const Question& question : unanswered)
        emit found(question.row, question.outcome);
}
