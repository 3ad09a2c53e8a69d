#pragma once

#include "cli/CommandLine.h"
#include "cli/Zlmr.h"

// zlmr check FILE.zlmr...: the arguments are taken and checked; the link checker itself is
// not part of zlmr yet, so the command ends with a usage error.
namespace CheckCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context);

} // namespace CheckCommand
