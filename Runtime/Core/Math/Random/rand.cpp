/*
 * Holds one shared generator and hands it out by reference, so callers advance the same state.
 */
#include "Runtime/Core/Math/Random/rand.h"

#include <ctime>

Rand gScriptingRand(uint32_t(std::time(nullptr)));

Rand& GetScriptingRand()
{
    return gScriptingRand;
}
