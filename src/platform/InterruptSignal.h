#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Ctrl+C (SIGINT) as a signal of the event loop, for as long as one of these lives: the first
// interrupt is delivered as raised(), so that a command can end in order; a second one ends
// the program as it always would. Only one may live at a time.
class InterruptSignal final : public QObject
{
    Q_OBJECT

public:
    InterruptSignal();
    ~InterruptSignal() override;

signals:
    void raised();

private:
    void takeInterrupt();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
