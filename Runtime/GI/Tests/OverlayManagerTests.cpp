// The GI debug overlay's choice of what it shows: the instance list, stepping by hand and by the
// clock, and the texture it keeps for the shown system.
#include <climits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/GI/OverlayManager.h"
#include "Runtime/GI/Tests/GIRuntimeTest.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Terrain.h"

namespace gitests
{
namespace
{
// The overlay's clock in seconds, moved by hand so that no test has to wait. It lives outside the
// fixture because the overlay is given a plain function to call.
double s_Now = 0.0;
double TestClock()
{
    return s_Now;
}

// Textures of the shown system as the runtime would make them, counted; the hash is the test's.
class TextureStandIn : public EnlightenRuntimeManager
{
public:
    Hash128 GetRuntimeTextureHash(const Hash128& inputSystemHash, int type) const override
    {
        // Noted so that a test can see which system and type the overlay asked about. The hash
        // given back does not depend on them, so it changes when a test changes it.
        lastAsked = {inputSystemHash, type};
        return hash;
    }
    Texture2D* CreateRuntimeTexture(const Hash128&, int type) override
    {
        // Counted before the refusal, so failed attempts show up in the number too.
        ++made;
        if (refuse)
            return nullptr;
        Texture2D* texture = BuildSystemTexture(2, 2, type, "Overlay test texture");
        // A filter setting that a test can recognise again after the overlay has drawn with the
        // texture.
        if (texture != nullptr)
            texture->SetFilterMode(2);
        return texture;
    }
    // Differs from the default Hash128, which the overlay reports when it keeps no texture.
    Hash128 hash = Hash128(1, 1);
    bool refuse = false;
    int made = 0;
    // Mutable because GetRuntimeTextureHash is const but still has to note its arguments.
    mutable std::pair<Hash128, int> lastAsked;
};

class OverlayManagerTest : public GIRuntimeTest
{
protected:
    void SetUp() override
    {
        GIRuntimeTest::SetUp();
        // The play state belongs to the whole process, so it is remembered here and put back in
        // TearDown.
        m_WasPlaying = IsWorldPlaying();
        s_Now = 0.0;
        m_Overlay.SetTimeSource(&TestClock);
    }
    void TearDown() override
    {
        m_Overlay.Clear();
        EnlightenRuntimeManager::Install(nullptr);
        SetIsWorldPlaying(m_WasPlaying);
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        GIRuntimeTest::TearDown();
    }
    // One mesh renderer per entry, entry i in system systemOf[i]; a negative system makes an entry
    // whose object does not resolve (in system -s - 1).
    void MapRenderers(const std::vector<int>& systemOf)
    {
        TestSceneMapping stored = OneAtlas();
        int systemCount = 0;
        // The highest system number plus one. An entry of -4 means system 3, so {0, 1, 2, -4, 4}
        // gives five systems.
        for (int s : systemOf)
            systemCount = std::max(systemCount, (s < 0 ? -s - 1 : s) + 1);
        for (int s = 0; s < systemCount; ++s)
        {
            EnlightenSystemInformation system;
            system.inputSystemHash = SystemHash(s);
            stored.systems.push_back(system);
        }
        // The ids start afresh when a test maps twice, but m_Objects keeps the earlier objects so
        // that TearDown destroys them as well.
        m_Ids.clear();
        for (size_t i = 0; i < systemOf.size(); ++i)
        {
            const int s = systemOf[i] < 0 ? -systemOf[i] - 1 : systemOf[i];
            int id = 0x7FFFFF00 + int(i); // nothing in the table has it
            if (systemOf[i] >= 0)
            {
                GameObject& object = CreateGameObject("Shown", "Transform", "MeshRenderer", nullptr);
                m_Objects.push_back(&object);
                id = object.QueryComponent<MeshRenderer>()->GetInstanceID();
            }
            m_Ids.push_back(id);
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>(id);
            renderer.systemId = s;
            // The first entry of a system fixes where its range starts and later ones just
            // lengthen it, so entries of one system must stand next to each other. For {0, 0, 1,
            // 1, 2}, system 1 starts at 2 and has size 2.
            if (stored.systems[size_t(s)].rendererSize++ == 0)
                stored.systems[size_t(s)].rendererIndex = uint32_t(i);
            stored.renderers.push_back(renderer);
        }
        EnlightenSceneMapping mapping;
        // The test's mapping is a type of its own, so it is written out and read back as the
        // runtime's mapping, the way stored data would arrive.
        ASSERT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
        m_Settings->SetEnlightenSceneMapping(mapping);
    }
    static TestSceneMapping OneAtlas()
    {
        TestSceneMapping stored;
        stored.atlases.emplace_back().atlasSize = kAtlasSize;
        return stored;
    }
    // A different hash for each system, so comparing hashes tells which system is shown.
    static Hash128 SystemHash(int s) { return Hash128(0x5100 + uint64_t(s), 0x77); }
    // The overlay may draw: the world plays and the stand-in is the runtime.
    void Run()
    {
        SetIsWorldPlaying(true);
        EnlightenRuntimeManager::Install(&m_Runtime);
    }

    OverlayManager m_Overlay;
    TextureStandIn m_Runtime;
    std::vector<int> m_Ids;
    std::vector<GameObject*> m_Objects;

private:
    bool m_WasPlaying = false;
};

TEST(GIOverlayLifecycle, TheRuntimeMakesOneManagerItsCleanupTakesDownAndAnInstalledOneOutlivesIt)
{
    // Remembers whether a manager was already there, so that the end of the test can leave the
    // process the same way.
    OverlayManager* before = OverlayManager::IsAvailable() ? &OverlayManager::Get() : nullptr;
    OverlayManager::InitializeClass(nullptr);
    ASSERT_TRUE(OverlayManager::IsAvailable());
    OverlayManager* made = &OverlayManager::Get();
    EXPECT_EQ(made, gOverlayManagerPtr);
    EXPECT_EQ(3, made->GetTextureType()) << "irradiance is shown first";
    EXPECT_FALSE(made->GetCycleMode());
    EXPECT_NE(nullptr, GetRenderLoopStageHooks().postRenderOverlays) << "the cameras' post-render step draws them";
    OverlayManager::InitializeClass(nullptr);
    EXPECT_EQ(made, &OverlayManager::Get()) << "a second start makes no second manager";
    OverlayManager::CleanupClass(nullptr);
    EXPECT_FALSE(OverlayManager::IsAvailable());
    EXPECT_EQ(nullptr, GetRenderLoopStageHooks().postRenderOverlays) << "cameras no longer call into GI";

    // Lives on the stack, so a clean-up that deleted whatever is installed would crash here.
    OverlayManager mine;
    OverlayManager::Install(&mine);
    OverlayManager::CleanupClass(nullptr);
    EXPECT_EQ(&mine, gOverlayManagerPtr) << "the clean-up frees only its own";
    // Taken out before mine goes out of scope, or the global pointer would be left dangling.
    OverlayManager::Install(nullptr);
    if (before != nullptr)
        OverlayManager::InitializeClass(nullptr);
}

TEST_F(OverlayManagerTest, SkippingInstancesWrapsOnceAndAnUnresolvedEntryMovesOnlyTheIndex)
{
    // Entry 3's object is not in the object table.
    MapRenderers({0, 1, 2, -4, 4});
    struct Step
    {
        int skip;
        int index;
        // The entry whose id and hash are still reported. It falls behind the index when the index
        // lands on the unresolved entry: the step to 3 goes on showing 2.
        int shownEntry;
    };
    // The new index is the old one plus the skip, modulo 5. From 4, -7 gives -3 and then 2.
    // INT_MIN leaves a remainder of -3, so 3 goes to 0, and INT_MAX leaves 2, so 0 goes to 2.
    // Adding the full skip before reducing it could overflow an int.
    const Step steps[] = {
        {4, 4, 4}, {1, 0, 0}, {4, 4, 4}, {-7, 2, 2}, {1, 3, 2}, {INT_MIN, 0, 0}, {INT_MAX, 2, 2}, {-1, 1, 1},
    };
    for (const Step& step : steps)
    {
        m_Overlay.DoCycleSkipInstances(step.skip);
        EXPECT_EQ(step.index, m_Overlay.GetCurrentIndex()) << step.skip;
        EXPECT_EQ(m_Ids[size_t(step.shownEntry)], m_Overlay.GetInstanceID()) << step.skip;
        EXPECT_EQ(SystemHash(step.shownEntry), m_Overlay.GetSystemHash()) << step.skip;
    }
}

TEST_F(OverlayManagerTest, SkippingSystemsPassesOverTheOtherObjectsOfTheShownSystem)
{
    MapRenderers({0, 0, 1, 1, 2});
    // A skip of 0 still selects: the index stays at 0, but that entry becomes the shown one.
    m_Overlay.DoCycleSkipInstances(0);
    ASSERT_EQ(SystemHash(0), m_Overlay.GetSystemHash());
    // Forward steps land on the first entry of the next system, backward steps on the last entry
    // of the one before. From 4, -2 passes system 1 and stops at entry 1, the nearer end of system
    // 0; from there 3 goes over 2 and 4 and wraps to 0.
    const std::pair<int, int> steps[] = {{1, 2}, {1, 4}, {1, 0}, {-1, 4}, {-2, 1}, {3, 0}};
    for (const auto& [skip, index] : steps)
    {
        m_Overlay.DoCycleSkipSystems(skip);
        EXPECT_EQ(index, m_Overlay.GetCurrentIndex()) << skip;
        EXPECT_EQ(m_Ids[size_t(index)], m_Overlay.GetInstanceID()) << skip;
    }

    // One system only: no step finds another, the selection stays.
    MapRenderers({0, 0, 0});
    m_Overlay.DoCycleSkipInstances(1);
    const int shown = m_Overlay.GetInstanceID();
    // The search has to end after going round the list, even though it finds no other system.
    m_Overlay.DoCycleSkipSystems(1);
    m_Overlay.DoCycleSkipSystems(-5);
    EXPECT_EQ(1, m_Overlay.GetCurrentIndex());
    EXPECT_EQ(shown, m_Overlay.GetInstanceID());
}

TEST_F(OverlayManagerTest, AnEmptyInstanceListChangesOnlyTheCycleState)
{
    // The list is empty in two ways: first a mapping with no renderers, then no lightmap settings
    // at all. The order matters, since the settings are not brought back.
    for (bool noSettings : {false, true})
    {
        if (noSettings)
            RemoveLightmapSettings();
        m_Overlay.DoCycleSkipInstances(3);
        m_Overlay.DoCycleSkipSystems(-2);
        m_Overlay.SetCycleMode(true);
        EXPECT_TRUE(m_Overlay.GetCycleMode());
        EXPECT_EQ(0, m_Overlay.GetCurrentIndex());
        EXPECT_EQ(0, m_Overlay.GetInstanceID());
        EXPECT_EQ(Hash128(), m_Overlay.GetSystemHash());
        // Switched off again so that the second pass also sees the mode being turned on.
        m_Overlay.SetCycleMode(false);
    }
}

TEST_F(OverlayManagerTest, ATerrainCutIntoChunksIsListedOnce)
{
    GameObject& land = CreateGameObject("Land", "Transform", "Terrain", nullptr);
    m_Objects.push_back(&land);
    GameObject& rock = CreateGameObject("Rock", "Transform", "MeshRenderer", nullptr);
    m_Objects.push_back(&rock);
    Object* terrain = land.QueryComponentByType(TypeOf<Terrain>());
    ASSERT_NE(nullptr, terrain);
    // Systems 0-3 are the terrain's 2 x 2 chunks, each with one record of it; system 4 the rock's.
    TestSceneMapping stored = OneAtlas();
    // Five systems with one renderer record each; the first four records name the same terrain.
    for (int s = 0; s < 5; ++s)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = SystemHash(s);
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        stored.systems.push_back(system);
        EnlightenRendererInformation renderer;
        renderer.renderer =
            PPtr<Object>(s < 4 ? terrain->GetInstanceID() : rock.QueryComponent<MeshRenderer>()->GetInstanceID());
        renderer.systemId = s;
        stored.renderers.push_back(renderer);
    }
    // Marks systems 0 to 3 as one terrain: it starts at system 0 and has 2 × 2 = 4 chunks.
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    stored.terrainChunks.push_back(chunks);
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    m_Settings->SetEnlightenSceneMapping(mapping);

    std::vector<OverlayManager::Instance> instances;
    OverlayManager::GetLightmapInstances(instances);
    // Five records give two entries. The terrain is listed with the hash of its first chunk, and
    // the rock follows with system 4.
    ASSERT_EQ(2u, instances.size());
    EXPECT_EQ(terrain, instances[0].first);
    EXPECT_EQ(SystemHash(0), instances[0].second);
    EXPECT_EQ(rock.QueryComponent<MeshRenderer>(), instances[1].first);
    EXPECT_EQ(SystemHash(4), instances[1].second);
}

TEST_F(OverlayManagerTest, CycleModeStepsEveryIntervalFromWhereItStartedAndPauseHoldsIt)
{
    MapRenderers({0, 1, 2, 3});
    Run();
    EXPECT_FLOAT_EQ(2.0F, m_Overlay.GetCycleInterval());
    // Moves off the first entry, so that the return to 0 below can be seen.
    m_Overlay.DoCycleSkipInstances(2);
    m_Overlay.SetCycleMode(true);
    EXPECT_EQ(0, m_Overlay.GetCurrentIndex()) << "switching the mode on starts from the first entry";
    EXPECT_EQ(m_Ids[0], m_Overlay.GetInstanceID());
    m_Overlay.DoCycleSkipInstances(1);
    m_Overlay.SetCycleMode(true);
    EXPECT_EQ(1, m_Overlay.GetCurrentIndex()) << "switching it on again keeps the entry";
    // Switching the mode off clears the selection as well as the index, hence the id of 0.
    m_Overlay.SetCycleMode(false);
    EXPECT_EQ(0, m_Overlay.GetCurrentIndex());
    EXPECT_EQ(0, m_Overlay.GetInstanceID());

    m_Overlay.SetCycleMode(true);
    // With an interval of 2 s, 1.9 holds and 2.1 steps. 2.2 is 0.1 s after that step and holds;
    // 4.2 is 2.1 s after it and steps again.
    const std::pair<double, int> frames[] = {{0.0, 0}, {1.9, 0}, {2.1, 1}, {2.2, 1}, {4.2, 2}};
    for (const auto& [now, entry] : frames)
    {
        s_Now = now;
        m_Overlay.RenderOverlays();
        EXPECT_EQ(entry, m_Overlay.GetCurrentIndex()) << now;
        EXPECT_EQ(m_Ids[size_t(entry)], m_Overlay.GetInstanceID()) << now;
    }
    m_Overlay.SetPaused(true);
    // A step has long been due, 4.8 s after the last one, so it is the pause that holds the entry.
    s_Now = 9.0;
    m_Overlay.RenderOverlays();
    EXPECT_EQ(2, m_Overlay.GetCurrentIndex()) << "paused";
    SetIsWorldPlaying(false);
    // The pause is lifted while the world stands still, which leaves the play state as the one
    // thing holding the step back.
    m_Overlay.SetPaused(false);
    m_Overlay.RenderOverlays();
    EXPECT_EQ(2, m_Overlay.GetCurrentIndex()) << "the world does not play";
    SetIsWorldPlaying(true);
    m_Overlay.RenderOverlays();
    // More than two intervals have gone by, yet a single render moves on by one entry.
    EXPECT_EQ(3, m_Overlay.GetCurrentIndex());
}

TEST_F(OverlayManagerTest, TheTextureIsRemadeOnlyWhenItsHashChanges)
{
    MapRenderers({0, 1});
    Run();
    m_Overlay.RenderOverlays();
    EXPECT_EQ(0, m_Runtime.made) << "nothing shown";
    // Type 1 in place of the default 3, so the type the runtime is asked for must come from this
    // setting.
    m_Overlay.SetTextureType(1);
    m_Overlay.DoCycleSkipInstances(1);
    m_Overlay.RenderOverlays();
    m_Overlay.RenderOverlays();
    EXPECT_EQ(1, m_Runtime.made);
    EXPECT_EQ(SystemHash(1), m_Runtime.lastAsked.first);
    EXPECT_EQ(1, m_Runtime.lastAsked.second);
    Texture2D* first = m_Overlay.GetCachedTexture();
    ASSERT_NE(nullptr, first);
    // The id is kept because the pointer may not be used once the texture is destroyed; looking
    // the id up then gives null.
    const int firstID = first->GetInstanceID();
    EXPECT_EQ(2, first->GetSettings().m_FilterMode) << "the texture's own filter is given back";

    m_Runtime.hash = Hash128(2, 2);
    m_Overlay.RenderOverlays();
    EXPECT_EQ(2, m_Runtime.made);
    EXPECT_EQ(nullptr, Object::IDToPointer(firstID)) << "the old texture is destroyed";
    EXPECT_EQ(Hash128(2, 2), m_Overlay.GetCachedTextureHash());

    m_Overlay.ResetTextures();
    EXPECT_EQ(nullptr, m_Overlay.GetCachedTexture());
    // Two renders with a refusing runtime raise the count from 2 to 3 and no further. The new hash
    // below allows one more attempt.
    m_Runtime.refuse = true;
    m_Overlay.RenderOverlays();
    m_Overlay.RenderOverlays();
    EXPECT_EQ(3, m_Runtime.made) << "a failed attempt is not repeated for the same hash";
    m_Runtime.hash = Hash128(3, 3);
    m_Overlay.RenderOverlays();
    EXPECT_EQ(4, m_Runtime.made);
}

TEST_F(OverlayManagerTest, DestroyingTheShownObjectClearsTheSelectionAndItsTexture)
{
    // Fault: the overlay kept the id and the texture of a destroyed object and went on asking for
    // the dead object's system texture.
    MapRenderers({0, 1});
    Run();
    m_Overlay.DoCycleSkipInstances(1);
    m_Overlay.RenderOverlays();
    Texture2D* texture = m_Overlay.GetCachedTexture();
    ASSERT_NE(nullptr, texture);
    const int textureID = texture->GetInstanceID();

    DestroyObjectHighLevel(m_Objects[1]);
    // The destroyed object was the last in the list; taking it out keeps TearDown from destroying
    // it a second time.
    m_Objects.pop_back();
    // The selection is dropped by the next render, so the checks come after one.
    m_Overlay.RenderOverlays();
    EXPECT_EQ(0, m_Overlay.GetInstanceID());
    EXPECT_EQ(nullptr, m_Overlay.GetCachedTexture());
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
    EXPECT_EQ(Hash128(), m_Overlay.GetCachedTextureHash());
    m_Overlay.RenderOverlays();
    EXPECT_EQ(1, m_Runtime.made) << "nothing is made for the dead object";
}

class SmallScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 240; }
};
// A plain function, since the screen manager's factory is set as a function pointer.
ScreenManager* MakeSmallScreen()
{
    return new SmallScreen();
}

TEST_F(OverlayManagerTest, ACameraRenderRunsTheManagersOverlayStepAndWithoutAManagerRendersAsBefore)
{
    MapRenderers({0, 1, 2});
    Run();
    MessageHandler::Get().ResolveCallbacks();
    const ScreenManagerFactory savedFactory = GetScreenManagerFactory();
    // The current screen manager is released before the factory changes, and InitScreenManager
    // then makes one from the new factory. The end of the test goes through the same three steps
    // with the saved factory.
    ReleaseScreenManager();
    SetScreenManagerFactory(&MakeSmallScreen);
    InitScreenManager();
    NullGfxDevice device;
    GfxDevice* savedDevice = GetUncheckedGfxDevice();
    SetGfxDevice(&device);
    OverlayManager* savedManager = gOverlayManagerPtr;
    const RenderLoopStageHooks savedHooks = GetRenderLoopStageHooks();
    // The step the runtime's start installs, whichever test ran first.
    OverlayManager::InitializeClass(nullptr);
    // Comes after InitializeClass, which sets the cameras' hook and may install a manager of its
    // own; the test's overlay then takes that place.
    OverlayManager::Install(&m_Overlay);

    GameObject& cameraObject = CreateGameObject("Overlay Camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(&cameraObject);
    cameraObject.SetSupportedMessagesDirty();
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    CullResults results;
    camera.Cull(results, 0);
    ShaderPassContext pass;
    m_Overlay.SetCycleMode(true); // entry 0, the next step after 2 s
    // Past the 2 s interval, so a step is due in this very render.
    s_Now = 2.1;
    camera.Render(results, pass, 0);
    EXPECT_EQ(1, m_Overlay.GetCurrentIndex()) << "the camera's render stepped the cycle";
    EXPECT_EQ(1, m_Runtime.made) << "and made the shown system's texture";

    // The hook stays set, so the camera still calls the step, which then has to cope with no
    // manager being installed.
    OverlayManager::Install(nullptr);
    // Another step would be due, 2.1 s after the last, so an unchanged index is not down to the
    // clock.
    s_Now = 4.2;
    camera.Render(results, pass, 0);
    EXPECT_EQ(1, m_Overlay.GetCurrentIndex()) << "no manager in place: nothing drawn, nothing stepped";
    EXPECT_FALSE(camera.IsCurrentlyRendering());

    SetRenderLoopStageHooks(savedHooks);
    OverlayManager::Install(savedManager);
    // Without a manager before the test, the one InitializeClass made has to be taken down again.
    if (savedManager == nullptr)
        OverlayManager::CleanupClass(nullptr);
    // The null device is a local of this test, so the global pointer must leave it before the test
    // returns.
    SetGfxDevice(savedDevice);
    ReleaseScreenManager();
    SetScreenManagerFactory(savedFactory);
    InitScreenManager();
}
} // namespace
} // namespace gitests
