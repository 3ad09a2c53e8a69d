#pragma once

// The standard streams of a command-line program, as each system gives them.
namespace Console {

// Standard input and output carry bytes as they are. Windows opens them in text mode, which
// would turn every LF written into CR LF and drop the CR of every CR LF read.
void useBinaryStreams();

// Whether standard output, and standard error, is a terminal (on Windows a console, not a
// file or pipe or NUL).
bool outputIsTerminal();
bool errorIsTerminal();

// Makes the terminal on standard error take the escape that erases to the end of the line
// ("\x1b[K"): on Windows that needs the console's virtual-terminal processing, which older
// consoles lack. False where it cannot; a line is then wiped by overwriting it with blanks.
bool errorErasesLines();

} // namespace Console
