#pragma once

#include "cli/CommandLine.h"
#include "cli/NameTable.h"
#include "cli/Zlmr.h"

// zlmr find TEXT [CATALOGUE...]: the entries whose link or description holds TEXT, letter case
// aside (or matches it, with --regex), in every catalogue of the program folder or in those
// named; a line per entry, "CATALOGUE:NUMBER: LINK — DESCRIPTION", or one json document. Exit
// status as grep's: 0 something matched, 1 nothing did, 2 an error.
namespace FindCommand {

enum class Format { Text, Json };
// By the names --format takes; the first is the default.
const NameTable<Format>& formats();

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context);

} // namespace FindCommand
