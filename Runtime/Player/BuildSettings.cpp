#include "Runtime/Player/BuildSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/TavloVersion.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/TypeConversions.h"
#include "Runtime/Player/PreloadedPlugins.h"

TAVLO_IMPLEMENT_CLASS(BuildSettings, "BuildSettings", "", 141, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

namespace
{
// A type record stored as its persistent type identifier ("Type*", 4 bytes; -1 is null). The
// record is the first member so that the safe reader's integer converters can write it in place.
struct StoredTypeKey
{
    const Tavlo::Type* type = nullptr;
};

// A "map" stored in file order; the caller sorts after reading.
template<class Key, class Value>
struct StoredPairs
{
    using key_type = Key;
    using mapped_type = Value;
    using Entry = std::pair<Key, Value>;
    std::vector<Entry> entries;

    static const char* GetTypeString() { return "map"; }
    size_t size() const { return entries.size(); }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    void clear() { entries.clear(); }
    void insert(Entry&& entry) { entries.push_back(std::move(entry)); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(*this, kNoTransferFlags);
    }
};

bool EqualsIgnoreCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    return true;
}

bool EqualsIgnoreCase(const core::string& a, const core::string& b)
{
    return EqualsIgnoreCase(a.c_str(), a.size(), b.c_str(), b.size());
}

bool HasAssetsPrefix(const core::string& path)
{
    return path.size() > 6 && EqualsIgnoreCase(path.c_str(), 7, "Assets/", 7);
}

// The last path component without its extension.
core::string SceneShortName(const core::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == core::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const size_t end = dot != core::string::npos && dot >= start ? dot : path.size();
    return core::string(path.c_str() + start, end - start);
}

bool TypeHashLess(const BuildSettings::TypeHash& a, const BuildSettings::TypeHash& b)
{
    if (a.first != b.first)
        return std::less<const Tavlo::Type*>()(a.first, b.first);
    return a.second < b.second;
}

bool ScriptHashKeyLess(const BuildSettings::ScriptHash& a, const BuildSettings::ScriptHash& b)
{
    return a.first < b.first;
}

void RefuseOldVersion(const core::string& version)
{
    if (TavloVersion(version.c_str()) < TavloVersion("5.0.0a1"))
    {
        ErrorString("Incompatible build settings.");
        exit(1);
    }
}
} // namespace

template<>
struct SerializeTraits<StoredTypeKey>
{
    static const char* GetTypeString() { return kTypePtrTypeName; }
    static constexpr bool IsBasicType() { return true; }
    template<class TransferFunction>
    static void Transfer(StoredTypeKey& data, TransferFunction& transfer)
    {
        int32_t identifier = data.type != nullptr ? data.type->GetPersistentTypeID() : -1;
        transfer.TransferBasicData(identifier);
        if (transfer.IsReading())
            data.type = TypeConversion::TypeFromStoredIdentifier(identifier);
    }
};

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Version("1.6.0"), m_UnusedString(kMemString)
{
    GlobalCallbacks::Get().initializedPreloadedPlugins.Register(&PluginsInitializePreloadedPlugins);
}

BuildSettings::~BuildSettings()
{
    GlobalCallbacks::Get().initializedPreloadedPlugins.Unregister(&PluginsInitializePreloadedPlugins);
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    m_LevelNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "level%d", int(i));
        m_LevelNames[i] = core::string(name);
    }
}

core::string BuildSettings::GetScenePathName(int buildIndex) const
{
    if (buildIndex < 0 || size_t(buildIndex) >= m_LevelNames.size())
        return core::string();
    return m_LevelNames[size_t(buildIndex)];
}

core::string BuildSettings::GetScenePathName(const core::string& scene) const
{
    return GetScenePathName(GetSceneIndex(scene));
}

core::string BuildSettings::GetSceneName(int buildIndex) const
{
    if (buildIndex < 0 || size_t(buildIndex) >= scenes.size())
        return core::string();
    return SceneShortName(scenes[size_t(buildIndex)]);
}

int BuildSettings::GetSceneIndex(const core::string& scene) const
{
    if (scene.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
            if (EqualsIgnoreCase(SceneShortName(scenes[i]), scene))
                return int(i);
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoreCase(scenes[i], scene))
            return int(i);
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoreCase(ConvertScenePathToDisplayScenePath(scenes[i]), scene))
            return int(i);
    return -1;
}

int BuildSettings::GetSceneIndexChecked(const core::string& scene) const
{
    const int index = GetSceneIndex(scene);
    if (index == -1)
    {
        const std::string text = "Level " + std::string(scene.c_str()) +
                                 " couldn't be found because it has not been added to the build settings.\nTo add a "
                                 "level to the build settings use the menu File->Build Settings...";
        ErrorString(text.c_str());
    }
    return index;
}

core::string BuildSettings::ConvertScenePathToDisplayScenePath(const core::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    size_t end = path.size();
    if (dot != core::string::npos && (slash == core::string::npos || dot > slash))
        end = dot;
    size_t start = 0;
    if (HasAssetsPrefix(path))
        start = path.find('/') + 1;
    return core::string(path.c_str() + start, end - start);
}

core::string BuildSettings::ConvertDisplayScenePathToScenePath(const core::string& displayPath)
{
    std::string result(displayPath.c_str(), displayPath.size());
    if (!HasAssetsPrefix(displayPath))
        result = "Assets/" + result;
    static const char kExtension[] = ".tavlo";
    const size_t extensionLength = sizeof(kExtension) - 1;
    if (result.size() < extensionLength || !EqualsIgnoreCase(result.c_str() + result.size() - extensionLength,
                                                             extensionLength, kExtension, extensionLength))
        result += kExtension;
    return core::string(result.c_str(), result.size());
}

Hash128 BuildSettings::GetHashOfType(const Tavlo::Type* type) const
{
    const auto it = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), type,
                                     [](const TypeHash& entry, const Tavlo::Type* key)
                                     { return std::less<const Tavlo::Type*>()(entry.first, key); });
    return it != runtimeClassHashes.end() && it->first == type ? it->second : Hash128();
}

Hash128 BuildSettings::GetHashOfScript(const Hash128& script) const
{
    const auto it = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), script,
                                     [](const ScriptHash& entry, const Hash128& key) { return entry.first < key; });
    return it != scriptHashes.end() && it->first == script ? it->second : Hash128();
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kBuildSettingsVersion);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return; // no object references
    else
    {
        transfer.Transfer(scenes, "scenes");
        transfer.Transfer(preloadedPlugins, "preloadedPlugins");
        transfer.Transfer(enabledVRDevices, "enabledVRDevices");
        // The build writes these in this order; the player only keeps them for a write back.
        static const char* const kUnusedFlagNames[6] = {"m_UnusedFlag0", "m_UnusedFlag1", "m_UnusedFlag2",
                                                        "m_UnusedFlag3", "m_UnusedFlag4", "m_UnusedFlag5"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(m_UnusedFlags[i], kUnusedFlagNames[i]);
        transfer.Transfer(hasShadows, "hasShadows");
        transfer.Transfer(hasSoftShadows, "hasSoftShadows");
        transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
        transfer.Transfer(m_UnusedFlags[6], "m_UnusedFlag6");
        transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
        transfer.Transfer(isDebugBuild, "isDebugBuild");
        transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
        transfer.Transfer(hasClusterRendering, "hasClusterRendering");
        transfer.Align();
        transfer.Transfer(m_Version, "m_Version");
        transfer.Transfer(m_UnusedString, "m_UnusedString");
        if (transfer.IsReading())
            RefuseOldVersion(m_Version);

        StoredPairs<StoredTypeKey, Hash128> typeHashes;
        StoredPairs<Hash128, Hash128> storedScriptHashes;
        if (!transfer.IsReading())
        {
            for (const TypeHash& entry : runtimeClassHashes)
                typeHashes.entries.emplace_back(StoredTypeKey{entry.first}, entry.second);
            storedScriptHashes.entries = scriptHashes;
        }
        transfer.Transfer(typeHashes, "runtimeClassHashes");
        transfer.Transfer(storedScriptHashes, "scriptHashes");
        transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
        if (transfer.IsReading())
        {
            runtimeClassHashes.clear();
            for (const auto& entry : typeHashes.entries)
                runtimeClassHashes.emplace_back(entry.first.type, entry.second);
            std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), TypeHashLess);
            // Sorted here too, unlike the records as built: GetHashOfScript binary-searches them.
            scriptHashes = std::move(storedScriptHashes.entries);
            std::stable_sort(scriptHashes.begin(), scriptHashes.end(), ScriptHashKeyLess);
        }
    }
}

// Tests generate the layout directly.
template void BuildSettings::Transfer(GenerateTypeTreeTransfer&);

BuildSettings& GetBuildSettings()
{
    return static_cast<BuildSettings&>(GetManagerFromContext(ManagerContext::kBuildSettings));
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerPtrFromContext(ManagerContext::kBuildSettings));
}
