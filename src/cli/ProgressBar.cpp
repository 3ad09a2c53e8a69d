#include "cli/ProgressBar.h"

#include "catalogue/OutcomeText.h"

#include <QTextStream>

namespace {

constexpr int barWidth = 30;

} // namespace

ProgressBar::ProgressBar(QTextStream& terminal) : m_terminal(terminal) {}

ProgressBar::~ProgressBar()
{
    clear();
}

QString ProgressBar::line(int done, int total, qint64 elapsedMs)
{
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
    // Back to the start of the line, the old line wiped.
    m_terminal << "\r\x1b[K" << m_line;
    m_terminal.flush();
    m_shown = true;
}

void ProgressBar::clear()
{
    if (!m_shown)
        return;
    m_terminal << "\r\x1b[K";
    m_terminal.flush();
    m_shown = false;
}
