#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"

#include <algorithm>
#include <cstdint>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Player/PlayerPrefs.h"

const MacPreferenceValue* MacUserDefaults::ValueForKey(const std::string& key) const
{
    auto found = m_Values.find(key);
    if (found != m_Values.end())
        return &found->second;
    found = m_Registered.find(key);
    return found != m_Registered.end() ? &found->second : nullptr;
}

void MacUserDefaults::SetObject(const std::string& key, const MacPreferenceValue& value)
{
    m_Values[key] = value;
}

void MacUserDefaults::RemoveObject(const std::string& key)
{
    m_Values.erase(key);
}

std::vector<std::string> MacUserDefaults::AllKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    for (const auto& entry : m_Registered)
        if (m_Values.count(entry.first) == 0)
            keys.push_back(entry.first);
    return keys;
}

void MacUserDefaults::RegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults)
{
    for (const auto& entry : defaults)
        m_Registered[entry.first] = entry.second;
}

void MacUserDefaults::Clear()
{
    m_Values.clear();
    m_Registered.clear();
}

MacUserDefaults& GetStandardUserDefaults()
{
    static MacUserDefaults s_Defaults;
    return s_Defaults;
}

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
const MacPreferenceValue* Lookup(const std::string& key)
{
    return GetStandardUserDefaults().ValueForKey(GetPreferencesKey(key));
}

bool Store(const std::string& key, const MacPreferenceValue& value)
{
    GetStandardUserDefaults().SetObject(GetPreferencesKey(key), value);
    return true;
}
} // namespace

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    MacPreferenceValue stored;
    stored.kind = MacPreferenceValue::kInteger;
    stored.integer = value;
    return Store(key, stored);
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    MacPreferenceValue stored;
    stored.kind = MacPreferenceValue::kFloat;
    stored.real = value;
    return Store(key, stored);
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    MacPreferenceValue stored;
    stored.kind = MacPreferenceValue::kString;
    stored.text = value;
    return Store(key, stored);
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    const MacPreferenceValue* value = Lookup(key);
    // A number's intValue keeps the low 32 bits.
    return value != nullptr && value->kind == MacPreferenceValue::kInteger ? int(uint32_t(value->integer))
                                                                           : defaultValue;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    const MacPreferenceValue* value = Lookup(key);
    if (value == nullptr || (value->kind != MacPreferenceValue::kFloat && value->kind != MacPreferenceValue::kDouble))
        return defaultValue;
    return float(value->real);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    const MacPreferenceValue* value = Lookup(key);
    return value != nullptr && value->kind == MacPreferenceValue::kString ? value->text : defaultValue;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return Lookup(key) != nullptr;
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    GetStandardUserDefaults().RemoveObject(GetPreferencesKey(key));
}

void PlayerPrefs::DeleteAll()
{
    MacUserDefaults& defaults = GetStandardUserDefaults();
    for (const std::string& key : defaults.AllKeys())
        defaults.RemoveObject(key);
}

void PlayerPrefs::Sync()
{
    // Held in memory: nothing to write.
}
