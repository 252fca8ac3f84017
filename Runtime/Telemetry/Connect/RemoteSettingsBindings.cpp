// The scripts' RemoteSettings lookups, answered by the connect client's remote settings. A null
// key or default reads as the empty string.
#include <string>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Telemetry/Connect/TavloConnectClient.h"

using TavloEngine::Connect::GetTavloConnectClient;

namespace
{
std::string RemoteSettingsText(MonoString* text)
{
    return text != nullptr ? MonoStringToCpp(text) : std::string();
}

int32_t RemoteSettings_CUSTOM_GetInt(MonoString* key, int32_t defaultValue)
{
    return GetTavloConnectClient().GetRemoteSettings().GetInt(RemoteSettingsText(key), defaultValue);
}

float RemoteSettings_CUSTOM_GetFloat(MonoString* key, float defaultValue)
{
    return GetTavloConnectClient().GetRemoteSettings().GetFloat(RemoteSettingsText(key), defaultValue);
}

MonoString* RemoteSettings_CUSTOM_GetString(MonoString* key, MonoString* defaultValue)
{
    const std::string value = GetTavloConnectClient().GetRemoteSettings().GetString(RemoteSettingsText(key),
                                                                                    RemoteSettingsText(defaultValue));
    return MonoStringNew(value.c_str());
}

bool RemoteSettings_CUSTOM_GetBool(MonoString* key, bool defaultValue)
{
    return GetTavloConnectClient().GetRemoteSettings().GetBool(RemoteSettingsText(key), defaultValue);
}

bool RemoteSettings_CUSTOM_HasKey(MonoString* key)
{
    return GetTavloConnectClient().GetRemoteSettings().HasKey(RemoteSettingsText(key));
}

int32_t RemoteSettings_CUSTOM_GetCount()
{
    return int32_t(GetTavloConnectClient().GetRemoteSettings().GetCount());
}
} // namespace

void ExportRemoteSettingsBindings()
{
    scripting_add_internal_call("TavloEngine.RemoteSettings::GetInt", (const void*)&RemoteSettings_CUSTOM_GetInt);
    scripting_add_internal_call("TavloEngine.RemoteSettings::GetFloat", (const void*)&RemoteSettings_CUSTOM_GetFloat);
    scripting_add_internal_call("TavloEngine.RemoteSettings::GetString", (const void*)&RemoteSettings_CUSTOM_GetString);
    scripting_add_internal_call("TavloEngine.RemoteSettings::GetBool", (const void*)&RemoteSettings_CUSTOM_GetBool);
    scripting_add_internal_call("TavloEngine.RemoteSettings::HasKey", (const void*)&RemoteSettings_CUSTOM_HasKey);
    scripting_add_internal_call("TavloEngine.RemoteSettings::GetCount", (const void*)&RemoteSettings_CUSTOM_GetCount);
}
