#pragma once
// BuildSettings: the record the build writes into "globalgamemanagers": the scenes in build order,
// the plug-ins to preload, the enabled VR devices and graphics APIs, feature switches, the version
// of the engine that wrote the data and the layout hashes of types and scripts at build time. It
// also maps a scene as users name it (short name, display path, asset path) to its build index.
// Read once at start-up, then only read; main thread.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

namespace Tavlo
{
class Type;
}

class BuildSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(BuildSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kBuildSettingsVersion = 2
    };
    using TypeHash = std::pair<const Tavlo::Type*, Hash128>;
    using ScriptHash = std::pair<Hash128, Hash128>;

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuildSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // "level<i>", the data-folder file of build scene i; empty out of range or when not found.
    core::string GetScenePathName(int buildIndex) const;
    core::string GetScenePathName(const core::string& scene) const;
    // The last path component of scene i without its extension; empty out of range.
    core::string GetSceneName(int buildIndex) const;
    // The build index of a short name, asset path or display path; -1 when none matches.
    int GetSceneIndex(const core::string& scene) const;
    int GetSceneIndexChecked(const core::string& scene) const;
    static core::string ConvertScenePathToDisplayScenePath(const core::string& path);
    static core::string ConvertDisplayScenePathToScenePath(const core::string& displayPath);

    // The stored hash, or the zero hash when there is no entry.
    Hash128 GetHashOfType(const Tavlo::Type* type) const;
    Hash128 GetHashOfScript(const Hash128& script) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::vector<core::string> scenes;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    core::string m_Version;
    // Sorted by type record identity, then hash.
    std::vector<TypeHash> runtimeClassHashes;
    // Sorted by key after every read: the lookup is a binary search.
    std::vector<ScriptHash> scriptHashes;
    std::vector<int32_t> m_GraphicsAPIs;

private:
    // Flags and the string the player never consults, kept so that a write gives them back.
    bool m_UnusedFlags[7] = {};
    core::string m_UnusedString;
    std::vector<core::string> m_LevelNames;
};

// The object of manager-context slot 10; the first where it must exist, the second null before it
// has been loaded.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();
