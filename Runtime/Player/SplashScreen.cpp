/*
 * Runs the start-up splash from shared file-level state: a state number, two start times, a
 * duration and the logo now showing. DrawSplashScreen begins the splash if nothing has, lets
 * StateStep move on to the next logo or state once the current duration has passed, and has
 * DrawContents work out zoom and opacity from the time. CreateLogoPresets fills the current-logo
 * variables that DrawContents reads. IsSplashScreenFinished and DrawSplashScreenFadeOverFrame call
 * StateStep too, so polling moves the splash on as well as drawing.
 */
#include "Runtime/Player/SplashScreen.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerSettingsSplashScreen.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
const ColorRGBAf kColorWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kColorEbonyClayGUI(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
// Lower limit in seconds for a logo's turn, and the whole turn of the engine logo when it shows
// alone.
const double kMinimumLogoDuration = 2.0;
// DrawContents turns this span into 0 to 1 by multiplying by 2, so a change here needs the
// matching factor there.
const double kFadeDuration = 0.5;
// Each logo spends this long fading in and again fading out; at the minimum duration of 2 s that
// leaves 0.4 s at full opacity.
const float kLogoFadeTime = 0.8f;
const int kGUIMaterialHideFlags = 61;

int gSplashState = kSplashNotBegun;
double gSplashScreenStartTime = 0.0;
// Start of the current logo or of the fade, while gSplashScreenStartTime stays at the start of the
// whole splash.
double gSplashScreenStateStartTime = 0.0;
double gSplashScreenStateDuration = 0.0;
float gBackgroundZoom = 0.0f;
float gLogoZoom = 0.0f;
PPtr<Sprite> gSplashScreenTavloLogo;
float gSplashScreenTavloLogoAspect = 0.0f;
// Sum of the logo turns in seconds, without the closing fade. It paces the background zoom and the
// engine logo drawn beneath the others.
float gSplashScreenTotalDuration = 0.0f;
bool gShowTavloLogoCombined = false;
uint64_t gSplashScreenCurrentLogoIndex = 0;
PPtr<Texture2D> gSplashScreenCurrentLogo;
float gSplashScreenCurrentLogoAspect = 0.0f;
ColorRGBAf gSplashScreenCurrentLogoColor;
Rectf gSplashScreenCurrentLogoUvs;
PPtr<Material> s_GUIMaterial;
// The cleanup below leaves the clock alone, so one set through SetSplashScreenClock outlasts a
// restart of the runtime.
SplashScreenClock s_Clock = &GetTimeSinceStartup;

// The splash shows once per run of the runtime: a runtime started again in the process begins it
// afresh instead of finding the state (and the objects) of the one before.
RegisterRuntimeInitializeAndCleanup s_SplashScreenCleanup(
    nullptr,
    [](void*)
    {
        gSplashState = kSplashNotBegun;
        gSplashScreenStartTime = gSplashScreenStateStartTime = gSplashScreenStateDuration = 0.0;
        gBackgroundZoom = gLogoZoom = 0.0f;
        gSplashScreenTavloLogo = PPtr<Sprite>();
        gSplashScreenTavloLogoAspect = gSplashScreenTotalDuration = 0.0f;
        gShowTavloLogoCombined = false;
        gSplashScreenCurrentLogoIndex = 0;
        // The current logo's colour and UVs need no reset: ShowSprite writes them together with
        // the texture, and DrawAnimatedLogo draws nothing while the texture is null.
        gSplashScreenCurrentLogo = PPtr<Texture2D>();
        gSplashScreenCurrentLogoAspect = 0.0f;
        s_GUIMaterial = PPtr<Material>();
    },
    0);

double Now()
{
    return s_Clock();
}

// Without player settings nothing is shown.
const PlayerSettingsSplashScreen& Settings()
{
    // Built once, on the first call, so the reference handed out stays valid after the function
    // returns. With m_ShowTavloSplashScreen false, IsSplashScreenFinished answers true before any
    // splash has begun.
    static const PlayerSettingsSplashScreen s_None = []
    {
        PlayerSettingsSplashScreen none(nullptr);
        none.m_ShowTavloSplashScreen = false;
        none.m_ShowTavloSplashLogo = false;
        return none;
    }();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetSplashScreenSettings() : s_None;
}

// Looks the sprite up by instance ID on each call instead of holding a raw pointer; callers must
// handle null.
Sprite* TavloLogo()
{
    return dynamic_pptr_cast<Sprite>(Object::IDToPointer(gSplashScreenTavloLogo.GetInstanceID()));
}

ColorRGBAf TavloLogoColor()
{
    return Settings().m_SplashScreenLogoStyle == PlayerSettingsSplashScreen::kLogoStyleDarkOnLight ? kColorEbonyClayGUI
                                                                                                   : kColorWhite;
}

// Turns the sprite's texel rectangle into 0 to 1 texture coordinates. In a 512 by 512 texture,
// texels at x 128 with width 256 become x 0.25 and width 0.5.
void SetUvRect(const Sprite& sprite, Rectf& rect)
{
    const SpriteRenderData& data = sprite.GetRenderDataForPlayMode();
    const Texture2D* texture = data.texture;
    const float width = texture != nullptr ? float(texture->GetDataWidth()) : 0.0f;
    const float height = texture != nullptr ? float(texture->GetDataHeight()) : 0.0f;
    // A texture without size gives no sensible rectangle: the whole texture.
    if (width <= 0.0f || height <= 0.0f)
    {
        rect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        return;
    }
    const Rectf& texels = data.textureRect;
    rect = Rectf(texels.x / width, texels.y / height, texels.width / width, texels.height / height);
}

// Width over height. A sprite of zero height gives 0 rather than a division by zero, and
// DrawAnimatedLogo then shrinks the logo to zero width.
float SpriteAspect(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRect();
    return rect.height != 0.0f ? rect.width / rect.height : 0.0f;
}

// Writes the four current-logo values together, so that a texture is not drawn with the UVs,
// colour or aspect of the logo before it.
void ShowSprite(const Sprite& sprite, float aspect, const ColorRGBAf& color)
{
    gSplashScreenCurrentLogoAspect = aspect;
    gSplashScreenCurrentLogo = sprite.GetRenderDataForPlayMode().texture;
    gSplashScreenCurrentLogoColor = color;
    SetUvRect(sprite, gSplashScreenCurrentLogoUvs);
}

// Loads the list entry at index as the current logo and sets how long it shows. False means the
// index is past the end of the list, and the duration is then left as it was, for the caller to
// set.
bool CreateLogoPresets(uint64_t index)
{
    const PlayerSettingsSplashScreen& settings = Settings();
    if (index >= settings.m_SplashScreenLogos.size())
    {
        gSplashScreenCurrentLogo = PPtr<Texture2D>();
        return false;
    }
    const SplashScreenLogo& entry = settings.m_SplashScreenLogos[index];
    // An entry of 1 s is stretched to 2 s. BeginSplashScreen applies the same limit when it adds
    // up the total, and the two must agree or the background zoom and the lower logo would end at
    // the wrong time.
    gSplashScreenStateDuration = std::max(double(entry.duration), kMinimumLogoDuration);
    Sprite* tavloLogo = TavloLogo();
    // The engine logo may stand in the game's list; it then takes the tint of the logo style,
    // while other logos are drawn in plain white. The null test comes first so that an empty entry
    // does not match a missing engine logo.
    if (tavloLogo != nullptr && entry.logo == tavloLogo)
    {
        ShowSprite(*tavloLogo, gSplashScreenTavloLogoAspect, TavloLogoColor());
        return true;
    }
    Sprite* sprite = entry.logo;
    if (sprite == nullptr)
    {
        // An entry without a sprite still counts as a turn: only the background shows for its
        // duration, and true keeps StateStep from starting the fade.
        gSplashScreenCurrentLogo = PPtr<Texture2D>();
        return true;
    }
    ShowSprite(*sprite, SpriteAspect(*sprite), kColorWhite);
    return true;
}

// Makes at most one move per call, so a long stall does not skip several logos at once.
void StateStep()
{
    if (gSplashState != kSplashShowingLogos && gSplashState != kSplashFadingOut)
        return;
    const double now = Now();
    // A state ends when the elapsed time equals its duration, not only when it exceeds it; a
    // duration of 0 therefore ends at the next step.
    if (gSplashScreenStateDuration > double(float(now - gSplashScreenStateStartTime)))
        return;
    if (gSplashState == kSplashShowingLogos)
    {
        ++gSplashScreenCurrentLogoIndex;
        if (!CreateLogoPresets(gSplashScreenCurrentLogoIndex))
        {
            gSplashState = kSplashFadingOut;
            gSplashScreenStateDuration = kFadeDuration;
        }
    }
    else
        gSplashState = kSplashFinished;
    // The new state is timed from now, not from when the old one was due to end, so a late frame
    // does not shorten the next logo. It also means that a second call at the same moment changes
    // nothing, as the next duration is above zero.
    gSplashScreenStateStartTime = now;
}

// Returns the shared material, creating it on first use and again whenever the lookup by ID finds
// none. Null when the shader cannot be found; DrawQuad then draws nothing.
Material* GUIMaterial()
{
    Material* material = dynamic_pptr_cast<Material>(Object::IDToPointer(s_GUIMaterial.GetInstanceID()));
    if (material != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    if (shader == nullptr)
        return nullptr;
    material = Material::CreateMaterial(*shader, kGUIMaterialHideFlags);
    s_GUIMaterial = material;
    return material;
}

void DrawQuad(GfxDevice& device, const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    Material* material = GUIMaterial();
    if (material == nullptr)
        return;
    // The texture is set before the pass is applied, so that the pass picks up this quad's texture
    // and not the one of the quad before.
    material->SetTexture("_MainTex", texture);
    const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext());
    const float left = rect.x;
    const float right = rect.x + rect.width;
    const float bottom = rect.y;
    const float top = rect.y + rect.height;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    // The GUI shader doubles what it is given.
    device.ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    // A texture coordinate goes with the vertex that follows it. The corners run left bottom, left
    // top, right top, right bottom, and the UV corners must keep the same order or the image is
    // twisted or mirrored.
    device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
    device.ImmediateVertex(left, bottom, 0.0f);
    device.ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(left, top, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(right, top, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0.0f);
    device.ImmediateVertex(right, bottom, 0.0f);
    device.ImmediateEnd();
}

// The one case in which the splash converts its colours to linear itself before drawing.
bool LinearOnMetal(const GfxDevice& device)
{
    return GetActiveColorSpace() == kLinearColorSpace && device.GetRenderer() == kGfxRendererMetal;
}

// Alpha is coverage and not light, so it passes through unconverted.
ColorRGBAf ToLinear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

// One logo to draw: the box it must fit in, its look, and whether it grows over time. The scale
// shrinks the box about its centre, and the aspect then fits the logo inside.
struct AnimatedLogo
{
    Rectf rect;
    Texture2D* texture;
    Rectf uvs;
    ColorRGBAf color;
    float aspect;
    float scale;
    bool zoom;
};

void DrawAnimatedLogo(GfxDevice& device, const AnimatedLogo& logo, float now, float start, float end)
{
    if (logo.texture == nullptr)
        return;
    ColorRGBAf color = logo.color;
    // Opacity follows the nearer end of the time span. For a logo from 10 s to 12 s, 10.4 s gives
    // 0.4 / 0.8 = 0.5, and 10.8 s to 11.2 s gives 1. The alpha in logo.color is overwritten.
    color.a = std::clamp(std::min(end - now, now - start) / kLogoFadeTime, 0.0f, 1.0f);
    // Written as a negated test so that a NaN opacity is rejected too.
    if (!(color.a > 0.0f))
        return;
    float factor = logo.scale;
    // The divisor falls to 1 as the end nears, so the logo grows up to its full scale. With a zoom
    // of 0.6, a scale of 0.8 and 2 s left it is 0.8 / 1.06, about 0.755, and it reaches 0.8 at the
    // end.
    if (logo.zoom)
        factor = logo.scale / ((end - now) * gLogoZoom * 0.05f + 1.0f);
    const Rectf& rect = logo.rect;
    const float boxWidth = factor * rect.width;
    const float boxHeight = factor * rect.height;
    float width = boxWidth;
    float height = boxHeight;
    // Fits the logo inside the box at its own aspect. A 400 by 300 box gives 300 by 300 for aspect
    // 1 and 400 by 200 for aspect 2. An aspect of 0 takes the first branch as long as the box has
    // width, which avoids the division below.
    if (boxWidth > boxHeight * logo.aspect)
        width = boxHeight * logo.aspect;
    else
        height = boxWidth / logo.aspect;
    const float centreX = rect.x + rect.width * 0.5f;
    const float centreY = rect.y + rect.height * 0.5f;
    const Rectf quad(centreX - width * 0.5f, centreY - height * 0.5f, width, height);
    if (LinearOnMetal(device))
        color = ToLinear(color);
    DrawQuad(device, quad, logo.texture, color, logo.uvs);
}

Rectf ScreenRect()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return Rectf(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                 screen != nullptr ? float(screen->GetHeight()) : 0.0f);
}

// Steps 7 to 10 of a splash frame: the background and, while logos show, the logos.
void DrawContents(GfxDevice& device)
{
    const Rectf screen = ScreenRect();
    const double now = Now();
    ColorRGBAf color = GetSplashScreenBackgroundColor();
    if (LinearOnMetal(device))
        color = ToLinear(color);
    if (gSplashState == kSplashFadingOut)
    {
        const float t =
            std::clamp(float(std::min(now - gSplashScreenStateStartTime, kFadeDuration)) * 2.0f, 0.0f, 1.0f);
        // Smoothstep, so the fade starts and ends gently: alpha is about 0.84 after 0.125 s, 0.5
        // after 0.25 s and 0 after 0.5 s.
        color.a = 1.0f - (3.0f * t * t - 2.0f * t * t * t);
    }

    if (Texture2D* background = GetSplashScreenBackground(screen))
    {
        const float remaining = gSplashScreenTotalDuration - float(now - gSplashScreenStartTime);
        const float z = gBackgroundZoom * 0.05f;
        // Share of the image that is visible: 1 at the start, smaller as time runs, so the image
        // seems to come closer. With a zoom of 0.2 and a total of 10 s, z is 0.01 and the share
        // ends at 1 / 1.1, about 0.91. It is linear in time, so the movement carries on through
        // the fade without a jump.
        const float scale = (remaining * z + 1.0f) / (z * gSplashScreenTotalDuration + 1.0f);
        const Rectf uv = GetSplashScreenBackgroundUvs(screen);
        // Shrinks the UV rectangle about its own centre, which keeps the zoom from drifting to a
        // corner.
        const Rectf zoomed(uv.x + (uv.width - uv.width * scale) * 0.5f, uv.y + (uv.height - uv.height * scale) * 0.5f,
                           uv.width * scale, uv.height * scale);
        DrawQuad(device, screen, background, color, zoomed);
    }
    else
        DrawQuad(device, screen, builtintex::GetWhiteTexture(), color, Rectf(0.0f, 0.0f, 1.0f, 1.0f));

    if (gSplashState != kSplashShowingLogos)
        return;
    const float m = std::min(screen.width, screen.height);
    // Centred area that has the full shorter side and, on the longer side, the mean of both. A
    // 1920 by 1080 screen gives x 210, y 0, width 1500 and height 1080.
    const Rectf area((screen.width - m) / 4.0f, (screen.height - m) / 4.0f, (screen.width + m) / 2.0f,
                     (screen.height + m) / 2.0f);
    const float stateStart = float(gSplashScreenStateStartTime);
    const float stateEnd = float(gSplashScreenStateStartTime + gSplashScreenStateDuration);
    const AnimatedLogo current = {area,
                                  gSplashScreenCurrentLogo,
                                  gSplashScreenCurrentLogoUvs,
                                  gSplashScreenCurrentLogoColor,
                                  gSplashScreenCurrentLogoAspect,
                                  0.8f,
                                  true};
    if (!gShowTavloLogoCombined)
    {
        DrawAnimatedLogo(device, current, float(now), stateStart, stateEnd);
        return;
    }
    AnimatedLogo above = current;
    // With the engine logo beneath, the game's logo keeps the upper three quarters. For an area
    // 1080 high that is 270 to 1080, and the engine logo takes 162 to 270, so the boxes meet
    // without overlapping.
    above.rect = Rectf(area.x, area.y + area.height / 4.0f, area.width, 3.0f * area.height / 4.0f);
    DrawAnimatedLogo(device, above, float(now), stateStart, stateEnd);
    if (Sprite* tavloLogo = TavloLogo())
    {
        AnimatedLogo below = {Rectf(area.x, area.y + 0.15f * area.height, area.width, 0.1f * area.height),
                              tavloLogo->GetRenderDataForPlayMode().texture,
                              Rectf(),
                              TavloLogoColor(),
                              gSplashScreenTavloLogoAspect,
                              1.0f,
                              false};
        SetUvRect(*tavloLogo, below.uvs);
        // Timed over the whole splash and not over the current logo, so it fades in once and out
        // once while the logos above it change.
        DrawAnimatedLogo(device, below, float(now), float(gSplashScreenStartTime),
                         float(gSplashScreenStartTime) + gSplashScreenTotalDuration);
    }
}

bool VRDeviceShowsItsOwnSplash()
{
    const IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->GetShowVRSplashScreen();
}
} // namespace

// Start times already stored are not converted, so a clock swapped during a splash changes the
// elapsed time; set it before the splash begins.
void SetSplashScreenClock(SplashScreenClock clock)
{
    s_Clock = clock != nullptr ? clock : &GetTimeSinceStartup;
}

int GetSplashScreenState()
{
    return gSplashState;
}

// Sets the state and start times, picks the zoom amounts, adds up the logo turns and loads the
// first logo. DrawSplashScreen calls it by itself when no splash has begun.
void BeginSplashScreen()
{
    const PlayerSettingsSplashScreen& settings = Settings();
    gSplashState = kSplashShowingLogos;
    gSplashScreenStartTime = gSplashScreenStateStartTime = Now();
    switch (settings.m_SplashScreenAnimation)
    {
    case PlayerSettingsSplashScreen::kAnimationCustom:
        gBackgroundZoom = settings.m_SplashScreenBackgroundAnimationZoom;
        gLogoZoom = settings.m_SplashScreenLogoAnimationZoom;
        break;
    case PlayerSettingsSplashScreen::kAnimationDolly:
        gBackgroundZoom = 0.2f;
        gLogoZoom = 0.6f;
        break;
    default:
        gBackgroundZoom = gLogoZoom = 0.0f;
        break;
    }

    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Sprite* tavloLogo = resources != nullptr ? resources->GetResource<Sprite>("TavloSplash-cube.png") : nullptr;
    gSplashScreenTavloLogo = tavloLogo;
    if (tavloLogo == nullptr)
        return;
    gSplashScreenTavloLogoAspect = SpriteAspect(*tavloLogo);

    double total = 0.0;
    bool listHasTavloLogo = false;
    for (const SplashScreenLogo& entry : settings.m_SplashScreenLogos)
    {
        total += std::max(double(entry.duration), kMinimumLogoDuration);
        // Once found the flag stays set, so a later entry cannot clear it.
        listHasTavloLogo = listHasTavloLogo || entry.logo == tavloLogo;
    }
    // With an empty list the total is the minimum of 2 s, which matches the turn of the engine
    // logo alone. Entries of 1 s and 3 s give 2 + 3 = 5 s.
    gSplashScreenTotalDuration = float(std::max(total, kMinimumLogoDuration));
    // An engine logo already in the game's list gets its own turn there and is not drawn beneath
    // the others as well.
    gShowTavloLogoCombined = settings.m_ShowTavloSplashLogo && !listHasTavloLogo;

    gSplashScreenCurrentLogoIndex = 0;
    if (CreateLogoPresets(0))
        return;
    // No logo of the game's: without the engine logo the state keeps its duration (0 before the
    // first splash), so the next step goes on to the fade.
    if (!settings.m_ShowTavloSplashLogo)
        return;
    // The engine logo is now the main logo; left true, the flag would have it drawn a second time
    // beneath itself.
    gShowTavloLogoCombined = false;
    gSplashScreenStateDuration = kMinimumLogoDuration;
    ShowSprite(*tavloLogo, gSplashScreenTavloLogoAspect, TavloLogoColor());
}

// The start of the whole splash is left alone, so the background zoom goes on from where it was.
// The current logo stays loaded but is not drawn in this state.
void BeginSplashScreenFade()
{
    gSplashState = kSplashFadingOut;
    gSplashScreenStateDuration = kFadeDuration;
    gSplashScreenStateStartTime = Now();
}

// Relies on the order of the state values: fading out and finished both lie above showing logos,
// while a splash not yet begun counts as not complete.
bool IsSplashScreenFadeComplete()
{
    // A VR device shows its own splash once the first scene's step begins, and the flat one draws
    // nothing meanwhile: there is no fade to wait for.
    return gSplashState > kSplashShowingLogos || VRDeviceShowsItsOwnSplash();
}

bool IsSplashScreenFinished()
{
    if (gSplashState == kSplashFinished)
        return true;
    // A splash that has not begun is not started or stepped by polling; only the settings decide
    // the answer.
    if (gSplashState == kSplashNotBegun)
        return !Settings().m_ShowTavloSplashScreen;
    StateStep();
    return gSplashState == kSplashFinished;
}

bool GetShouldShowSplashScreen()
{
    return Settings().m_ShowTavloSplashScreen;
}

void DrawSplashScreen(bool clear)
{
    // Leaves before the splash begins, so its clock does not start while there is no device to
    // draw with.
    if (VRDeviceShowsItsOwnSplash() || !IsGfxDevice())
        return;
    if (gSplashState == kSplashNotBegun)
        BeginSplashScreen();
    // Stepped before the device check below, so logo turns still run out while the device is in an
    // invalid state.
    StateStep();

    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    // The frame is opened and closed here only if the caller had not opened one; a caller's frame
    // stays open for the caller to end.
    const bool frameWasOpen = device.IsInsideFrame();
    if (!frameWasOpen)
        device.BeginFrame();
    if (clear)
        device.Clear(7, Settings().m_SplashScreenBackgroundColor.GetPtr(), 1.0f, 0);
    {
        const DeviceMVPMatricesState savedMatrices(device);
        SetupPixelCorrectCoordinates(device);
        // If the step above has just finished the splash, the frame is still ended and presented,
        // only without contents.
        if (gSplashState != kSplashFinished)
            DrawContents(device);
        if (!frameWasOpen)
            device.EndFrame();
        const bool srgb = device.GetSRGBWrite();
        // sRGB writing follows the colour space for the present alone, and the previous setting is
        // put back afterwards.
        device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
        device.SetInvertProjectionMatrix(false);
        device.PresentFrame();
        device.SetSRGBWrite(srgb);
    }
}

void DrawSplashScreenFadeOverFrame(int displayIndex)
{
    if (displayIndex != 0 || gSplashState != kSplashFadingOut || !IsGfxDevice() || VRDeviceShowsItsOwnSplash())
        return;
    StateStep();
    // The step may just have finished the fade; without this second test one more frame of splash
    // would be drawn over the game.
    if (gSplashState != kSplashFadingOut)
        return;
    GfxDevice& device = GetGfxDevice();
    const DeviceMVPMatricesState savedMatrices(device);
    SetupPixelCorrectCoordinates(device);
    DrawContents(device);
}

Texture2D* GetSplashScreenBackground(const Rectf& screenRect)
{
    const PlayerSettingsSplashScreen& settings = Settings();
    Texture2D* landscape = settings.GetSplashScreenBackgroundLandscape();
    if (landscape == nullptr)
        return nullptr;
    Texture2D* portrait = settings.GetSplashScreenBackgroundPortrait();
    // A square screen is not taller than wide and keeps the landscape image.
    if (portrait != nullptr && screenRect.height > screenRect.width)
        return portrait;
    return landscape;
}

// Expects the rectangle to be the whole screen, as DrawContents passes it: the aspect is chosen by
// the screen manager's size, the base UVs by the rectangle.
Rectf GetSplashScreenBackgroundUvs(const Rectf& screenRect)
{
    const PlayerSettingsSplashScreen& settings = Settings();
    const bool hasPortrait = settings.GetSplashScreenBackgroundPortrait().GetPtr() != nullptr;
    const ScreenManager* screen = GetScreenManagerPtr();
    const bool screenIsPortrait = screen != nullptr && screen->GetHeight() > screen->GetWidth();
    const float aspect = hasPortrait && screenIsPortrait ? settings.GetSplashScreenBackgroundPortraitAspect()
                                                         : settings.GetSplashScreenBackgroundLandscapeAspect();
    const float wr = screenRect.width;
    const float hr = screenRect.height;
    float sx = 1.0f;
    float sy = 1.0f;
    // Crops the side on which the image is too long. On a 2000 by 1000 screen an image of aspect
    // 1.6 gets sy = 1600 / 2000 = 0.8, losing a tenth at the top and at the bottom; on a narrower
    // screen sx cuts the left and right instead.
    if (wr > aspect * hr)
        sy = aspect * hr / wr;
    else
        sx = wr / (aspect * hr);
    const Rectf uv = hasPortrait && hr > wr ? settings.m_SplashScreenBackgroundPortraitUvs
                                            : settings.m_SplashScreenBackgroundLandscapeUvs;
    return Rectf(uv.x + (uv.width - sx * uv.width) / 2.0f, uv.y + (uv.height - sy * uv.height) / 2.0f, sx * uv.width,
                 sy * uv.height);
}

ColorRGBAf GetSplashScreenBackgroundColor()
{
    // White leaves the image untinted, since DrawContents uses this colour for the quad that
    // carries it.
    if (GetSplashScreenBackground(ScreenRect()) != nullptr)
        return kColorWhite;
    const PlayerSettingsSplashScreen& settings = Settings();
    const ColorRGBAf c = settings.m_SplashScreenBackgroundColor;
    const float o = settings.m_SplashScreenOverlayOpacity;
    if (o <= 0.0f)
        return c;
    if (settings.m_SplashScreenLogoStyle == PlayerSettingsSplashScreen::kLogoStyleLightOnDark)
    {
        const float most = std::max({c.r, c.g, c.b});
        if (!(most > 0.5f))
            return c;
        // At full opacity this brings the brightest channel down to 0.5. For 0.8, k is 1 - 0.5 /
        // 0.8 = 0.375, and 0.8 * 0.625 = 0.5. The test above also keeps the divisor away from
        // zero.
        const float k = (1.0f - 0.5f / most) * o;
        return c * (1.0f - k) + ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f) * k;
    }
    const float least = std::min({c.r, c.g, c.b});
    if (!(least < 0.5f))
        return c;
    // The same towards white: at full opacity the darkest channel rises to 0.5. For 0.2, k is
    // 0.375, and 0.2 * 0.625 + 0.375 = 0.5.
    const float k = (1.0f - 0.5f / (1.0f - least)) * o;
    return c * (1.0f - k) + ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) * k;
}
