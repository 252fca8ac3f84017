// Screen manager base: resolution requests, cursor rules, orientations from the player settings,
// the closest-resolution search, the blit texture and material, and the multisample level choice
// (including the buffer sizes whose byte count does not fit in 32 bits).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A headless window: a fixed size, and a record of what reached the window system.
class HeadlessScreenManager : public ScreenManager
{
public:
    // One recorded SetResolutionImmediate call. The fields follow the parameter order, which the
    // braced push_back below and the expected values in the standalone table rely on.
    struct Switch
    {
        int width, height;
        bool fullscreen;
        int refreshRate;
    };

    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    // The rate of 75 differs from the 60 and 0 used elsewhere, so a 75 in a recorded switch shows
    // that it was filled in from here.
    Resolution GetCurrentResolution() override { return {m_Width, m_Height, 75}; }
    // Records the call even when it is refused, and leaves the size and the full-screen flag as
    // they were. A test that needs a new window size has to set m_Width or m_Height itself.
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        switches.push_back({width, height, fullscreen, refreshRate});
        return !refuseSwitch;
    }
    bool GetShowCursor() const override { return m_ShowCursor; }
    // Logs repeated values as well, so the length of shownCursor counts calls and not changes.
    void SetShowCursor(bool show) override
    {
        shownCursor.push_back(show);
        m_ShowCursor = show;
    }
    CursorLockMode GetLockCursor() const override { return lockMode; }
    void SetLockCursor(CursorLockMode mode) override { lockMode = mode; }
    // Writes the inherited flag directly, so a test can choose its starting state without adding
    // to switches.
    void SetFullscreenState(bool fullscreen) { m_IsFullscreen = fullscreen; }
    bool ShowCursorField() const { return m_ShowCursor; }

    std::vector<Switch> switches;
    std::vector<bool> shownCursor;
    CursorLockMode lockMode = kCursorLockNone;
    bool refuseSwitch = false;
    int m_Width = 1024;
    int m_Height = 768;
};

TEST(ScreenManager, ARequestFillsWhatItLacksFromTheCurrentStateAndIsClearedAfterwards)
{
    HeadlessScreenManager screen;
    screen.SetFullscreenState(true);
    EXPECT_FALSE(screen.SetRequestedResolution()); // nothing asked: the window is left alone
    EXPECT_TRUE(screen.switches.empty());

    // -1 marks a value as unset. With the window at 1024 x 768 and 75 Hz, this request becomes 800
    // x 768, windowed, at 75 Hz: the width and the mode come from the request, the rest from the
    // current state.
    screen.RequestResolution(800, -1, false, -1);
    // Only the width counts as asked for: RequestResolution stored fullscreen as 0.
    EXPECT_EQ(0, screen.GetRequestedFullscreen());
    EXPECT_TRUE(screen.SetRequestedResolution());
    ASSERT_EQ(1u, screen.switches.size());
    EXPECT_EQ(800, screen.switches[0].width);
    EXPECT_EQ(768, screen.switches[0].height);
    EXPECT_FALSE(screen.switches[0].fullscreen);
    EXPECT_EQ(75, screen.switches[0].refreshRate);
    // Applying a request resets it to -1, which is why the next SetRequestedResolution finds
    // nothing to do and returns false.
    EXPECT_EQ(-1, screen.GetRequestedWidth());
    EXPECT_EQ(-1, screen.GetRequestedFullscreen());
    EXPECT_FALSE(screen.SetRequestedResolution());

    // Width only, with the full-screen value left unset: the current state fills the rest.
    screen.RequestSetFullscreen(true);
    EXPECT_TRUE(screen.HasFullscreenRequested());
    EXPECT_TRUE(screen.SetRequestedResolution());
    ASSERT_EQ(2u, screen.switches.size());
    // 1024 and not 800: the fake did not resize its window on the first switch, and the first
    // request was cleared, so the width comes from the window again.
    EXPECT_EQ(1024, screen.switches[1].width);
    EXPECT_TRUE(screen.switches[1].fullscreen);
    EXPECT_FALSE(screen.HasFullscreenRequested());
}

TEST(ScreenManager, ReapplyingMakesTheCurrentStateARequestAgain)
{
    HeadlessScreenManager screen;
    screen.SetFullscreenState(true);
    // Copies the window's size, mode and rate into the request. Without this the
    // SetRequestedResolution below would return false, as nothing has been asked for.
    screen.ReapplyRequestedResolution();
    EXPECT_EQ(1024, screen.GetRequestedWidth());
    EXPECT_EQ(768, screen.GetRequestedHeight());
    EXPECT_EQ(1, screen.GetRequestedFullscreen());
    EXPECT_EQ(75, screen.GetRequestedRefreshRate());
    EXPECT_TRUE(screen.SetRequestedResolution());
    ASSERT_EQ(1u, screen.switches.size());

    // Full-screen switch goes to the window only when it changes something.
    screen.SetIsFullScreenImmediate(true);
    EXPECT_EQ(1u, screen.switches.size());
    // The fake's flag is still true, because its SetResolutionImmediate does not touch it. Asking
    // for false is therefore a real change and produces the second switch.
    screen.SetIsFullScreenImmediate(false);
    ASSERT_EQ(2u, screen.switches.size());
    EXPECT_FALSE(screen.switches[1].fullscreen);
}

TEST(ScreenManager, CursorRules)
{
    HeadlessScreenManager screen;
    screen.SetShowCursor(false);
    screen.lockMode = kCursorLocked;
    // Drops the entry made by SetShowCursor(false) above, so the counts below cover what the
    // screen manager itself calls.
    screen.shownCursor.clear();
    // Entering the window re-evaluates visibility without changing what the game asked for.
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    ASSERT_EQ(1u, screen.shownCursor.size());
    EXPECT_FALSE(screen.shownCursor[0]);
    EXPECT_FALSE(screen.ShowCursorField());

    // Forbidding hiding shows the cursor at once, as the second log entry. Forbidding the lock
    // likewise releases a lock already held, without waiting for the next SetLockCursor.
    screen.SetAllowCursorHide(false);
    EXPECT_FALSE(screen.GetAllowCursorHide());
    EXPECT_TRUE(screen.shownCursor.back());
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(kCursorLockNone, screen.lockMode);
    // Allowing again forces nothing.
    screen.SetAllowCursorHide(true);
    screen.SetAllowCursorLock(true);
    // Still the false from entering the window and the true from forbidding hiding; evaluating the
    // cursor again here would have added a third entry.
    EXPECT_EQ(2u, screen.shownCursor.size());
}

TEST(ScreenManager, ClosestResolution)
{
    const ScreenManager::Resolutions list = {{800, 600, 60}, {1024, 768, 60}, {1280, 720, 60}};
    int width = -1, height = -1;
    // 1024 x 768 is off by 76 and 68, 1280 x 720 by 180 and 20, and 800 x 600 by 300 and 100.
    // Entry 1 wins whether the differences are summed or squared, so this case does not pin down
    // the distance formula.
    EXPECT_EQ(1, ScreenManager::FindClosestResolution(list, 1100, 700, width, height));
    EXPECT_EQ(1024, width);
    EXPECT_EQ(768, height);
    // Ties go to the first entry.
    const ScreenManager::Resolutions tie = {{100, 100, 0}, {300, 100, 0}};
    // Both widths are 100 away and the heights match. This call also shows that the two output
    // arguments may be left out.
    EXPECT_EQ(0, ScreenManager::FindClosestResolution(tie, 200, 100));
    // An empty list gives index -1 and sets both outputs to 0, overwriting the 1024 and 768 left
    // by the first search.
    EXPECT_EQ(-1, ScreenManager::FindClosestResolution({}, 200, 100, width, height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

TEST(ScreenManager, OrientationsFromThePlayerSettings)
{
    PlayerSettings settings;
    settings.allowedAutorotateToPortraitUpsideDown = false;
    settings.allowedAutorotateToLandscapeLeft = false;
    SetPlayerSettingsPtr(&settings);
    HeadlessScreenManager screen;
    // Turns on an orientation that the settings forbid. Its absence from the result shows that the
    // settings replace the enabled set and are not merely added to it.
    screen.SetIsOrientationEnabled(kAutorotateToPortraitUpsideDown, true);
    screen.EnableOrientationsFromPlayerSettings();
    EXPECT_EQ(kAutorotateToPortrait | kAutorotateToLandscapeRight, screen.GetEnabledOrientations());
    // The settings object lives on this test's stack, so the global pointer must be cleared before
    // the test returns. The checks below pass their orientation numbers directly.
    SetPlayerSettingsPtr(nullptr);

    struct Case
    {
        int settingsOrientation;
        int expected;
    };
    // The order matters to the end of the test: the last case leaves both orientations at
    // kLandscapeLeft, the value expected after the out-of-range calls.
    const Case cases[] = {{0, kPortrait}, {1, kPortraitUpsideDown}, {2, kLandscapeRight}, {3, kLandscapeLeft}};
    for (const Case& c : cases)
    {
        screen.SetConcreteOrientationFromPlayerSettings(c.settingsOrientation);
        EXPECT_EQ(c.expected, screen.GetScreenOrientation()) << c.settingsOrientation;
        screen.RequestConcreteOrientationFromPlayerSettings(c.settingsOrientation);
        EXPECT_EQ(c.expected, screen.GetRequestedOrientation()) << c.settingsOrientation;
    }
    // 5 and -1 match no case, so the screen and requested orientations each keep their previous
    // value.
    screen.SetConcreteOrientationFromPlayerSettings(5);
    screen.RequestConcreteOrientationFromPlayerSettings(-1);
    EXPECT_EQ(kLandscapeLeft, screen.GetScreenOrientation());
    EXPECT_EQ(kLandscapeLeft, screen.GetRequestedOrientation());
}

// Stands in for a VR device that, by default, asks for no multisampling on the back buffer; a test
// flips the flag to lift that.
class FakeVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return disable; }
    void ApplyExpensiveQualitySettings() override {}
    bool disable = true;
};

// The graphics capabilities are global and the tests overwrite them, so they are copied before
// each test and put back afterwards. Multisampling is switched on here so that a result of 0 has
// to come from memory, level or device.
class MultisampleLevel : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGraphicsCaps();
        GetGraphicsCaps().hasMultiSample = true;
    }
    void TearDown() override
    {
        // FakeVRDevice is a local of the test that sets it and is already destroyed when TearDown
        // runs, so the global pointer must not survive into the next test.
        SetIVRDevice(nullptr);
        GetGraphicsCaps() = m_Saved;
    }
    GraphicsCaps m_Saved;
};

TEST_F(MultisampleLevel, HalvedUntilTheBuffersFitTheVideoMemory)
{
    struct Case
    {
        float videoMemoryMB;
        int width, height, level;
        int expected;
    };
    // The sizes noted for 1920 x 1080 work out at 44 bytes a pixel for level 8 and 14 for level 2,
    // that is 5 per sample plus 4. At that rate 3840 x 2160 needs 356,400 KB at level 8 and
    // 194,400 KB at level 4, so 4 is the first to fit under the cap of 262,144 KB. 7680 x 4320
    // still needs 453,600 KB at level 2, which is why it ends at 0.
    const Case cases[] = {
        {512.0f, 1920, 1080, 8, 8}, // 89,100 KB below the 256 MB cap
        {64.0f, 1920, 1080, 8, 2},  // limit 32,768 KB: 8 and 4 halved away, 2 needs 28,350 KB
        {512.0f, 1920, 1080, 1, 0}, // level 1 is no multisampling
        {512.0f, 1920, 1080, 0, 0},   {16.0f, 1920, 1080, 4, 0}, // no memory to spare: halved to 1, answered as 0
        {8192.0f, 3840, 2160, 8, 4},                             // capped at 256 MB
        {8192.0f, 7680, 4320, 16, 0}, // over 2^31 bytes at 16: in 32 bits this wrapped and gave 16
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().videoMemoryMB = c.videoMemoryMB;
        EXPECT_EQ(c.expected, ScreenManager::ChooseSuitableFSAALevel(c.width, c.height, 4, 4, 1, c.level))
            << c.videoMemoryMB << " MB, " << c.width << "x" << c.height << " at " << c.level;
    }
}

TEST_F(MultisampleLevel, NoneWithoutSupportOrWhenTheVRDeviceDrawsItsOwnBuffers)
{
    // The same memory, size and level as the first case of the table above, where 8 fits. A 0 in
    // this test therefore cannot come from the memory limit.
    GetGraphicsCaps().videoMemoryMB = 512.0f;
    FakeVRDevice vr;
    SetIVRDevice(&vr);
    EXPECT_EQ(0, ScreenManager::ChooseSuitableFSAALevel(1920, 1080, 4, 4, 1, 8));
    vr.disable = false;
    EXPECT_EQ(8, ScreenManager::ChooseSuitableFSAALevel(1920, 1080, 4, 4, 1, 8));
    // The device no longer objects at this point, so the last 0 is due to the missing support
    // alone.
    GetGraphicsCaps().hasMultiSample = false;
    EXPECT_EQ(0, ScreenManager::ChooseSuitableFSAALevel(1920, 1080, 4, 4, 1, 8));
}

class ScreenManagerObjects : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test here
        // runs on an engine that did not start.
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
};

// Goes through three states of the blit shader: not registered, registered but never built, and
// loaded with one pass. The texture from the first manager is kept to the end for the clean-up
// check.
TEST_F(ScreenManagerObjects, TheBlitTextureIsMadeOnceAndSizedToTheWindow)
{
    HeadlessScreenManager screen;
    EXPECT_FALSE(screen.HasBlitTexture());
    LowerResBlitTexture* texture = screen.GetBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(screen.HasBlitTexture());
    EXPECT_EQ(texture, screen.GetBlitTexture());
    EXPECT_NE(0, texture->GetInstanceID());
    EXPECT_EQ(texture, Object::IDToPointer(texture->GetInstanceID()));
    EXPECT_EQ(61, texture->GetHideFlags());
    EXPECT_EQ(2, texture->GetDimension());
    EXPECT_FALSE(texture->ExtractImageImpl());

    // Without the blit shader there is no material and nothing to present with.
    EXPECT_EQ(nullptr, screen.SetBlitMaterial());
    EXPECT_EQ(1024, texture->GetDataWidth());
    EXPECT_EQ(768, texture->GetDataHeight());
    EXPECT_FLOAT_EQ(1.0f / 1024.0f, texture->GetTexelSizeX());

    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    shader->SetName("Hidden/BlitCopy");
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The engine's own mapper is kept aside and put back before the test's mapper is destroyed, so
    // the context does not point at a dead object. The second half of the test follows the same
    // order.
    Object* savedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(*shader);
    // Changed after the texture was made at 1024, so the 640 checked below shows that an existing
    // texture is resized to follow the window.
    screen.m_Width = 640;
    {
        // This shader was never built, so it has no pass to set up: refused with the pass error,
        // and the texture has no declared property to go into.
        LogCapture log;
        EXPECT_EQ(nullptr, screen.SetBlitMaterial());
        EXPECT_NE(std::string::npos,
                  log.Text().find("Trying to access pass 0, but material 'Hidden/BlitCopy' has only 0 passes."))
            << log.Text();
    }
    // The material exists now although the first attempt had none: a failed shader lookup is not
    // remembered, and a later call tries again.
    Material* material = screen.GetBlitMaterial();
    ASSERT_NE(nullptr, material);
    // The last pass reads 0 and the count below reaches 2 although the pass was refused, so both
    // record attempts and not successes.
    EXPECT_EQ(0, material->GetLastSetPass());
    EXPECT_EQ(shader, material->GetShader());
    EXPECT_EQ(61, material->GetHideFlags());
    EXPECT_EQ(nullptr, material->GetTexture("_MainTex"));
    EXPECT_EQ(640, texture->GetDataWidth());
    LogCapture quiet;
    screen.SetBlitMaterial();
    EXPECT_EQ(material, screen.GetBlitMaterial()); // made once
    EXPECT_EQ(2, material->GetSetPassCount());
    SetManagerPtrInContext(ManagerContext::kScriptMapper, savedMapper);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);

    // A loaded blit shader (one pass, "_MainTex" declared) draws: the pass is set up and the blit
    // texture is bound.
    shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    shader->SetName("Hidden/BlitCopy");
    // The parsed form is filled by hand in place of loaded data. It has to be complete before
    // AwakeFromLoadThreaded and CreateAndPostLoad run below, as they turn it into a usable shader.
    Lumivex::SerializedShader& stored = *shader->GetParsedForm();
    stored.m_Name = "Hidden/BlitCopy";
    Lumivex::SerializedProperty mainTex;
    mainTex.m_Name = "_MainTex";
    mainTex.m_Type = Lumivex::SerializedProperty::kTexture;
    // Matches the dimension of 2 that the blit texture reported above.
    mainTex.m_DefTexture.m_TexDim = 2;
    stored.m_PropInfo.m_Props.push_back(mainTex);
    Lumivex::SerializedPass pass;
    // Bits 1 and 2 correspond to the two entries of m_Programs filled below, each with one
    // subprogram. The pass is copied by push_back, so it must be finished before it is added to
    // the subshader.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.resize(1);
    pass.m_Programs[2].m_SubPrograms.resize(1);
    stored.m_SubShaders.resize(1);
    stored.m_SubShaders[0].m_Passes.push_back(pass);
    shader->AwakeFromLoadThreaded();
    shader->CreateAndPostLoad();
    mapper =
        static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(*shader);
    // A fresh manager is needed because the first one makes its material once and would go on
    // using the one built for the destroyed shader.
    HeadlessScreenManager drawing;
    drawing.m_Width = 640;
    LowerResBlitTexture* drawn = drawing.GetBlitTexture();
    const ChannelAssigns* channels = drawing.SetBlitMaterial();
    ASSERT_NE(nullptr, channels);
    material = drawing.GetBlitMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(drawn, material->GetTexture("_MainTex"));
    // The second call returns the same channels and reuses the material, yet sets the pass again:
    // one material, a set-pass count of 2.
    EXPECT_EQ(channels, drawing.SetBlitMaterial());
    EXPECT_EQ(material, drawing.GetBlitMaterial()); // made once
    EXPECT_EQ(2, material->GetSetPassCount());
    SetManagerPtrInContext(ManagerContext::kScriptMapper, savedMapper);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);

    // Its clean-up takes its identifier out of the native texture map.
    TextureIdMap::Update(texture->GetTextureID(), 1);
    ASSERT_TRUE(TextureIdMap::Contains(texture->GetTextureID()));
    texture->MainThreadCleanup();
    EXPECT_FALSE(TextureIdMap::Contains(texture->GetTextureID()));
}

// The manager last made by MakeHeadless, typed so that tests can reach its recorded calls. Use it
// only between InitScreenManager and ReleaseScreenManager, as the global screen manager is the one
// that gets released.
HeadlessScreenManager* s_Made = nullptr;
ScreenManager* MakeHeadless()
{
    s_Made = new HeadlessScreenManager();
    return s_Made;
}

TEST(ScreenManagerGlobal, MadeByThePlatformFactoryAndReleased)
{
    const ScreenManagerFactory saved = GetScreenManagerFactory();
    // With no factory, InitScreenManager leaves the global pointer null. The saved factory goes
    // back at the end because it is shared by the whole process.
    SetScreenManagerFactory(nullptr);
    InitScreenManager();
    EXPECT_EQ(nullptr, GetScreenManagerPtr());
    SetScreenManagerFactory(&MakeHeadless);
    InitScreenManager();
    ASSERT_NE(nullptr, GetScreenManagerPtr());
    EXPECT_EQ(s_Made, GetScreenManagerPtr());
    EXPECT_EQ(1024, GetScreenManager().GetWidth());
    ReleaseScreenManager();
    EXPECT_EQ(nullptr, GetScreenManagerPtr());
    SetScreenManagerFactory(saved);
}

// The standalone start switches to the stored mode with the player settings as defaults; the
// screen's current resolution (1024 x 768 here) replaces them where the native one applies.
TEST(ScreenManagerGlobal, StandaloneDefaultsComeFromThePreferencesAndThePlayerSettings)
{
    // Stored sizes count only as a pair: 1280 without a height is ignored, and native full screen
    // then gives 1024 x 768. A stored pair wins over the native resolution. A stored mode wins
    // over the settings, so 0 gives a window although the settings say full screen. The native
    // resolution applies in full screen only, hence 800 x 600 in the first row.
    struct Case
    {
        const char* name;
        int storedWidth, storedHeight, storedFullscreen; // -1: key not stored
        bool settingsFullscreen, settingsNative;
        HeadlessScreenManager::Switch expected;
    } const cases[] = {
        {"nothing stored, windowed", -1, -1, -1, false, true, {800, 600, false, 0}},
        {"nothing stored, native full screen", -1, -1, -1, true, true, {1024, 768, true, 0}},
        {"only the width stored", 1280, -1, -1, true, true, {1024, 768, true, 0}},
        {"both sizes stored", 1280, 720, -1, true, true, {1280, 720, true, 0}},
        {"windowed stored over full screen", -1, -1, 0, true, true, {800, 600, false, 0}},
        {"full screen at the default size", -1, -1, -1, true, false, {800, 600, true, 0}},
        {"full screen stored, sizes stored", 640, 480, 1, false, true, {640, 480, true, 0}},
    };
    const ScreenManagerFactory saved = GetScreenManagerFactory();
    SetScreenManagerFactory(&MakeHeadless);
    PlayerSettings settings;
    settings.defaultScreenWidth = 800;
    settings.defaultScreenHeight = 600;
    SetPlayerSettingsPtr(&settings);
    for (const Case& c : cases)
    {
        // Removes the keys of the previous case, since a key that is not stored must really be
        // missing for the defaults to apply.
        PlayerPrefs::DeleteAll();
        if (c.storedWidth >= 0)
            PlayerPrefs::SetInt(kScreenWidthPreference, c.storedWidth);
        if (c.storedHeight >= 0)
            PlayerPrefs::SetInt(kScreenHeightPreference, c.storedHeight);
        if (c.storedFullscreen >= 0)
            PlayerPrefs::SetInt(kScreenFullscreenPreference, c.storedFullscreen);
        settings.defaultIsFullScreen = c.settingsFullscreen;
        settings.defaultIsNativeResolution = c.settingsNative;
        // A new manager for each case starts with an empty switches list, so entry 0 below belongs
        // to this case.
        InitScreenManager();
        // Hidden first, so that the visible cursor checked below must come from the switch to the
        // defaults. It is shown even when the screen refuses the mode.
        s_Made->SetShowCursor(false);
        // Holds for the last case alone. The fake records the call before refusing it, so the
        // count of one switch is valid there too.
        s_Made->refuseSwitch = c.storedWidth == 640; // the screen's answer is the result
        EXPECT_EQ(c.storedWidth != 640, SwitchToStandaloneDefaultSettings()) << c.name;
        ASSERT_EQ(1u, s_Made->switches.size()) << c.name;
        const HeadlessScreenManager::Switch& made = s_Made->switches[0];
        EXPECT_EQ(c.expected.width, made.width) << c.name;
        EXPECT_EQ(c.expected.height, made.height) << c.name;
        EXPECT_EQ(c.expected.fullscreen, made.fullscreen) << c.name;
        // The rate is passed on as 0 and is not filled from the screen's current 75, unlike a
        // request made through RequestResolution.
        EXPECT_EQ(0, made.refreshRate) << c.name;
        EXPECT_TRUE(s_Made->GetShowCursor()) << c.name;
        ReleaseScreenManager();
    }
    PlayerPrefs::DeleteAll();
    // The loop released its last manager, so there is nothing to switch and the answer is false.
    EXPECT_FALSE(SwitchToStandaloneDefaultSettings()); // no screen manager
    SetPlayerSettingsPtr(nullptr);
    SetScreenManagerFactory(saved);
}
} // namespace
