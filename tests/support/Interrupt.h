#pragma once

class QProcess;

// Ctrl+C as the terminal sends it: SIGINT, or on Windows the console's Ctrl+C or Ctrl+Break
// event. Each is false where it cannot be sent (on Windows, without a console).

// To this very process.
bool interruptThisProcess();

// Makes a program the test is about to start one that interrupt() reaches: on Windows, one in
// the test's own console.
void prepareInterruptible(QProcess& program);
// To a program the test started (on Windows: to every program of the console, the test's own
// Ctrl+C then ignored for good).
bool interrupt(QProcess& program);
