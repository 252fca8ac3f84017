/*
 * Checks how VREyeTextureManager makes, selects, fills and releases eye textures. Each test sets
 * the engine's format and the device's configuration before CreateEyeTextures, since the two
 * together decide the stages; UpdateFrameCount then selects the stage of a frame. Many of the
 * tests compare the count of live render textures before and after, to show that nothing is left
 * over. Graphics devices put under the manager refuse textures, record copies and clears, or look
 * surfaces up while they are being made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VREyeTextureManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Fields not set here stay zero. In the layouts, 1 is a texture for each eye, 2 one double-wide
// texture, 4 an array with a slice for each eye, and 0 means that the device names no layout.
TavloVREyeTextureConfiguration DeviceConfiguration(uint32_t layouts, int width, int height, int stages,
                                                   bool separate = false)
{
    TavloVREyeTextureConfiguration configuration = {};
    configuration.supportedLayouts = layouts;
    configuration.textureWidth = width;
    configuration.textureHeight = height;
    configuration.stageCount = stages;
    configuration.requiresSeparateTextures = separate;
    return configuration;
}

using VREyeTextureManagerTest = VRTextureTest;

// Gives the layout, then name and size of each texture, such as "2
// RTEyeTextureDoubleWide0:1536x800". Null entries are skipped, so a stage without textures is just
// its layout, "0". A texture that exists but was not created is marked, which makes the comparison
// with the expected text fail.
std::string Describe(const VREyeTextureManager::TextureStage& stage)
{
    std::string text = std::to_string(stage.layout);
    for (const RenderTexture* texture : stage.textures)
        if (texture != nullptr)
            text += " " + std::string(texture->GetName()) + ":" + std::to_string(texture->GetWidth()) + "x" +
                    std::to_string(texture->GetHeight()) + (texture->IsCreated() ? "" : "(not created)");
    return text;
}

TEST_F(VREyeTextureManagerTest, StagesFollowTheLayoutsTheDeviceAndTheEngineShare)
{
    struct Case
    {
        const char* what;
        TavloVREyeTextureConfiguration device;
        uint32_t engineLayout;
        float scale;
        // True when the engine must render into a stage of its own: the layouts differ, the device
        // asks for it, or the device names no layout. Otherwise the engine draws straight into the
        // device's stages.
        bool separate;
        // One text for each device stage, in stage order; the digit at the end of a texture name
        // is the stage index.
        std::vector<std::string> deviceStages;
        std::string engineStage; // only when separate
    };
    // The double-wide rows ask for 700 per eye: 2 * 700 = 1400, and the next multiple of 256 is 6
    // * 256 = 1536, while the height stays 800. A device texture for a single eye is not rounded
    // this way and stays 700 wide. At scale 0.5, 101 gives 50.5 and 51 gives 25.5, which become 51
    // and 26. A width of 0 falls back to half the screen width, 960 here, while the height of 1080
    // that was given is kept.
    const Case cases[] = {
        {"separate on both sides, two stages",
         DeviceConfiguration(1, 640, 480, 2),
         1,
         1.0f,
         false,
         {"1 RTEyeTextureLeft0:640x480 RTEyeTextureRight0:640x480",
          "1 RTEyeTextureLeft1:640x480 RTEyeTextureRight1:640x480"},
         ""},
        {"double-wide width rounds up to 256",
         DeviceConfiguration(2, 700, 800, 1),
         2,
         1.0f,
         false,
         {"2 RTEyeTextureDoubleWide0:1536x800"},
         ""},
        {"array of two slices",
         DeviceConfiguration(4, 512, 512, 1),
         4,
         1.0f,
         false,
         {"4 RTEyeTextureArray0:512x512"},
         ""},
        {"device takes separate, engine wants double-wide",
         DeviceConfiguration(1, 700, 800, 1),
         2,
         1.0f,
         true,
         {"1 RTEyeTextureLeft0:700x800 RTEyeTextureRight0:700x800"},
         "2 RTEyeTextureDoubleWide0:1536x800"},
        {"device asks for separate textures",
         DeviceConfiguration(1, 100, 100, 1, true),
         1,
         1.0f,
         true,
         {"1 RTEyeTextureLeft0:100x100 RTEyeTextureRight0:100x100"},
         "1 RTEyeTextureLeft0:100x100 RTEyeTextureRight0:100x100"},
        {"no layouts and no size: half the screen each",
         DeviceConfiguration(0, 0, 1080, 1),
         1,
         1.0f,
         true,
         {"0"},
         "1 RTEyeTextureLeft0:960x1080 RTEyeTextureRight0:960x1080"},
        {"scale rounds to nearest",
         DeviceConfiguration(1, 101, 51, 1),
         1,
         0.5f,
         false,
         {"1 RTEyeTextureLeft0:51x26 RTEyeTextureRight0:51x26"},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken before the manager exists and compared after its scope ends, so both the release
        // and the destructor have run by then.
        const int liveBefore = RenderTexture::GetLiveRenderTextureCount();
        {
            VREyeTextureManager manager;
            manager.SetTavloTextureFormat(c.engineLayout, false, 1);
            manager.SetDeviceTextureFormat(c.device);
            ASSERT_TRUE(manager.CreateEyeTextures(c.scale));
            EXPECT_EQ(c.separate, manager.GetUseSeparateTavloStage());
            std::vector<std::string> stages;
            for (const VREyeTextureManager::TextureStage& stage : manager.GetDeviceStages())
                stages.push_back(Describe(stage));
            EXPECT_EQ(c.deviceStages, stages);
            if (c.separate)
            {
                // Checked only for a separate stage, as the rows that share stages give no
                // expected text for it.
                EXPECT_EQ(c.engineStage, Describe(manager.GetTavloStage()));
            }
            EXPECT_TRUE(manager.ReleaseEyeTextures());
        }
        EXPECT_EQ(liveBefore, RenderTexture::GetLiveRenderTextureCount());
    }
}

TEST_F(VREyeTextureManagerTest, RenderScaleIsClampedAndSizesFollowIt)
{
    const struct
    {
        // The scale is held between 0.01 and 10, and the sizes come from the held value: 20
        // becomes 10, so 200x100 gives 2000x1000 rather than 4000x2000, and 0.001 becomes 0.01,
        // which gives 2x1. 1.5 is within the range and is used as asked.
        float asked, used;
        int width, height;
    } cases[] = {{20.0f, 10.0f, 2000, 1000}, {0.001f, 0.01f, 2, 1}, {1.5f, 1.5f, 300, 150}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        VREyeTextureManager manager;
        manager.SetTavloTextureFormat(1, false, 0);
        manager.SetDeviceTextureFormat(DeviceConfiguration(1, 200, 100, 1));
        ASSERT_TRUE(manager.CreateEyeTextures(c.asked));
        EXPECT_FLOAT_EQ(c.used, manager.GetRenderScale());
        EXPECT_EQ(c.width, manager.GetEyeTextureWidth());
        EXPECT_EQ(c.height, manager.GetEyeTextureHeight());
        manager.ReleaseEyeTextures();
    }
}

TEST_F(VREyeTextureManagerTest, FrameCountPicksTheStageOfTheFrame)
{
    // With the same layout on both sides the engine and the device use the same stages, so the
    // engine's texture changes with the frame.
    VREyeTextureManager shared;
    shared.SetTavloTextureFormat(2, false, 1);
    shared.SetDeviceTextureFormat(DeviceConfiguration(2, 256, 256, 3));
    ASSERT_TRUE(shared.CreateEyeTextures(1.0f));
    // Creating the textures does not select a stage. Until UpdateFrameCount is called the engine
    // gets a null texture and format 0, even though three stages exist.
    EXPECT_EQ(nullptr, shared.GetTavloRenderTexture(0)); // before the first frame
    EXPECT_EQ(0u, shared.GetTavloTextureFormat());
    // The stage is the frame count modulo the stage count: 7 % 3 = 1.
    shared.UpdateFrameCount(7);
    EXPECT_EQ(shared.GetDeviceStages()[1].textures[0], shared.GetTavloRenderTexture(0));
    // A double-wide texture holds both eyes, so eye 1 gets the same texture as eye 0.
    EXPECT_EQ(shared.GetDeviceStages()[1].textures[0], shared.GetTavloRenderTexture(1));
    EXPECT_EQ(2u, shared.GetTavloTextureFormat());
    EXPECT_EQ(2u, shared.GetDeviceTextureFormat());
    shared.ReleaseEyeTextures();

    // With different layouts the engine keeps its one stage on every frame, and only the device
    // stage moves on with the count. The two formats then differ: the engine draws double-wide
    // while the device takes a texture for each eye.
    VREyeTextureManager separate;
    separate.SetTavloTextureFormat(2, false, 1);
    separate.SetDeviceTextureFormat(DeviceConfiguration(1, 256, 256, 3));
    ASSERT_TRUE(separate.CreateEyeTextures(1.0f));
    separate.UpdateFrameCount(7);
    EXPECT_EQ(separate.GetTavloStage().textures[0], separate.GetTavloRenderTexture(1));
    EXPECT_EQ(&separate.GetDeviceStages()[1], separate.GetCurrentDeviceStage());
    EXPECT_EQ(1u, separate.GetDeviceTextureFormat());
    separate.ReleaseEyeTextures();
}

// A build that failed at its second stage left the first stage's textures for the frame to use.
TEST_F(VREyeTextureManagerTest, FailureAtALaterStageLeavesNoStageBehind)
{
    const struct
    {
        const char* what;
        TavloVREyeTextureConfiguration device;
        uint32_t engineLayout;
        // Index, from zero, of the first texture query that is refused, with one query for each
        // texture. Three double-wide stages ask once each, so 1 hits the second stage. Two stages
        // of two eyes use queries 0 to 3, so 4 hits the engine's own stage. For a single stage of
        // two eyes, 1 is the right eye.
        int refuseFromQuery;
    } cases[] = {
        {"second of three device stages", DeviceConfiguration(2, 300, 300, 3), 2, 1},
        {"engine stage after the device stages", DeviceConfiguration(1, 300, 300, 2), 2, 4},
        {"right eye of the first stage", DeviceConfiguration(1, 300, 300, 1), 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int liveBefore = RenderTexture::GetLiveRenderTextureCount();
        LogCapture log;
        VREyeTextureManager manager;
        manager.SetTavloTextureFormat(c.engineLayout, false, 1);
        manager.SetDeviceTextureFormat(c.device);
        // The rows count their queries from the start of this build, so the counter is reset just
        // before it.
        m_Device.queries = 0;
        m_Device.refuseFromQuery = c.refuseFromQuery;
        EXPECT_FALSE(manager.CreateEyeTextures(1.0f));
        m_Device.refuseFromQuery = -1;
        EXPECT_NE(std::string::npos, log.Text().find("RenderTexture.Create failed: requested size is too large."));
        // A stage must be selected first: without a frame count the textures would be null even if
        // the failed build had left some behind.
        manager.UpdateFrameCount(0);
        EXPECT_EQ(nullptr, manager.GetTavloRenderTexture(0));
        EXPECT_EQ(nullptr, manager.GetTavloRenderTexture(1));
        // The manager is still alive here, so the failed build itself has to release what it made;
        // the destructor cannot cover for it.
        EXPECT_EQ(liveBefore, RenderTexture::GetLiveRenderTextureCount());
    }
}
} // namespace

namespace
{
// Records the texture copies and clears it is given.
class CopyRecordingGfxDevice : public RefusingGfxDevice
{
public:
    // One copy as the tests compare it. Elements are array slices; a width of -1 marks a copy of
    // the whole texture rather than of a region.
    struct Copy
    {
        uint32_t source;
        int sourceElement, sourceX, width;
        uint32_t destination;
        int destinationElement;
    };
    // This overload has no region, so 0 and -1 are stored in place of the source x and width.
    void CopyTexture(TextureID source, int sourceElement, int, int, TextureID destination, int destinationElement, int,
                     int) override
    {
        copies.push_back({source.m_ID, sourceElement, 0, -1, destination.m_ID, destinationElement});
    }
    // Of the region only the source x and width are kept, which is enough to tell the left half of
    // a double-wide texture from the right. The unnamed arguments are not checked by the tests.
    void CopyTexture(TextureID source, int sourceElement, int, int, int sourceX, int, int width, int,
                     TextureID destination, int destinationElement, int, int, int, int) override
    {
        copies.push_back({source.m_ID, sourceElement, sourceX, width, destination.m_ID, destinationElement});
    }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        clears.push_back(flags);
        NullGfxDevice::Clear(flags, color, depth, stencil);
    }
    std::vector<Copy> copies;
    std::vector<uint32_t> clears;
};

class VREyeTextureFlushTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        SetGfxDevice(&m_Recorder);
        // The expected results are CopyTexture calls, so the capabilities have to report support
        // for copies before the manager flushes.
        GetGraphicsCaps().copyTextureSupport = 31;
    }
    CopyRecordingGfxDevice m_Recorder;
};

// A null texture gives 0, so an empty slot can be compared like any other.
uint32_t IdOf(const RenderTexture* texture)
{
    return texture != nullptr ? texture->GetTextureID().m_ID : 0;
}

TEST_F(VREyeTextureFlushTest, EachFrameCopiesTheEngineStageIntoThatFramesDeviceStage)
{
    struct Case
    {
        const char* what;
        uint32_t deviceLayout, engineLayout;
        // Makes the device ask for separate textures. Without it equal layouts would share their
        // stages, and there would be nothing to copy, as in the last row.
        bool separate;
        // per copy: source texture index, source element, source x (-1 = whole), dest index, dest element
        std::vector<std::vector<int>> copies;
        // The default lets the other rows leave it out. Below 1 the used part of each eye has to
        // be stretched, which a copy cannot do, so that row expects no copies at all.
        float viewportScale = 1.0f;
    };
    // Each eye is 256 wide, so a double-wide pair is 512 and its right half starts at x 256. The
    // entry {0, 0, 256, 0, 1} therefore reads: from texture 0, element 0, x 256, into texture 0,
    // slice 1. When the device has a texture for each eye instead, the same half goes to texture
    // 1, slice 0.
    const Case cases[] = {
        {"separate into separate", 1, 1, true, {{0, 0, -1, 0, 0}, {1, 0, -1, 1, 0}}},
        {"array into array", 4, 4, true, {{0, 0, -1, 0, 0}, {0, 1, -1, 0, 1}}},
        {"array into separate", 1, 4, false, {{0, 0, -1, 0, 0}, {0, 1, -1, 1, 0}}},
        {"separate into array", 4, 1, false, {{0, 0, -1, 0, 0}, {1, 0, -1, 0, 1}}},
        {"double-wide halves into array slices", 4, 2, false, {{0, 0, 0, 0, 0}, {0, 0, 256, 0, 1}}},
        {"double-wide into double-wide", 2, 2, true, {{0, 0, -1, 0, 0}}},
        {"double-wide halves into separate textures", 1, 2, false, {{0, 0, 0, 0, 0}, {0, 0, 256, 1, 0}}},
        {"double-wide into separate, viewport scaled: stretched by blits", 1, 2, false, {}, 0.5f},
        {"shared layout: nothing to copy", 2, 2, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VREyeTextureManager manager;
        manager.SetTavloTextureFormat(c.engineLayout, false, 1);
        manager.SetDeviceTextureFormat(DeviceConfiguration(c.deviceLayout, 256, 128, 3, c.separate));
        ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
        manager.UpdateFrameCount(4); // stage 1 of 3
        // Drops what was recorded up to here, so that only the copies of the flush are counted.
        m_Recorder.copies.clear();
        manager.FlushToDeviceTexture(c.viewportScale);
        const VREyeTextureManager::TextureStage& engine = manager.GetTavloStage();
        const VREyeTextureManager::TextureStage& device = manager.GetDeviceStages()[1];
        // Has to stop the test on a mismatch, because the loop indexes the recorded copies by the
        // expected count.
        ASSERT_EQ(c.copies.size(), m_Recorder.copies.size());
        for (size_t i = 0; i < c.copies.size(); ++i)
        {
            const std::vector<int>& want = c.copies[i];
            const CopyRecordingGfxDevice::Copy& got = m_Recorder.copies[i];
            EXPECT_EQ(IdOf(engine.textures[want[0]]), got.source);
            EXPECT_EQ(want[1], got.sourceElement);
            // A whole-texture row has -1 here and leaves the x and width unchecked.
            if (want[2] >= 0)
            {
                EXPECT_EQ(want[2], got.sourceX);
                EXPECT_EQ(256, got.width); // half of the 512-wide pair
            }
            EXPECT_EQ(IdOf(device.textures[want[3]]), got.destination);
            EXPECT_EQ(want[4], got.destinationElement);
        }
        manager.ReleaseEyeTextures();
    }
}

TEST_F(VREyeTextureFlushTest, NewTexturesAreClearedOnceEach)
{
    VREyeTextureManager manager;
    manager.SetTavloTextureFormat(2, false, 1);
    // The device's layout differs from the engine's, so the engine gets a fifth texture of its
    // own. The lists are compared whole: a second clear of a texture fails the test just as a
    // missed one does.
    manager.SetDeviceTextureFormat(DeviceConfiguration(1, 64, 64, 2));
    m_Recorder.clears.clear();
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    // Two stages of two eyes, then the engine's double-wide texture.
    EXPECT_EQ(std::vector<uint32_t>(5, VREyeTextureManager::kClearAllBuffers), m_Recorder.clears);
    manager.ReleaseEyeTextures();
}
} // namespace

namespace
{
// Each bad configuration must make CreateEyeTextures return false and leave no texture alive. The
// oversized row is double-wide at scale 10, so its width would be about 20 * INT32_MAX, far beyond
// what an int can hold.
TEST_F(VREyeTextureManagerTest, ConfigurationsOutOfBoundsFailWithoutTextures)
{
    const struct
    {
        const char* what;
        TavloVREyeTextureConfiguration device;
        float scale;
        const char* message; // null: none expected
    } cases[] = {
        {"too many stages", DeviceConfiguration(1, 64, 64, 1000), 1.0f,
         "VR: the device asks for 1000 eye texture stages; at most 16 are made."},
        {"negative width", DeviceConfiguration(1, -64, 64, 1), 1.0f, nullptr},
        {"width beyond any texture", DeviceConfiguration(2, INT32_MAX, 3, 1), 10.0f, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int liveBefore = RenderTexture::GetLiveRenderTextureCount();
        LogCapture log;
        VREyeTextureManager manager;
        manager.SetTavloTextureFormat(2, false, 1);
        manager.SetDeviceTextureFormat(c.device);
        EXPECT_FALSE(manager.CreateEyeTextures(c.scale));
        if (c.message != nullptr)
        {
            EXPECT_NE(std::string::npos, log.Text().find(c.message)) << log.Text();
        }
        // Compared before the manager is destroyed, so its destructor cannot hide a leftover
        // texture.
        EXPECT_EQ(liveBefore, RenderTexture::GetLiveRenderTextureCount());
    }
    VREyeTextureManager manager;
    manager.SetTavloTextureFormat(1, false, 1);
    manager.SetDeviceTextureFormat(DeviceConfiguration(1, 64, 64, 1));
    // NaN compares false with any bound, so it needs handling apart from the clamp. The width of
    // 64 shows that the size was left unscaled.
    ASSERT_TRUE(manager.CreateEyeTextures(std::nanf(""))); // an unusable scale is taken as 1
    EXPECT_EQ(64, manager.GetEyeTextureWidth());
    manager.ReleaseEyeTextures();
}
} // namespace

namespace
{
// A backend that looks each eye colour surface up as it makes it (before the texture's Create has
// returned, as a render thread may) and keeps the surfaces it is told to destroy for a later hand-back.
class SurfaceLookupGfxDevice : public RefusingGfxDevice
{
public:
    // Asks the manager while the surface is still being made, so the manager has to know its
    // surfaces before Create returns. A surface it does not recognise, or a missing manager, is
    // recorded as {-1, -1} and would break the expected list. The base class still decides whether
    // creation succeeds.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override
    {
        int eye = -1, stage = -1;
        bool separate = false;
        if (manager != nullptr && manager->SetRenderSurface(surface, eye, stage, separate))
            found.push_back({eye, stage});
        else
            found.push_back({-1, -1});
        return RefusingGfxDevice::CreateColorRenderSurfacePlatform(surface, format);
    }
    // Keeps colour surfaces only, as pointers that the test later uses as keys for
    // TakeRenderSurface.
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override
    {
        if (surface->colorSurface)
            destroyed.push_back(surface);
    }
    // Must be set before CreateEyeTextures, or every lookup is recorded as not found.
    VREyeTextureManager* manager = nullptr;
    std::vector<std::pair<int, int>> found;
    std::vector<const RenderSurfaceBase*> destroyed;
};

class VREyeSurfaceTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        SetGfxDevice(&m_Backend);
    }
    SurfaceLookupGfxDevice m_Backend;
};

TEST_F(VREyeSurfaceTest, TheBackendFindsEachEyeAsItMakesItAndHandsItBackOnceAfterTheRelease)
{
    VREyeTextureManager manager;
    m_Backend.manager = &manager;
    manager.SetTavloTextureFormat(1, false, 1);
    manager.SetDeviceTextureFormat(DeviceConfiguration(1, 64, 64, 2));
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    // Pairs of eye and stage in creation order: both eyes of stage 0, then both eyes of stage 1.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(expected, m_Backend.found);

    // The release reaches the backend later; each surface still names its eye and stage then, once.
    ASSERT_TRUE(manager.ReleaseEyeTextures());
    ASSERT_EQ(4u, m_Backend.destroyed.size());
    std::vector<std::pair<int, int>> handedBack;
    for (const RenderSurfaceBase* surface : m_Backend.destroyed)
    {
        int eye = -1, stage = -1;
        EXPECT_TRUE(manager.TakeRenderSurface(surface, eye, stage));
        handedBack.push_back({eye, stage});
        // The first take uses up the entry, so a second one for the same surface must fail.
        EXPECT_FALSE(manager.TakeRenderSurface(surface, eye, stage));
    }
    // The order of destruction is not part of the test. Sorting by stage and then by eye restores
    // the creation order, so {1, 0} comes before {0, 1}.
    std::sort(handedBack.begin(), handedBack.end(),
              [](auto a, auto b) { return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first); });
    EXPECT_EQ(expected, handedBack);

    // A second set is found and handed back the same way.
    m_Backend.found.clear();
    m_Backend.destroyed.clear();
    // The formats are not set again: the manager keeps them over a release and builds the same
    // four surfaces.
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    EXPECT_EQ(expected, m_Backend.found);
    manager.ReleaseEyeTextures();
    ASSERT_EQ(4u, m_Backend.destroyed.size());
    for (const RenderSurfaceBase* surface : m_Backend.destroyed)
    {
        int eye = -1, stage = -1;
        EXPECT_TRUE(manager.TakeRenderSurface(surface, eye, stage));
    }
}
} // namespace
