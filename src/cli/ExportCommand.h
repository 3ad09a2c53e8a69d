#pragma once

#include "cli/CommandLine.h"
#include "cli/NameTable.h"
#include "cli/Zlmr.h"
#include "interchange/CatalogueExport.h"

// zlmr export NAME.zlmr -o FILE: the catalogue as a bookmark file, markdown or text. An
// existing FILE is replaced only with --force, and never by the catalogue's own file.
namespace ExportCommand {

// The formats by the names --format takes; the first is the default.
const NameTable<CatalogueExport::Format>& formats();

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context);

} // namespace ExportCommand
