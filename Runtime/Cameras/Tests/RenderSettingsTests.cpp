// A scene's render settings: fog, ambient and reflection state in the device's built-in values,
// the fog keywords and the final ambient probe; the clamps; the stored form with its older scenes.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// An unknown name fails the test without stopping it and gives a default vector, so the comparison
// that follows still runs. The values come from whichever device is current, which inside the
// fixture is its own m_Device.
Vector4f DeviceVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
    return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
}

// The tolerance is absolute. At fog distances such as 300 or 20000 neighbouring floats lie further
// apart than 1e-6, so there the check amounts to equality; it leaves room only for small values
// such as the densities and params.
void ExpectVectorNear(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-6f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-6f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-6f) << what;
}

// Keywords are read from the default pass context, not from the device, so a fog change has to
// reach two places for the tests to pass.
bool FogKeywordOn(const char* name)
{
    return GetDefaultPassContext().keywords.IsEnabled(keywords::Create(name));
}

// Compares coefficient by coefficient and prints the index of a mismatch. Red starts at 0, green
// at 9 and blue at 18, so the index also tells the channel.
void ExpectSameProbe(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b, const char* what)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(a.sh[i], b.sh[i], 1e-6f) << what << " " << i;
}

// Appends a word per call instead of counting, so one string comparison checks which rebuilds ran,
// how often and in what order: "halo flare " differs from "flare halo ".
class RecordingLight : public LightManager::Entry
{
public:
    void SetupHalo() override { calls += "halo "; }
    void SetupFlare() override { calls += "flare "; }
    std::string calls;
};
} // namespace

// Replaces the device, the player settings and the render settings for one test and puts the
// former ones back afterwards. Code that looks the managers up through the context therefore finds
// the objects made here.
class RenderSettingsTest : public CameraFixture
{
protected:
    // The device goes in before any settings object is made, since the settings' setters write
    // their state to the current device. Each former pointer is saved before it is replaced.
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedPlayerSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_PlayerSettings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_PlayerSettings->Reset();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_PlayerSettings);
        m_SavedRenderSettings = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
        m_Settings = NewSettings();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings);
    }
    // The context gets its former managers back before the objects are destroyed, so it never
    // points at a dead one. The device is swapped back after that, so the objects are destroyed
    // with the device they were used with.
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_SavedRenderSettings);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedPlayerSettings);
        // This includes m_Settings, which NewSettings listed; destroying it separately would free
        // it twice. The player settings were never listed and need the call of their own below.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroySingleObject(m_PlayerSettings);
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // The result belongs to m_Objects and lives until TearDown, so tests must not destroy it. It
    // isn't placed in the manager context; a test that wants that does it itself.
    RenderSettings* NewSettings()
    {
        auto* settings = static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemDefault, kCreateObjectDefault));
        settings->Reset();
        m_Objects.push_back(settings);
        return settings;
    }
    // A bare material, enough where only the presence of a skybox counts. It is owned in the same
    // way as the settings from NewSettings.
    Material* NewMaterial()
    {
        auto* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(material);
        return material;
    }
    // Call this before the setter or update whose result depends on the colour space; the render
    // settings themselves are not touched here.
    void UseColorSpace(int space) { m_PlayerSettings->SetColorSpace(space); }

    // Held by value, so the global device pointer must be set back in TearDown, before the fixture
    // and this member are gone.
    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    Object* m_SavedPlayerSettings = nullptr;
    Object* m_SavedRenderSettings = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(RenderSettingsTest, FogStatesReachTheDeviceAndTheKeywords)
{
    // Each row gives the inputs, then what the device must hold. With fog off, or on with mode 0,
    // the inputs are ignored: start 10000, end 20000, and density and params 0.
    const struct
    {
        const char* name;
        bool fog;
        int mode;
        float start, end, density;
        // Start, end and density are repeated in all four components. In params, x and y are the
        // density times a constant; z and w are -1/(end - start) and end/(end - start) in linear
        // mode. For 0 to 300 that gives -1/300 and 1. An empty range such as 10 to 10 gives 0 for
        // both instead of a division by zero, as do the exponential modes.
        Vector4f fogStart, fogEnd, fogDensity, params;
        // Null means that none of the three fog keywords may be on.
        const char* keyword;
    } cases[] = {
        {"off", false, 1, 10, 10, 0.5f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000),
         Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), nullptr},
        {"mode 0", true, 0, 10, 10, 0.5f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000),
         Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), nullptr},
        {"linear 10/10", true, 1, 10, 10, 0.5f, Vector4f(10, 10, 10, 10), Vector4f(10, 10, 10, 10),
         Vector4f(0.5f, 0.5f, 0.5f, 0.5f), Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0), "FOG_LINEAR"},
        {"linear 0/300", true, 1, 0, 300, 0.01f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.01442695f, -1.0f / 300.0f, 1.0f), "FOG_LINEAR"},
        {"exponential 0.01", true, 2, 0, 300, 0.01f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.01442695f, 0, 0), "FOG_EXP"},
        {"exponential squared", true, 3, 0, 300, 0.02f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.02f, 0.02f, 0.02f, 0.02f), Vector4f(0.024022448f, 0.0288539f, 0, 0), "FOG_EXP2"},
    };
    // The rows share one settings object and run in order, so each also proves that the state of
    // the row before is gone: going from linear to exponential must switch FOG_LINEAR off.
    for (const auto& c : cases)
    {
        m_Settings->SetFogMode(c.mode);
        m_Settings->SetLinearFogStart(c.start);
        m_Settings->SetLinearFogEnd(c.end);
        m_Settings->SetFogDensity(c.density);
        m_Settings->SetUseFog(c.fog);
        ExpectVectorNear(c.fogStart, DeviceVector("tavlo_FogStart"), c.name);
        ExpectVectorNear(c.fogEnd, DeviceVector("tavlo_FogEnd"), c.name);
        ExpectVectorNear(c.fogDensity, DeviceVector("tavlo_FogDensity"), c.name);
        ExpectVectorNear(c.params, DeviceVector("tavlo_FogParams"), c.name);
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(c.keyword != nullptr && std::string(c.keyword) == keyword, FogKeywordOn(keyword))
                << c.name << " " << keyword;
    }
    // The factor ignores the mode; without fog it is 0.
    m_Settings->SetFogDensity(0.01f);
    for (const int mode : {1, 2, 3})
    {
        m_Settings->SetFogMode(mode);
        // Density 0.01 times distance 100 is 1, which gives 1 - 1/e, about 0.632. A linear ramp
        // over the 0 to 300 left by the last row would give 0.333, so mode 1 visibly uses the
        // exponential formula too.
        EXPECT_NEAR(1.0f - std::exp(-1.0f), m_Settings->CalcFogFactor(100.0f), 1e-6f) << mode;
    }
    m_Settings->SetUseFog(false);
    EXPECT_EQ(0.0f, m_Settings->CalcFogFactor(100.0f));
}

TEST_F(RenderSettingsTest, TheFogColourIsLinearisedOnlyInLinearSpaceAndAlphaNever)
{
    m_Settings->SetUseFog(true);
    for (const int space : {kGammaColorSpace, kLinearColorSpace})
    {
        UseColorSpace(space);
        // The second round sets the colour that is already stored. The device must still end up
        // with the converted value, so an early return on an equal colour would break this.
        m_Settings->SetFogColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
        const float r = space == kLinearColorSpace ? GammaToLinearSpace(0.5f) : 0.5f;
        const float g = space == kLinearColorSpace ? GammaToLinearSpace(0.25f) : 0.25f;
        // Blue is 1, which both spaces share. Alpha is 0.5, a value that conversion would change,
        // so it shows that alpha is passed through.
        ExpectVectorNear(Vector4f(r, g, 1.0f, 0.5f), DeviceVector("tavlo_FogColor"), space ? "linear" : "gamma");
    }
}

TEST_F(RenderSettingsTest, FinalAmbientProbeFollowsTheModeAndItsEquivalences)
{
    // Three different colours, so that an equator or ground colour leaking into the flat probe
    // would show.
    const ColorRGBAf sky(0.6f, 0.4f, 0.2f, 1.0f), equator(0.1f, 0.2f, 0.3f, 1.0f), ground(0.05f, 0.05f, 0.0f, 1.0f);
    m_Settings->SetAmbientSkyColor(sky);
    m_Settings->SetAmbientEquatorColor(equator);
    m_Settings->SetAmbientGroundColor(ground);

    m_Settings->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    const SphericalHarmonicsL2 flat = m_Settings->GetFinalAmbientProbe();
    // A uniform ambient of the sky colour, linearised even in gamma space.
    SphericalHarmonicsL2 uniform;
    uniform.SetZero();
    uniform.AddAmbientLight(
        ColorRGBAf(GammaToLinearSpace(0.6f), GammaToLinearSpace(0.4f), GammaToLinearSpace(0.2f), 1));
    ExpectSameProbe(uniform, flat, "flat");

    m_Settings->SetAmbientMode(RenderSettings::kAmbientModeSkybox); // no skybox material
    // Without a material there is no sky to take the light from, and the mode falls back to the
    // flat result.
    ExpectSameProbe(flat, m_Settings->GetFinalAmbientProbe(), "skybox without material");

    m_Settings->SetAmbientMode(RenderSettings::kAmbientModeTrilight);
    const SphericalHarmonicsL2 trilight = m_Settings->GetFinalAmbientProbe();
    EXPECT_GT(std::fabs(trilight.sh[1] - flat.sh[1]), 1e-3f); // the sky-to-ground gradient
    // Sets sky, equator and ground to one colour. The gradient vanishes and trilight must then
    // equal flat, which ties the two computations together.
    m_Settings->SetAmbientLightOld(sky);
    ExpectSameProbe(flat, m_Settings->GetFinalAmbientProbe(), "one-colour trilight");

    // The coefficients run from 0.01 to 0.27, all different, so a swapped or dropped one is
    // noticed.
    SphericalHarmonicsL2 custom;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        custom.sh[i] = 0.01f * float(i + 1);
    m_Settings->SetAmbientProbe(custom);
    // An intensity well away from 1, so that any scaling in custom mode would triple the result.
    m_Settings->SetAmbientIntensity(3.0f);
    m_Settings->SetAmbientMode(RenderSettings::kAmbientModeCustom);
    ExpectSameProbe(custom, m_Settings->GetFinalAmbientProbe(), "custom is unscaled");

    // With a skybox material, the probe weighted by the linearised intensity.
    m_Settings->SetSkyboxMaterial(NewMaterial());
    m_Settings->SetAmbientIntensity(0.5f);
    m_Settings->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
    SphericalHarmonicsL2 weighted;
    weighted.SetZero();
    // The weight is the intensity 0.5 taken from gamma to linear, not 0.5 itself. The probe is the
    // one set for the custom mode above.
    weighted.AddWeighted(custom, GammaToLinearSpace(0.5f));
    ExpectSameProbe(weighted, m_Settings->GetFinalAmbientProbe(), "skybox");
}

// A probe close enough to the stored one is dropped as a whole, and the values derived from it
// stay as they are.
TEST_F(RenderSettingsTest, AmbientProbeChangesWithinTheToleranceChangeNothing)
{
    m_Settings->SetSkyboxMaterial(NewMaterial());
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        probe.sh[i] = 0.25f;
    m_Settings->SetAmbientProbe(probe);
    const ColorRGBAf specular = m_Settings->GetIndirectSpecularColor();
    SphericalHarmonicsL2 nudged = probe;
    // The nudges hit the first and the last coefficient, in opposite directions. Near 0.25 a float
    // can hold a step of 0.5e-5, so the exact comparison below would notice a stored nudge.
    nudged.sh[0] += 0.5e-5f;
    nudged.sh[26] -= 0.5e-5f;
    m_Settings->SetAmbientProbe(nudged);
    EXPECT_EQ(probe.sh[0], m_Settings->GetAmbientProbe().sh[0]);
    EXPECT_EQ(specular.r, m_Settings->GetIndirectSpecularColor().r);
    // One coefficient beyond the tolerance is enough for the new probe to be taken.
    nudged.sh[0] = 0.5f;
    m_Settings->SetAmbientProbe(nudged);
    EXPECT_EQ(0.5f, m_Settings->GetAmbientProbe().sh[0]);
}

// The colour is made of the constant terms of the three channels, at 0, 9 and 18, times the
// reflection intensity, which also becomes alpha. With 0.8, 0.4, 0.2 and intensity 0.5 that is
// 0.4, 0.2, 0.1, stored in gamma or linear form as the player settings say.
TEST_F(RenderSettingsTest, IndirectSpecularComesFromTheProbeAndTheReflectionIntensity)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.sh[0] = 0.8f;
    probe.sh[9] = 0.4f;
    probe.sh[18] = 0.2f;
    m_Settings->SetAmbientProbe(probe);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), m_Settings->GetIndirectSpecularColor()); // no skybox
    Material* skybox = NewMaterial();
    m_Settings->SetSkyboxMaterial(skybox);
    m_Settings->SetReflectionIntensity(0.5f);
    const ColorRGBAf gamma = m_Settings->GetIndirectSpecularColor();
    EXPECT_FLOAT_EQ(LinearToGammaSpace(0.4f), gamma.r);
    EXPECT_FLOAT_EQ(LinearToGammaSpace(0.2f), gamma.g);
    EXPECT_FLOAT_EQ(LinearToGammaSpace(0.1f), gamma.b);
    EXPECT_EQ(0.5f, gamma.a);
    UseColorSpace(kLinearColorSpace);
    // The colour space changed in the player settings, without a setter of the render settings
    // being called, so the colour has to be recomputed explicitly.
    m_Settings->UpdateIndirectSpecularColor();
    EXPECT_FLOAT_EQ(0.4f, m_Settings->GetIndirectSpecularColor().r);

    // Removing the skybox with skybox reflections empties the generated cubemap reference.
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ASSERT_NE(nullptr, probes);
    // The setters above may have set the default texture already, so the checks compare against
    // this count and not against zero.
    const int before = probes->GetSetDefaultTextureCount();
    m_Settings->SetSkyboxMaterial(nullptr);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), m_Settings->GetIndirectSpecularColor());
    // Exactly one more set: the removal must reach the reflection probes, and must not do so
    // twice.
    EXPECT_EQ(before + 1, probes->GetSetDefaultTextureCount());
    EXPECT_EQ(0, probes->GetDefaultTextureInstanceID());
    EXPECT_EQ(0.5f, probes->GetDefaultIntensity());
    // An equal intensity changes nothing.
    m_Settings->SetReflectionIntensity(0.5f);
    EXPECT_EQ(before + 1, probes->GetSetDefaultTextureCount());
}

// Bounces are held to 1 to 5 and the resolution to at least 2 as soon as they are set. The fog and
// halo values are checked after CheckConsistency, which covers values that arrive by loading.
TEST_F(RenderSettingsTest, ClampingSettersAndTheLoadCheckHoldTheirRanges)
{
    const struct
    {
        int bounces, bouncesOut, resolution, resolutionOut;
    } cases[] = {{0, 1, 1, 2}, {9, 5, 128, 128}, {-3, 1, -7, 2}, {3, 3, 2, 2}};
    for (const auto& c : cases)
    {
        m_Settings->SetReflectionBounces(c.bounces);
        EXPECT_EQ(c.bouncesOut, m_Settings->GetReflectionBounces());
        m_Settings->SetDefaultReflectionResolution(c.resolution);
        EXPECT_EQ(c.resolutionOut, m_Settings->GetDefaultReflectionResolution());
    }
    m_Settings->SetFogDensity(3.0f);
    m_Settings->SetHaloStrength(-1.0f);
    m_Settings->SetLinearFogStart(50.0f);
    // An end before the start. The check moves the end and keeps the start: 50 plus 0.01 gives
    // 50.01, so the linear range is never empty or reversed.
    m_Settings->SetLinearFogEnd(20.0f);
    m_Settings->CheckConsistency();
    EXPECT_EQ(1.0f, m_Settings->GetFogDensity());
    EXPECT_EQ(0.0f, m_Settings->GetHaloStrength());
    EXPECT_FLOAT_EQ(50.01f, m_Settings->GetLinearFogEnd());
}

// Each action must rebuild just the part it affects, on every registered light. Kinds outside the
// known ones do nothing.
TEST_F(RenderSettingsTest, LightsRebuildTheirHalosAndFlaresAsTheSettingsSay)
{
    LightManager* lights = GetLightManagerPtr();
    ASSERT_NE(nullptr, lights);
    // These live on the stack while the manager keeps their addresses, so they must be removed
    // before the test returns. Between AddLight and RemoveLight use EXPECT, not ASSERT, whose
    // early return would skip the removal.
    RecordingLight a, b;
    lights->AddLight(&a);
    lights->AddLight(&b);
    struct Step
    {
        const char* what;
        std::function<void()> run;
        // The exact text expected from each light, trailing space included; empty means that no
        // call may happen.
        const char* calls;
    };
    RenderSettings* s = m_Settings;
    const Step steps[] = {
        {"halo strength", [s] { s->SetHaloStrength(0.7f); }, "halo "},
        {"flare strength", [s] { s->SetFlareStrength(0.2f); }, "flare "},
        {"flare fade speed", [s] { s->SetFlareFadeSpeed(4.0f); }, "flare "},
        {"both", [s] { s->ApplyLightChanges(RenderSettings::kUpdateHalosAndFlares); }, "halo flare "},
        {"halos only", [s] { s->ApplyLightChanges(RenderSettings::kUpdateHalos); }, "halo "},
        {"flares only", [s] { s->ApplyLightChanges(RenderSettings::kUpdateFlares); }, "flare "},
        {"unknown kind", [s] { s->ApplyLightChanges(7); }, ""},
        {"negative kind", [s] { s->ApplyLightChanges(-1); }, ""},
        {"whole state", [s] { s->UpdateGlobalState(); }, "halo flare "},
    };
    for (const Step& step : steps)
    {
        // Cleared before each step, so that a string holds the calls of that step alone.
        a.calls.clear();
        b.calls.clear();
        step.run();
        EXPECT_EQ(step.calls, a.calls) << step.what;
        EXPECT_EQ(step.calls, b.calls) << step.what;
    }
    lights->RemoveLight(&a);
    lights->RemoveLight(&b);
    a.calls.clear();
    s->ApplyLightChanges(RenderSettings::kUpdateHalosAndFlares);
    EXPECT_EQ("", a.calls) << "a removed light is left alone";
}

// The global fog state belongs to the settings in the manager context. It is pushed when the
// active scene changes or on a default awake, but not on an awake after loading from disk, which
// leaves it to the scene's activation.
TEST_F(RenderSettingsTest, ActivatingTheSceneOrAwakeningTheContextsSettingsPushesTheirState)
{
    RenderSettings* other = NewSettings();
    other->SetFogMode(2);
    other->SetUseFog(true);
    // Whatever the setters of the other settings pushed, this leaves FOG_EXP off as the known
    // starting point.
    m_Settings->SetUseFog(false);
    EXPECT_FALSE(FogKeywordOn("FOG_EXP"));
    // Not the context's manager: its awake changes nothing.
    other->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(FogKeywordOn("FOG_EXP"));
    SetManagerPtrInContext(ManagerContext::kRenderSettings, other);
    other->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(FogKeywordOn("FOG_EXP"));
    // The scenes passed are null, so the handler has to take the state from the settings in the
    // context.
    GlobalCallbacks::Get().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(FogKeywordOn("FOG_EXP"));
    SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings);
    m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The context's settings have fog off, so their default awake must clear the keyword which the
    // other settings switched on.
    EXPECT_FALSE(FogKeywordOn("FOG_EXP"));
}

namespace
{
// The stored form of a version-7 render settings with every field distinct.
std::vector<uint8_t> StoredRenderSettings(float ambientIntensity, float reflectionIntensity)
{
    std::vector<uint8_t> b;
    // Appends the raw bytes of the value, so the argument's type decides the width in the stream.
    // That is why integers are cast to int32_t or int64_t and the fractions carry an f.
    auto put = [&](auto v)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof(v));
    };
    // An empty object reference: 4 bytes and 8 bytes, the 12 that the type tree below reports for
    // a PPtr.
    auto ref = [&]
    {
        put(int32_t(0));
        put(int64_t(0));
    };
    put(uint8_t(1)); // m_Fog
    // Pads the one-byte bool with zeros up to the next 4-byte boundary, where the fog colour
    // starts.
    b.resize(4, 0);
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f})
        put(v);
    put(int32_t(2));
    for (float v : {0.05f, 5.0f, 50.0f})
        put(v);
    // Sky, equator and ground start at 0.2, 0.3 and 0.4, so a reader that mixes them up is caught.
    // The offset is added to alpha as well.
    for (int color = 0; color < 3; ++color)
        for (float v : {0.2f, 0.2f, 0.2f, 1.0f})
            put(v + float(color) * 0.1f);
    put(ambientIntensity);
    put(int32_t(1)); // trilight
    ref();           // skybox
    for (float v : {0.4f, 0.6f, 2.0f})
        put(v);
    ref();
    ref();
    put(int32_t(1));
    put(int32_t(64));
    put(int32_t(2));
    put(reflectionIntensity);
    ref();
    // The 27 probe coefficients, 108 bytes, rising by 0.5 so that the last one is 13.
    for (int i = 0; i < 27; ++i)
        put(float(i) * 0.5f);
    ref();
    ref();
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f})
        put(v);
    return b;
}
} // namespace

TEST_F(RenderSettingsTest, StoredFormRoundTripsAndOlderScenesConvert)
{
    const std::vector<uint8_t> bytes = StoredRenderSettings(0.75f, 0.5f);
    RenderSettings* read = NewSettings();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(*read, bytes, kNoTransferInstructionFlags, &consumed));
    // Reading must use up the whole stream; a field missing or too many would leave a different
    // count even if the values looked right.
    EXPECT_EQ(bytes.size(), consumed);
    EXPECT_TRUE(read->GetUseFog());
    EXPECT_EQ(2, read->GetFogMode());
    EXPECT_EQ(50.0f, read->GetLinearFogEnd());
    EXPECT_EQ(1, read->GetAmbientMode());
    EXPECT_FLOAT_EQ(0.4f, read->GetAmbientGroundColor().r);
    EXPECT_EQ(2.0f, read->GetFlareFadeSpeed());
    EXPECT_EQ(64, read->GetDefaultReflectionResolution());
    EXPECT_EQ(13.0f, read->GetAmbientProbe().sh[26]);
    // Writing back gives identical bytes, padding included, which covers the fields not checked
    // one by one above.
    EXPECT_EQ(bytes, TransferTest::Write(*read));

    TypeTree tree;
    GenerateTypeTree(*read, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(7, tree.Root().GetNode()->m_Version);
    const std::string layout = TransferTest::DescribeTree(tree);
    for (const char* line :
         {" bool m_Fog 1 0x4000\n", " int m_AmbientMode 4 0x4000\n", " SphericalHarmonicsL2 m_AmbientProbe 108 0x0\n",
          "  float sh[ 0] 4 0x0\n", " PPtr<Light> m_Sun 12 0x0\n"})
        EXPECT_NE(std::string::npos, layout.find(line)) << line << layout;
    RenderSettings* safe = NewSettings();
    // Reads the same bytes again, this time guided by the type tree, the path that the older
    // versions below depend on.
    ASSERT_TRUE(TransferTest::SafeReadObject(*safe, tree, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*safe));

    // A version-1 scene: "m_AmbientLight" becomes all three colours in flat mode, in either space.
    for (const int space : {kGammaColorSpace, kLinearColorSpace})
    {
        UseColorSpace(space);
        TypeTree old;
        GenerateTypeTree(*read, old, kNoTransferInstructionFlags);
        // The old scene is made by relabelling: version 1 on the root and a new name on one node.
        // The bytes keep the current layout, so they still hold trilight mode and different
        // equator and ground colours, all of which the conversion must override.
        old.NodeOf(old.Root()).m_Version = 1;
        // The sky colour's node is the former single ambient colour.
        for (TypeTreeIterator it = old.Root().Children(); !it.IsNull(); it = it.Next())
            if (std::string(it.Name()) == "m_AmbientSkyColor")
                old.AssignNameString(it, "m_AmbientLight");
        // Both intensities are 1, so scaling by them cannot hide a wrongly converted colour.
        std::vector<uint8_t> v1 = StoredRenderSettings(1.0f, 1.0f);
        RenderSettings* converted = NewSettings();
        ASSERT_TRUE(TransferTest::SafeReadObject(*converted, old, v1));
        EXPECT_EQ(RenderSettings::kAmbientModeFlat, converted->GetAmbientMode()) << space;
        for (const ColorRGBAf* c : {&converted->GetAmbientSkyColor(), &converted->GetAmbientEquatorColor(),
                                    &converted->GetAmbientGroundColor()})
        {
            // The stored 0.2 arrives unchanged in both spaces, in place of the 0.3 and 0.4 stored
            // for equator and ground.
            EXPECT_FLOAT_EQ(0.2f, c->r) << space;
            EXPECT_FLOAT_EQ(1.0f, c->a) << space;
        }
        EXPECT_FLOAT_EQ(1.0f, converted->GetAmbientIntensity()) << space;
    }

    // Version 6: the colours take the intensity; version 5 in linear space: the intensity goes to
    // gamma first (trilight keeps it), the reflection intensity always.
    UseColorSpace(kLinearColorSpace);
    TypeTree v5;
    GenerateTypeTree(*read, v5, kNoTransferInstructionFlags);
    // A version-5 scene passes through the version-6 step too, so this one read checks both
    // conversions.
    v5.NodeOf(v5.Root()).m_Version = 5;
    RenderSettings* older = NewSettings();
    ASSERT_TRUE(TransferTest::SafeReadObject(*older, v5, StoredRenderSettings(0.75f, 0.5f)));
    EXPECT_FLOAT_EQ(0.75f, older->GetAmbientIntensity()); // trilight
    EXPECT_FLOAT_EQ(LinearToGammaSpace(0.5f), older->GetReflectionIntensity());
    // The sky's 0.2 times the intensity 0.75 is 0.15. Alpha is scaled along with the colour, from
    // 1 to 0.75.
    EXPECT_FLOAT_EQ(0.2f * 0.75f, older->GetAmbientSkyColor().r);
    EXPECT_FLOAT_EQ(0.75f, older->GetAmbientSkyColor().a);

    // Truncated data reads as a failure.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 37);
    EXPECT_FALSE(TransferTest::Read<false>(*NewSettings(), cut));
    EXPECT_FALSE(TransferTest::SafeReadObject(*NewSettings(), tree, cut));
}
