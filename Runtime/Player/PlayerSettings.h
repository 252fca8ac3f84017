#pragma once
// The player settings manager, as far as the core needs it: the settings do not exist until the
// global managers are loaded, and GetPlayerSettingsPtr answers null until then.
#include "Runtime/Core/Strings/CoreString.h"

class PlayerSettings
{
public:
    core::string companyName;
    core::string productName;
    bool usePlayerLog = true;
    // "m_ActiveColorSpace": 0 gamma, 1 linear.
    int m_ActiveColorSpace = 0;

    int GetColorSpace() const { return m_ActiveColorSpace; }
};

// Null before the global managers are loaded.
PlayerSettings* GetPlayerSettingsPtr();
