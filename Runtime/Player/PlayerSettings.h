#pragma once
// The player settings, as far as the player needs them so far. The stored settings manager (loaded
// from "globalgamemanagers" into manager slot 0) is not read yet: until it is, the player installs
// a record of defaults at engine start (PlayerInitEngineNoGraphics) and tests install their own.
// GetPlayerSettingsPtr answers null until one is installed. Main thread.
#include "Runtime/Core/Strings/CoreString.h"

class PlayerSettings
{
public:
    core::string companyName;
    core::string productName;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    // "m_ActiveColorSpace": 0 gamma, 1 linear.
    int m_ActiveColorSpace = 0;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool usePlayerLog = true;
    bool forceSingleInstance = false;

    int GetColorSpace() const { return m_ActiveColorSpace; }
};

// Null before settings are installed.
PlayerSettings* GetPlayerSettingsPtr();
// Installs the settings record (not owned; null removes it). Tests use it to stand in settings.
void SetPlayerSettingsPtr(PlayerSettings* settings);
// The record the player uses while the stored settings cannot be read: the defaults above, with
// "unknown" for the company and product names.
PlayerSettings& GetDefaultPlayerSettings();
