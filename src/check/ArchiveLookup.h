#pragma once

#include "Settings.h"
#include "catalogue/CheckOutcome.h"
#include "platform/PageFetch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <memory>

// Asks an availability service for the nearest archived copy of dead pages ("the Wayback
// Machine's"), a few at a time, within limits of their own as the pages' fetches have: the
// service is a third party, and what it answers is read as hostile input.
class ArchiveLookup final : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int timeoutMs = Settings::archiveTimeoutMs;
        int deadlineMs = Settings::archiveDeadlineMs;
        qint64 byteCap = Settings::archiveByteCap;
        int parallel = Settings::archiveParallel;
    };

    // What an answer of the service says.
    struct Answer
    {
        CheckOutcome::Archive archive = CheckOutcome::Archive::Failed;
        QString copy;
        qint64 takenAt = 0;
        QString problem;
    };
    // Reads the service's answer: {"archived_snapshots": {"closest": {"available": true,
    // "url": "http://...", "timestamp": "20130919044612", "status": "200"}}}. A copy is taken
    // only when it is an http or https address that a line can hold, of a page that answered.
    static Answer read(QByteArrayView body);

    explicit ArchiveLookup(PageFetch& fetch, QObject* parent = nullptr);
    ~ArchiveLookup() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    // service: the address that the page's address, percent-encoded, is appended to.
    void setService(const QString& service) { m_service = service; }
    const QString& service() const { return m_service; }

    // Asks for the copy of address's page: found() follows with outcome and what the service
    // said, from the event loop.
    void lookUp(int row, const QString& address, const CheckOutcome& outcome);
    // Nothing more is asked; every row not yet found is reported as it came, unasked.
    void stop();
    bool isIdle() const { return m_waiting.empty() && m_asking.empty(); }

signals:
    void found(int row, const CheckOutcome& outcome);
    // The last row asked for was found.
    void idle();

private:
    struct Question
    {
        int row = 0;
        QString address;
        CheckOutcome outcome;
    };
    struct Asking;

    void askDue();
    void answered(int row, const PageFetch::Result& result);
    void report(Question question, const Answer& answer);

    PageFetch& m_fetch;
    Limits m_limits;
    QString m_service = Settings::archiveService();
    std::deque<Question> m_waiting;
    std::map<int, std::unique_ptr<Asking>> m_asking;
    // The question answered last: its transfer may still be on the stack.
    std::unique_ptr<Asking> m_ended;
};
