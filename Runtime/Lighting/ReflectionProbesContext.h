#pragma once
// What draws sample of the reflection probes: flat tables with one slot per cube probe and one per
// quad probe, and a default sample standing for the scene's default reflection. The probe manager
// keeps them (rebuilt from its registered probe records, each probe component told its slot) on
// the main thread; render jobs read copies nobody writes while they run, and the per-node sample
// is chosen from them.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ReflectionProbes;
struct RenderNode;

// One probe of a sample: its box (centre, extents), cubemap, decode values, position and whether
// it projects onto its box (1) or not (0).
struct ReflectionProbeSampleEntry
{
    AABB bounds;
    TextureID texture;
    Vector4f decodeValues;
    Vector3f position;
    float boxProjection;
};

// Two probes and the weight of the first. Every byte is defined (zero-filled first), so samples
// compare whole.
struct ReflectionSample
{
    ReflectionSample() { Invalidate(); }
    void Invalidate() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    bool operator==(const ReflectionSample& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
    bool operator!=(const ReflectionSample& other) const { return !(*this == other); }

    ReflectionProbeSampleEntry probe0;
    ReflectionProbeSampleEntry probe1;
    float blendWeight;
};
static_assert(sizeof(ReflectionSample) == 124, "a sample is compared byte for byte and must have no gaps");

struct ReflectionProbeCubeInfo
{
    TextureID texture;
    Vector4f decodeValues;
    Vector3f position;
    float boxProjection = 0.0f;
    int32_t importance = 1;
};

// A quad probe's plane: its position and its local z axis.
struct ReflectionProbeQuadPlane
{
    Vector3f position;
    Vector3f normal;
};

// A quad probe's image: its local x and y axes divided by its world scale, texture and decode values.
struct ReflectionProbeTexturedQuad
{
    Vector3f right;
    Vector3f up;
    TextureID texture;
    Vector4f decodeValues;
};

struct ReflectionProbesContext
{
    explicit ReflectionProbesContext(MemLabelId label)
        : probeBounds(label), cubeInfos(label), quadPlanes(label), texturedQuads(label)
    {
    }

    // Copies the tables (reusing this context's storage) and the default sample.
    void CopyFrom(const ReflectionProbesContext& other);

    dynamic_array<AABB> probeBounds; // one per cube probe, parallel to cubeInfos
    dynamic_array<ReflectionProbeCubeInfo> cubeInfos;
    dynamic_array<ReflectionProbeQuadPlane> quadPlanes; // one per quad probe, parallel to texturedQuads
    dynamic_array<ReflectionProbeTexturedQuad> texturedQuads;
    ReflectionSample defaultSample;
};

// The built-in black cube's texture (none before the built-in textures exist): what a probe
// without a cubemap shows.
TextureID GetBlackReflectionCubeID();
// Both entries the default reflection (the manager's default texture, else the black cube) with
// infinite bounds; weight 0. Without a manager, the black cube with plain decode values.
ReflectionSample GenerateDefaultReflectionSample(const ReflectionProbes* probes);
// The manager's tables brought up to date (UpdateSampleData) and copied; without a manager, only
// the default sample. Main thread.
void BuildReflectionProbesContext(ReflectionProbes* probes, ReflectionProbesContext& context);

// The two probes that reflect into the bounds, most important, most influential and nearest first,
// with the first one's blend weight (usage as the renderer's reflection-probe usage, 1-3); an
// anchor slot (not -1) is used alone. No cube probe, or none meeting the bounds: the default.
void SampleReflectionProbes(const ReflectionProbesContext& context, const AABB& bounds, intptr_t anchorIndex,
                            int anchorImportance, int usage, ReflectionSample& result);
// A probe that reflects into a renderer while it is sampled: its slot, influence and importance.
struct RuntimeReflectionProbeBlendInfo
{
    size_t probeIndex;
    float weight;
    int32_t importance;
};
// Most important first, then (when the influences differ by more than a hair) most influential,
// then the box centre nearest the query's centre. Near-equal influences make it intransitive.
struct CompareReflectionProbes
{
    const ReflectionProbesContext& context;
    Vector3f centre;
    bool operator()(const RuntimeReflectionProbeBlendInfo& a, const RuntimeReflectionProbeBlendInfo& b) const;
};
// The sample of the first two of count probes already in order (the default with none): their
// entries, the first one's blend weight for the usage, box-projected boxes grown to hold bounds.
void ComposeReflectionSample(const ReflectionProbesContext& context, const AABB& bounds, int usage,
                             const RuntimeReflectionProbeBlendInfo* sorted, size_t count, ReflectionSample& result);
// A node that uses no probes gets the fallback; else the probes around its reflection bounds.
// Thread-safe on a context nobody writes.
void GetReflectionSample(const ReflectionProbesContext& context, const RenderNode& node,
                         const ReflectionSample& fallback, ReflectionSample& result);
