#include "check/RunSummary.h"

#include "check/OutcomeText.h"

#include <QStringList>

void RunSummary::start(int total)
{
    *this = RunSummary();
    m_total = std::max(total, 0);
}

void RunSummary::add(const CheckOutcome& outcome)
{
    const auto mark = outcome.mark();
    if (!mark) {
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
    if (!m_reasons.empty()) {
        QStringList reasons;
        for (const auto& [failure, count] : m_reasons)
            reasons << OutcomeText::reasonName(failure) + u' ' + QString::number(count);
        text += QStringLiteral(" (") + reasons.join(QStringLiteral(", ")) + u')';
    }
    text += QStringLiteral(", ") + OutcomeText::seconds(elapsedMs);
    if (done() < m_total)
        text += QStringLiteral(", stopped after %1 of %2").arg(done()).arg(m_total);
    return text;
}
