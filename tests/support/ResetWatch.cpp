// The system tells the socket of a reset by itself.
#include "support/ResetWatch.h"

void watchForReset(QAbstractSocket*) {}
