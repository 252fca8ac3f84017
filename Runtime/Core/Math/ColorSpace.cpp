#include "Runtime/Core/Math/ColorSpace.h"

int GetActiveColorSpace()
{
    // The player settings manager does not exist in this build yet, so there is no stored colour
    // space to report.
    return kUninitializedColorSpace;
}
