#include "support/CutShort.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

QProcessEnvironment ownHome(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    return environment;
}

CutShort runCutShort(const CutShortRun& run)
{
    CutShort result;
    QProcess process;
    process.setProcessEnvironment(ownHome(run.home));
    const QByteArray folder = QFile::encodeName(run.readOnlyFolder);
    const QByteArray file = QFile::encodeName(run.writableFile);
    const bool root = ::geteuid() == 0;
    if (!run.readOnlyFolder.isEmpty() && !root &&
        !QFile::setPermissions(run.readOnlyFolder, QFile::ReadOwner | QFile::ExeOwner)) {
        result.err = QStringLiteral("the folder's mode cannot be set");
        return result;
    }
    const rlim_t limit = rlim_t(run.limit);
    // In the child, between fork and exec: system calls only.
    process.setChildProcessModifier([&folder, &file, root, limit] {
        if (!folder.isEmpty() && root) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0 ||
                // A bind mount takes the read-only flag of the mount it comes from.
                ::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, file.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) != 0)
                ::_exit(120);
        }
        const struct rlimit none = {0, 0};
        const struct rlimit size = {limit, limit};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    process.start(run.program, run.arguments);
    const bool finished = process.waitForFinished(60000);
    if (!run.readOnlyFolder.isEmpty() && !root)
        QFile::setPermissions(run.readOnlyFolder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    result.err = QString::fromUtf8(process.readAllStandardError());
    if (!finished) {
        process.kill();
        process.waitForFinished();
        result.err += QStringLiteral("(it did not end)");
        return result;
    }
    result.exitCode = process.exitCode();
    result.cutShort = process.exitStatus() == QProcess::CrashExit && process.exitCode() == SIGXFSZ;
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 120 &&
        !folder.isEmpty() && root)
        result.err += QStringLiteral("(the folder could not be mounted read-only)");
    return result;
}
