#include "platform/OpenFiles.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <algorithm>

namespace {

// Enough for every connection a run over many thousands of hosts keeps; a hard limit of
// millions need not be taken whole.
constexpr long enough = 1 << 16;

} // namespace

long OpenFiles::raisedLimit()
{
#ifdef Q_OS_UNIX
    static const bool raised = [] {
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) != 0)
            return false;
        const rlim_t wanted = std::min(files.rlim_max, std::max(files.rlim_cur, rlim_t(enough)));
        if (wanted <= files.rlim_cur)
            return false;
        files.rlim_cur = wanted;
        return setrlimit(RLIMIT_NOFILE, &files) == 0;
    }();
    Q_UNUSED(raised);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1024;
    return files.rlim_cur == RLIM_INFINITY ? enough
                                           : long(std::min(files.rlim_cur, rlim_t(enough)));
#else
    // Sockets are no files here, and the system sets no such limit on them.
    return enough;
#endif
}
