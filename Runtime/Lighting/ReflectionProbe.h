#pragma once
// ReflectionProbe: a component that captures its surroundings into a cubemap (or, for the quad
// type, a flat texture) for reflections. In mode 0 it shows a baked cubemap, in mode 2 a custom
// one, and in mode 1 it renders in real time: once on awake, every frame or on request
// (ScheduleRender), into its own render texture or a target given to ScheduleRender. While enabled
// on an active game object it is in the reflection probe manager's active list, where its renders
// are queued and run; a render is identified by the frame count at which it was scheduled. Main
// thread only.
//
// Least real so far: no baking.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/Behaviour.h"

class ProbeRenderer;
class RenderTexture;

class ReflectionProbe : public Behaviour
{
    TAVLO_DECLARE_OBJECT(ReflectionProbe, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum Mode
    {
        kModeBaked = 0,
        kModeRealtime = 1,
        kModeCustom = 2
    };
    enum RefreshMode
    {
        kRefreshOnAwake = 0,
        kRefreshEveryFrame = 1,
        kRefreshViaScripting = 2
    };
    enum TimeSlicingMode
    {
        kTimeSlicingAllFacesAtOnce = 0,
        kTimeSlicingIndividualFaces = 1,
        kTimeSlicingNone = 2
    };

    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~ReflectionProbe() override;

    void Reset() override;
    // Clamps loaded values into their ranges, silently.
    void CheckConsistency() override;
    // Marks the probe changed and asks for the refresh its modes call for; a real-time probe whose
    // HDR format the device cannot render to loses HDR, with a warning.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int GetMode() const { return m_Mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    // Each stores a changed value, marks the probe changed and, for an active real-time probe
    // refreshed every frame, schedules a full refresh.
    void SetMode(int mode);
    void SetRefreshMode(int mode);
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int mode);
    int GetResolution() const { return m_Resolution; }
    void SetResolution(int resolution);
    int16_t GetImportance() const { return m_Importance; }
    // Keeps the low 16 bits; a negative result logs and stores 0.
    void SetImportance(int importance);
    int GetBakedTexture() const { return m_BakedTexture; }
    int GetCustomBakedTexture() const { return m_CustomBakedTexture; }
    // A changed texture is stored, the probe marked changed (and refreshed in the real-time
    // every-frame case) and the manager's record brought up to date.
    void SetBakedTexture(int textureInstanceID);
    void SetCustomBakedTexture(int textureInstanceID);
    bool HasChanged() const { return m_Changed; }

    // The instance identifier of the texture the probe shows now (0 for none).
    int GetTexture() const;
    // Centre: the transform's position plus the box offset; extent: half the box size.
    AABB GetGlobalAABB() const;

    // Queues a render (into the target render texture, 0 for the probe's own) in the time-slicing
    // mode and returns its identifier, the frame count; while a render is pending and force is
    // false, the pending render's identifier.
    int ScheduleRender(int timeSlicingMode, int targetTextureInstanceID, bool force);
    bool IsFinishedRendering(int renderID) const { return m_LastFinishedRenderId >= renderID; }
    // A full refresh of every face (only while the probe is active).
    void ScheduleFullRefresh();
    bool IsPendingRender() const { return m_PendingRender; }
    void SetPendingRender(bool pending) { m_PendingRender = pending; }
    int GetLastScheduledRenderId() const { return m_LastScheduledRenderId; }
    void SetLastScheduledRenderId(int id) { m_LastScheduledRenderId = id; }
    int GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(int renderTextureInstanceID) { m_TargetTexture = renderTextureInstanceID; }
    void SetProbeDirty() { m_Changed = true; }
    void ClearProbeDirty() { m_Changed = false; }
    // The live target render texture, or null.
    RenderTexture* GetLiveTargetTexture() const;
    // The probe's own real-time result (null before the first presented render without a target).
    RenderTexture* GetRealtimeTexture() const;
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid; }

    // The renderer lent to the render in progress, taken from the manager's pool when there is none.
    ProbeRenderer* GetCachedRenderer();
    ProbeRenderer* PeekCachedRenderer() const { return m_CachedRenderer; }
    // Gives the lent renderer back to the pool (when there is one) and forgets it.
    void ReleaseCachedRenderer();
    // Copies the renderer's result into the target or the probe's own texture and marks the render
    // presented at the current frame count.
    void UseRendererResult(ProbeRenderer& renderer);
    // Destroys the probe's own real-time texture and gives back its renderer; the probe's sample
    // record then shows what GetTexture resolves to.
    void ClearRenderTextures();

    ReflectionProbeData& GetRenderData() { return m_RenderData; }
    // The probe's slot in the manager's sample tables of its type, -1 for none.
    int GetSampleIndex() const { return m_SampleIndex; }
    void SetSampleIndex(int index) { m_SampleIndex = index; }
    void UpdateRenderData();

    // Stored in an order of its own (see the definition); version 1 kept the intensity linear.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Stored directly by the script calls, without telling the probe.
    int m_Type = 0;
    bool m_HDR = true;
    Vector3f m_BoxSize = Vector3f(10.0F, 10.0F, 10.0F);
    Vector3f m_BoxOffset = Vector3f(0.0F, 0.0F, 0.0F);
    float m_NearClip = 0.3F;
    float m_FarClip = 1000.0F;
    float m_ShadowDistance = 100.0F;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor = ColorRGBAf(49.0F / 255.0F, 77.0F / 255.0F, 121.0F / 255.0F, 0.0F);
    float m_IntensityMultiplier = 1.0F;
    float m_BlendDistance = 1.0F;
    bool m_BoxProjection = false;
    int m_UpdateFrequency = 0;         // stored only
    bool m_RenderDynamicObjects = false; // stored only
    bool m_UseOcclusionCulling = true;

protected:
    void ThreadedCleanup() {}

private:
    void Changed();

    int m_Mode = kModeBaked;
    int m_RefreshMode = kRefreshOnAwake;
    int m_TimeSlicingMode = kTimeSlicingAllFacesAtOnce;
    int m_Resolution = 128;
    int16_t m_Importance = 1;
    int m_CustomBakedTexture = 0;
    int m_BakedTexture = 0;
    bool m_Changed = false;
    bool m_PendingRender = false;
    int m_LastFinishedRenderId = -9999;
    int m_LastScheduledRenderId = -1;
    int m_TargetTexture = 0; // the render texture given to the last ScheduleRender
    // Destroys the probe's own real-time texture while it exists.
    void DestroyRealtimeTexture();

    int m_RealtimeTexture = 0; // instance identifier: the texture may go before the probe at shutdown
    bool m_RealtimeTextureValid = false;
    ProbeRenderer* m_CachedRenderer = nullptr;
    int m_SampleIndex = -1;
    ReflectionProbeData m_RenderData;
};
