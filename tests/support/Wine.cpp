#include "support/Wine.h"

bool underWine()
{
    return false;
}
