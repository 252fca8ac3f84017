#pragma once
// The game's player preferences: integers, floats and strings under string keys, kept between
// runs. The platform shell implements them over its own store (on Linux the "prefs" file of the
// product folder); programs without a shell keep them in memory for the process and Sync does nothing. Main thread.
#include <string>

namespace PlayerPrefs
{
bool SetInt(const std::string& key, int value);
bool SetFloat(const std::string& key, float value);
bool SetString(const std::string& key, const std::string& value);
int GetInt(const std::string& key, int defaultValue = 0);
float GetFloat(const std::string& key, float defaultValue = 0.0f);
std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void DeleteAll();
// Stores the preferences when they changed, else reads the stored ones.
void Sync();
} // namespace PlayerPrefs
