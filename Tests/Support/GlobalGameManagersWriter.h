#pragma once
// Writes the settings files of a data folder as a built game has them: "globalgamemanagers" with
// the settings managers this engine has classes for (player settings, input manager, build,
// graphics and quality settings, each with its defaults, at its manager slot) and "globalgamemanagers.assets" with an
// empty preload table. The company and product are both "unknown"; the build settings carry this engine's version and
// the given build scenes (none by default: a listed scene is loaded at start-up).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Tests/Support/SerializedFileWriter.h"

struct GlobalGameManagersFiles
{
    std::vector<uint8_t> managers; // "globalgamemanagers"
    std::vector<uint8_t> assets;   // "globalgamemanagers.assets"
};
class PlayerSettings;
// Changes the player settings before they are written (the names stay "unknown").
using PlayerSettingsEdit = std::function<void(PlayerSettings&)>;
// The same two files before they are written, for callers that add objects of their own.
struct GlobalGameManagersTestFiles
{
    TestSerializedFile managers;
    TestSerializedFile assets;
};
// The build settings name the native plug-ins the player loads at start-up.
GlobalGameManagersTestFiles
MakeDefaultGlobalGameManagersTestFiles(const std::vector<std::string>& scenes = {},
                                       const PlayerSettingsEdit& editPlayerSettings = {},
                                       const std::vector<std::string>& preloadedPlugins = {});
GlobalGameManagersFiles MakeDefaultGlobalGameManagers(const std::vector<std::string>& scenes = {},
                                                      const PlayerSettingsEdit& editPlayerSettings = {});
// Both files into the folder; false when either cannot be written.
bool WriteDefaultGlobalGameManagers(const std::string& folder, const std::vector<std::string>& scenes = {},
                                    const PlayerSettingsEdit& editPlayerSettings = {});
