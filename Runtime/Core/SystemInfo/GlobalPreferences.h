#pragma once
// Machine-wide preferences of the player, shared by every game made with the engine (unlike the
// per-game player preferences): ASCII string values under ASCII keys; a boolean is stored as
// "yes" or "no". They live in the platform's preference store; until the platform installs one,
// every key reads as absent and every write fails. Failures are quiet. Main thread.
#include "Runtime/Core/Strings/CoreString.h"

class GlobalPreferenceStore
{
public:
    virtual ~GlobalPreferenceStore() {}
    // False when the key is absent.
    virtual bool Get(const char* key, core::string& value) = 0;
    // Stores the value and synchronises the store at once; false when that fails.
    virtual bool Set(const char* key, const char* value) = 0;
};

// The platform's store (null: none). The caller keeps it alive while it is installed.
void SetGlobalPreferenceStore(GlobalPreferenceStore* store);
GlobalPreferenceStore* GetGlobalPreferenceStore();

// The stored string; empty when the key is absent.
core::string GetGlobalPreference(const char* key);
// True for exactly "yes", false for exactly "no", else the default.
bool GetGlobalBoolPreference(const char* key, bool defaultValue);
// The synchronisation's success.
bool SetGlobalPreference(const char* key, const char* value);
void SetGlobalBoolPreference(const char* key, bool value);
