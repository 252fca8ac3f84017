#include "Runtime/Player/PlayerSettings.h"

namespace
{
PlayerSettings* s_PlayerSettings = nullptr;
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return s_PlayerSettings;
}

void SetPlayerSettingsPtr(PlayerSettings* settings)
{
    s_PlayerSettings = settings;
}

PlayerSettings& GetDefaultPlayerSettings()
{
    static PlayerSettings s_Defaults = []
    {
        PlayerSettings settings;
        settings.companyName = "unknown";
        settings.productName = "unknown";
        return settings;
    }();
    return s_Defaults;
}
