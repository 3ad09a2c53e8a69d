#include "check/RunSummary.h"

#include "catalogue/OutcomeText.h"

#include <QStringList>

void RunSummary::start(int total)
{
    *this = RunSummary();
    m_total = std::max(total, 0);
}

void RunSummary::add(const CheckOutcome& outcome)
{
    const auto mark = outcome.mark();
    if (outcome.failure == CheckOutcome::Failure::Recent) {
        ++m_skipped;
    } else if (!outcome.checked()) {
        ++m_notChecked;
        ++m_notCheckedReasons[outcome.failure];
    } else if (!mark) {
        ++m_notMarked;
        ++m_reasons[outcome.failure];
    } else if (*mark == u'+') {
        ++m_plus;
    } else {
        ++m_minus;
    }
}

QString RunSummary::progress() const
{
    return QStringLiteral("%1 of %2 …").arg(done()).arg(m_total);
}

QString RunSummary::text(qint64 elapsedMs) const
{
    QString text =
        QStringLiteral("+ %1, - %2, not marked %3").arg(m_plus).arg(m_minus).arg(m_notMarked);
    const auto reasons = [](const std::map<CheckOutcome::Failure, int>& counts) {
        if (counts.empty())
            return QString();
        QStringList words;
        for (const auto& [failure, count] : counts)
            words << OutcomeText::reasonName(failure) + u' ' + QString::number(count);
        return QStringLiteral(" (") + words.join(QStringLiteral(", ")) + u')';
    };
    text += reasons(m_reasons);
    if (m_notChecked > 0)
        text += QStringLiteral(", not checked %1").arg(m_notChecked) + reasons(m_notCheckedReasons);
    if (m_skipped > 0)
        text += QStringLiteral(", skipped %1").arg(m_skipped);
    text += QStringLiteral(", ") + OutcomeText::seconds(elapsedMs);
    if (done() < m_total)
        text += QStringLiteral(", stopped after %1 of %2").arg(done()).arg(m_total);
    return text;
}
