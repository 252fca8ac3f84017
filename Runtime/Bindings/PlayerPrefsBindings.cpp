// Internal calls of TavloEngine.PlayerPrefs: keys and values converted to UTF-8 and handed to the
// platform's preference store.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
// The store's own bool goes back to the script unchanged, so the script learns whether the write
// was taken; nothing is thrown or logged here.
bool PlayerPrefs_CUSTOM_TrySetInt(MonoString* key, int value)
{
    return PlayerPrefs::SetInt(MonoStringToCpp(key), value);
}

bool PlayerPrefs_CUSTOM_TrySetFloat(MonoString* key, float value)
{
    return PlayerPrefs::SetFloat(MonoStringToCpp(key), value);
}

// Key and value are converted separately, each into its own temporary that lives until SetString
// returns.
bool PlayerPrefs_CUSTOM_TrySetSetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(MonoStringToCpp(key), MonoStringToCpp(value));
}

int PlayerPrefs_CUSTOM_GetInt(MonoString* key, int defaultValue)
{
    return PlayerPrefs::GetInt(MonoStringToCpp(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(MonoStringToCpp(key), defaultValue);
}

// A new managed string is built on each call, including when the answer is the default, so the
// script does not get its own defaultValue object back.
MonoString* PlayerPrefs_CUSTOM_GetString(MonoString* key, MonoString* defaultValue)
{
    // The result is held in a local because the pointer from c_str() has to stay valid while the
    // managed string is made from it.
    const std::string value = PlayerPrefs::GetString(MonoStringToCpp(key), MonoStringToCpp(defaultValue));
    // Pointer and length travel together, so the length comes from the std::string and not from a
    // search for a closing zero.
    return MonoStringNewLength(value.c_str(), int(value.size()));
}

bool PlayerPrefs_CUSTOM_HasKey(MonoString* key)
{
    return PlayerPrefs::HasKey(MonoStringToCpp(key));
}

void PlayerPrefs_CUSTOM_DeleteKey(MonoString* key)
{
    PlayerPrefs::DeleteKey(MonoStringToCpp(key));
}

void PlayerPrefs_CUSTOM_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}

void PlayerPrefs_CUSTOM_Save()
{
    PlayerPrefs::Sync();
}

// Accepts a function of any signature. The cast drops that signature, so parameter and return
// types must be kept in step with the managed declaration by hand.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Ties each managed name to its function. A script call finds its native side by this exact text,
// so a renamed managed method needs its string changed here too.
void ExportPlayerPrefsBindings()
{
    Add("TavloEngine.PlayerPrefs::TrySetInt", &PlayerPrefs_CUSTOM_TrySetInt);
    Add("TavloEngine.PlayerPrefs::TrySetFloat", &PlayerPrefs_CUSTOM_TrySetFloat);
    Add("TavloEngine.PlayerPrefs::TrySetSetString", &PlayerPrefs_CUSTOM_TrySetSetString);
    Add("TavloEngine.PlayerPrefs::GetInt", &PlayerPrefs_CUSTOM_GetInt);
    Add("TavloEngine.PlayerPrefs::GetFloat", &PlayerPrefs_CUSTOM_GetFloat);
    Add("TavloEngine.PlayerPrefs::GetString", &PlayerPrefs_CUSTOM_GetString);
    Add("TavloEngine.PlayerPrefs::HasKey", &PlayerPrefs_CUSTOM_HasKey);
    Add("TavloEngine.PlayerPrefs::DeleteKey", &PlayerPrefs_CUSTOM_DeleteKey);
    Add("TavloEngine.PlayerPrefs::DeleteAll", &PlayerPrefs_CUSTOM_DeleteAll);
    Add("TavloEngine.PlayerPrefs::Save", &PlayerPrefs_CUSTOM_Save);
}
