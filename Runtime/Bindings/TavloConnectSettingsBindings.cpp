// Internal calls of TavloEngine.Connect.TavloConnectSettings and TavloEngine.Connect.TavloAdsSettings.
// Without the connect settings loaded a get answers its type's default and a set does nothing.
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"

namespace
{
// Finds the ads settings as a member of the connect settings, so the pointer leads into that
// object and must not outlive it. The ads calls below ask for it anew each time and keep nothing
// between calls. One null answer covers them too: without the outer object there are no ads
// settings either.
TavloAdsSettings* ConnectAdsSettings()
{
    TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    // The test has to come before the member's address is taken. An address worked out from a null
    // object need not be null itself, and the callers' own checks would then let it through.
    return settings != nullptr ? &settings->m_TavloAdsSettings : nullptr;
}

// Passes the size along with the characters, so the std::string takes the whole text. Built from
// c_str() alone it would end at the first zero byte.
MonoString* NewConnectString(const core::string& text)
{
    return MonoStringNew(std::string(text.c_str(), text.size()));
}

core::string ConnectStringFromManaged(MonoString* text)
{
    // The named local keeps the characters alive while core::string copies them by pointer and
    // size.
    const std::string utf8 = MonoStringToCpp(text);
    return core::string(utf8.c_str(), utf8.size());
}

// False stands both for settings that are switched off and for settings that are not loaded; a
// script cannot tell the two apart from this answer.
bool TavloConnectSettings_Get_Custom_PropEnabled()
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    return settings != nullptr && settings->m_Enabled;
}
// Gets read the field directly, but sets go through the class's own setter, so whatever the class
// ties to a change stays in one place. Keep new setters to the same pattern.
void TavloConnectSettings_Set_Custom_PropEnabled(bool value)
{
    if (TavloConnectSettings* settings = GetTavloConnectSettingsPtr())
        settings->SetEnabled(value);
}
bool TavloConnectSettings_Get_Custom_PropTestMode()
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    return settings != nullptr && settings->m_TestMode;
}
void TavloConnectSettings_Set_Custom_PropTestMode(bool value)
{
    if (TavloConnectSettings* settings = GetTavloConnectSettingsPtr())
        settings->SetTestMode(value);
}
MonoString* TavloConnectSettings_Get_Custom_PropTestEventUrl()
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    // Missing settings yield an empty core::string, which takes the same conversion as a real URL.
    // The temporary lives until the end of the full expression, long enough for NewConnectString
    // to copy it.
    return NewConnectString(settings != nullptr ? settings->m_TestEventUrl : core::string());
}
void TavloConnectSettings_Set_Custom_PropTestEventUrl(MonoString* value)
{
    // The managed string is converted only inside the branch, so without settings the value is not
    // looked at.
    if (TavloConnectSettings* settings = GetTavloConnectSettingsPtr())
        settings->SetTestEventUrl(ConnectStringFromManaged(value));
}
MonoString* TavloConnectSettings_Get_Custom_PropTestConfigUrl()
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    return NewConnectString(settings != nullptr ? settings->m_TestConfigUrl : core::string());
}
void TavloConnectSettings_Set_Custom_PropTestConfigUrl(MonoString* value)
{
    if (TavloConnectSettings* settings = GetTavloConnectSettingsPtr())
        settings->SetTestConfigUrl(ConnectStringFromManaged(value));
}

// Answers the ads settings' own flag. The connect settings' m_Enabled is a separate value and is
// not consulted here, so ads can read as enabled while the connect settings read as disabled.
bool TavloAdsSettings_Get_Custom_PropEnabled()
{
    const TavloAdsSettings* ads = ConnectAdsSettings();
    return ads != nullptr && ads->m_Enabled;
}
void TavloAdsSettings_Set_Custom_PropEnabled(bool value)
{
    if (TavloAdsSettings* ads = ConnectAdsSettings())
        ads->SetEnabled(value);
}
// The platform crosses from managed code as a plain int and is only cast here; what a given number
// means is left to the ads settings.
bool TavloAdsSettings_CUSTOM_IsPlatformEnabled(int platform)
{
    const TavloAdsSettings* ads = ConnectAdsSettings();
    return ads != nullptr && ads->IsPlatformEnabled(RuntimePlatform(platform));
}
void TavloAdsSettings_CUSTOM_SetPlatformEnabled(int platform, bool value)
{
    if (TavloAdsSettings* ads = ConnectAdsSettings())
        ads->SetPlatformEnabled(RuntimePlatform(platform), value);
}
bool TavloAdsSettings_Get_Custom_PropInitializeOnStartup()
{
    const TavloAdsSettings* ads = ConnectAdsSettings();
    return ads != nullptr && ads->m_InitializeOnStartup;
}
void TavloAdsSettings_Set_Custom_PropInitializeOnStartup(bool value)
{
    if (TavloAdsSettings* ads = ConnectAdsSettings())
        ads->SetInitializeOnStartup(value);
}
// Separate from the connect settings' test mode: setting one through these calls does not write
// the other.
bool TavloAdsSettings_Get_Custom_PropTestMode()
{
    const TavloAdsSettings* ads = ConnectAdsSettings();
    return ads != nullptr && ads->m_TestMode;
}
void TavloAdsSettings_Set_Custom_PropTestMode(bool value)
{
    if (TavloAdsSettings* ads = ConnectAdsSettings())
        ads->SetTestMode(value);
}
// The game id is kept per platform, which is why this is a method with an argument and not a
// property like the URLs.
MonoString* TavloAdsSettings_CUSTOM_GetGameId(int platform)
{
    const TavloAdsSettings* ads = ConnectAdsSettings();
    return NewConnectString(ads != nullptr ? ads->GetGameId(RuntimePlatform(platform)) : core::string());
}
void TavloAdsSettings_CUSTOM_SetGameId(int platform, MonoString* gameId)
{
    if (TavloAdsSettings* ads = ConnectAdsSettings())
        ads->SetGameId(RuntimePlatform(platform), ConnectStringFromManaged(gameId));
}

// Deducing the pointer type lets one helper take every signature used below. The cast then erases
// that type, so the compiler cannot notice when a function's parameters or result differ from the
// managed declaration; change both sides together.
template<class Function>
void AddConnectSettingsCall(const char* name, Function function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Properties are registered under their accessor names, so testMode needs both get_testMode and
// set_testMode. The text has to match the managed namespace, class and method exactly, and must be
// registered before a script first makes the call.
void ExportTavloConnectSettingsBindings()
{
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::get_enabled",
                           &TavloConnectSettings_Get_Custom_PropEnabled);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::set_enabled",
                           &TavloConnectSettings_Set_Custom_PropEnabled);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::get_testMode",
                           &TavloConnectSettings_Get_Custom_PropTestMode);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::set_testMode",
                           &TavloConnectSettings_Set_Custom_PropTestMode);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::get_testEventUrl",
                           &TavloConnectSettings_Get_Custom_PropTestEventUrl);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::set_testEventUrl",
                           &TavloConnectSettings_Set_Custom_PropTestEventUrl);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::get_testConfigUrl",
                           &TavloConnectSettings_Get_Custom_PropTestConfigUrl);
    AddConnectSettingsCall("TavloEngine.Connect.TavloConnectSettings::set_testConfigUrl",
                           &TavloConnectSettings_Set_Custom_PropTestConfigUrl);
}

// IsPlatformEnabled, SetPlatformEnabled, GetGameId and SetGameId are ordinary methods and carry no
// get_ or set_ prefix; the other names are property accessors.
void ExportTavloAdsSettingsBindings()
{
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::get_enabled",
                           &TavloAdsSettings_Get_Custom_PropEnabled);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::set_enabled",
                           &TavloAdsSettings_Set_Custom_PropEnabled);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::IsPlatformEnabled",
                           &TavloAdsSettings_CUSTOM_IsPlatformEnabled);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::SetPlatformEnabled",
                           &TavloAdsSettings_CUSTOM_SetPlatformEnabled);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::get_initializeOnStartup",
                           &TavloAdsSettings_Get_Custom_PropInitializeOnStartup);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::set_initializeOnStartup",
                           &TavloAdsSettings_Set_Custom_PropInitializeOnStartup);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::get_testMode",
                           &TavloAdsSettings_Get_Custom_PropTestMode);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::set_testMode",
                           &TavloAdsSettings_Set_Custom_PropTestMode);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::GetGameId", &TavloAdsSettings_CUSTOM_GetGameId);
    AddConnectSettingsCall("TavloEngine.Connect.TavloAdsSettings::SetGameId", &TavloAdsSettings_CUSTOM_SetGameId);
}
