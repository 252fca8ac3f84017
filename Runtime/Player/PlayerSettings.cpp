#include "Runtime/Player/PlayerSettings.h"

PlayerSettings* GetPlayerSettingsPtr()
{
    // The global managers are not loaded by this player yet.
    return nullptr;
}
