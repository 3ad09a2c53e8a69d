#pragma once

#include "check/CheckOutcome.h"

#include <QString>

#include <map>

// The tally of one run: how many rows got "+", "-" or no mark and why, and the line that
// tells it ("+ 941, - 0, not marked 59 (refused 49, no answer 10), 36.8 s").
class RunSummary
{
public:
    // A run over total rows begins.
    void start(int total);
    void add(const CheckOutcome& outcome);

    int total() const { return m_total; }
    int done() const { return m_plus + m_minus + m_notMarked; }
    int plus() const { return m_plus; }
    int minus() const { return m_minus; }
    int notMarked() const { return m_notMarked; }
    // Rows without a mark by reason, in the order of the reasons.
    const std::map<CheckOutcome::Failure, int>& reasons() const { return m_reasons; }
    // Every row was reached and got "+".
    bool allPlus() const { return m_plus == m_total; }

    // "312 of 1000 …"
    QString progress() const;
    // The whole run, which took elapsedMs; a run that ended before every row was reached says
    // how far it came.
    QString text(qint64 elapsedMs) const;

private:
    int m_total = 0;
    int m_plus = 0;
    int m_minus = 0;
    int m_notMarked = 0;
    std::map<CheckOutcome::Failure, int> m_reasons;
};
