// Windows has no powers that a thread could put down for a while: the tests that need an
// ordinary user's view of permissions look for one (runningAsRoot()) and skip without it.
#include "support/Powers.h"

WithoutPowers::WithoutPowers(int) {}

WithoutPowers::~WithoutPowers() = default;

void WithoutPowers::restore() {}

bool WithoutPowers::runningAsRoot()
{
    return false;
}
