#pragma once

#include "cli/CommandLine.h"
#include "cli/Zlmr.h"

// zlmr import FILE -o NAME.zlmr: a catalogue made from a bookmark file, a list of addresses or
// a UTF-8 catalogue. Nothing is written when the import fails, and an existing catalogue is
// replaced only with --force.
namespace ImportCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context);

} // namespace ImportCommand
