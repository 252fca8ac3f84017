/*
 * Stores and reads player preferences through the platform's user defaults. The PlayerPrefs
 * setters and getters first check that the key can be a platform string, then replace its "@"
 * characters, so both sides reach the same entry. Reads go through one shared MacUserDefaults
 * object, which keeps the last value read and returns a pointer to it. Setters call the platform
 * directly, and without a platform they do nothing.
 */
#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Player/PlayerPrefs.h"

// An empty code has to be turned away first: strchr also finds the terminating null of its list,
// so '\0' would pass for an integer. Integers are judged by the first character alone, but "f" and
// "d" must match whole, so "fd" is kOther.
MacPreferenceValue::Kind GetPreferenceKindOfNumber(const char* objCType)
{
    if (objCType == nullptr || objCType[0] == '\0')
        return MacPreferenceValue::kOther;
    if (strchr("cCiIsSlLqQ", objCType[0]) != nullptr)
        return MacPreferenceValue::kInteger;
    if (strcmp(objCType, "f") == 0)
        return MacPreferenceValue::kFloat;
    if (strcmp(objCType, "d") == 0)
        return MacPreferenceValue::kDouble;
    return MacPreferenceValue::kOther;
}

const MacPreferenceValue* MacUserDefaults::ValueForKey(const std::string& key) const
{
    MacPlatform* platform = GetMacPlatform();
    // Cleared before each read, so no field of the previous value remains. The returned pointer
    // refers to this member: a second lookup overwrites what the first one gave, and callers must
    // take what they need before it.
    m_Read = MacPreferenceValue();
    return platform != nullptr && platform->UserDefaultsValueForKey(key, m_Read) ? &m_Read : nullptr;
}

void MacUserDefaults::RemoveObject(const std::string& key)
{
    if (MacPlatform* platform = GetMacPlatform())
        platform->UserDefaultsRemoveObject(key);
}

void MacUserDefaults::SetInteger(const std::string& key, long long value)
{
    if (MacPlatform* platform = GetMacPlatform())
        platform->UserDefaultsSetInteger(key, value);
}

std::vector<std::string> MacUserDefaults::AllKeys() const
{
    MacPlatform* platform = GetMacPlatform();
    return platform != nullptr ? platform->UserDefaultsCopyKeys() : std::vector<std::string>();
}

void MacUserDefaults::RegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults)
{
    if (MacPlatform* platform = GetMacPlatform())
        platform->UserDefaultsRegisterDefaults(defaults);
}

void MacUserDefaults::Clear()
{
    // AllKeys returns its own list, so removing entries does not disturb the loop. The keys are
    // already in stored form and are passed on as they are.
    for (const std::string& key : AllKeys())
        RemoveObject(key);
}

MacUserDefaults& GetStandardUserDefaults()
{
    static MacUserDefaults s_Defaults;
    return s_Defaults;
}

// The mapping is not one to one: "a@b" becomes "a_b" and so shares the entry of the key "a_b".
std::string GetPreferencesKey(const std::string& key)
{
    std::string mangled = key;
    std::replace(mangled.begin(), mangled.end(), '@', '_');
    return mangled;
}

void RegisterDefaultPreferences()
{
    if (MacPlatform* platform = GetMacPlatform())
        GetStandardUserDefaults().RegisterDefaults(platform->GetDefaultPreferences());
}

namespace
{
// What the system makes a platform string of.
bool IsPlatformString(const std::string& text)
{
    // The size test comes first because it makes the conversion to int valid; longer text never
    // reaches the UTF-8 check.
    return text.size() <= size_t(INT_MAX) && IsStringValidUTF8(text.data(), int(text.size()));
}

// The single way for the getters and HasKey to read. Null covers a key that makes no platform
// string, a missing platform and a missing value alike, so callers need only one test.
const MacPreferenceValue* Lookup(const std::string& key)
{
    return IsPlatformString(key) ? GetStandardUserDefaults().ValueForKey(GetPreferencesKey(key)) : nullptr;
}

// The platform to store under the key, null when the key makes no platform string.
MacPlatform* StoreFor(const std::string& key)
{
    return IsPlatformString(key) ? GetMacPlatform() : nullptr;
}
} // namespace

// True is returned whether or not anything was stored, as in the other two setters.
bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    if (MacPlatform* platform = StoreFor(key))
        platform->UserDefaultsSetInteger(GetPreferencesKey(key), value);
    return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    if (MacPlatform* platform = StoreFor(key))
        platform->UserDefaultsSetFloat(GetPreferencesKey(key), value);
    return true;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    MacPlatform* platform = StoreFor(key);
    // The value is held to the same rule as the key. When it fails, the entry keeps what it held
    // before.
    if (platform != nullptr && IsPlatformString(value))
        platform->UserDefaultsSetObject(GetPreferencesKey(key), value);
    return true;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    // Only the integer kind is accepted, so a stored 2.0 gives the default. A stored 4294967297
    // (2^32 + 1) reads as 1.
    const MacPreferenceValue* value = Lookup(key);
    // A number's intValue keeps the low 32 bits.
    return value != nullptr && value->kind == MacPreferenceValue::kInteger ? int(uint32_t(value->integer))
                                                                           : defaultValue;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    const MacPreferenceValue* value = Lookup(key);
    // SetFloat stores single precision, while a property list's real arrives as a double, so both
    // kinds are accepted. The double is narrowed to float on return.
    if (value == nullptr || (value->kind != MacPreferenceValue::kFloat && value->kind != MacPreferenceValue::kDouble))
        return defaultValue;
    return float(value->real);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    const MacPreferenceValue* value = Lookup(key);
    // The text is copied out of the shared value here, so the result outlives the next lookup.
    return value != nullptr && value->kind == MacPreferenceValue::kString ? value->text : defaultValue;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    // The kind is not looked at: a key holding a date or an array exists here, though each typed
    // getter returns its default for it. Registered defaults count too.
    return Lookup(key) != nullptr;
}

// Removes the application's own value only; if the bundle registered a default for the key, later
// reads return that.
void PlayerPrefs::DeleteKey(const std::string& key)
{
    if (IsPlatformString(key))
        GetStandardUserDefaults().RemoveObject(GetPreferencesKey(key));
}

void PlayerPrefs::DeleteAll()
{
    // Every domain's keys: removing one of another domain's leaves its value in place.
    MacUserDefaults& defaults = GetStandardUserDefaults();
    const std::vector<std::string> keys = defaults.AllKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        defaults.RemoveObject(keys[i]);
}

void PlayerPrefs::Sync()
{
    if (MacPlatform* platform = GetMacPlatform())
        platform->UserDefaultsSynchronize();
}
