#pragma once
// The light component and the record rendering reads of it. Everything a render needs of a light
// lives in a reference-counted SharedLightData that culling hands to render jobs; every change on
// the main thread first gives the light a private copy when anyone else still holds the current
// one (copy on write), so a record a job holds never changes under it.
//
// Least real so far: the render paths do not yet execute the command buffers scripts attach to a light's events, and there is no
// animation binding. Main thread only, except that jobs
// may read (never write) records they hold a reference to.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/RenderEventsContext.h"

class Texture;
class Transform;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2
};

enum : int
{
    kLightmappingRealtimeAndBaked = 1,
    kLightmappingBakedOnly = 2,
    kLightmappingRealtimeOnly = 4,
    kLightBakedIndexNone = -1,
    kLightBakedIndexNotLightmapped = -2,
    // Rendering events a light runs command buffers at: before and after its shadow map, before and
    // after its screen-space shadow mask.
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventCount = 4
};

// 25 / r²: the quadratic attenuation factor of a light of range r.
float CalculateLightQuadFac(float range);
// 1 / (25 / r² × d² + 1), taking the squares.
float LightAttenuateApprox(float distanceSq, float rangeSq);
// 0 for auto, 1000 for important, -1000 for not important: lists of lights sort important first.
float GetRenderModeSortBias(int renderMode);

struct ShadowSettings
{
    int m_Type = 0;
    int m_Resolution = -1; // -1: the quality level's
    int m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

// What the per-vertex lighting paths need of a light.
struct GfxVertexLight
{
    Vector4f position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4f spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f; // degrees; -1 when not a spot light
    int32_t type = kLightDirectional;
};

class SharedLightData : public ThreadSharedObject
{
public:
    explicit SharedLightData(MemLabelIdentifier label);
    // A private copy (reference count 1) of another record. The command buffers move to the copy
    // and the other record keeps fresh copies of them: scripts go on editing the buffers the light
    // holds, while a job holding the other record runs what it was given.
    SharedLightData(MemLabelIdentifier label, SharedLightData& other);

    // Every setting of another record but its command buffers.
    void CopySettings(const SharedLightData& other);

    void Reset();
    // Clamps stored values into their ranges; drops a cookie of the wrong kind.
    void CheckConsistency();
    // Recomputes the derived values: cookie flag, final colour, spot values, vertex light, area range.
    void Precalc();
    void UpdateTransform(const Transform& transform);
    void UpdateSpotAngleValues();
    float CalculateAreaRange() const;
    int GetFinalShadowResolution() const;

    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }
    // The forward axis (the third column of the local-to-world matrix).
    Vector3f GetForward() const { return m_LocalToWorld.GetAxisZ(); }
    // Range for the lighting paths: the area range for area lights.
    float GetEffectiveRange() const { return m_Type == kLightArea ? m_AreaRange : m_Range; }

    int m_OwnerInstanceID = 0;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize = Vector2f(1.0f, 1.0f);
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 3.7320507f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int32_t m_RenderMode = kLightRenderModeAuto;
    int32_t m_Lightmapping = kLightmappingRealtimeOnly;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    int32_t m_BakedIndex = kLightBakedIndexNone;
    PPtr<Texture> m_Cookie;
    ShadowSettings m_Shadows;
    GfxVertexLight m_VertexLight;
    ColorRGBAf m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float m_AreaRange = 7.053368f;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    RenderEventsContext m_RenderEvents{kLightEventCount};
};

// Fills the vertex-light record from the shared record (colour linear in a linear project).
void CalculateVertexLightData(const SharedLightData& light, GfxVertexLight& out);

class Light : public Behaviour, public LightManager::Entry
{
    TAVLO_DECLARE_OBJECT(Light, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The current record; valid until the next change of the light.
    const SharedLightData& GetLightData() const { return *m_SharedLightData; }
    // The current record with one more reference for the caller (released with Release).
    SharedLightData* AcquireLightData() const;
    // The record made the light's own, for a change; valid until the next change of the light.
    SharedLightData& GetWritableLightData()
    {
        UnshareLightData();
        return *m_SharedLightData;
    }

    int GetType() const { return m_SharedLightData->m_Type; }
    void SetLightType(int type);
    const ColorRGBAf& GetColor() const { return m_SharedLightData->m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_SharedLightData->m_Intensity; }
    // Clamped to [0, 8].
    void SetIntensity(float intensity);
    float GetRange() const { return m_SharedLightData->m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_SharedLightData->m_SpotAngle; }
    void SetSpotAngle(float angle);
    int GetShadowType() const { return m_SharedLightData->m_Shadows.m_Type; }
    void SetShadowType(int type);
    int GetRenderMode() const { return m_SharedLightData->m_RenderMode; }
    void SetRenderMode(int mode);
    uint32_t GetCullingMask() const { return m_SharedLightData->m_CullingMask; }
    void SetCullingMask(uint32_t mask);
    int GetLightmapping() const { return m_SharedLightData->m_Lightmapping; }
    void SetLightmapping(int mode);
    int GetBakedIndex() const { return m_SharedLightData->m_BakedIndex; }
    void SetBakedIndex(int index);
    void ResetBakedIndex();
    Texture* GetCookie() const;
    void SetCookie(Texture* cookie);
    float GetCookieSize() const { return m_SharedLightData->m_CookieSize; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float value) { m_BounceIntensity = value; }
    int GetFlareInstanceID() const { return m_Flare; }
    // The slot in the flare manager, -1 without one.
    int GetFlareHandle() const { return m_FlareHandle; }
    // Refreshes the flare entry only when the asset changed and the light is enabled and active.
    void SetFlare(int flareInstanceID);

    // Gives the light a private record when another holder shares the current one.
    void UnshareLightData();
    void Precalc();
    // Holds a halo entry while the halo flag is set and the light is enabled and active: at its
    // position, colour times intensity times the render settings' halo strength (to gamma), radius
    // the strength times the range (an area light's larger side). Otherwise frees the entry.
    void SetupHalo() override;
    // The entry in the halo manager, 0 without one.
    int GetHaloHandle() const { return m_HaloHandle; }
    // Holds a flare slot while the flare asset resolves and the light is enabled and active: its
    // forward axis (directional) or position, the render settings' flare strength and fade speed,
    // colour times intensity, ignoring layers 1 and 2. Otherwise frees the slot.
    void SetupFlare() override;
    Light* AsLight() override { return this; }
    // Handler of the transform-changed message.
    void TransformChanged();

private:
    // Unshare, recompute, and refresh halo and flare.
    void ChangedValues();
    void UpdateTransformFromGameObject();

    SharedLightData* m_SharedLightData = nullptr;
    int m_Flare = 0; // instance identifier of the flare asset
    float m_BounceIntensity = 1.0f;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
};
