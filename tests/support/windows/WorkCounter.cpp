// Windows counts no instructions for a thread; its CPU time comes from GetThreadTimes, in
// steps of a scheduler tick (10 to 16 ms), so work is run again and again until it has taken
// a good many of them, and the time of one run is their mean.
#include "support/WorkCounter.h"

#include <algorithm>

#include <windows.h>

namespace WorkCounter {

namespace {

quint64 threadTime()
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        qFatal("the thread's CPU time cannot be read");
    const auto ticks = [](const FILETIME& time) {
        return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // In steps of 100 ns.
    return (ticks(kernel) + ticks(user)) * 100;
}

} // namespace

std::optional<quint64> instructions(const std::function<void()>& work)
{
    work();
    return std::nullopt;
}

quint64 leastCpuTime(const std::function<void()>& work)
{
    constexpr quint64 enough = 200'000'000; // ns
    quint64 least = ~quint64(0);
    for (int measure = 0; measure < 5; ++measure) {
        const quint64 start = threadTime();
        quint64 runs = 0;
        quint64 spent = 0;
        do {
            work();
            ++runs;
            spent = threadTime() - start;
        } while (spent < enough);
        least = std::min(least, spent / runs);
    }
    return least;
}

} // namespace WorkCounter
