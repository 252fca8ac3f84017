// Lightmap settings across the real scene manager's loads: a scene stored in a file and loaded
// additively appends its slots and systems and shifts its renderers past the current ones; making it
// active hands everything gathered to its own settings; unloading the first scene cuts its share out
// and moves the rest back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LightProbesWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// One system and one atlas per renderer, in order.
EnlightenSceneMapping MappingOfRenderers(const std::vector<int>& rendererIDs)
{
    const size_t count = rendererIDs.size();
    std::vector<EnlightenRendererInformation> renderers(count);
    std::vector<EnlightenSystemInformation> systems(count);
    std::vector<EnlightenSystemAtlasInformation> atlases(count);
    for (size_t s = 0; s < count; ++s)
    {
        renderers[s].renderer = PPtr<Object>(rendererIDs[s]);
        renderers[s].systemId = int(s);
        systems[s].rendererIndex = uint32_t(s);
        systems[s].rendererSize = 1;
        systems[s].atlasIndex = int(s);
        atlases[s].firstSystemId = int(s);
    }
    EnlightenSceneMapping mapping;
    EXPECT_TRUE(mapping.SetData(renderers, systems, {}, atlases, {}));
    return mapping;
}

std::vector<LightmapData> EmptySlots(int count)
{
    return std::vector<LightmapData>(size_t(count));
}

class LightmapSceneLoadTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        GetSceneManager().ClearAndUnloadWaitingForLoadingScenes();
        RuntimeStartupTest::TearDown();
    }

    static Renderer& MakeLit(const char* name, int slot, int atlas)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshRenderer", nullptr);
        Renderer& renderer = *go.QueryComponent<Renderer>();
        renderer.SetLightmapIndexInt(slot, kStaticLightmap);
        renderer.SetLightmapIndexInt(atlas, kDynamicLightmap);
        return renderer;
    }
    static Renderer* FindLoaded(const char* name)
    {
        dynamic_array<Renderer*> renderers(kMemTempAlloc);
        ExtractAllRenderersInScene(renderers);
        for (Renderer* renderer : renderers)
            if (std::string(renderer->GetGameObject().GetName()) == name)
                return renderer;
        return nullptr;
    }
    static std::pair<int, int> Indices(const Renderer& renderer)
    {
        return {renderer.GetLightmapIndex(kStaticLightmap), renderer.GetLightmapIndex(kDynamicLightmap)};
    }

    // A level file: a renderer lit from slot 1 and atlas 0, an unlit one, and lightmap settings of
    // two slots in mode 0 with one system for the lit renderer; the objects in memory are destroyed.
    std::string WriteAdditiveLevel()
    {
        Renderer& lit = MakeLit("B Lit", 1, 0);
        Renderer& unlit = MakeLit("B Unlit", 0xFFFE, 0xFFFF);
        auto* settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        settings->SetLightmaps(EmptySlots(2));
        settings->GetOrCreateSharedData().lightmapsMode = 0;
        settings->SetEnlightenSceneMapping(MappingOfRenderers({lit.GetInstanceID()}));
        SceneWriter writer;
        writer.AddHierarchy(lit.GetGameObject());
        writer.AddHierarchy(unlit.GetGameObject());
        writer.Add(*settings);
        const std::string level = m_Folder.PathOf("level1");
        std::string error;
        EXPECT_TRUE(writer.WriteToFile(level, &error)) << error;
        DestroyObjectHighLevel(&lit.GetGameObject());
        DestroyObjectHighLevel(&unlit.GetGameObject());
        DestroySingleObject(settings);
        return level;
    }

    TemporaryFolder m_Folder;
};

TEST_F(LightmapSceneLoadTest, AnAdditiveLoadMergesTheActiveSceneTakesItAllAndAnUnloadCutsItsShareOut)
{
    // The GI module's synchronisation after a load hands the mapping's atlas textures to the
    // settings in place of the realtime entries set here; this test follows the settings' own merge.
    struct WithoutGIModule
    {
        IEnlighten* const saved = GetIEnlighten();
        WithoutGIModule() { SetIEnlighten(nullptr); }
        ~WithoutGIModule() { SetIEnlighten(saved); }
    } withoutGI;
    RuntimeSceneManager& scenes = GetSceneManager();
    TavloScene& first = *scenes.CreateScene();
    ASSERT_TRUE(scenes.SetActiveScene(first));
    LightmapSettings& current = GetLightmapSettings();
    ASSERT_EQ(first.GetLevelGameManager(ManagerContext::kLightmapSettings), &current);
    const std::string level = WriteAdditiveLevel();

    Renderer& a0 = MakeLit("A Lit 0", 2, 0);
    Renderer& a1 = MakeLit("A Lit 1", 0, 1);
    current.SetLightmaps(EmptySlots(3));
    current.SetEnlightenSceneMapping(MappingOfRenderers({a0.GetInstanceID(), a1.GetInstanceID()}));
    current.SetSceneHandle(first.GetHandle());
    const RealtimeLightmapEntryData realtime[2] = {{11, 12, 13}, {21, 22, 23}};
    current.SetDynamicGILightmapTextures(realtime, 2);

    LogCapture log;
    TavloScene* second = scenes.LoadScene("Assets/Second.scene", level.c_str(), "", TavloGUID(), -1,
                                          RuntimeSceneManager::kLoadSceneAdditive);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(std::string::npos, log.Text().find("The loaded level has a different lightmaps mode than the current "
                                                 "one. Current: Directional. Loaded: Non-Directional."))
        << log.Text();
    Renderer* bLit = FindLoaded("B Lit");
    Renderer* bUnlit = FindLoaded("B Unlit");
    ASSERT_NE(nullptr, bLit);
    ASSERT_NE(nullptr, bUnlit);
    EXPECT_EQ((std::pair<int, int>{4, 2}), Indices(*bLit));
    EXPECT_EQ((std::pair<int, int>{0xFFFE, 0xFFFF}), Indices(*bUnlit));
    EXPECT_EQ((std::pair<int, int>{2, 0}), Indices(a0));
    EXPECT_EQ(&current, &GetLightmapSettings());
    EXPECT_EQ(5u, current.GetLightmaps().size());
    EXPECT_EQ((std::vector<SceneRange>{{first.GetHandle(), 0, 3}, {second->GetHandle(), 3, 2}}),
              current.GetLightmapSceneRanges());
    EXPECT_EQ((std::vector<SceneRange>{{first.GetHandle(), 0, 2}, {second->GetHandle(), 2, 1}}),
              current.GetEnlightenSceneMapping().GetSceneRanges());

    // The second scene's own settings take over what was gathered, keeping their own mode.
    ASSERT_TRUE(scenes.SetActiveScene(*second));
    LightmapSettings& taken = GetLightmapSettings();
    ASSERT_NE(&current, &taken);
    EXPECT_EQ(5u, taken.GetLightmaps().size());
    EXPECT_EQ(current.GetLightmapSceneRanges(), taken.GetLightmapSceneRanges());
    EXPECT_EQ(3u, taken.GetEnlightenSceneMapping().GetSystems().size());
    EXPECT_EQ(0, taken.GetSharedData()->lightmapsMode);
    ASSERT_EQ(2u, taken.GetSharedData()->realtimeLightmaps.size());
    EXPECT_EQ(21, taken.GetSharedData()->realtimeLightmaps[1].lightmap);

    // Unloading the first scene cuts its three slots and two systems out; the second's move back.
    ASSERT_TRUE(scenes.UnloadScene(first));
    EXPECT_EQ((std::pair<int, int>{1, 0}), Indices(*bLit));
    EXPECT_EQ((std::pair<int, int>{0xFFFE, 0xFFFF}), Indices(*bUnlit));
    EXPECT_EQ((std::vector<SceneRange>{{second->GetHandle(), 0, 2}}), taken.GetLightmapSceneRanges());
    EXPECT_EQ(2u, taken.GetLightmaps().size());
    ASSERT_EQ(1u, taken.GetEnlightenSceneMapping().GetSystems().size());
    EXPECT_EQ(0, taken.GetEnlightenSceneMapping().GetRendererInformation(bLit->GetInstanceID())->systemId);
}

TEST_F(LightmapSceneLoadTest, ClearingTheProbeTestsAndTheWorkflowWriteOnlyAPrivateRecord)
{
    TavloScene& scene = *GetSceneManager().CreateScene();
    ASSERT_TRUE(GetSceneManager().SetActiveScene(scene));
    LightmapSettings& settings = GetLightmapSettings();
    settings.SetLightmaps(EmptySlots(2));
    const RealtimeLightmapEntryData realtime[1] = {{1, 2, 3}};
    settings.SetDynamicGILightmapTextures(realtime, 1);
    const std::shared_ptr<const SharedLightmapSettingsData> held = settings.AcquireSharedData();

    settings.SetGIWorkflowMode(2);
    EXPECT_EQ(2, settings.GetGIWorkflowMode());
    settings.ClearLightmaps();
    EXPECT_TRUE(settings.GetLightmaps().empty());
    EXPECT_TRUE(settings.GetSharedData()->lightmaps.empty());
    EXPECT_TRUE(settings.GetSharedData()->realtimeLightmaps.empty());
    // What a render job holds stays as it was.
    EXPECT_EQ(1, held->giWorkflowMode);
    EXPECT_EQ(2u, held->lightmaps.size());
    EXPECT_EQ(1u, held->realtimeLightmaps.size());

    EXPECT_FALSE(settings.AreLightProbesBaked());
    EXPECT_FALSE(settings.HasLightProbeTetrahedra());
    // Probes without cells are baked but give nothing to interpolate in; one cell does.
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, kCreateObjectDefault));
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    probes->SetData(data);
    settings.SetLightProbes(probes);
    EXPECT_TRUE(settings.AreLightProbesBaked());
    EXPECT_FALSE(settings.HasLightProbeTetrahedra());
    data.tetrahedra = {MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3)};
    data.hullRays.assign(4, Vector3f(0, -1, 0));
    probes->SetData(data);
    EXPECT_TRUE(settings.HasLightProbeTetrahedra());
    settings.SetLightProbes(nullptr);
    EXPECT_FALSE(settings.AreLightProbesBaked());
    DestroySingleObject(probes);
}
} // namespace

namespace
{
TEST_F(LightmapSceneLoadTest, ASlotsTexturesAreRetainedAndReleasedAndAMissingOneIsBlack)
{
    auto* colour =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(colour->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
    const int id = colour->GetInstanceID();
    const LightmapData slot{id, 0};
    EXPECT_EQ(builtintex::GetBlackTextureID().m_ID, GetTextureIDOrBlackFallback(nullptr).m_ID);
    EXPECT_EQ(colour->GetTextureID().m_ID, GetTextureIDOrBlackFallback(colour).m_ID);
    // Retained twice, released twice: the second release destroys it; the missing second
    // texture is passed over.
    RetainLightmaps(slot);
    RetainLightmaps(slot);
    ReleaseLightmaps(slot);
    EXPECT_EQ(colour, Object::IDToPointer(id));
    ReleaseLightmaps(slot);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}
} // namespace
