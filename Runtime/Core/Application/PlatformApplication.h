#pragma once
// What the application calls of scripts ask of the platform shell: its platform identifier, the
// user's language, the game's folders and opening a URL in the system's handler. The shell
// installs its operations at start-up; until it does (engine-only programs) the platform is
// unknown (-1), the language unknown, every folder empty and no URL is opened. Main thread.
#include <string>

struct PlatformApplicationOperations
{
    int (*runtimePlatform)() = nullptr;
    int (*systemLanguage)() = nullptr;
    void (*openURL)(const std::string& url) = nullptr;
    std::string (*dataPath)() = nullptr;
    std::string (*persistentDataPath)() = nullptr;
    std::string (*temporaryCachePath)() = nullptr;
};

// Null restores the empty operations. The table is copied.
void SetPlatformApplicationOperations(const PlatformApplicationOperations* operations);
int PlatformRuntimePlatform();
int PlatformSystemLanguage();
void PlatformOpenURL(const std::string& url);
std::string PlatformDataPath();
std::string PlatformPersistentDataPath();
std::string PlatformTemporaryCachePath();
