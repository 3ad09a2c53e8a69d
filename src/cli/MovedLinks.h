#pragma once

#include "cli/Zlmr.h"

#include <QString>

#include <map>
#include <vector>

// zlmr check --update-moved: the links a run found moved for good, rewritten in their
// catalogues through the checked writer, each change told; --dry-run tells them only.
namespace MovedLinks {

struct Move
{
    // 0 for the catalogue's first entry.
    int entry = 0;
    QString link;
    QString movedTo;
};

// By catalogue, in the order given.
using Moves = std::vector<std::pair<QString, std::vector<Move>>>;

// Rewrites (or, with dryRun, only tells) the moves, each catalogue read again as it is now: an
// entry whose link changed since the run read it is left as it is, and said so. The changes go
// to out, and so does what was done; errors to err. Failed when a catalogue could not be read
// or written, Done otherwise.
int update(Zlmr::Context& context, QTextStream& out, const Moves& moves, bool dryRun);

} // namespace MovedLinks
