#pragma once
// The reflection probe manager: the enabled probes, the work that renders real-time probes (whole
// renders at once, or one time-sliced step per frame for the whole manager), a pool of probe
// renderers with their render textures keyed by what makes textures shareable, the hidden capture
// camera, the scene's default reflection and the list of registered probe records the deferred
// reflections and the render loops' sample tables read. The render manager calls Update once per
// frame after the off-screen cameras. Main thread.
//
// Least real so far: no baking.
#include <algorithm>
#include <deque>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"

class Camera;
class ProbeRenderer;
class ReflectionProbe;
class RenderTexture;
class Texture;
class TavloScene;
class Transform;

// One queued step of a real-time probe's render.
struct ReflectionProbeJob
{
    enum JobType
    {
        kRenderFaces = 0,        // render the faces in value
        kBlurFirstMip = 1,       // blur mip level 1 of all faces
        kBlurRestAndPresent = 2, // blur levels 2 to the last, then present the result
        kFullRefresh = 3         // render, blur and present at once, once per reflection bounce
    };
    ReflectionProbe* probe = nullptr;
    int value = 63; // face mask, bit i for cube face i
    int type = kRenderFaces;

    bool operator==(const ReflectionProbeJob& other) const
    {
        return probe == other.probe && value == other.value && type == other.type;
    }
};

// One probe that reflects into a renderer, and its share of the blend.
struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe = nullptr;
    float weight = 0.0f;
};

// The volume of the two boxes' intersection, at least 0.00001 when they touch; -1 when they do not
// meet.
float CalculateProbeInfluence(const AABB& rendererBounds, const AABB& probeBox);
// Where a renderer with that probe anchor samples. An anchor whose game object holds a cube probe
// with a sample slot names that probe (returned, with its slot and importance; the bounds as they
// are); any other anchor moves the bounds to its position, and no anchor leaves them; then the
// result is null with index and importance -1.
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
    // A quad probe's plane: its local z axis, and its local x and y axes over its world scale.
    Vector3f m_TransformPosition;
    Vector3f m_QuadNormal = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f m_QuadRight = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f m_QuadUp = Vector3f(0.0f, 1.0f, 0.0f);
    // The component the record belongs to (null for a record registered on its own); it is told
    // its slot in the sample tables.
    ReflectionProbe* m_Owner = nullptr;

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

    ReflectionProbes() = default;
    // Frees the renderer records (the render textures are engine objects and go with them only
    // through CleanupRendererPool).
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    // Schedules the every-frame probes' renders, then runs the queued work: every full refresh that
    // is ready and one time-sliced step. True when a time-sliced render was presented.
    bool Update();
    int GetUpdateCount() const { return m_UpdateCount; }
    // The every-frame probes' renders alone.
    void ScheduleAutomaticRefresh();
    // A full refresh of every active probe, whatever its mode.
    void RefreshAllRealtimeProbes();
    // Nothing runs (and nothing is dropped) while real-time reflection probes are off. A full
    // refresh of a probe refreshed on awake waits for the real-time GI to converge.
    bool UpdateRealtimeReflectionProbesTimesliced();

    // Queues a job of the type for an active probe (nothing otherwise); a probe has at most one
    // full refresh queued.
    void Schedule(int type, ReflectionProbe& probe, int value);
    size_t GetPendingJobCount() const { return m_ImmediateJobs.size() + m_TimeSlicedJobs.size(); }
    const std::vector<ReflectionProbeJob>& GetImmediateJobs() const { return m_ImmediateJobs; }
    const std::deque<ReflectionProbeJob>& GetTimeSlicedJobs() const { return m_TimeSlicedJobs; }
    void AppendTimeSlicedJob(const ReflectionProbeJob& job) { m_TimeSlicedJobs.push_back(job); }
    int RealtimeReflectionProbeCount() const;
    // Runs one job; always true.
    bool RunJob(const ReflectionProbeJob& job);

    // The steps of a render; each takes the probe's renderer from the pool first.
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void PresentProbe(ReflectionProbe& probe);

    // A free renderer of the probe's key (in pool order), or a new one with two render textures.
    ProbeRenderer* AcquireRenderer(ReflectionProbe& probe);
    void ReleaseRenderer(ProbeRenderer& renderer);
    // Frees every free renderer, first destroying the textures it owns when destroyTextures.
    void CleanupRendererPool(bool destroyTextures);
    size_t GetRendererPoolSize() const { return m_RendererPool.size(); }
    size_t GetRenderersInUse() const;
    // A change of the active scene drops the idle renderers and their textures.
    static void DidChangeActiveScene(TavloScene* previous, TavloScene* next);

    // A render texture for the probe: cube for a cube probe, flat otherwise, the device's HDR or
    // default format, the probe's resolution (or its live target's width) clamped to 16..2048 with
    // a warning.
    RenderTexture* AllocateRenderTexture(ReflectionProbe& probe, bool mipmaps);
    static bool IsSmoothnessSupported();
    static bool IsRealtimeReflectionEnabled();
    // The hidden, disabled capture camera, made again when it was destroyed.
    Camera* GetCamera();

    // Whether the real-time GI has settled (true without a GI runtime). A test may stand in its own.
    using ConvergenceTest = bool (*)();
    void SetConvergenceTest(ConvergenceTest test) { m_ConvergenceTest = test; }
    // While a capture with one reflection bounce runs, every probe samples black.
    bool IsCapturingWithoutReflections() const { return m_CapturingWithoutReflections; }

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

    // The probe components enabled on active game objects. Removing one drops its queued jobs
    // (the others keep their order) and gives its renderer back to the pool.
    void AddActiveProbe(ReflectionProbe& probe);
    void RemoveActiveProbe(ReflectionProbe& probe);
    bool IsActiveProbe(const ReflectionProbe& probe) const;
    // A full refresh of every face, for an active probe.
    void ScheduleFullRefresh(ReflectionProbe& probe);
    // Brings the probe's render record up to date with its settings, transform and texture, and
    // rewrites its slot in the sample tables.
    void UpdateProbe(ReflectionProbe& probe);

    // The sample tables: rebuilt from the registered records (cube and quad slots counted apart,
    // in registration order; each owning probe told its slot, -1 for none).
    void UpdateSampleData();
    const ReflectionProbesContext& GetContext() const { return m_Context; }
    // Writes one record's slot; nothing for index -1 or an index outside its type's table (a type
    // changed since the last rebuild).
    void UpdateProbe(const ReflectionProbeData& record, int index);
    // Points the probe's slot at the texture (null: the built-in black cube, or black texture for a
    // quad probe) with its decode values; nothing for a probe without a slot of its type.
    void ForceProbeToUseTexture(ReflectionProbe& probe, Texture* texture);
    // Rebuilds the tables with every active probe's slot black.
    void ClearAllRuntimeReflectionSampleData();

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
    int m_UpdateCount = 0;
    int m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int m_SetDefaultCount = 0;
    std::vector<ReflectionProbeData*> m_Probes;
    std::vector<ReflectionProbe*> m_ActiveProbes;
    std::vector<ProbeRenderer*> m_RendererPool;
    std::vector<ReflectionProbeJob> m_ImmediateJobs;
    std::deque<ReflectionProbeJob> m_TimeSlicedJobs;
    int m_Camera = 0; // instance identifier of the capture camera
    ConvergenceTest m_ConvergenceTest = nullptr;
    bool m_CapturingWithoutReflections = false;
    ReflectionProbesContext m_Context{kMemDynamicArray};
};

// Exists from InitializeClass to CleanupClass; null otherwise.
ReflectionProbes* GetReflectionProbesPtr();
