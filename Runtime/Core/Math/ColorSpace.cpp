/*
 * Forwards the colour space question to an installed callback, and converts single channels with
 * piecewise curves that need no shared state.
 */
#include "Runtime/Core/Math/ColorSpace.h"

#include <cmath>

namespace
{
// Null is a constant initialiser, so a query installed by another file's static initialiser is not
// overwritten later.
ActiveColorSpaceQuery s_ActiveColorSpaceQuery = nullptr;
}

int GetActiveColorSpace()
{
    return s_ActiveColorSpaceQuery != nullptr ? s_ActiveColorSpaceQuery() : int(kUninitializedColorSpace);
}

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query)
{
    s_ActiveColorSpaceQuery = query;
}

float GammaToLinearSpace(float value)
{
    // Negative input also takes this linear piece and stays negative, whereas LinearToGammaSpace
    // returns 0 for it.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    // The exponents are the single-precision constants 0x3ED55556 and 0x3EE8BA2F.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}
