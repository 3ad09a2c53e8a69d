// zlmr: the catalogues from the command line. Everything but the process lives in the library.
#include "Settings.h"
#include "cli/Zlmr.h"
#include "platform/Console.h"
#include "platform/FileName.h"
#include "platform/LinkHistory.h"
#include "platform/ProgramDirectory.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zlmr"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELMORA_VERSION));

    QtProgramDirectory programDirectory;
    // An installed zlmr works on the window's catalogues: the user's folder is made and the
    // defaults copied in as the window does at its start. Where that cannot be done, the
    // command that needs the folder says what it finds there.
    (void)programDirectory.prepare();
    QTextStream out(stdout);
    QTextStream err(stderr);
    // "-": the bytes of a catalogue or an export, read or written as they are.
    Console::useBinaryStreams();
    QFile standardInput;
    QFile standardOutput;
    if (!standardInput.open(stdin, QIODevice::ReadOnly))
        standardInput.close();
    if (!standardOutput.open(stdout, QIODevice::WriteOnly))
        standardOutput.close();
    // Opened only by a command that uses it.
    SqliteLinkHistory history(programDirectory.historyFolder() + u'/' +
                                  SqliteLinkHistory::fileName(),
                              Settings::historyCliWaitMs);
    Zlmr::Context context{programDirectory,
                          out,
                          err,
                          QStringLiteral(ZELMORA_VERSION),
                          Console::errorIsTerminal(),
                          standardInput.isOpen() ? &standardInput : nullptr,
                          standardOutput.isOpen() ? &standardOutput : nullptr};
    context.outIsTerminal = Console::outputIsTerminal();
    context.errErasesLines = !context.errIsTerminal || Console::errorErasesLines();
    context.history = &history;
    // By their bytes: a file named in Windows-1251 is found by the name it has.
    int status = Zlmr::run(FileName::arguments(argc, argv), context);

    // The problems first: they were met before the closing summary. A result that never
    // reached its reader (a full disk, a closed pipe) is no success.
    err.flush();
    out.flush();
    const bool bytesWritten = !standardOutput.isOpen() || standardOutput.flush();
    if (out.status() != QTextStream::Ok || !bytesWritten || std::fflush(stdout) != 0) {
        err << "zlmr: the output could not be written\n";
        status = Zlmr::Failed;
    }
    err.flush();
    return status;
}
