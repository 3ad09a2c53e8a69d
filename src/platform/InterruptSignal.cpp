#include "platform/InterruptSignal.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <QWinEventNotifier>

#include <windows.h>
#endif

#ifdef Q_OS_UNIX

namespace {

// The handler may only write to a pipe; the event loop reads it.
int pipeEnds[2] = {-1, -1};
struct sigaction previous;

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    // The next Ctrl+C is the system's again.
    ::signal(SIGINT, SIG_DFL);
}

} // namespace

InterruptSignal::InterruptSignal()
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &InterruptSignal::takeInterrupt);
    m_notifier = std::move(notifier);
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previous);
}

InterruptSignal::~InterruptSignal()
{
    if (!m_notifier)
        return;
    ::sigaction(SIGINT, &previous, nullptr);
    m_notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void InterruptSignal::takeInterrupt()
{
    char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1) {
    }
    emit raised();
}

#elif defined(Q_OS_WIN)

namespace {

// The console calls the handler on a thread of its own, which may only set the event; the
// event loop watches it.
HANDLE interrupted = nullptr;

BOOL WINAPI onControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    SetEvent(interrupted);
    // The next Ctrl+C is the system's again.
    SetConsoleCtrlHandler(onControl, FALSE);
    return TRUE;
}

} // namespace

InterruptSignal::InterruptSignal()
{
    interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!interrupted)
        return;
    auto notifier = std::make_unique<QWinEventNotifier>(interrupted);
    connect(notifier.get(), &QWinEventNotifier::activated, this, &InterruptSignal::takeInterrupt);
    m_notifier = std::move(notifier);
    SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptSignal::~InterruptSignal()
{
    if (!m_notifier)
        return;
    SetConsoleCtrlHandler(onControl, FALSE);
    m_notifier.reset();
    CloseHandle(interrupted);
    interrupted = nullptr;
}

void InterruptSignal::takeInterrupt()
{
    ResetEvent(interrupted);
    emit raised();
}

#else

// Elsewhere Ctrl+C ends the program as it always does.
InterruptSignal::InterruptSignal() = default;
InterruptSignal::~InterruptSignal() = default;
void InterruptSignal::takeInterrupt() {}

#endif
