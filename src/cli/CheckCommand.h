#pragma once

#include "cli/CommandLine.h"
#include "cli/Zlmr.h"

// zlmr check FILE.zlmr...: tests every link of the catalogues with the window's link checker
// and prints what each fetch found, then the summary. Done when every entry got "+", NotAll
// when any got "-" or no mark, Failed when a catalogue could not be read.
namespace CheckCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context);

} // namespace CheckCommand
