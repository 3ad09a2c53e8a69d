#pragma once

#include "cli/CommandLine.h"
#include "cli/Zlmr.h"

// zlmr list [DIR]: the catalogues of the program folder, or of DIR, by the window's rule (every
// file whose name holds ".zlmr", in name order), each with its entry count and title.
namespace ListCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context);

} // namespace ListCommand
