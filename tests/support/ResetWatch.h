#pragma once

class QAbstractSocket;

// Makes sure that a test server hears of a client that went away, a reset connection
// included: the socket is aborted, and so emits disconnected(), once a look at it finds the
// client gone. Linux tells of a reset by itself, and nothing is done there; Wine never reports
// one to the program, whose server would otherwise hold the connection for ever.
void watchForReset(QAbstractSocket* socket);
