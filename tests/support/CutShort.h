#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The environment of a program the test starts, with HOME and XDG_STATE_HOME (HOME/state) a
// scratch folder of the test's.
QProcessEnvironment ownHome(const QString& home);

// A program of ours run until it has written limit bytes into one file, where the system
// itself ends it: the resource limit on file sizes (RLIMIT_FSIZE) lets no write reach past
// limit, and the SIGXFSZ of the first that tries kills the program on the spot, as SIGKILL
// would: none of its own code runs, nothing it holds is closed in order. So a save is cut
// short at a byte the test chooses, every time. No core file is written.
struct CutShort
{
    // The program ran, and the system ended it at the limit.
    bool cutShort = false;
    // How it ended otherwise, and what it said.
    int exitCode = -1;
    QString err;
};

struct CutShortRun
{
    QString program;
    QStringList arguments;
    qint64 limit = 0;
    // The program's own HOME (see ownHome).
    QString home;
    // Where given, the program meets this folder as one that takes no new file, and the file
    // in it as one it may write into (a read-only mount of the folder, the file mounted
    // writable over itself, in the program's own mount namespace; for a user without the right
    // to mount, the folder's mode does it, which root does not heed).
    QString readOnlyFolder;
    QString writableFile;
};

CutShort runCutShort(const CutShortRun& run);
