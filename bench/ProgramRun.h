#pragma once

// Programs run as a shell runs them, for the benchmarks that measure a whole run: its wall time
// and its peak resident memory.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace Bench {

struct Measure
{
    double ms = 0;
    double peakMiB = 0;
    int status = -1;
};

inline double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The program to measure: ZLMR_PROGRAM in the environment names another build of zlmr, to
// measure it the same way.
inline QByteArray zlmrProgram(const char* built)
{
    return qEnvironmentVariableIsSet("ZLMR_PROGRAM") ? qgetenv("ZLMR_PROGRAM") : QByteArray(built);
}

// One run of program with arguments, its output thrown away. The peak counts from the size
// of this process when it starts the program (the kernel carries it over): a benchmark keeps
// itself small, and prints the peak of a run that does nothing beside its figures.
inline Measure runOnce(const QByteArray& program, const QStringList& arguments)
{
    std::vector<QByteArray> storage{program};
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measure measure;
    const double start = nowMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return measure;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return measure;
    measure.ms = nowMs() - start;
    measure.peakMiB = double(usage.ru_maxrss) / 1024.0;
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measure;
}

// The median time of rounds runs and the largest peak among them; every run must end with
// status, or the benchmark ends.
inline Measure run(const QByteArray& program, int rounds, const QStringList& arguments, int status)
{
    std::vector<double> times;
    Measure result;
    for (int i = 0; i < rounds; ++i) {
        const Measure one = runOnce(program, arguments);
        if (one.status != status) {
            std::fprintf(stderr, "%s %s: exit status %d, not %d\n", program.constData(),
                         qPrintable(arguments.join(u' ')), one.status, status);
            std::exit(1);
        }
        times.push_back(one.ms);
        result.peakMiB = std::max(result.peakMiB, one.peakMiB);
    }
    std::sort(times.begin(), times.end());
    result.ms = times[times.size() / 2];
    result.status = status;
    return result;
}

} // namespace Bench
