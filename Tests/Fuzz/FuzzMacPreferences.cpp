// Marrowyn's preferences over the stand-in's user defaults, driven by runs of operations from
// outside (keys with "@", mixed kinds, registered defaults, keys and texts that are not UTF-8).
// Every read must agree with a model of the two domains: a value keeps its kind, "@" and "_" name
// one key, what is not UTF-8 is never stored, and registered defaults outlive every deletion.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Tests/Fuzz/FuzzMacPreferencesSeeds.h"

namespace
{
template<class T>
T Take(fuzz::Input& input)
{
    T value{};
    uint8_t bytes[sizeof(T)];
    for (uint8_t& byte : bytes)
        byte = input.Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

std::string TakeText(fuzz::Input& input)
{
    const size_t length = input.Byte();
    std::string text;
    for (size_t i = 0; i < length && input.Remaining() > 0; ++i)
        text += char(input.Byte());
    return text;
}

bool IsUTF8(const std::string& text)
{
    return IsStringValidUTF8(text.data(), int(text.size()));
}

// The domains as the calls should have left them, by mangled key.
struct Model
{
    std::map<std::string, MacPreferenceValue> values, registered;
    const MacPreferenceValue* Find(const std::string& key) const
    {
        auto found = values.find(key);
        if (found != values.end())
            return &found->second;
        found = registered.find(key);
        return found != registered.end() ? &found->second : nullptr;
    }
};

void Check(bool condition)
{
    if (!condition)
        abort();
}

bool SameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteMacPreferenceSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StandInMacPlatform platform;
    fuzz::Input input(data, size);
    Model model;
    // A bounded run: every operation takes at least two bytes.
    while (input.Remaining() >= 2)
    {
        const uint8_t operation = input.Byte() % fuzz::kMacPrefOperationCount;
        const std::string key = TakeText(input);
        const std::string mangled = GetPreferencesKey(key);
        const bool storable = IsUTF8(key);
        const MacPreferenceValue* expected = storable ? model.Find(mangled) : nullptr;
        MacPreferenceValue value;
        switch (operation)
        {
        case fuzz::kMacPrefSetInt:
            value.integer = Take<int32_t>(input);
            Check(PlayerPrefs::SetInt(key, int(value.integer)));
            if (storable)
                model.values[mangled] = value;
            break;
        case fuzz::kMacPrefSetFloat:
        {
            const float real = Take<float>(input);
            Check(PlayerPrefs::SetFloat(key, real));
            value.kind = MacPreferenceValue::kFloat;
            value.real = real;
            if (storable)
                model.values[mangled] = value;
            break;
        }
        case fuzz::kMacPrefSetString:
            value.kind = MacPreferenceValue::kString;
            value.text = TakeText(input);
            Check(PlayerPrefs::SetString(key, value.text));
            if (storable && IsUTF8(value.text))
                model.values[mangled] = value;
            break;
        case fuzz::kMacPrefGetInt:
            Check(
                PlayerPrefs::GetInt(key, -17) ==
                (expected != nullptr && expected->kind == MacPreferenceValue::kInteger ? int(expected->integer) : -17));
            break;
        case fuzz::kMacPrefGetFloat:
            Check(SameFloat(PlayerPrefs::GetFloat(key, -17.5f),
                            expected != nullptr && expected->kind == MacPreferenceValue::kFloat ? float(expected->real)
                                                                                                : -17.5f));
            break;
        case fuzz::kMacPrefGetString:
            Check(PlayerPrefs::GetString(key, "default") ==
                  (expected != nullptr && expected->kind == MacPreferenceValue::kString ? expected->text
                                                                                        : std::string("default")));
            break;
        case fuzz::kMacPrefHasKey:
            Check(PlayerPrefs::HasKey(key) == (expected != nullptr));
            break;
        case fuzz::kMacPrefDeleteKey:
            PlayerPrefs::DeleteKey(key);
            if (storable)
                model.values.erase(mangled);
            break;
        case fuzz::kMacPrefDeleteAll:
            PlayerPrefs::DeleteAll();
            model.values.clear();
            Check(platform.userValues.empty());
            break;
        case fuzz::kMacPrefSync:
            PlayerPrefs::Sync();
            Check(platform.userValuesOnDisk.size() == model.values.size());
            break;
        case fuzz::kMacPrefRegisterInt:
        {
            value.integer = Take<int32_t>(input);
            // The bundle's dictionary holds the keys as written; reads mangle theirs.
            platform.defaultPreferences = {{mangled, value}};
            RegisterDefaultPreferences();
            model.registered[mangled] = value;
            break;
        }
        }
        // The application's domain is the model's, key for key and kind for kind.
        Check(platform.userValues.size() == model.values.size());
    }
    return 0;
}
