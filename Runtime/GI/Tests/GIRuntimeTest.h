#pragma once
// The real-time GI manager tests' fixtures: the manager over the kit with its workers, the initializer,
// and the stored scene mappings and systems their tests load.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/Tests/RefusingGIAllocator.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/TemporaryFolder.h"

namespace gitests
{
using Guids = std::vector<Geo::GeoGuid>;

inline const char* const kWorkerName = "EnlightenWorker";

inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The scene's lightmap settings (made for the test and current while it runs) and the processor
// count as a test sets them, put back afterwards.
class GIRuntimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Runtime.emplace();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->Reset();
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_SavedSettings);
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
        // The runtime's start made the process's own manager; the player's CleanupAllObjects would
        // take it down, the runtime's clean-up alone does not.
        EnlightenRuntimeManager::CleanupClass();
        m_Runtime.reset();
        systeminfo::SetProcessorCountOverride(0);
    }
    void EnableRealtimeGI(int cpuUsage)
    {
        GetGISettings().m_EnableRealtimeLightmaps = true;
        m_Settings->SetRuntimeCPUUsage(cpuUsage);
    }
    // The scene has no lightmap settings until the test ends.
    void RemoveLightmapSettings() { SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr); }
    // One frame, then every command it queued has run.
    static void Frame(EnlightenRuntimeManager& manager)
    {
        manager.Update();
        if (manager.PeekUpdateManager() != nullptr)
            manager.PeekUpdateManager()->FlushCommands();
    }

    // A system lit by its emissive patch, writing into its own 2 × 1 image, added to the kit.
    struct LitSystem
    {
        explicit LitSystem(uint64_t id) : core(MakeFacingPatchesSystem(Geo::GeoGuid::Create(id, 1), {1, 1, 1}, 1, 0.5F))
        {
        }
        void AddTo(HLRTManager& kit)
        {
            Enlighten::CpuSystem* system = kit.AllocateSystem(core);
            Enlighten::IGpuTexture* textures[2] = {
                TavloGPUTexture::Create(TavloGPUTextureUpdater::Create(Enlighten::TEXTURE_FORMAT_RGBM, 8, image, 2, 1,
                                                                       kLinearColorSpace, Enlighten::kRgbmRange,
                                                                       Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE)),
                nullptr};
            system->SetSystemSolutionSpace(
                kit.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
            kit.EnqueueAddSystem(system);
        }
        Enlighten::RadSystemCore core;
        uint8_t image[8] = {};
    };

    LogCapture m_Log;
    LightmapSettings* m_Settings = nullptr;

private:
    std::optional<RuntimeStartupScope> m_Runtime;
    Object* m_SavedSettings = nullptr;
};

// The process's own manager, started and cleaned up by the test itself: nothing of the runtime is
// up, so the scene has no lightmap settings and the test switches real-time GI on in the settings
// used without them.
class GIInitializerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGISettings();
        // An earlier fixture's engine start in this process installs the manager and keeps it; the
        // test starts from none, whichever tests ran before it.
        if (EnlightenRuntimeManager::IsAvailable())
            EnlightenRuntimeManager::CleanupClass();
    }
    void TearDown() override { GetGISettings() = m_Saved; }

private:
    GISettings m_Saved;
};

// The scene mapping's stored tables, filled by a test and read into a mapping through its stored
// form (the only way a mapping is filled while no scene merging exists).
struct TestSceneMapping
{
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    std::vector<Hash128> probesets;
    std::vector<EnlightenSystemAtlasInformation> atlases;
    std::vector<EnlightenTerrainChunksInformation> terrainChunks;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderers, "m_Renderers");
        transfer.Transfer(systems, "m_Systems");
        transfer.Transfer(probesets, "m_Probesets");
        transfer.Transfer(atlases, "m_SystemAtlases");
        transfer.Transfer(terrainChunks, "m_TerrainChunks");
    }
};

inline const int kAtlasSize = 8;

inline const Hash128 kAtlasHash(0xA7, 0x1A5);

// One atlas of kAtlasSize; the systems of the guids placed at the offsets.
inline EnlightenSceneMapping MakeMapping(const std::vector<std::pair<Geo::GeoGuid, std::pair<int, int>>>& placed)
{
    TestSceneMapping stored;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    for (const auto& [guid, offset] : placed)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = GuidToHash128(guid);
        system.atlasOffsetX = offset.first;
        system.atlasOffsetY = offset.second;
        stored.systems.push_back(system);
    }
    EnlightenSceneMapping mapping;
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    EXPECT_TRUE(TransferTest::Read(mapping, bytes));
    return mapping;
}

// A lit 2 × 1 system (its emissive patch bouncing into the other) whose output goes where the
// manager's atlas puts it; null pointer: the kit has nowhere to write. Like every system it binds
// both its outputs, irradiance and directional (the kit writes only the first).
struct AtlasedLitSystem
{
    explicit AtlasedLitSystem(uint64_t id)
        : core(MakeFacingPatchesSystem(Geo::GeoGuid::Create(id, 1), {1, 1, 1}, 1, 0.5F))
    {
    }
    void* AddTo(HLRTManager& kit, EnlightenRuntimeManager& manager)
    {
        auto* system = static_cast<AtlasedSystem*>(kit.AllocateSystem(core));
        void* pointer = manager.GetSystemTexturePointer(core.m_Guid, *system, Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE);
        if (pointer != nullptr)
        {
            EXPECT_NE(nullptr,
                      manager.GetSystemTexturePointer(core.m_Guid, *system, Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL));
        }
        Enlighten::IGpuTexture* textures[2] = {
            TavloGPUTexture::Create(TavloGPUTextureUpdater::Create(
                Enlighten::TEXTURE_FORMAT_RGBM, kAtlasSize * 4, pointer, 2, 1, kLinearColorSpace, Enlighten::kRgbmRange,
                Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE)),
            nullptr};
        system->SetSystemSolutionSpace(kit.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        kit.EnqueueAddSystem(system);
        return pointer;
    }
    Enlighten::RadSystemCore core;
};

inline Texture2D* AtlasTexture(const EnlightenRuntimeManager& manager)
{
    const auto it = manager.GetAtlases().find(kAtlasHash);
    if (it == manager.GetAtlases().end())
        return nullptr;
    return dynamic_pptr_cast<Texture2D>(Object::IDToPointer(it->second->m_IrradianceTexture));
}

// A system of the scene mapping: its kit guid (the input-system hash), the hash naming its files and
// its place in the atlas.
struct MappedSystem
{
    Geo::GeoGuid guid;
    Hash128 systemHash;
    int offsetX = 0;
    int offsetY = 0;
};

// The captured errors without the log's location suffix, those containing part only.
inline std::vector<std::string> MessagesWith(const LogCapture& log, const std::string& part)
{
    std::vector<std::string> messages;
    for (const LogCapture::Line& line : log.Lines())
    {
        const std::string message = line.text.substr(0, line.text.find("\n \n(Filename:"));
        if (line.type == kLogTypeError && message.find(part) != std::string::npos)
            messages.push_back(message);
    }
    return messages;
}

inline bool KitHasSystem(EnlightenRuntimeManager& manager, const Hash128& systemHash)
{
    if (manager.PeekUpdateManager() != nullptr)
        manager.PeekUpdateManager()->FlushCommands();
    return manager.HasSystem(systemHash);
}

inline EnlightenSceneMapping MakeMappingOfSystems(const std::vector<MappedSystem>& systems,
                                                  const std::vector<Hash128>& probesets = {})
{
    TestSceneMapping stored;
    stored.probesets = probesets;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    for (const MappedSystem& mapped : systems)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = GuidToHash128(mapped.guid);
        system.radiositySystemHash = mapped.systemHash;
        system.atlasOffsetX = mapped.offsetX;
        system.atlasOffsetY = mapped.offsetY;
        stored.systems.push_back(system);
    }
    EnlightenSceneMapping mapping;
    EXPECT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    return mapping;
}
} // namespace gitests
