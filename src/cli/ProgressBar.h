#pragma once

#include <QString>

class QTextStream;

// A progress line on a terminal: "[#########---------]  312/1000  12.3 s", redrawn in place.
// It is cleared before anything else is written to the terminal, and drawn again after. On a
// terminal that takes no escapes (an old Windows console) it is wiped with blanks instead.
class ProgressBar
{
public:
    explicit ProgressBar(QTextStream& terminal, bool erasesByEscape = true);
    ~ProgressBar();

    void show(int done, int total, qint64 elapsedMs);
    // Takes the line away; show() brings it back.
    void clear();
    // Whether the line is on the terminal now.
    bool isShown() const { return m_shown; }
    // Draws the line again as it was last shown.
    void redraw();

    static QString line(int done, int total, qint64 elapsedMs);

private:
    QTextStream& m_terminal;
    bool m_erasesByEscape = true;
    bool m_shown = false;
    QString m_line;
    // The longest line drawn since the last clear, for wiping it with blanks.
    qsizetype m_drawn = 0;
};
