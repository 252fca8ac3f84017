/*
 * Forwards string preferences to the one installed store and builds the booleans on top of them as
 * the words "yes" and "no".
 */
#include "Runtime/Core/SystemInfo/GlobalPreferences.h"

#include <cstring>

namespace
{
GlobalPreferenceStore* s_Store = nullptr;
}

void SetGlobalPreferenceStore(GlobalPreferenceStore* store)
{
    s_Store = store;
}

GlobalPreferenceStore* GetGlobalPreferenceStore()
{
    return s_Store;
}

core::string GetGlobalPreference(const char* key)
{
    core::string value;
    // A new empty string is returned on failure, so anything Get wrote into value before failing
    // is dropped.
    if (s_Store == nullptr || !s_Store->Get(key, value))
        return core::string();
    return value;
}

bool GetGlobalBoolPreference(const char* key, bool defaultValue)
{
    const core::string value = GetGlobalPreference(key);
    // The match is exact: an absent key arrives as an empty string and, like "Yes" or "1", falls
    // through to the default.
    if (strcmp(value.c_str(), "yes") == 0)
        return true;
    if (strcmp(value.c_str(), "no") == 0)
        return false;
    return defaultValue;
}

bool SetGlobalPreference(const char* key, const char* value)
{
    return s_Store != nullptr && s_Store->Set(key, value);
}

void SetGlobalBoolPreference(const char* key, bool value)
{
    SetGlobalPreference(key, value ? "yes" : "no");
}
