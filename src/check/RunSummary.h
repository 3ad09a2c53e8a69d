#pragma once

#include "catalogue/CheckOutcome.h"

#include <QString>

#include <map>

// The tally of one run: how many rows got "+", "-" or no mark and why, how many were no link to
// test or found alive lately, and the line that tells it ("+ 941, - 0, not marked 49 (refused
// 49), not checked 10 (e-mail address 10), skipped 120, 36.8 s").
class RunSummary
{
public:
    // A run over total rows begins.
    void start(int total);
    void add(const CheckOutcome& outcome);

    int total() const { return m_total; }
    int done() const { return m_plus + m_minus + m_notMarked + m_notChecked + m_skipped; }
    int plus() const { return m_plus; }
    int minus() const { return m_minus; }
    // Links tested that got no mark, and links that were none to test.
    int notMarked() const { return m_notMarked; }
    int notChecked() const { return m_notChecked; }
    // Links not fetched: found alive lately.
    int skipped() const { return m_skipped; }
    // Rows without a mark by reason, in the order of the reasons: those of the links tested,
    // and those of the links not tested.
    const std::map<CheckOutcome::Failure, int>& reasons() const { return m_reasons; }
    const std::map<CheckOutcome::Failure, int>& notCheckedReasons() const
    {
        return m_notCheckedReasons;
    }
    // Every row was reached, and every link tested got "+".
    bool allAlive() const { return m_minus == 0 && m_notMarked == 0 && done() == m_total; }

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
    int m_notChecked = 0;
    int m_skipped = 0;
    std::map<CheckOutcome::Failure, int> m_reasons;
    std::map<CheckOutcome::Failure, int> m_notCheckedReasons;
};
