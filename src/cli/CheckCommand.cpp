#include "cli/CheckCommand.h"

namespace CheckCommand {

int run(const CommandLine::Invocation& invocation, Zlmr::Context& context)
{
    // What is to come: each operand through Zlmr::cataloguePath, the "format", "parallel",
    // "per-host" and "timeout" options (already checked by the parser) over the settings.
    Q_UNUSED(invocation);
    return Zlmr::fail(context, QStringLiteral("check: not available yet"));
}

} // namespace CheckCommand
