#include "Runtime/Core/Math/ColorSpace.h"

#include "Runtime/Player/PlayerSettings.h"

int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kUninitializedColorSpace;
    return settings->GetColorSpace();
}
