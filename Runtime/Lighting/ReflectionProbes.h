#pragma once
// The reflection probe manager, as far as cameras and render settings use it: the per-frame update
// of real-time probes (after the off-screen cameras), the scene's default reflection and the list
// of registered probes the deferred reflections draw. Update finds no real-time probe due; it
// counts its calls. Main thread.
//
// A probe component (ReflectionProbe) registers its render record here while it is active, and
// queues its renders here; Update completes the queued renders through the probe renderer.
//
// Least real so far: no baking, and the cube faces of a real-time render are drawn only by a
// renderer that a host installs (SetProbeRenderer); without one a render completes undrawn.
#include <algorithm>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"

class ReflectionProbe;
class Texture;
class Transform;

// One probe that reflects into a renderer, and its share of the blend.
struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe = nullptr;
    float weight = 0.0f;
};

// The volume of the two boxes' intersection, at least 0.00001 when they touch; -1 when they do not
// meet.
float CalculateProbeInfluence(const AABB& rendererBounds, const AABB& probeBox);
// Where a renderer with that probe anchor samples: the anchor's position with the bounds' extents
// (the bounds themselves without an anchor). No anchor names a probe of its own here, so the
// result is always null with index and importance -1.
ReflectionProbe* FindReflectionProbeFromAnchor(Transform* anchor, const AABB& worldBounds, AABB& outBounds,
                                               int16_t& outIndex, int16_t& outImportance);
// The share of the first of two sorted probes (w1 <= 0: a single probe) for bounds of volume
// queryVolume and the renderer's reflection-probe usage (0-3).
float CalculateFirstProbeBlendWeight(int usage, float queryVolume, float w0, int i0, const AABB& box0, float w1,
                                     int i1, const AABB& box1);

// What the render loops read of a probe.
struct ReflectionProbeData
{
    int m_Type = 0; // 0 cube, 1 quad
    int16_t m_Importance = 1;
    float m_BlendDistance = 1.0f;
    bool m_BoxProjection = false;
    Vector3f m_Position;
    AABB m_GlobalAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    int m_TextureInstanceID = 0; // 0: none
    Vector4f m_HDRDecodeValues = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);

    const AABB& GetGlobalAABB() const { return m_GlobalAABB; }
    Vector3f GetGlobalExtents() const { return m_GlobalAABB.m_Extent; }
    Vector4f CalculateHDRDecodeValues() const { return m_HDRDecodeValues; }
    // The probe's texture, or null.
    Texture* GetTexture() const;
};

class ReflectionProbes
{
public:
    static void InitializeClass();
    static void CleanupClass();

    // Renders the probes whose renders were queued, in queue order, and marks each render finished.
    void Update();
    int GetUpdateCount() const { return m_UpdateCount; }

    // The default reflection (a texture instance identifier, 0 for none) and its intensity.
    void SetDefaultTexture(int textureInstanceID, float intensity);
    int GetDefaultTextureInstanceID() const { return m_DefaultTexture; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    int GetSetDefaultTextureCount() const { return m_SetDefaultCount; }
    // The default texture, or null; black when there is none.
    Texture* GetDefaultTexture(bool& isBlack) const;
    Vector4f CalculateHDRDecodeValuesForDefaultTexture() const
    {
        return Vector4f(m_DefaultIntensity, 1.0f, 0.0f, 0.0f);
    }

    // A probe is registered once; removing an unregistered one does nothing.
    void AddProbe(ReflectionProbeData& probe)
    {
        if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
            m_Probes.push_back(&probe);
    }
    void RemoveProbe(ReflectionProbeData& probe)
    {
        m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
    }
    const std::vector<ReflectionProbeData*>& GetReflectionProbes() const { return m_Probes; }

    // The probe components enabled on active game objects; removing one drops its queued render.
    void AddActiveProbe(ReflectionProbe& probe);
    void RemoveActiveProbe(ReflectionProbe& probe);
    bool IsActiveProbe(const ReflectionProbe& probe) const;
    // Queues a render of the probe identified by renderID, into the render texture target (an
    // instance identifier, 0 for the probe's own); a probe has at most one queued render.
    void QueueRender(ReflectionProbe& probe, int renderID, int target);
    // A render of every face now, for a changed real-time probe refreshed every frame.
    void ScheduleFullRefresh(ReflectionProbe& probe);
    // Brings the probe's render record up to date with its settings and transform.
    void UpdateProbe(ReflectionProbe& probe);

    // Draws the faces of one probe render (target 0: the probe's own texture).
    using ProbeRenderer = void (*)(ReflectionProbe& probe, int target);
    void SetProbeRenderer(ProbeRenderer renderer) { m_ProbeRenderer = renderer; }

    // The probe manager's limits on the resolution of baked cubemaps.
    // The active probes whose boxes meet the bounds (moved to the anchor's position when there is
    // one), most important, most influential and nearest first, with their blend weights: the first
    // two share the blend, the rest weigh 0; usage 3 gives the first all of it. Usage 0 leaves the
    // result as it was. Main thread.
    void GetClosestProbes(const AABB& bounds, Transform* anchor, int usage,
                          dynamic_array<ReflectionProbeBlendInfo>& result) const;

    static int GetMinBakedCubemapResolution() { return 16; }
    static int GetMaxBakedCubemapResolution() { return 2048; }

private:
    struct QueuedRender
    {
        ReflectionProbe* probe;
        int renderID;
        int target;
    };
    int m_UpdateCount = 0;
    int m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int m_SetDefaultCount = 0;
    std::vector<ReflectionProbeData*> m_Probes;
    std::vector<ReflectionProbe*> m_ActiveProbes;
    std::vector<QueuedRender> m_Queue;
    ProbeRenderer m_ProbeRenderer = nullptr;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
ReflectionProbes* GetReflectionProbesPtr();
