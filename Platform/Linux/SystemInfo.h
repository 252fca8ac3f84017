#pragma once
// Lumbrel's answers to the engine's system-information queries (declared in
// Runtime/Core/SystemInfo/SystemInfo.h), with the Linux shell's own user folders and the pieces
// its tests reach.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/SystemInfo/SystemInfo.h"

namespace systeminfo
{
// The pieces, exposed for tests.
using KeyValueLines = std::vector<std::pair<std::string, std::string>>;
// Each line split at its first ':', both sides trimmed of spaces and tabs; lines without ':' or
// without a value are left out.
KeyValueLines ParseKeyValueLines(const std::string& text);
std::string FormatOperatingSystem(const char* systemName, const char* release, const std::string& distribution,
                                  const char* machine);
int ComputeSystemLanguage();
// The published form of a raw machine identifier: HMAC-SHA256 under the application key, the
// first 16 bytes as hex.
std::string KeyedDeviceIdentifier(const std::string& raw);
} // namespace systeminfo

namespace Linux
{
// $XDG_CONFIG_HOME/tavlo3d, else $HOME/.config/tavlo3d; $XDG_CACHE_HOME or $HOME/.cache; and
// $XDG_DATA_HOME or $HOME/.local/share. A variable set to "" gives the relative "tavlo3d". Empty,
// with "Can't get home directory!" logged, when neither is set; a non-empty result is kept.
std::string GetUserConfigFolder();
std::string GetUserAppCacheFolder();
std::string GetUserAppDataFolder();
// The same without the cache, for tests.
std::string ComputeUserFolder(const char* variable, const char* fallbackUnderHome);
// Drops the kept folders: the next ask reads the environment again. The runtime's clean-up calls
// it, so a runtime started again in the process does not keep the folders of the one before.
void ForgetUserFolders();
} // namespace Linux

bool IsGearVRApplication();
