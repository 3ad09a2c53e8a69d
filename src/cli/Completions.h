#pragma once

#include "cli/NameTable.h"

#include <QString>

// The shell completions of zlmr, made from its table of commands and options
// (CommandLine::commands()): a command, option or choice added there is completed too.
namespace Completions {

enum class Shell { Bash, Zsh, Fish };

const NameTable<Shell>& shells();

// The script for shell: sourced by it, or installed where it looks for completions.
QString script(Shell shell);

} // namespace Completions
