#pragma once

#include "check/CheckRun.h"
#include "check/RunSummary.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class LinkHistory;
class LinkListModel;
class QAction;
class QWidget;
struct Services;

// The Test command: checks every link of the open catalogue and marks its number "+" when
// the page arrived without the error marker, "-" when it carries it. The run goes on in
// the background, so the window stays usable throughout; the menu item loses its check mark,
// the toolbar button is disabled and the window shows the busy pointer while it lasts. The
// marks and what each fetch found are kept with the entries, in the catalogue's model, and what
// each link's run found in the history of the links, shared with zlmr.
class LinkTestRun final : public QObject
{
    Q_OBJECT

public:
    using Limits = LinkChecker::Limits;

    // window: the parent of the offline message, and where the busy pointer shows. history:
    // where the runs keep what they find; null keeps nothing.
    LinkTestRun(Services& services, LinkListModel& links, QAction& mnuTest, QWidget& Picture8,
                QWidget& window, std::unique_ptr<LinkHistory> history);
    ~LinkTestRun() override;

    // From the click on Test until the run's last step.
    bool isRunning() const { return m_running; }

    const Limits& limits() const { return m_checker.limits(); }
    void setLimits(const Limits& limits) { m_checker.setLimits(limits); }
    // From the next run on; null keeps nothing.
    void setHistory(std::unique_ptr<LinkHistory> history);
    LinkHistory* history() const { return m_history.get(); }

    // Whether each dead link is looked up at the archive for its nearest copy: off until the
    // user turns it on, for it sends the dead links to a third party. Kept with the history,
    // for the next start; false (and the user told) when it could not be kept.
    bool archiving() const { return m_checker.archiving(); }
    bool setArchiving(bool ask);
    // The availability service asked (the settings' own unless changed).
    void setArchiveService(const QString& service) { m_checker.setArchiveService(service); }
    // Opens the archived copy of the row's page in the browser, or says there is none.
    void openArchivedCopy(int row);

    // How far the run has come ("312 of 1000 …", at most a tenth of a second behind), or how
    // the last run went ("+ 941, - 0, not marked 59 (refused 49, no answer 10), 36.8 s"); ""
    // before the first run.
    const QString& summary() const { return m_summaryText; }

public slots:
    // Starts a run, or stops the one in progress.
    void mnuTest_Click();
    // Ends a run at once: nothing is left fetching, unfinished rows stay unmarked, and the
    // run ends as usual (check mark set, toolbar button enabled). Does nothing between runs.
    void stop();
    // Forgets the last run's summary (its rows were renumbered).
    void forgetSummary();

signals:
    // A run has ended, however it ended.
    void finished();
    void summaryChanged(const QString& summary);

private:
    void end();
    void showProgress();
    void setSummary(const QString& text);

    Services& m_services;
    LinkListModel& m_links;
    QAction& mnuTest;
    QWidget& Picture8;
    QWidget& m_window;
    // Outlives the run, which writes into it to its end.
    std::unique_ptr<LinkHistory> m_history;
    CheckRun m_checker;
    bool m_running = false;
    // The checker is at work (past the connection check).
    bool m_checking = false;
    RunSummary m_summary;
    QTimer m_progress;
    // The rows done as the caption shows them.
    int m_shownDone = 0;
    QElapsedTimer m_clock;
    QString m_summaryText;
};
