#pragma once

#include <QString>
#include <QStringList>

class ConnectionState;
class LinkHistory;
class ProgramDirectory;
class QIODevice;
class QTextStream;

// zlmr, the catalogues from the command line: list, import, export, check and find. No widgets.
namespace Zlmr {

// Exit statuses; Interrupted is the shell's own for a program ended by Ctrl+C.
enum Status { Done = 0, NotAll = 1, Failed = 2, Interrupted = 130 };

// What a command meets outside its arguments.
struct Context
{
    // The window's folder of catalogues: where a catalogue named without a folder lies.
    const ProgramDirectory& programDirectory;
    QTextStream& out;
    QTextStream& err;
    QString version;
    // err is a terminal: a command may show its progress there.
    bool errIsTerminal = false;
    // Standard input and output as bytes, for "-" as a command's input or output; a command
    // given "-" without them fails.
    QIODevice* standardInput = nullptr;
    QIODevice* standardOutput = nullptr;
    // Whether the machine is online, for a command that fetches only then; the system's own
    // when none is given.
    ConnectionState* connectionState = nullptr;
    // Standard output is a terminal: what a file holds goes there with its control characters
    // shown, not sent.
    bool outIsTerminal = false;
    // The terminal on err takes the escape that erases a line; otherwise a command that shows
    // its progress there wipes the line with blanks.
    bool errErasesLines = true;
    // Where check keeps what it finds of the links across runs; null keeps nothing.
    LinkHistory* history = nullptr;
};

// Runs the command that arguments (without the program's own name) ask for; returns the exit
// status. Problems go to err, naming the file and line they concern; results to out. First a
// file that a save cut short left half written, in the folders the command works in or in the
// state folder, is put back as it was before that save, and err says so.
int run(const QStringList& arguments, Context& context);

// Where a catalogue argument lies: a bare name ("work.zlmr") is one of the program folder, as
// the window finds its catalogues (by the name it shows there, when no file has the bytes of
// the argument: one named in Windows-1251); anything with a folder in it (by the system's own
// rules: on Windows "dir\work.zlmr" and "Z:work.zlmr" too) is a path as given, and "-" stays
// "-" (standard input or output).
QString cataloguePath(const Context& context, const QString& argument);

// "zlmr: text" on err; returns Failed.
int fail(Context& context, const QString& text);

} // namespace Zlmr
