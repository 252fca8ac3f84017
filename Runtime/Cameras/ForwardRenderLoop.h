#pragma once
// The forward render loop: one list of a camera's draw items drawn with one sub-shader's passes
// each (forward base/add, always, or the vertex-lit passes), opaque items grouped by state and
// roughly front to back, transparent ones back to front. A pass is applied again only when the
// material, shader, pass, sub-shader or lightmaps change between consecutive draws.
//
// Each call gathers on the main thread, sorts its passes in a job while the shadow maps render,
// and records the passes in render jobs handed to the device (up to one per worker with graphics
// jobs on), each with its own copy of the pass context, batch renderer and caches.
//
// Projector nodes (after the queue's renderer nodes, ascending by the render queue in their layer
// word) are drawn between the objects: before the first object of a higher queue, and those left
// in the call's queue range after the last object.
//
// What the render jobs drew is added into the render's statistics (RenderLoopContext::stats).
//
// Least real so far: a call whose objects receive shadows records on the calling thread. Entry
// points: main thread.
#include <cstdint>

#include "Runtime/Cameras/RenderJobRanges.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderLoopStats.h"

class ActiveLights;
struct PerObjectLightCullingOutput;
struct LightProbeContext;
struct LightProbeProxyVolumeContext;
struct ReflectionSample;
struct ReflectionProbesContext;
struct RenderNode;
struct TextureRef;
class RenderNodeQueue;
struct ForwardLightsBlock;
struct SharedLightmapSettingsData;

namespace Lumivex
{
class IntShader;
class Pass;
} // namespace Lumivex

// Bits of ForwardRenderPassData::flags.
enum : uint32_t
{
    kForwardPassIndexMask = 0xFF,
    kForwardPassLightModeShift = 8,
    kForwardPassLightModeMask = 0xFFu << kForwardPassLightModeShift,
    kForwardPassFirstOfObject = 1u << 24,
    kForwardPassObjectHasSeveral = 1u << 25,
    kForwardPassLightmappedOrProbes = 1u << 27
};

// A draw item whose sub-shader the loop is to choose.
const int16_t kForwardSubShaderUnset = -1;

struct ForwardRenderPassData
{
    Lumivex::Pass* pass;
    int32_t objectIndex;
    uint32_t flags;
};

// What the pass collection needs to know of the device, quality level and rendering path.
struct ForwardPassCollectSettings
{
    bool forceVertexLit = false; // the vertex-lit rendering path
    bool rgbmLightmaps = false;  // "VERTEXLMRGBM" passes instead of "VERTEXLM"
    bool softVegetation = false;
    // The frame's light probes: objects they light take their SH from them (null: none do).
    const LightProbeContext* lightProbes = nullptr;
};

// Whether the object's node is lit by the probes (never a lightmapped one).
bool IsForwardObjectProbeLit(const RenderNode& node, const ForwardPassCollectSettings& settings);

// Every object's lights (one light block each, by byte offset; kForwardNoLightBlock for an object
// that draws with no sub-shader).
struct ForwardObjectLights
{
    static const uint32_t kForwardNoLightBlock = 0xFFFFFFFFu;
    dynamic_array<uint8_t> blocks{kMemTempJobAlloc};
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};

    const ForwardLightsBlock* Get(size_t objectIndex) const;
};

// The sub-shader a forward draw of the shader uses: its forward one unless vertex-lit is forced or
// it has none, then its vertex-lit one (the lightmapped variant for a lightmapped object). -1 when
// it has neither; vertexLit tells which kind was taken.
int ChooseForwardSubShader(const Lumivex::IntShader& shader, bool lightmapped, bool forceVertexLit, bool& vertexLit);

// Whether a pass of the chosen sub-shader draws in this loop. additiveLights: the object's number of
// additive per-pixel lights.
bool AcceptForwardPass(const Lumivex::Pass& pass, bool vertexLit, bool lightmapped, int additiveLights,
                       const ForwardPassCollectSettings& settings);

// Appends the accepted passes of every object (objects index into the list) in list order. An item
// with an unset sub-shader gets the chosen one written back; items without a usable sub-shader add
// nothing.
// lights: the objects' light blocks, whose additive lights admit "FORWARDADD" passes (none without).
void CollectForwardPasses(RenderObjectList& objects, const RenderNodeQueue& queue,
                          const ForwardPassCollectSettings& settings, dynamic_array<ForwardRenderPassData>& passes,
                          const ForwardObjectLights* lights = nullptr);

// Finds every object's lights among the cull's active lights: its per-object light list, the main
// light, up to pixelLightCount additive lights, vertex lights and the ambient probe as SH. The lists
// come from perObject (made over activeLights and queue) when given, else are made here.
void FindForwardObjectLights(const RenderObjectList& objects, const RenderNodeQueue& queue,
                             const ActiveLights& activeLights, const ForwardPassCollectSettings& settings,
                             int pixelLightCount, ForwardObjectLights& out,
                             const PerObjectLightCullingOutput* perObject = nullptr);

// The draw order. Opaque: the shared opaque order of RenderObjectSort.h with its pass keys and the
// object-index tie-break. Transparent: sorting key, queue, farthest first, the material index when
// the materials differ, the first pass, static batches, then the draw-state keys of the opaque order
// and the object index. Returns whether a goes before b; unordered (NaN) distances compare false.
struct ForwardPassSorter
{
    const RenderObjectData* objects;
    const RenderNodeQueue* queue;
    bool opaque;
    bool roughFrontToBack;

    bool operator()(const ForwardRenderPassData& a, const ForwardRenderPassData& b) const;
};

void SortForwardPasses(dynamic_array<ForwardRenderPassData>& passes, const RenderObjectList& objects,
                       const RenderNodeQueue& queue, bool opaque, bool roughFrontToBack);

// What the draw walk reads besides the passes: the lightmaps, the objects' lights and shadows (null
// for none), the probe proxy volumes (null: none; sampled only with baked probes), the reflection
// probes and the default reflection a node without probes samples.
class ForwardShadows;
struct ForwardProjectorCursor;
struct ForwardDrawInputs
{
    const SharedLightmapSettingsData* lightmapSettings = nullptr;
    const ForwardObjectLights* lights = nullptr;
    const ForwardShadows* shadows = nullptr;
    const LightProbeContext* lightProbes = nullptr;
    const LightProbeProxyVolumeContext* proxyVolumes = nullptr;
    const ReflectionSample* defaultReflection = nullptr;
    // The scene's reflection probes, each node's sample taken from them (null: every node takes the
    // default sample).
    const ReflectionProbesContext* reflectionProbes = nullptr;
    // The light textures, fetched on the main thread for render jobs (null: fetched when a light
    // first needs one, which only the main thread may do).
    const TextureRef* defaultSpotCookie = nullptr;
    const TextureRef* attenuationTexture = nullptr;
    bool dynamicBatching = false;
    // Where the recording stands among the projector nodes (null: none are drawn).
    ForwardProjectorCursor* projectors = nullptr;
    // What the recording did is counted here (null: not kept).
    RenderLoopStats* stats = nullptr;
};

// Applies and draws the sorted passes on the current device through the pass context and a batch
// renderer, binding each object's lightmaps whenever its pass is applied and sending lightmap
// scale-offsets, LOD fades, SH, proxy volumes and reflections only when they change.
// The pass context is the recording thread's own (a job's copy); shadow keywords are off and the
// scissor as it was afterwards. A render job adds what it counted into its render's context
// statistics (RenderLoopContext::stats) when it ends.
void DrawForwardPasses(const ForwardRenderPassData* passes, size_t passCount, const RenderObjectList& objects,
                       RenderNodeQueue& queue, ShaderPassContext& passContext, const ForwardDrawInputs& inputs);

// Render jobs: passes are cut into consecutive ranges of max(count / jobs + 1, 128), at least one
// range even for no passes; jobs are the job queue's workers with graphics jobs on, else 1.
enum : uint32_t
{
    kForwardMinPassesPerJob = 128
};
using ForwardJobRange = RenderJobRange;
void CalculateForwardJobRanges(uint32_t passCount, int jobCount, dynamic_array<ForwardJobRange>& ranges);

// One render job's place among the projector nodes: the next one to consider, the render queue up
// to which they are drawn, and the call's queue range (0 to 2501 opaque, 2501 to 5000 transparent).
// The last job draws, after its passes, the nodes left from its cursor inside the range.
struct ForwardProjectorCursor
{
    uint32_t cursor = 0;
    int lastQueue = 0;
    int startQueue = 0;
    int endQueue = 0;
    bool isLastJob = false;
};
// The first projector node whose queue is not below startQueue.
uint32_t FirstForwardProjectorNode(const RenderNodeQueue& queue, int startQueue);
// Where each job starts when the sorted passes are cut into the ranges: the cursor and queue the
// walk of the passes before it leaves. Every cursor's range fields are set as well; the last one is
// the last job.
void AssignForwardProjectorQueues(const ForwardRenderPassData* passes, const RenderObjectList& objects,
                                  const RenderNodeQueue& queue, const ForwardJobRange* ranges, size_t rangeCount,
                                  int startQueue, int endQueue, ForwardProjectorCursor* cursors);
