#pragma once
// Marrowyn's player preferences: the application's standard user defaults, reached through the
// platform (the application's domain over the registered defaults of the bundle), keys with every
// "@" made "_". The values keep their kind: an integer never reads as a float or a string, nor the
// reverse. A key or string that is not UTF-8 makes no platform string: getters give their default
// and setters store nothing. Without a platform nothing is stored. Main thread.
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
        kOther, // any other number or object (a date, data, an array): it reads as no kind here
    };
    Kind kind = kInteger;
    long long integer = 0;
    double real = 0.0;
    std::string text;
};

// The kind of a number of the type code (objCType): "c C i I s S l L q Q" first are integers, "f"
// and "d" exactly are the float and the double, anything else (or none) is another kind.
MacPreferenceValue::Kind GetPreferenceKindOfNumber(const char* objCType);

// The standard user defaults as the shell sees them through the platform.
class MacUserDefaults
{
public:
    // The application's value of the key, else its registered default; null when neither. The
    // value stays until the next call.
    const MacPreferenceValue* ValueForKey(const std::string& key) const;
    void RemoveObject(const std::string& key);
    // Stores an integer under the key as it is (no "@" replaced): the shell's own keys.
    void SetInteger(const std::string& key, long long value);
    // Every key of the application's values and of the registered defaults.
    std::vector<std::string> AllKeys() const;
    // Merged into the registration domain, which removing never touches.
    void RegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults);
    // Removes the application's values (the registered defaults last as long as the process).
    void Clear();

private:
    mutable MacPreferenceValue m_Read;
};

MacUserDefaults& GetStandardUserDefaults();
// The key as the user defaults hold it: every "@" replaced by "_".
std::string GetPreferencesKey(const std::string& key);
// Registers the bundle's "DefaultPreferences.plist" (as the platform read it) at launch.
void RegisterDefaultPreferences();
