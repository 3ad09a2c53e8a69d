#pragma once

#include <QObject>

#include <memory>

// Ctrl+C (SIGINT; on Windows the console's Ctrl+C or Ctrl+Break) as a signal of the event
// loop, for as long as one of these lives: the first interrupt is delivered as raised(), so
// that a command can end in order; a second one ends the program as it always would. Only one
// may live at a time.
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

    // What the event loop watches for the interrupt: a socket notifier on a pipe, or on Windows
    // an event notifier.
    std::unique_ptr<QObject> m_notifier;
};
