#pragma once

#include "check/LinkChecker.h"

#include <QObject>

class LinkListModel;
class NumberColumn;
class QAction;
class QWidget;
struct Services;

// The Test command: checks every link of the open catalogue and marks its number "+" when
// the page arrived without the error marker, "-" when it carries it. The run goes on in the
// background, so the window stays usable throughout; the menu item loses its check mark and
// the toolbar button is disabled while it lasts.
class LinkTestRun final : public QObject
{
    Q_OBJECT

public:
    using Limits = LinkChecker::Limits;

    // window: the parent of the offline message.
    LinkTestRun(Services& services, const LinkListModel& links, NumberColumn& numbers,
                QAction& mnuTest, QWidget& Picture8, QWidget& window);
    ~LinkTestRun() override;

    // From the click on Test until the run's last step.
    bool isRunning() const { return m_running; }

    const Limits& limits() const { return m_checker.limits(); }
    void setLimits(const Limits& limits) { m_checker.setLimits(limits); }

public slots:
    // Starts a run, or stops the one in progress.
    void mnuTest_Click();
    // Ends a run at once: nothing is left fetching, unfinished rows stay unmarked, and the
    // run ends as usual (check mark set, toolbar button enabled). Does nothing between runs.
    void stop();

signals:
    // A run has ended, however it ended.
    void finished();

private:
    void end();

    Services& m_services;
    const LinkListModel& m_links;
    NumberColumn& m_numbers;
    QAction& mnuTest;
    QWidget& Picture8;
    QWidget& m_window;
    LinkChecker m_checker;
    bool m_running = false;
};
