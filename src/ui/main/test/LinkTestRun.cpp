#include "ui/main/test/LinkTestRun.h"

#include "catalogue/LinkListModel.h"
#include "catalogue/OutcomeText.h"
#include "platform/LinkHistory.h"
#include "ui/AddressPolicy.h"
#include "ui/main/test/Links.h"
#include "ui/platform/Services.h"

#include <QAction>
#include <QWidget>

namespace {

// How often the caption's count follows a run.
constexpr int progressMs = 100;

// The setting that turns the archive's look-ups on, and its values.
const QString archiveSetting = QStringLiteral("archive");
const QString on = QStringLiteral("on");
const QString off = QStringLiteral("off");

} // namespace

LinkTestRun::LinkTestRun(Services& services, LinkListModel& links, QAction& mnuTest,
                         QWidget& Picture8, QWidget& window, std::unique_ptr<LinkHistory> history)
    : QObject(&window), m_services(services), m_links(links), mnuTest(mnuTest), Picture8(Picture8),
      m_window(window), m_history(std::move(history)), m_checker(*services.pageFetch)
{
    m_checker.setHistory(m_history.get());
    // Said once, and the run goes on: the marks do not need the history.
    connect(&m_checker, &CheckRun::historyProblem, this, [this](const QString& text) {
        QString said = text;
        said[0] = said[0].toUpper();
        said += QStringLiteral(".\n\nThe test goes on without it.");
        QTimer::singleShot(0, this, [this, said] {
            m_services.messageBox->show(&m_window, MessageBox::defaultTitle(), said);
        });
    });
    if (m_history)
        m_checker.setArchive(m_history->setting(archiveSetting) == on);
    // What the archive said goes to the row whose finding it completes; a row edited since
    // has no finding left to complete.
    connect(&m_checker, &CheckRun::archived, this, [this](int row, const CheckOutcome& outcome) {
        const CheckOutcome* found = m_links.outcome(row);
        if (found && found->archive == CheckOutcome::Archive::NotAsked && found->dead() &&
            outcome.archive != CheckOutcome::Archive::NotAsked)
            m_links.setOutcome(row, outcome);
    });
    connect(&m_checker, &CheckRun::checked, this, [this](int row, const CheckOutcome& outcome) {
        // A failed fetch leaves its row's marks as they were.
        m_links.recordFinding(row, outcome.mark(), outcome);
        m_summary.add(outcome);
    });
    // The caption counts the rows done as the run goes, a few times a second: set for every
    // row, it would be made and handed to the label thousands of times a run.
    m_progress.setInterval(progressMs);
    connect(&m_progress, &QTimer::timeout, this, [this] {
        if (m_summary.done() != m_shownDone)
            showProgress();
    });
    connect(&m_checker, &CheckRun::finished, this, [this] {
        if (m_running)
            end();
    });
}

// The window's widgets may already be gone here: the checker ends its fetches silently.
LinkTestRun::~LinkTestRun() = default;

void LinkTestRun::setHistory(std::unique_ptr<LinkHistory> history)
{
    m_checker.setHistory(history.get());
    m_history = std::move(history);
}

bool LinkTestRun::setArchiving(bool ask)
{
    const Result<void> kept = m_history ? m_history->setSetting(archiveSetting, ask ? on : off)
                                        : Unexpected{QStringLiteral("no history is kept")};
    if (!kept) {
        m_services.messageBox->show(
            &m_window, MessageBox::defaultTitle(),
            QStringLiteral("The setting cannot be kept: the history of the links (%1) cannot be "
                           "written: %2")
                .arg(m_history ? m_history->location() : QString(), kept.error()));
        return false;
    }
    m_checker.setArchive(ask);
    return true;
}

void LinkTestRun::openArchivedCopy(int row)
{
    const CheckOutcome* found = m_links.outcome(row);
    if (!found || found->archive != CheckOutcome::Archive::Found) {
        m_services.messageBox->show(&m_window, MessageBox::defaultTitle(),
                                    found && found->archive != CheckOutcome::Archive::NotAsked
                                        ? OutcomeText::archive(*found)
                                        : QStringLiteral("No archived copy is known for this "
                                                         "link: turn on \"Look up archived "
                                                         "copies\" and test the links."));
        return;
    }
    AddressPolicy::open(m_services, &m_window, found->archivedCopy);
}

void LinkTestRun::mnuTest_Click()
{
    if (m_running) {
        stop();
        return;
    }
    m_running = true;
    mnuTest.setChecked(false);
    Picture8.setEnabled(false);

    if (!Links::IsOnline(*m_services.connectionState)) {
        m_services.messageBox->show(&m_window, MessageBox::defaultTitle(),
                                    QStringLiteral("Cannot find server"));
        if (m_running)
            end();
        return;
    }
    // Rows added from now on are not covered; each row's link is read as its fetch begins.
    const int count = m_links.entryCount();
    m_links.clearOutcomes();
    m_summary.start(count);
    m_clock.start();
    m_checking = true;
    showProgress();
    m_progress.start();
    // Over the window only, so that it blocks nothing: the menus, the lists and the
    // advertisement links with their hand all stay as they are.
    m_window.setCursor(Qt::BusyCursor);
    m_checker.start(count, [this](int row) { return m_links.linkAt(row); });
}

void LinkTestRun::stop()
{
    if (!m_running)
        return;
    m_checker.stop();
    // Stopped while the offline message was open: no checker ran to say it ended.
    if (m_running)
        end();
}

void LinkTestRun::forgetSummary()
{
    if (!m_running)
        setSummary(QString());
}

void LinkTestRun::end()
{
    m_running = false;
    m_progress.stop();
    if (m_checking) {
        m_checking = false;
        m_window.unsetCursor();
        setSummary(m_summary.text(m_clock.elapsed()));
    }
    mnuTest.setChecked(true);
    Picture8.setEnabled(true);
    emit finished();
}

void LinkTestRun::showProgress()
{
    m_shownDone = m_summary.done();
    setSummary(m_summary.progress());
}

void LinkTestRun::setSummary(const QString& text)
{
    m_summaryText = text;
    emit summaryChanged(text);
}
