#pragma once

// Whether the test runs under Wine rather than on a system of its own. Some of what a test
// checks cannot be seen there: Wine's Schannel takes any server's certificate, and curl offers
// a server no HTTP/2 over TLS under Wine (it leaves ALPN out there).
bool underWine();
