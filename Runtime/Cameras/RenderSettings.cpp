/*
 * Turns one scene's stored lighting settings into derived values and hands them to the renderer.
 * Loading fills the members, and UpdateGlobalState then rebuilds the final ambient probe and the
 * indirect specular colour and pushes the fog, halo and reflection state. That happens when the
 * object awakens in the manager slot or when the active scene changes; later edits go through
 * setters that store a value and refresh what depends on it. The targets are shared by the whole
 * process, so the settings applied last win. SetupAmbient stands apart: UpdateGlobalState does not
 * call it, so the ambient device values need a call of their own.
 */
#include "Runtime/Cameras/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/AmbientProbeBaker.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(RenderSettings, "RenderSettings", "", 104, kClassNone,
                                 &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass,
                                 &RenderSettings::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
const int kRenderSettingsSlot = 25;
// Absolute difference allowed per coefficient before SetAmbientProbe treats a probe as new.
const float kAmbientProbeTolerance = 1e-5f;

// The probe's stored form: 27 floats "sh[ 0]" ... "sh[26]".
struct StoredAmbientProbe
{
    // A reference, so reading writes straight into the owner's probe; the wrapper must not outlive
    // it.
    SphericalHarmonicsL2& probe;
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These strings are part of the stored format: single-digit indices are padded with a
        // space, and a changed character would be a different field name.
        static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(probe.sh[i], kNames[i]);
    }
};

// The sun reference, stored as a light reference.
struct StoredLightReference
{
    // Bound to m_Sun itself, so a read updates the member without a copy back.
    int& instanceID;
    // Gives the field the type name of a light reference although the member is a plain integer.
    static const char* GetTypeString() { return "PPtr<Light>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

// Converts for the device: in a gamma-space project the colour passes through unchanged. Alpha is
// not converted in either case.
ColorRGBAf Linearized(const ColorRGBAf& c)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return c;
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

// Unlike Linearized, ignores the project's colour space; the final ambient probe is built from
// these values.
ColorRGBAf AlwaysLinear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// Looks the name up among the built-in vector parameters and writes the value there. Without a
// device, or with a name the lookup does not know, the call does nothing, so values set before the
// device exists have to be pushed again later.
void SetDeviceVector(const char* name, const Vector4f& value)
{
    if (!IsGfxDevice())
        return;
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

Vector4f Splat(float v)
{
    return Vector4f(v, v, v, v);
}

int FogKeyword(const char* name)
{
    return keywords::Create(name);
}

// Ignores both scenes and asks the manager slot instead, so it applies whichever settings the
// context holds at the time of the call.
void DidChangeActiveScene(TavloScene*, TavloScene*)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->UpdateGlobalState();
}

// Gives null both for an empty reference and for one whose object cannot be obtained, so callers
// need one test for the two cases.
template<class T>
T* Resolve(const PPtr<T>& reference)
{
    return reference.IsNull() ? nullptr : reference.GetPtr();
}
} // namespace

// The pointer is dereferenced unchecked; use GetRenderSettingsPtr where the slot may be empty.
RenderSettings& GetRenderSettings()
{
    return static_cast<RenderSettings&>(GetManagerFromContext(kRenderSettingsSlot));
}

RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_pptr_cast<RenderSettings>(GetManagerPtrFromContext(kRenderSettingsSlot));
}

// These colours have no initialisers in the class, so they are set here. The numbers match those
// in Reset and the two places should be kept in step.
RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    m_AmbientProbe.SetZero();
    m_FinalAmbientProbe.SetZero();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::InitializeClass()
{
    // Lets data saved under an earlier field name satisfy a read of the later one.
    // "m_AmbientLight" is itself an old name, read by the version 1 branch of Transfer.
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    // The light, reflection probe and proxy volume managers have their class set-up run from here,
    // and CleanupClass must undo each of them.
    LightManager::InitializeClass();
    ReflectionProbes::InitializeClass();
    LightProbeProxyVolumeManager::InitializeClass();
    GlobalCallbacks::Get().activeSceneChanged.Register(&DidChangeActiveScene);
}

void RenderSettings::PostInitializeClass()
{
    // The engine's generated textures are made on first use instead (only the white one exists),
    // so that a start-up alone leaves no object behind in the object table.
}

void RenderSettings::CleanupClass()
{
    // Unregistered before the managers are cleaned up, so a scene change can no longer start
    // UpdateGlobalState, which uses the lights and reflection probes. It must name the same
    // function that was registered.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&DidChangeActiveScene);
    LightManager::CleanupClass();
    ReflectionProbes::CleanupClass();
    LightProbeProxyVolumeManager::CleanupClass();
}

// Restores defaults in the members without pushing anything to the renderer. The skybox material,
// the generated reflection, the sun and both probes are not touched by this body.
void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    const BuiltinResourceManager* resources = GetBuiltinResourceManager();
    // Stores an identifier, or 0 without a resource manager; UpdateGlobalState looks the cookie up
    // again if this reference does not resolve.
    m_SpotCookie.SetInstanceID(resources != nullptr ? resources->GetResourceInstanceID(TypeOf<Texture2D>(), "Soft.psd")
                                                    : 0);
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = kDefaultReflectionModeSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Forces stored values into their legal ranges but pushes nothing, so a corrected value reaches
// the renderer with the next apply.
void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // Keeps the linear fog range from being empty or reversed: start 50 with end 20 becomes end
    // 50.01.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Settings of a scene that is not active stay silent here, since applying them would overwrite
    // the active scene's shared state. They are applied once their scene becomes active.
    if (mode == kDefaultAwakeFromLoad && GetManagerPtrFromContext(kRenderSettingsSlot) == this)
        UpdateGlobalState();
}

// Reads or writes the fields, depending on the transfer type. Their order and names form the
// stored layout, so a change in a field's meaning needs a higher version number and an upgrade
// step below.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(m_Fog, "m_Fog");
    // The flag before this is a bool; aligning keeps the following fields on their expected
    // boundary.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    // The wrapper refers to m_AmbientProbe, so reading through this local fills the member.
    StoredAmbientProbe probe{m_AmbientProbe};
    transfer.Transfer(probe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    StoredLightReference sun{m_Sun};
    transfer.Transfer(sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");

    // Older scenes, read by the safe reader after the current fields.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The upgrade steps are cumulative: a version 1 scene runs through this one and those that
        // follow, in this order.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // One ambient colour existed in this form, so it is copied to all three fields and the
            // mode becomes flat.
            transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
            m_AmbientEquatorColor = m_AmbientSkyColor;
            m_AmbientGroundColor = m_AmbientSkyColor;
            m_AmbientMode = kAmbientModeFlat;
        }
        // Flat scenes up to version 4 take their colour from the equator field, while
        // UpdateFinalAmbientProbe reads the sky colour in flat mode. A version 1 scene is
        // unaffected, its colours being equal already.
        if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientModeFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // Intensities are now gamma-space values. The ambient one is converted just for
            // non-trilight scenes in a linear-space project, the reflection one regardless of mode
            // and colour space.
            if (m_AmbientMode != kAmbientModeTrilight && GetActiveColorSpace() == kLinearColorSpace)
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsVersionSmallerOrEqual(6))
        {
            // Flat and trilight ambient no longer apply the intensity, so it is multiplied into
            // the colours once: sky red 0.4 at intensity 0.5 becomes 0.2. This must follow the
            // step above, which may have changed the intensity. The intensity itself is kept,
            // because skybox mode still reads it.
            for (ColorRGBAf* c : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
                *c = ColorRGBAf(c->r * m_AmbientIntensity, c->g * m_AmbientIntensity, c->b * m_AmbientIntensity,
                                c->a * m_AmbientIntensity);
        }
    }
}

void RenderSettings::UpdateGlobalState()
{
    // Neutral values for shaders that run before a light has supplied its own: a white texture
    // leaves a product unchanged and a zero light colour adds nothing.
    ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    sheet.SetTexture(Lumivex::FastPropertyName("_LightTextureB0"), nullptr); // no attenuation texture is generated yet
    sheet.SetTexture(Lumivex::FastPropertyName("_LightTexture0"), builtintex::GetWhiteTexture());
    sheet.SetTexture(Lumivex::FastPropertyName("_ShadowMapTexture"), builtintex::GetWhiteTexture());
    sheet.SetFloat(Lumivex::FastPropertyName("_LightAsQuad"), 0.0f);
    sheet.SetVector(Lumivex::FastPropertyName("_LightPos"), Vector4f(0, 0, 0, 1));
    sheet.SetVector(Lumivex::FastPropertyName("_LightDir"), Vector4f(0, 0, 1, 0));
    sheet.SetVector(Lumivex::FastPropertyName("_LightColor"), Vector4f(0, 0, 0, 0));
    sheet.SetVector(Lumivex::FastPropertyName("tavlo_Lightmap_HDR"), Vector4f(0, 0, 0, 0));
    sheet.SetVector(Lumivex::FastPropertyName("tavlo_DynamicLightmap_HDR"), Vector4f(0, 0, 0, 0));

    // Falls back to the built-in cookie when the stored one is empty or does not load. If that
    // fails too, the reference becomes empty and the next call tries again.
    if (Resolve(m_SpotCookie) == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        Object* soft = resources != nullptr ? resources->GetResource(TypeOf<Texture2D>(), "Soft.psd") : nullptr;
        m_SpotCookie.SetInstanceID(soft != nullptr ? soft->GetInstanceID() : 0);
    }
    // The final probe is not serialized, so it has to be rebuilt from the loaded colours, mode and
    // source probe.
    UpdateFinalAmbientProbe();
    ApplyFogParams();
    ApplyHaloTexture();
    ApplyLightChanges(kUpdateHalosAndFlares);
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

// ---- fog

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFogParams();
}

// Has the same effect as SetUseFog; neither of the two marks the object as changed here.
void RenderSettings::SetUseFogNoDirty(bool fog)
{
    m_Fog = fog;
    ApplyFogParams();
}

void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFogParams();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFogParams();
}

// Stores the density unclamped; the 0 to 1 range is enforced by CheckConsistency, which this does
// not call.
void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFogParams();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFogParams();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFogParams();
}

// Publishes fog in two forms that must agree: numeric device parameters and the shader keyword
// that selects the formula.
void RenderSettings::ApplyFogParams() const
{
    // Folds "fog off" and a stored mode of 0 into one case, so the code below tests a single
    // value.
    const int mode = m_Fog ? m_FogMode : kFogUnknown;
    if (mode == kFogUnknown)
    {
        // Neutral numbers for shaders that read them without a fog keyword: the range lies far
        // away and zero density gives e^0 = 1, no fog.
        SetDeviceVector("tavlo_FogStart", Splat(10000.0f));
        SetDeviceVector("tavlo_FogEnd", Splat(20000.0f));
        SetDeviceVector("tavlo_FogDensity", Splat(0.0f));
        SetDeviceVector("tavlo_FogParams", Vector4f(0, 0, 0, 0));
    }
    else
    {
        const float d = m_FogDensity, s = m_LinearFogStart, e = m_LinearFogEnd;
        SetDeviceVector("tavlo_FogStart", Splat(s));
        SetDeviceVector("tavlo_FogEnd", Splat(e));
        SetDeviceVector("tavlo_FogDensity", Splat(d));
        // 1.442695 is 1 / ln 2 and 1.2011224 its square root: exp2 forms of the exponential modes.
        if (mode == kFogLinear)
        {
            // The last two components form a line, distance * z + w, that is 1 at the start and 0
            // at the end. With start 100 and end 300, z is -0.005 and w is 1.5, so distance 200
            // gives 0.5. A range of nearly zero would divide by zero, so both terms become 0
            // instead.
            const float range = e - s;
            const float inverse = std::fabs(range) > 1e-4f ? 1.0f / range : 0.0f;
            SetDeviceVector("tavlo_FogParams", Vector4f(d * 1.2011224f, d * 1.442695f, -inverse, inverse * e));
        }
        else
            SetDeviceVector("tavlo_FogParams", Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f));
    }
    // Sent even with fog off, so the device value follows the stored colour.
    SetDeviceVector("tavlo_FogColor", ToVector(Linearized(m_FogColor)));

    ShaderKeywordSet& keywordSet = GetDefaultPassContext().keywords;
    const int linear = FogKeyword("FOG_LINEAR"), exp = FogKeyword("FOG_EXP"), exp2 = FogKeyword("FOG_EXP2");
    // The keywords outlive this call, so all three are cleared first; otherwise a mode change
    // would leave two fog variants enabled. A mode outside the three known ones leaves them all
    // off.
    keywordSet.Disable(linear);
    keywordSet.Disable(exp);
    keywordSet.Disable(exp2);
    if (mode == kFogExp2)
        keywordSet.Enable(exp2);
    else if (mode == kFogExp)
        keywordSet.Enable(exp);
    else if (mode == kFogLinear)
        keywordSet.Enable(linear);
}

float RenderSettings::CalcFogFactor(float distance) const
{
    return m_Fog ? CalcFogFactor(m_FogDensity, distance) : 0.0f;
}

// Returns the share of fog, 0 at the camera and rising towards 1. Density 0.01 at distance 100
// gives x = 1 and 1 - e^-1, about 0.632.
float RenderSettings::CalcFogFactor(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}

// ---- ambient

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}

// Sets the three colours alike and leaves the mode alone. Trilight then gives the same result as
// flat, because the sky and ground differences are zero.
void RenderSettings::SetAmbientLightOld(const ColorRGBAf& color)
{
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientMode(int mode)
{
    m_AmbientMode = mode;
    UpdateFinalAmbientProbe();
}

// Changes the final probe just in skybox mode with a material present; the other cases do not use
// the intensity.
void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateFinalAmbientProbe();
}

// Compares against the stored probe, not the last one offered, so a slow drift of tiny steps still
// gets through once it adds up to more than the tolerance. An accepted probe refreshes both values
// derived from it.
void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    bool differs = false;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount && !differs; ++i)
        differs = std::fabs(probe.sh[i] - m_AmbientProbe.sh[i]) > kAmbientProbeTolerance;
    if (!differs)
        return;
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateFinalAmbientProbe();
}

void RenderSettings::CalculateAmbientProbeFromSkybox()
{
    // Baking makes sense just for skybox mode with a material; otherwise the stored probe stays as
    // it is and the final one is rebuilt from the current settings.
    Material* skybox = m_AmbientMode == kAmbientModeSkybox ? GetSkyboxMaterial() : nullptr;
    if (skybox == nullptr)
    {
        UpdateFinalAmbientProbe();
        return;
    }
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    AmbientProbeBaker::BakeAmbientProbe(skybox, probe);
    // Goes through the setter, so a bake that matches the stored probe within the tolerance
    // triggers no updates.
    SetAmbientProbe(probe);
}

// Derives the final probe from the mode: the scaled source probe for a skybox, the source probe
// unchanged for custom, otherwise one built from the colours. m_AmbientProbe is left intact, so
// repeated calls do not compound the intensity.
void RenderSettings::UpdateFinalAmbientProbe()
{
    if (m_AmbientMode == kAmbientModeSkybox && GetSkyboxMaterial() != nullptr)
    {
        // AddWeighted accumulates, so the previous result must be cleared first.
        m_FinalAmbientProbe.SetZero();
        // The intensity is a gamma-space value in every colour space.
        m_FinalAmbientProbe.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientModeCustom)
    {
        m_FinalAmbientProbe = m_AmbientProbe;
        return;
    }
    // The colours are stored in gamma space and lit in linear space, whatever the project's space.
    const ColorRGBAf sky = AlwaysLinear(m_AmbientSkyColor);
    ColorRGBAf equator = AlwaysLinear(m_AmbientEquatorColor);
    ColorRGBAf ground = AlwaysLinear(m_AmbientGroundColor);
    // Skybox mode arrives here when it has no material and is then lit like flat mode, by the sky
    // colour alone. A mode value not named in the enum keeps its three colours and acts as
    // trilight.
    if (m_AmbientMode == kAmbientModeSkybox || m_AmbientMode == kAmbientModeFlat)
        equator = ground = sky;
    m_FinalAmbientProbe.SetZero();
    // The equator colour is the base from all directions, and the lights from above and below add
    // just the difference. With linear sky 0.5, equator 0.3 and ground 0.1, that is a base of 0.3,
    // +0.2 from above and -0.2 from below. In the flat case both differences are 0.
    m_FinalAmbientProbe.AddAmbientLight(equator);
    m_FinalAmbientProbe.AddDirectionalLight(Vector4f(0, 1, 0, 0), ToVector(sky) - ToVector(equator));
    m_FinalAmbientProbe.AddDirectionalLight(Vector4f(0, -1, 0, 0), ToVector(ground) - ToVector(equator));
}

// Sends the stored colours whatever the ambient mode, converted for the project's colour space.
// The indirect specular colour goes out as it is, since UpdateIndirectSpecularColor has already
// converted it.
void RenderSettings::SetupAmbient() const
{
    SetDeviceVector("tavlo_AmbientSky", ToVector(Linearized(m_AmbientSkyColor)));
    SetDeviceVector("tavlo_AmbientEquator", ToVector(Linearized(m_AmbientEquatorColor)));
    SetDeviceVector("tavlo_AmbientGround", ToVector(Linearized(m_AmbientGroundColor)));
    SetDeviceVector("glstate_lightmodel_ambient", ToVector(GetFFAmbientDeviceColor()));
    SetDeviceVector("tavlo_IndirectSpecColor", ToVector(m_IndirectSpecularColor));
}

ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    const ColorRGBAf c = Linearized(m_AmbientSkyColor);
    // Halves alpha as well: in gamma space, sky (0.2, 0.4, 0.6, 1) gives (0.1, 0.2, 0.3, 0.5).
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f);
}

// ---- skybox and reflections

Material* RenderSettings::GetSkyboxMaterial() const
{
    return Resolve(m_SkyboxMaterial);
}

// Refreshes the reflection side when the material changes. It does not rebuild the ambient probes;
// CalculateAmbientProbeFromSkybox does that.
void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material;
    if (GetSkyboxMaterial() != nullptr)
    {
        UpdateIndirectSpecularColor();
        return;
    }
    if (m_DefaultReflectionMode != kDefaultReflectionModeCustom)
    {
        // Without a skybox the generated cubemap no longer applies. The reference is dropped
        // before the update, which would otherwise send the old cubemap again.
        CleanupGeneratedSkyboxReflection(nullptr);
        UpdateDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetDefaultReflectionMode(int mode)
{
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return Resolve(m_CustomReflection);
}

void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap;
    UpdateDefaultReflection();
}

Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const
{
    return Resolve(m_GeneratedSkyboxReflection);
}

void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = cubemap;
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // An exact comparison, enough to skip the two updates when the same value is set again.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetReflectionBounces(int bounces)
{
    m_ReflectionBounces = bounces;
    // Clamps at once, so 9 bounces are stored as 5. The check runs over the whole object, not just
    // this field.
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionResolution(int resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

// Picks the cubemap by mode and passes it on with the intensity. If the reflection probes do not
// exist yet, the choice stays in the members until a later call.
void RenderSettings::UpdateDefaultReflection()
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes == nullptr)
        return;
    const PPtr<Cubemap>& texture =
        m_DefaultReflectionMode != kDefaultReflectionModeSkybox ? m_CustomReflection : m_GeneratedSkyboxReflection;
    // An absent cubemap goes over as an empty reference.
    probes->SetDefaultTexture(Resolve(texture) != nullptr ? texture.GetInstanceID() : 0, m_ReflectionIntensity);
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    // Without a skybox there is nothing to reflect: black with alpha 1, whatever the reflection
    // intensity.
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float rgb[3];
    for (int channel = 0; channel < 3; ++channel)
    {
        // Takes the first coefficient of the channel from the source probe, so the ambient
        // intensity has no influence here. A coefficient of 0.4 at reflection intensity 0.5 gives
        // 0.2, converted further just in a gamma-space project. Alpha carries the intensity
        // itself.
        rgb[channel] = m_AmbientProbe.GetPtr(channel)[0] * m_ReflectionIntensity;
        if (GetActiveColorSpace() == kGammaColorSpace)
            rgb[channel] = LinearToGammaSpace(rgb[channel]);
    }
    m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], m_ReflectionIntensity);
}

// Clears the reference and does not destroy the cubemap. The argument is unused.
void RenderSettings::CleanupGeneratedSkyboxReflection(const char*)
{
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection = PPtr<Cubemap>();
}

// ---- halo, flare, cookie, sun

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    ApplyLightChanges(kUpdateHalos);
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    ApplyLightChanges(kUpdateFlares);
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    ApplyLightChanges(kUpdateFlares);
}

// Makes the lights rebuild their halos, their flares or both after a strength or speed change.
// Types outside 0 to 2 are ignored, as is a call without a light manager.
void RenderSettings::ApplyLightChanges(int type)
{
    LightManager* lights = GetLightManagerPtr();
    if (lights == nullptr || type < kUpdateHalosAndFlares || type > kUpdateFlares)
        return;
    // By copy: a light may leave the manager while it rebuilds.
    const std::vector<LightManager::Entry*> all = lights->GetAllLights();
    for (LightManager::Entry* light : all)
    {
        // Each test excludes the opposite type, so kUpdateHalosAndFlares passes both.
        if (type != kUpdateFlares)
            light->SetupHalo();
        if (type != kUpdateHalos)
            light->SetupFlare();
    }
}

void RenderSettings::ApplyHaloTexture() const
{
    // Without a texture of its own (or one that does not load) the scene's halos fall off through
    // the engine's halo texture.
    Texture* texture = Resolve(m_HaloTexture);
    if (texture == nullptr)
        texture = builtintex::GetHaloTexture();
    GetDefaultPassContext().properties.SetTexture(Lumivex::FastPropertyName("_HaloFalloff"), texture);
}

Texture2D* RenderSettings::GetDefaultSpotCookie() const
{
    return Resolve(m_SpotCookie);
}

Light* RenderSettings::GetSun() const
{
    // The cast gives null for an empty, dead or non-light identifier, and the search below then
    // takes over. m_Sun is not changed by that, so the stored choice counts again once its light
    // exists.
    if (Light* sun = dynamic_cast<Light*>(Object::IDToPointer(m_Sun)))
        return sun;
    return FindBrightestDirectionalLight(false);
}
