/*
 * Keeps a scene light's settings in a reference-counted record and derives from them what
 * rendering, halos and flares use. A change unshares the record, writes the raw value and, where
 * something is derived from it, runs ChangedValues, which recomputes the derived fields and
 * refreshes the halo and flare entries. Loading fills the raw fields through Transfer, and
 * AwakeFromLoad then brings the matrices and derived values up to date. The matrices must be
 * refreshed before Precalc, because the vertex-light data takes its position and direction from
 * them. A reference to the record goes stale as soon as an unshare replaces it.
 */
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAnimationBinding.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/StoredLayerMask.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Light, "Light", "", 108, kClassSealed, &Light::InitializeClass, nullptr,
                                 &Light::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
const float kPi = 3.1415927f;
// Applied by SetIntensity; the consistency check leaves intensity alone.
const float kMaxIntensity = 8.0f;

// Lets a plain instance ID be stored under the type name of an asset reference. It holds a
// reference to the caller's int, so reading writes straight into that variable, which must outlive
// the transfer.
struct LightTextureReference
{
    int& instanceID;
    static const char* GetTypeString() { return "PPtr<Texture>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

struct LightFlareReference
{
    int& instanceID;
    static const char* GetTypeString() { return "PPtr<Flare>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

// The unused int corresponds to the "int" argument type given when the callback is registered in
// InitializeClass.
void OnLightTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->TransformChanged();
}

// Below the lower bound gives the lower bound, else limited to the upper one.
float ClampShadowValue(float value, float low, float high)
{
    if (value < low)
        return low;
    return std::min(value, high);
}
} // namespace

// A range of 10 gives 25 / 100 = 0.25. The range must not be zero, as it is the divisor.
float CalculateLightQuadFac(float range)
{
    return 25.0f / (range * range);
}

// Takes squared values so that callers need no square root. At half the range the result is 1 /
// (6.25 + 1), about 0.138, and at the full range 1 / 26, about 0.038, so it never quite reaches
// zero.
float LightAttenuateApprox(float distanceSq, float rangeSq)
{
    return 1.0f / (25.0f / rangeSq * distanceSq + 1.0f);
}

// A mode outside 0 to 2 sorts like auto instead of reading past the table.
float GetRenderModeSortBias(int renderMode)
{
    static const float kRenderModeSortBias[3] = {0.0f, 1000.0f, -1000.0f};
    return renderMode >= 0 && renderMode < 3 ? kRenderModeSortBias[renderMode] : 0.0f;
}

// ---------------------------------------------------------------------------------------------------
// SharedLightData

SharedLightData::SharedLightData(MemLabelIdentifier label) : ThreadSharedObject(label)
{
    m_LocalToWorld.SetIdentity();
    m_WorldToLocal.SetIdentity();
}

SharedLightData::SharedLightData(MemLabelIdentifier label, SharedLightData& other)
    : ThreadSharedObject(label), m_RenderEvents(other.m_RenderEvents)
{
    CopySettings(other);
}

// A new settings field must be added here too, or its value is lost whenever a light unshares its
// record. The derived fields and matrices are copied as well, so the copy is usable before the
// next Precalc.
void SharedLightData::CopySettings(const SharedLightData& other)
{
    m_OwnerInstanceID = other.m_OwnerInstanceID;
    m_Color = other.m_Color;
    m_CullingMask = other.m_CullingMask;
    m_Type = other.m_Type;
    m_Intensity = other.m_Intensity;
    m_Range = other.m_Range;
    m_AreaSize = other.m_AreaSize;
    m_SpotAngle = other.m_SpotAngle;
    m_CookieSize = other.m_CookieSize;
    m_CotanHalfSpotAngle = other.m_CotanHalfSpotAngle;
    m_InvCosHalfSpotAngle = other.m_InvCosHalfSpotAngle;
    m_RenderMode = other.m_RenderMode;
    m_Lightmapping = other.m_Lightmapping;
    m_HasCookie = other.m_HasCookie;
    m_DrawHalo = other.m_DrawHalo;
    m_BakedIndex = other.m_BakedIndex;
    m_Cookie = other.m_Cookie;
    m_Shadows = other.m_Shadows;
    m_VertexLight = other.m_VertexLight;
    m_FinalColor = other.m_FinalColor;
    m_AreaRange = other.m_AreaRange;
    m_LocalToWorld = other.m_LocalToWorld;
    m_WorldToLocal = other.m_WorldToLocal;
}

// Precalc is not run here, so the derived constants have to agree with the raw defaults. A spot
// angle of 30 has a half angle of 15 degrees, with cotangent 3.7320507 and inverse cosine
// 1.0352762; intensity 1 with a 1 by 1 area gives sqrt(199) / 2 = 7.053368. Changing one default
// means changing its partner. The owner ID and the matrices stay as they were.
void SharedLightData::Reset()
{
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CotanHalfSpotAngle = 3.7320507f;
    m_InvCosHalfSpotAngle = 1.0352762f;
    m_CookieSize = 10.0f;
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = kLightmappingRealtimeOnly;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
    m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_AreaRange = 7.053368f;
}

// Works on the raw values only, so callers run Precalc afterwards when a derived value may be
// affected.
void SharedLightData::CheckConsistency()
{
    if (!m_Cookie.IsNull())
    {
        // A reference that is set but does not resolve to a texture is kept, since its kind cannot
        // be checked.
        if (Texture* cookie = m_Cookie.GetPtr())
        {
            const bool cube = cookie->GetType() == TypeOf<Cubemap>();
            // Point lights take cubemaps and the other types take anything but cubemaps, so a
            // mismatch in either direction drops the cookie.
            if ((m_Type == kLightPoint) != cube)
                m_Cookie = PPtr<Texture>();
            else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
            {
                ErrorStringObject("Spotlight cookies must be square (width and height must be equal)",
                                  m_OwnerInstanceID);
                m_Cookie = PPtr<Texture>();
            }
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    // The valid modes are 1, 2 and 4, so a plain clamp would let 3 through.
    if (m_Lightmapping != kLightmappingRealtimeAndBaked && m_Lightmapping != kLightmappingBakedOnly &&
        m_Lightmapping != kLightmappingRealtimeOnly)
        m_Lightmapping = kLightmappingRealtimeOnly;
    // Must come before the near plane check below, which derives its lower bound from the range.
    m_Range = std::max(m_Range, 0.0f);
    m_AreaSize.x = std::max(m_AreaSize.x, 0.0f);
    m_AreaSize.y = std::max(m_AreaSize.y, 0.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, where neither the sine nor the cosine
    // that UpdateSpotAngleValues divides by is zero.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_Shadows.m_Strength = ClampShadowValue(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_Shadows.m_Bias = ClampShadowValue(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = ClampShadowValue(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower bound shrinks with short ranges: a range of 5 allows 0.05, while 10 and above give
    // 0.1.
    m_Shadows.m_NearPlane = ClampShadowValue(m_Shadows.m_NearPlane, std::min(0.1f, 0.01f * m_Range), 10.0f);
}

void SharedLightData::UpdateSpotAngleValues()
{
    // Half the angle, turned from degrees into radians: 30 gives 15 degrees, about 0.262.
    const float half = m_SpotAngle * 0.5f / 360.0f * 2.0f * kPi;
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
}

// Finds the distance at which intensity / (1 + x²) falls to 0.005, with x measured in halves of
// the larger side. Intensity 1 gives a reach of 199, whose root is about 14.1; with a larger side
// of 2 that is also the range.
float SharedLightData::CalculateAreaRange() const
{
    // Below an intensity of 0.005 the light reaches nowhere (the root would be of a negative number).
    const float reach = m_Intensity / 0.005f - 1.0f;
    return reach > 0.0f ? std::sqrt(reach) * std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f : 0.0f;
}

// Expects current matrices and a spot angle already within its limits. Alpha is scaled by
// intensity but not converted, as it is not a colour channel.
void SharedLightData::Precalc()
{
    m_HasCookie = m_Cookie.GetPtr() != nullptr;
    const float i = m_Intensity;
    m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r * i), GammaToLinearSpace(m_Color.g * i),
                              GammaToLinearSpace(m_Color.b * i), m_Color.a * i);
    UpdateSpotAngleValues();
    // Must precede the vertex-light step, which copies this value as the range of an area light.
    m_AreaRange = CalculateAreaRange();
    CalculateVertexLightData(*this, m_VertexLight);
}

// The scale-free matrices keep the object's scale out of the forward axis and of positions taken
// into light space.
void SharedLightData::UpdateTransform(const Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

// An explicit resolution wins over the quality level; without quality settings the answer is 0.
int SharedLightData::GetFinalShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

void CalculateVertexLightData(const SharedLightData& light, GfxVertexLight& out)
{
    out.type = light.m_Type;
    const Vector3f position = light.GetWorldPosition();
    const Vector3f forward = light.GetForward();
    switch (light.m_Type)
    {
    case kLightSpot:
        out.position = Vector4f(position.x, position.y, position.z, 1.0f);
        out.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.spotAngle = light.m_SpotAngle;
        out.quadAtten = CalculateLightQuadFac(light.m_Range);
        break;
    case kLightDirectional:
        // A w of 0 marks the vector as a direction, here the light's forward axis, while the
        // positional types use 1. With no distance involved, the attenuation factor is 0.
        out.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.quadAtten = 0.0f;
        out.spotAngle = -1.0f;
        break;
    case kLightPoint:
        out.position = Vector4f(position.x, position.y, position.z, 1.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.quadAtten = CalculateLightQuadFac(light.m_Range);
        out.spotAngle = -1.0f;
        break;
    // Position, spot and attenuation fields keep what they held before; only type, colour and
    // range are written for area lights.
    case kLightArea:
        break;
    default:
        ErrorStringObject("Unsupported light type", light.m_OwnerInstanceID);
        break;
    }
    // Intensity is multiplied in before the conversion, so in a linear project it acts on the
    // gamma-space colour.
    const float i = light.m_Intensity;
    ColorRGBAf color(light.m_Color.r * i, light.m_Color.g * i, light.m_Color.b * i, light.m_Color.a * i);
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    out.color = color;
    out.range = light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
}

// ---------------------------------------------------------------------------------------------------
// Light

Light::Light(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_SharedLightData = TAVLO_NEW(SharedLightData, label)(label);
}

Light::~Light()
{
    // Objects destroyed without the main-thread clean-up still drop their record.
    if (m_SharedLightData != nullptr)
        m_SharedLightData->Release();
    // MainThreadCleanup leaves the same null behind, so the reference is given up once whichever
    // of the two runs first.
    m_SharedLightData = nullptr;
}

void Light::InitializeClass()
{
    // Data stored under the older name m_IndirectIntensity is read into m_BounceIntensity.
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    // Hosts that bring the classes up before the messages are numbered register it later.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Light>(), MessageIdentifier::kTransformChanged,
                                                      &OnLightTransformChanged, GetBuiltinTypeRecord("int"));
    InitializeLightAnimationBindingInterface();
}

void Light::CleanupClass()
{
    CleanupLightAnimationBindingInterface();
}

// The extra reference is what makes the next change copy the record instead of writing into it.
// Each call needs a matching Release, or the light goes on copying as if a reader were still
// there.
SharedLightData* Light::AcquireLightData() const
{
    m_SharedLightData->Retain();
    return m_SharedLightData;
}

// Call before every write to the record. A count of 1 means that the light is the only holder and
// may write in place; otherwise it moves to a copy and the other holders keep the old record.
void Light::UnshareLightData()
{
    if (m_SharedLightData == nullptr || m_SharedLightData->GetRefCount() == 1)
        return;
    const MemLabelIdentifier label = GetMemoryLabel();
    // The copy is made before the release, as the old record may go away once this light lets go
    // of it.
    SharedLightData* copy = TAVLO_NEW(SharedLightData, label)(label, *m_SharedLightData);
    m_SharedLightData->Release();
    m_SharedLightData = copy;
}

// The unshare comes first because Precalc writes to the record. Halo and flare come last and read
// the record as it then stands.
void Light::ChangedValues()
{
    UnshareLightData();
    m_SharedLightData->Precalc();
    SetupHalo();
    SetupFlare();
}

void Light::Precalc()
{
    ChangedValues();
}

// Writes to the record without unsharing, so callers must have done that already. Without a game
// object or transform the old matrices stay.
void Light::UpdateTransformFromGameObject()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform != nullptr)
        m_SharedLightData->UpdateTransform(*transform);
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_SharedLightData->Reset();
    m_BounceIntensity = 1.0f;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_SharedLightData->CheckConsistency();
}

// The matrices are refreshed before ChangedValues so that the vertex-light data is built from the
// current position. When bit 0 of the mode is set, or the light is disabled or inactive, the
// stored matrices are used instead.
void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UnshareLightData();
    m_SharedLightData->m_OwnerInstanceID = GetInstanceID();
    if ((mode & 1) == 0 && GetEnabled() && IsActive())
        UpdateTransformFromGameObject();
    ChangedValues();
}

void Light::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    if (m_SharedLightData != nullptr)
        m_SharedLightData->Release();
    m_SharedLightData = nullptr;
}

// The matrices are refreshed before the manager gets the light, since TransformChanged ignores
// moves made while it was not added. Halo and flare are set up again because RemoveFromManager
// frees them.
void Light::AddToManager()
{
    UnshareLightData();
    UpdateTransformFromGameObject();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->RemoveLight(this);
    // The two handles have different empty values, 0 for halos and -1 for flares. Resetting them
    // makes the next setup ask for new entries instead of updating deleted ones.
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::SetFlare(int flareInstanceID)
{
    if (flareInstanceID == m_Flare)
        return;
    // The ID is stored even while the light is inactive; AddToManager then sets up the flare
    // later.
    m_Flare = flareInstanceID;
    if (IsActive() && GetEnabled())
        SetupFlare();
}

void Light::SetupHalo()
{
    const GameObject* go = GetGameObjectPtr();
    HaloManager* halos = GetHaloManagerPtr();
    const SharedLightData& d = *m_SharedLightData;
    if (d.m_DrawHalo && go != nullptr && go->IsActive() && GetEnabled() && halos != nullptr)
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5F;
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        // No entry was granted; the handle stays 0, so the next call tries again.
        if (m_HaloHandle == 0)
            return;
        const float scale = d.m_Intensity * LinearToGammaSpace(strength);
        // Maps 0 to 1 onto 0 to 255 with rounding, so 0.5 becomes 128. The clamp is needed because
        // intensity can push a channel above 1, which would not fit in a byte.
        const auto pack = [](float x) { return uint8_t(std::clamp(x, 0.0F, 1.0F) * 255.0F + 0.5F); };
        const ColorRGBA32 color(pack(d.m_Color.r * scale), pack(d.m_Color.g * scale), pack(d.m_Color.b * scale),
                                pack(d.m_Color.a * scale));
        const float size =
            strength * (d.m_Type == kLightArea ? std::max(d.m_AreaSize.x, d.m_AreaSize.y) : d.m_Range);
        const Transform* transform = go->QueryComponentTransform();
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);
        // The layer becomes a one-bit mask, so layer 8 gives 256. Masking with 31 keeps the shift
        // within the 32 bits of the value.
        halos->UpdateHalo(m_HaloHandle, position, color, size, 1u << (go->GetLayer() & 31u));
        return;
    }
    if (m_HaloHandle != 0 && halos != nullptr)
        halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
}

void Light::SetupFlare()
{
    const Flare* flare = PPtr<Flare>(m_Flare);
    const GameObject* go = GetGameObjectPtr();
    if (flare != nullptr && go != nullptr && go->IsActive() && GetEnabled())
    {
        const SharedLightData& d = *m_SharedLightData;
        const bool directional = d.m_Type == kLightDirectional;
        const Transform* transform = go->QueryComponentTransform();
        Vector3f vector(0.0F, 0.0F, 0.0F);
        // Directional lights have no meaningful position, so the manager gets a direction and is
        // told so by the flag passed along.
        if (transform != nullptr)
            vector = directional ? transform->TransformDirection(Vector3f(0.0F, 0.0F, 1.0F)) : transform->GetPosition();
        FlareManager& flares = GetFlareManager();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettingsPtr();
        const ColorRGBAf color(d.m_Color.r * d.m_Intensity, d.m_Color.g * d.m_Intensity, d.m_Color.b * d.m_Intensity,
                               d.m_Color.a * d.m_Intensity);
        // The colour goes on unclamped, unlike the halo's. The mask 6 is bits 1 and 2, the two
        // ignored layers.
        flares.UpdateFlare(m_FlareHandle, flare, vector, directional,
                           settings != nullptr ? settings->GetFlareStrength() : 1.0F, color,
                           settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0F, 6u);
        return;
    }
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

// Moves made while the light is outside the manager are skipped, as AddToManager reads the
// transform again.
void Light::TransformChanged()
{
    if (!IsAddedToManager())
        return;
    UnshareLightData();
    UpdateTransformFromGameObject();
    ChangedValues();
}

// The type decides the vertex-light layout, the range used and whether the flare gets a direction,
// so everything derived is rebuilt.
void Light::SetLightType(int type)
{
    UnshareLightData();
    m_SharedLightData->m_Type = type;
    ChangedValues();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_SharedLightData->m_Color = color;
    ChangedValues();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_SharedLightData->m_Intensity = std::clamp(intensity, 0.0f, kMaxIntensity);
    ChangedValues();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    m_SharedLightData->m_Range = std::max(range, 0.0f);
    ChangedValues();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_SharedLightData->m_SpotAngle = angle;
    // Limits the angle before ChangedValues uses it: 0 becomes 1, which keeps the cotangent
    // finite.
    m_SharedLightData->CheckConsistency();
    ChangedValues();
}

// No derived value, halo or flare depends on the shadow type, so ChangedValues is not needed. The
// same holds for render mode, culling mask, lightmapping mode and baked index below.
void Light::SetShadowType(int type)
{
    UnshareLightData();
    m_SharedLightData->m_Shadows.m_Type = type;
}

void Light::SetRenderMode(int mode)
{
    UnshareLightData();
    m_SharedLightData->m_RenderMode = mode;
}

void Light::SetCullingMask(uint32_t mask)
{
    UnshareLightData();
    m_SharedLightData->m_CullingMask = mask;
}

void Light::SetLightmapping(int mode)
{
    UnshareLightData();
    m_SharedLightData->m_Lightmapping = mode;
}

void Light::SetBakedIndex(int index)
{
    // Comparing before unsharing avoids copying the record when nothing changes.
    if (m_SharedLightData->m_BakedIndex == index)
        return;
    UnshareLightData();
    m_SharedLightData->m_BakedIndex = index;
}

void Light::ResetBakedIndex()
{
    if (m_SharedLightData->m_BakedIndex == kLightBakedIndexNotLightmapped)
        return;
    UnshareLightData();
    m_SharedLightData->m_BakedIndex = kLightBakedIndexNotLightmapped;
}

Texture* Light::GetCookie() const
{
    return m_SharedLightData->m_Cookie.GetPtr();
}

void Light::SetCookie(Texture* cookie)
{
    if (GetCookie() == cookie)
        return;
    UnshareLightData();
    m_SharedLightData->m_Cookie = PPtr<Texture>(cookie);
    // The check may drop the new cookie again, for example a flat texture on a point light, so it
    // has to run before ChangedValues sets the cookie flag.
    CheckConsistency();
    ChangedValues();
}

// The order of the calls is the stored layout, so fields cannot be moved freely. Derived values
// are not stored; AwakeFromLoad recomputes them.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    // Reading and remapping write into the record, which a job may be holding. Plain writing only
    // needs its values, so it can work on the shared one.
    if (transfer.IsReading() || PPtrDetail::IsRemapTransfer<TransferFunction>)
        UnshareLightData();
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    SharedLightData& d = *m_SharedLightData;
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    // Data up to version 2 has no cookie size, so it follows from the spot angle, which must have
    // been read by now: 30 gives 60.
    if (transfer.IsVersionSmallerOrEqual(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    // The reference passes through a local ID, which is put back after the transfer so that a
    // value read or remapped takes effect.
    int cookie = d.m_Cookie.GetInstanceID();
    LightTextureReference cookieReference{cookie};
    transfer.Transfer(cookieReference, "m_Cookie");
    d.m_Cookie.SetInstanceID(cookie);
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        // Older data said only whether the light was lightmapped.
        bool lightmapped = d.m_BakedIndex >= 0;
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        d.m_BakedIndex = lightmapped ? kLightBakedIndexNone : kLightBakedIndexNotLightmapped;
    }
    else
        transfer.Transfer(d.m_BakedIndex, "m_BakedIndex", TransferMetaFlags(0x800001));
    transfer.Align();
    LightFlareReference flare{m_Flare};
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    StoredLayerMask mask{d.m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize", TransferMetaFlags(0x200000));
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        // Older intensities were half of today's, and stored in gamma space.
        d.m_Intensity = 2.0f * d.m_Intensity;
        if (GetActiveColorSpace() == kLinearColorSpace)
            d.m_Intensity = LinearToGammaSpace(d.m_Intensity);
    }
}
