#include "support/Interrupt.h"

#include <QProcess>

#include <windows.h>

namespace {

// Ctrl+C and Ctrl+Break go through a console. A test run from pipes may have none (Wine gives
// a program one when its standard input is a terminal): it then gets one of its own, which the
// programs it starts share. Its standard handles stay the pipes they were.
bool haveConsole()
{
    static const bool console = [] {
        if (GetConsoleCP() != 0)
            return true;
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        const bool made = AllocConsole() != 0;
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, error);
        return made;
    }();
    return console;
}

} // namespace

// Every process of the console gets it: the test's own (which has no other).
bool interruptThisProcess()
{
    return haveConsole() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

void prepareInterruptible(QProcess& program)
{
    haveConsole();
    program.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        // In the test's console, where Ctrl+C is sent.
        arguments->flags &= ~DWORD(CREATE_NO_WINDOW);
    });
}

// Ctrl+C goes to every process of the console: the test itself lets it pass from now on, and
// the programs it starts after this are born letting it pass too.
bool interrupt(QProcess&)
{
    return haveConsole() && SetConsoleCtrlHandler(nullptr, TRUE) &&
           GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}
