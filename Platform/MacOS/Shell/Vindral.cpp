#include "Platform/MacOS/Shell/Vindral.h"

#include <string>

#include "Platform/MacOS/Shell/LauncherDialog.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

const char* const kWindowTitleAppend = " Configuration";

namespace
{
MacPreferenceValue Integer(long long value)
{
    MacPreferenceValue preference;
    preference.kind = MacPreferenceValue::kInteger;
    preference.integer = value;
    return preference;
}

// A stored key name that names a key replaces the button; anything else leaves it.
void ApplyKey(const std::string& key, int& button)
{
    const int code = StringToKey(PlayerPrefs::GetString(key));
    if (code != 0)
        button = code;
}

void ApplyNumber(const std::string& key, int& value)
{
    const std::string text = PlayerPrefs::GetString(key);
    if (!text.empty() && IsStringNumber(text))
        value = StringToInt(text);
}
} // namespace

void LoadUserConfiguredInput()
{
    for (InputAxis& axis : GetInputManager().GetInputAxes())
    {
        const std::string& name = axis.m_Name;
        if (axis.type == InputAxis::kJoystickAxis)
        {
            ApplyNumber("__Input Joystick Number " + name, axis.joyNum);
            ApplyNumber("__Input Joystick Axis " + name, axis.axis);
        }
        else if (axis.type == InputAxis::kKeyOrMouseButton)
        {
            ApplyKey("__Input Key Pos" + name, axis.positiveButton);
            ApplyKey("__Input Key Neg" + name, axis.negativeButton);
            ApplyKey("__Input Key Alt Pos" + name, axis.altPositiveButton);
            ApplyKey("__Input Key Alt Neg" + name, axis.altNegativeButton);
        }
    }
}

bool DisplayVindralIfNecessary()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return true;
    const std::string title = std::string(settings->productName.c_str()) + kWindowTitleAppend;
    if (settings->displayResolutionDialog == 0)
        return true;

    ScreenManager::Resolution size;
    size.width = settings->defaultScreenWidth;
    size.height = settings->defaultScreenHeight;
    if (settings->defaultIsNativeResolution && settings->defaultIsFullScreen)
        if (ScreenManager* screen = GetScreenManagerPtr())
            size = screen->GetCurrentResolution();
    const QualitySettings* quality = GetQualitySettingsPtr();
    MacUserDefaults& defaults = GetStandardUserDefaults();
    // Registered defaults: they apply only where the user has no value of their own.
    defaults.RegisterDefaults({
        {"Screenmanager Resolution Width", Integer(size.width)},
        {"Screenmanager Resolution Height", Integer(size.height)},
        {"Screenmanager Is Fullscreen mode", Integer(settings->defaultIsFullScreen ? 1 : 0)},
        {"TavloGraphicsQuality", Integer(quality != nullptr ? quality->GetCurrentIndex() : 0)},
        {"Screenmanager Press alt to display", Integer(settings->displayResolutionDialog != 1 ? 1 : 0)},
    });
    LoadUserConfiguredInput();

    const MacPreferenceValue* pressAlt = defaults.ValueForKey("Screenmanager Press alt to display");
    const bool onlyWithAlt =
        pressAlt == nullptr || pressAlt->kind != MacPreferenceValue::kInteger || pressAlt->integer != 0;
    MacPlatform& platform = *GetMacPlatform();
    const bool show = platform.IsOptionKeyHeld() || !onlyWithAlt ||
                      (settings->displayResolutionDialog == 2 && HasARGV("show-screen-selector"));
    if (!show)
        return true;
    Vindral dialog;
    if (!platform.RunLauncherDialog(title, dialog))
        printf_console("Couldn't load Screen selector nib!\n");
    return true;
}
