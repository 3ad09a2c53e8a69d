#pragma once

// How many files, sockets among them, the process may have open at once.
namespace OpenFiles {

// The limit, raised first as far as the system lets the process raise it itself (from the
// soft limit towards the hard one, a desktop session's 1,024 towards its 524,288, say): a link
// test keeps a connection open for each host it may come back to, and a run over thousands of
// hosts would otherwise have to close them and open them again. The program waits on its
// sockets with poll, never select, so more than 1,024 of them do no harm. Raised once; later
// calls tell the limit as it then is.
long raisedLimit();

} // namespace OpenFiles
