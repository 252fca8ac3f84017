// The splash screen on a hand-driven clock and a device that records the quads it is given: the
// state machine's timing, the logo and background geometry on a 1920 x 1080 screen, the colours,
// and the fade the player's frame draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/Tests/RecordingGfxDevice.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
double s_Now = 100.0;
double FakeClock()
{
    return s_Now;
}

int s_ScreenWidth = 1920;
int s_ScreenHeight = 1080;
class FixedSizeScreenManager : public ScreenManager
{
public:
    int GetWidth() const override { return s_ScreenWidth; }
    int GetHeight() const override { return s_ScreenHeight; }
};
ScreenManager* MakeScreen()
{
    return new FixedSizeScreenManager();
}

// The bounds of a recorded quad as (x, y, width, height).
Rectf Bounds(const RecordingGfxDevice::Primitive& quad)
{
    const auto& v = quad.vertices;
    return Rectf(v[0].x, v[0].y, v[2].x - v[0].x, v[2].y - v[0].y);
}

void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-3f);
    EXPECT_NEAR(expected.y, actual.y, 1e-3f);
    EXPECT_NEAR(expected.width, actual.width, 1e-3f);
    EXPECT_NEAR(expected.height, actual.height, 1e-3f);
}

class SplashScreenTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_Now = 100.0;
        SetSplashScreenClock(&FakeClock);
        s_ScreenWidth = 1920;
        s_ScreenHeight = 1080;
        m_SavedFactory = GetScreenManagerFactory();
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeScreen);
        InitScreenManager();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);

        m_Settings = Make<PlayerSettings>();
        m_Settings->Reset();
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        Splash().m_SplashScreenAnimation = PlayerSettingsSplashScreen::kAnimationStatic;

        m_GUIShader = Make<Shader>();
        m_GUIShader->SetName("Hidden/Internal-GUITexture");
        m_Mapper = Make<ScriptMapper>();
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Mapper->AddShader(*m_GUIShader);

        // The engine logo: a 400 x 100 sprite in the middle of a 512 x 256 texture.
        BuiltinResourceManager::InitializeAllResources();
        const int logoID = GetBuiltinResourceManager()->GetResourceInstanceID(TypeOf<Sprite>(), "TavloSplash-cube.png");
        ASSERT_NE(0, logoID);
        m_EngineLogo =
            static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), logoID, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(m_EngineLogo);
        m_EngineLogoTexture = MakeSprite(*m_EngineLogo, 512, 256, Rectf(56, 78, 400, 100));
    }
    void TearDown() override
    {
        SetSplashScreenClock(nullptr);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedSettings);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        SetGfxDevice(m_SavedDevice);
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        RuntimeStartupTest::TearDown();
    }

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }
    Texture2D* MakeSprite(Sprite& sprite, int textureWidth, int textureHeight, const Rectf& rect)
    {
        Texture2D* texture = Make<Texture2D>();
        texture->InitTexture(textureWidth, textureHeight, 1);
        sprite.SetRect(Rectf(0, 0, rect.width, rect.height));
        sprite.GetRenderData().texture = texture;
        sprite.GetRenderData().textureRect = rect;
        return texture;
    }
    // A game logo of the given aspect (its texture holds only the logo).
    Sprite* AddLogo(float duration, float aspect)
    {
        Sprite* sprite = Make<Sprite>();
        MakeSprite(*sprite, int(100 * aspect), 100, Rectf(0, 0, 100 * aspect, 100));
        Splash().m_SplashScreenLogos.push_back(SplashScreenLogo{PPtr<Sprite>(sprite), duration});
        return sprite;
    }
    PlayerSettingsSplashScreen& Splash() { return m_Settings->GetSplashScreenSettings(); }
    // The state at each time, polled through IsSplashScreenFinished.
    std::vector<int> StatesAt(const std::vector<double>& times)
    {
        std::vector<int> states;
        for (double t : times)
        {
            s_Now = 100.0 + t;
            IsSplashScreenFinished();
            states.push_back(GetSplashScreenState());
        }
        return states;
    }
    std::vector<RecordingGfxDevice::Primitive> DrawAt(double t, bool clear = true)
    {
        s_Now = 100.0 + t;
        m_Device.primitives.clear();
        DrawSplashScreen(clear);
        return m_Device.primitives;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    PlayerSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    Shader* m_GUIShader = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    Sprite* m_EngineLogo = nullptr;
    Texture2D* m_EngineLogoTexture = nullptr;
    std::vector<Object*> m_Made;
};

// A runtime started again in the process found the splash of the one before still showing, so the
// player's first frames skipped it.
TEST_F(RuntimeStartupTest, ARuntimeStartedAgainHasTheSplashNotBegun)
{
    BeginSplashScreen();
    ASSERT_EQ(kSplashShowingLogos, GetSplashScreenState());
    RuntimeCleanup();
    RuntimeInitialize();
    EXPECT_EQ(kSplashNotBegun, GetSplashScreenState());
}

TEST_F(SplashScreenTest, EachLogoShowsAtLeastTwoSecondsThenTheBackgroundFadesForHalfASecond)
{
    AddLogo(1.0f, 1.0f);
    AddLogo(5.0f, 1.0f);
    BeginSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    // Logo 0 until 2 s, logo 1 until 7 s, the fade until 7.5 s.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 2, 2, 3}), StatesAt({0.5, 1.9, 2.0, 6.9, 7.0, 7.4, 7.5}));
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, WithoutGameLogosTheEngineLogoShowsAloneOrTheFadeStartsAtOnce)
{
    BeginSplashScreen();
    EXPECT_EQ((std::vector<int>{1, 2, 2, 3}), StatesAt({1.9, 2.0, 2.4, 2.5}));

    // Restarted without the engine logo: the state keeps its 0.5 s from the fade just run, so
    // the fade begins once that has passed since the start.
    Splash().m_ShowTavloSplashLogo = false;
    s_Now = 200.0;
    BeginSplashScreen();
    s_Now = 200.5;
    IsSplashScreenFinished();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
}

TEST_F(SplashScreenTest, TheFirstSplashWithNothingToShowFadesOnItsFirstStep)
{
    Splash().m_ShowTavloSplashLogo = false;
    BeginSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    IsSplashScreenFinished();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
    EXPECT_TRUE(IsSplashScreenFadeComplete());
}

TEST_F(SplashScreenTest, BeforeItBeginsTheSplashIsFinishedExactlyWhenTheSettingsShowNone)
{
    EXPECT_FALSE(IsSplashScreenFinished());
    EXPECT_TRUE(GetShouldShowSplashScreen());
    Splash().m_ShowTavloSplashScreen = false;
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_FALSE(GetShouldShowSplashScreen());
    EXPECT_EQ(kSplashNotBegun, GetSplashScreenState());
    // Nobody drew or polled: time alone moves nothing.
    BeginSplashScreen();
    s_Now += 60.0;
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
}

TEST_F(SplashScreenTest, TheGameLogoSitsAboveTheEngineLogoInTheCentredLogoArea)
{
    AddLogo(4.0f, 2.0f);
    BeginSplashScreen();
    const auto quads = DrawAt(2.0); // mid-logo and mid-sequence: both fully shown
    ASSERT_EQ(3u, quads.size());    // background, game logo, engine logo
    ExpectRect(Rectf(0, 0, 1920, 1080), Bounds(quads[0]));
    // Logo area (210, 0, 1500, 1080); the game logo's box (210, 270, 1500, 810) scaled by 0.8
    // holds a 1200 x 600 quad of aspect 2 about the box's centre (960, 675).
    ExpectRect(Rectf(360, 375, 1200, 600), Bounds(quads[1]));
    // The engine logo's box (210, 162, 1500, 108) holds a 432 x 108 quad of aspect 4.
    ExpectRect(Rectf(744, 162, 432, 108), Bounds(quads[2]));

    // Each vertex after its texture coordinate: (l, b), (l, t), (r, t), (r, b); the colour halved.
    const auto& engine = quads[2].vertices;
    ASSERT_EQ(4u, engine.size());
    EXPECT_EQ(kPrimitiveQuads, quads[2].type);
    const float u = 56.0f / 512, v = 78.0f / 256, uw = 400.0f / 512, vh = 100.0f / 256;
    const float expectedUV[4][2] = {{u, v}, {u, v + vh}, {u + uw, v + vh}, {u + uw, v}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(expectedUV[i][0], engine[size_t(i)].u) << i;
        EXPECT_FLOAT_EQ(expectedUV[i][1], engine[size_t(i)].v) << i;
        EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), engine[size_t(i)].color) << i; // white, style 1
    }
    EXPECT_EQ(std::vector<uint32_t>{7}, m_Device.clears);
    EXPECT_EQ(1, m_Device.presents);
    EXPECT_EQ(1, m_Device.begins);
    EXPECT_EQ(1, m_Device.ends);
}

TEST_F(SplashScreenTest, LogosFadeInAndOutOverPointEightSecondsAndTheEngineLogoInTheListIsDrawnAlone)
{
    AddLogo(4.0f, 2.0f);
    Splash().m_SplashScreenLogos.push_back(SplashScreenLogo{PPtr<Sprite>(m_EngineLogo), 2.0f});
    Splash().m_SplashScreenLogoStyle = PlayerSettingsSplashScreen::kLogoStyleDarkOnLight;
    BeginSplashScreen();
    // 0.4 s in: the game logo at half alpha; the engine logo is in the list, so none beneath.
    auto quads = DrawAt(0.4);
    ASSERT_EQ(2u, quads.size());
    // (Times pass through floats on the way, as the drawing takes them.)
    EXPECT_NEAR(0.25f, quads[1].vertices[0].color.a, 1e-5f);
    EXPECT_FLOAT_EQ(0.5f, quads[1].vertices[0].color.r); // game logos are never tinted
    // In its own slot (from 4 s, when the state is next stepped) the engine logo fills the whole
    // logo area, tinted by the style.
    s_Now = 104.0;
    IsSplashScreenFinished();
    quads = DrawAt(5.0);
    ASSERT_EQ(2u, quads.size());
    ExpectRect(Rectf(360, 390, 1200, 300), Bounds(quads[1]));
    EXPECT_FLOAT_EQ(34.0f / 255.0f * 0.5f, quads[1].vertices[0].color.r);
    EXPECT_FLOAT_EQ(0.5f, quads[1].vertices[0].color.a);
}

TEST_F(SplashScreenTest, BackgroundImagesFillTheScreenWithoutDistortion)
{
    Texture2D* landscape = Make<Texture2D>();
    Splash().m_SplashScreenBackgroundLandscape = landscape;
    Splash().m_SplashScreenBackgroundLandscapeAspect = 2.0f;
    Splash().m_SplashScreenBackgroundLandscapeUvs = Rectf(0, 0, 1, 1);
    const Rectf screen(0, 0, 1920, 1080);
    EXPECT_EQ(landscape, GetSplashScreenBackground(screen));
    ExpectRect(Rectf(0.05555556f, 0, 0.8888889f, 1), GetSplashScreenBackgroundUvs(screen));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetSplashScreenBackgroundColor()); // images are not tinted

    // The portrait image only on a taller screen, and only beside a landscape one.
    Texture2D* portrait = Make<Texture2D>();
    Splash().m_SplashScreenBackgroundPortrait = portrait;
    EXPECT_EQ(landscape, GetSplashScreenBackground(screen));
    EXPECT_EQ(portrait, GetSplashScreenBackground(Rectf(0, 0, 1080, 1920)));
    Splash().m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    EXPECT_EQ(nullptr, GetSplashScreenBackground(Rectf(0, 0, 1080, 1920)));
}

TEST_F(SplashScreenTest, TheOverlayLightensOrDarkensThePlainBackground)
{
    const struct
    {
        int style;
        float opacity;
        ColorRGBAf color;
        ColorRGBAf expected;
    } cases[] = {
        {1, 1.0f, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},
        {0, 1.0f, ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},
        {1, 1.0f, ColorRGBAf(0.4f, 0.2f, 0.1f, 1), ColorRGBAf(0.4f, 0.2f, 0.1f, 1)}, // dark enough already
        {0, 1.0f, ColorRGBAf(0.6f, 0.9f, 0.7f, 1), ColorRGBAf(0.6f, 0.9f, 0.7f, 1)}, // light enough already
        {1, 0.0f, ColorRGBAf(1, 1, 1, 0.5f), ColorRGBAf(1, 1, 1, 0.5f)},             // no overlay
        {1, 0.5f, ColorRGBAf(1, 1, 1, 0), ColorRGBAf(0.75f, 0.75f, 0.75f, 0.25f)},   // alpha pulled to 1
    };
    for (const auto& c : cases)
    {
        Splash().m_SplashScreenLogoStyle = PlayerSettingsSplashScreen::LogoStyle(c.style);
        Splash().m_SplashScreenOverlayOpacity = c.opacity;
        Splash().m_SplashScreenBackgroundColor = c.color;
        const ColorRGBAf result = GetSplashScreenBackgroundColor();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], result[i]) << c.style << " " << c.opacity << " channel " << i;
    }
}

TEST_F(SplashScreenTest, TheFadeIsASmoothstepOfTheBackgroundAlphaAndTheFinishedSplashOnlyClearsAndPresents)
{
    Splash().m_SplashScreenOverlayOpacity = 0.0f;
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    BeginSplashScreen();
    BeginSplashScreenFade();
    const struct
    {
        double t;
        float alpha;
    } fade[] = {{0.0, 1.0f}, {0.125, 0.84375f}, {0.25, 0.5f}, {0.375, 0.15625f}};
    for (const auto& f : fade)
    {
        const auto quads = DrawAt(f.t, false);
        ASSERT_EQ(1u, quads.size()) << f.t; // the background only
        EXPECT_FLOAT_EQ(f.alpha * 0.5f, quads[0].vertices[0].color.a) << f.t;
        EXPECT_FLOAT_EQ(0.1f, quads[0].vertices[0].color.r) << f.t;
    }
    EXPECT_TRUE(m_Device.clears.empty());
    const int presents = m_Device.presents;
    EXPECT_TRUE(DrawAt(0.5, true).empty());
    EXPECT_EQ(kSplashFinished, GetSplashScreenState());
    EXPECT_EQ(std::vector<uint32_t>{7}, m_Device.clears);
    EXPECT_EQ(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), m_Device.clearColor);
    EXPECT_EQ(presents + 1, m_Device.presents);
}

TEST_F(SplashScreenTest, LinearSpaceConvertsColoursOnlyOnTheMetalDevice)
{
    Splash().m_SplashScreenOverlayOpacity = 0.0f;
    Splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.5f, 1.0f, 0.02f, 1.0f);
    m_Settings->SetColorSpace(kLinearColorSpace);
    BeginSplashScreen();
    BeginSplashScreenFade();
    EXPECT_FLOAT_EQ(0.25f, DrawAt(0.0)[0].vertices[0].color.r); // not on this renderer
    m_Device.SetRenderer(kGfxRendererMetal);
    const auto quads = DrawAt(0.0);
    EXPECT_NEAR(0.21404114f * 0.5f, quads[0].vertices[0].color.r, 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, quads[0].vertices[0].color.g);
    EXPECT_FLOAT_EQ(0.02f / 12.92f * 0.5f, quads[0].vertices[0].color.b);
    EXPECT_EQ(true, m_Device.srgbAtPresent.back()); // linear space presents with sRGB writing
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), GammaToLinearSpace(2.0f));
}

TEST_F(SplashScreenTest, ThePlayersFrameDrawsTheFadeOverItselfWithoutClearingOrPresenting)
{
    InitPlayerLoopCallbacks();
    AddLogo(3.0f, 1.0f);
    BeginSplashScreen();
    PlayerRender(false);
    EXPECT_TRUE(m_Device.primitives.empty()); // no fade yet
    BeginSplashScreenFade();
    s_Now += 0.25;
    PlayerRender(false);
    ASSERT_EQ(1u, m_Device.primitives.size());
    EXPECT_FLOAT_EQ(0.25f, m_Device.primitives[0].vertices[0].color.a);
    EXPECT_TRUE(m_Device.clears.empty());
    EXPECT_EQ(0, m_Device.presents);
    s_Now += 0.25;
    m_Device.primitives.clear();
    PlayerRender(false);
    EXPECT_TRUE(m_Device.primitives.empty());
    EXPECT_EQ(kSplashFinished, GetSplashScreenState());
}
} // namespace
