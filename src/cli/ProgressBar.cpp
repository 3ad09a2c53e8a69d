#include "cli/ProgressBar.h"

#include "catalogue/OutcomeText.h"

#include <QTextStream>

#include <algorithm>

namespace {

constexpr int barWidth = 30;

} // namespace

ProgressBar::ProgressBar(QTextStream& terminal, bool erasesByEscape)
    : m_terminal(terminal), m_erasesByEscape(erasesByEscape)
{
}

ProgressBar::~ProgressBar()
{
    clear();
}

QString ProgressBar::line(int done, int total, qint64 elapsedMs)
{
    // Rounds down, so 99 of 100 fills 29 cells; a total of 0 shows a full bar.
    const int filled = total > 0 ? int(qint64(barWidth) * done / total) : barWidth;
    return u'[' + QString(filled, u'#') + QString(barWidth - filled, u'-') +
           QStringLiteral("]  %1/%2  ").arg(done).arg(total) + OutcomeText::seconds(elapsedMs);
}

void ProgressBar::show(int done, int total, qint64 elapsedMs)
{
    m_line = line(done, total, elapsedMs);
    redraw();
}

void ProgressBar::redraw()
{
    if (m_erasesByEscape) {
        // Back to the start of the line, the old line wiped.
        m_terminal << "\r\x1b[K" << m_line;
    } else {
        // Over the old line, and blanks over what is left of it.
        m_terminal << u'\r' << m_line
                   << QString(std::max<qsizetype>(0, m_drawn - m_line.size()), u' ');
    }
    m_terminal.flush();
    m_drawn = std::max(m_drawn, m_line.size());
    m_shown = true;
}

void ProgressBar::clear()
{
    if (!m_shown)
        return;
    if (m_erasesByEscape)
        m_terminal << "\r\x1b[K";
    else
        m_terminal << u'\r' << QString(m_drawn, u' ') << u'\r';
    m_terminal.flush();
    m_shown = false;
    m_drawn = 0;
}
