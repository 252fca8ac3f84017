#pragma once
// Marrowyn's player preferences: the application's user defaults (here held in memory, in the
// application's domain over the registered defaults of the bundle), keys with every "@" made "_".
// The values keep their kind: an integer never reads as a float or a string, nor the reverse.
// Main thread.
#include <map>
#include <string>
#include <vector>

struct MacPreferenceValue
{
    enum Kind
    {
        kInteger,
        kFloat,  // a single-precision number
        kDouble, // a double, as a property list's real holds
        kString,
    };
    Kind kind = kInteger;
    long long integer = 0;
    double real = 0.0;
    std::string text;
};

class MacUserDefaults
{
public:
    // The application's value of the key, else its registered default; null when neither.
    const MacPreferenceValue* ValueForKey(const std::string& key) const;
    void SetObject(const std::string& key, const MacPreferenceValue& value);
    void RemoveObject(const std::string& key);
    // Every key of the application's values and of the registered defaults.
    std::vector<std::string> AllKeys() const;
    // Merged into the registration domain, which removing never touches.
    void RegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults);
    // Both domains emptied, as at a new process's start.
    void Clear();

private:
    std::map<std::string, MacPreferenceValue> m_Values;
    std::map<std::string, MacPreferenceValue> m_Registered;
};

MacUserDefaults& GetStandardUserDefaults();
// The key as the user defaults hold it: every "@" replaced by "_".
std::string GetPreferencesKey(const std::string& key);
// Registers the bundle's "DefaultPreferences.plist" (as the platform read it) at launch.
void RegisterDefaultPreferences();
