#include "support/WorkCounter.h"

#include <algorithm>
#include <ctime>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace WorkCounter {

std::optional<quint64> instructions(const std::function<void()>& work)
{
    perf_event_attr attributes{};
    attributes.type = PERF_TYPE_HARDWARE;
    attributes.size = sizeof attributes;
    attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
    attributes.disabled = 1;
    attributes.exclude_kernel = 1;
    attributes.exclude_hv = 1;
    const int counter = int(::syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0));
    if (counter < 0) {
        work();
        return std::nullopt;
    }
    ::ioctl(counter, PERF_EVENT_IOC_RESET, 0);
    ::ioctl(counter, PERF_EVENT_IOC_ENABLE, 0);
    work();
    ::ioctl(counter, PERF_EVENT_IOC_DISABLE, 0);
    quint64 count = 0;
    const bool read = ::read(counter, &count, sizeof count) == sizeof count;
    ::close(counter);
    if (!read)
        return std::nullopt;
    return count;
}

quint64 leastCpuTime(const std::function<void()>& work)
{
    quint64 least = ~quint64(0);
    for (int run = 0; run < 5; ++run) {
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const quint64 spent = quint64(end.tv_sec - start.tv_sec) * 1'000'000'000u +
                              quint64(end.tv_nsec) - quint64(start.tv_nsec);
        least = std::min(least, spent);
    }
    return least;
}

} // namespace WorkCounter
