#pragma once

#include <QObject>

class frmZelmora;

// The Test command: fetches every link of the open catalogue and marks its number "+" or "-".
class LinkTestRun final : public QObject
{
    Q_OBJECT

public:
    explicit LinkTestRun(frmZelmora& window);

    bool isRunning() const;

public slots:
    void mnuTest_Click();
    // Ends a run at once: nothing is left fetching, unfinished rows stay unmarked.
    void stop();

private:
    frmZelmora& m_window;
};
