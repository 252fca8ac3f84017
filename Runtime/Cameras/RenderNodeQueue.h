#pragma once
// Visible renderers flattened into self-contained draw records (render nodes), so that the passes of
// a camera run on jobs and the render thread without touching components. Extraction runs each
// renderer type's preparation on job threads over disjoint ranges; renderers a job cannot flatten
// (main-thread work needed) are handed to that type's main-thread preparation at the end. Node
// materials and per-type draw data live in the queue's page memory and go with the queue.
//
// Least real so far: material slots carried as instance identifiers.
#include <cstddef>
#include <cstdint>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Memory/PageAllocator.h"

class RenderNodeQueue;
class RendererScene;
class ShaderPropertySheet;
class SharedShaderPropertySheet;
struct ChannelAssigns;
struct ShaderPassContext;
struct BatchInstanceData;
struct RenderMultipleData;
struct SceneNode;
struct CullResults;
struct CullingOutput;
struct RendererCullData;
struct LODDataArray;

const float kLODFadeDisabled = 0.0F;

enum ExtractionFlags : uint32_t
{
    kExtractProjectors = 1,
    kExtractLightProbes = 2,
    kExtractShadowCastersOnly = 4
};

// A view drawn with a replacement shader: the shader (null for none) and the tag whose value
// picks its sub-shader per object (-1: always the first sub-shader).
class Shader;
struct ShaderReplaceData
{
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
};

struct RenderNodeMaterial
{
    int materialInstanceID; // 0: the default material stands in
    int customRenderQueue;  // -1 for the default material
};

struct RenderNode
{
    using CleanupCallback = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex);

    SharedRendererData rendererData;
    uint32_t nodeKind = 0;
    uint32_t layer = 0;
    int materialCount = 0;
    uint32_t meshID = 0;
    float lodFade = kLODFadeDisabled;
    float sortingFudge = 0.0F;
    uint16_t sortTieBreak = 0;
    // Probe data (FlattenProbeData): the proxy volume handle, the two blended reflection probes
    // (-1 for none) with the bounds that chose them, and where the light probes are sampled.
    int16_t lightProbeProxyVolume = -1;
    int16_t reflectionProbes[2] = {-1, -1};
    AABB reflectionProbeBounds = AABB::zero;
    LightProbeSamplingCoordinates probeCoordinates;
    RenderNodeMaterial* materials = nullptr;
    void* customData = nullptr;
    CleanupCallback cleanupCallback = nullptr;
    uint32_t batchFlags = 0; // bit 0: may join a dynamic batch; bit 1: not statically batched
    int instanceID = 0;
    BaseRenderer* renderer = nullptr;
    // The renderer's own property values (null for none), the sheet's full hash (names, layout and
    // values: batches join only nodes with equal values) and its layout hash (names and layout:
    // instanced runs group by it), both 0 without a sheet.
    const ShaderPropertySheet* customProperties = nullptr;
    uint32_t customPropertiesHash = 0;
    uint32_t customPropertiesLayoutHash = 0;
    // The counted reference behind customProperties when the values are the renderer's own: taken
    // once the queue's nodes are final, dropped by RenderNodeQueue::Cleanup.
    SharedShaderPropertySheet* sharedCustomProperties = nullptr;

    // Draw paths: one sub-mesh of one node, and a run of instances whose nodes share their render
    // function, render-multiple function and batching flags, drawn together (the run's instances,
    // whether dynamic batching is allowed, and the pass's instancing layout when it is instanced).
    using RenderCallback = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                    int subMesh);
    using RenderMultipleCallback = void (*)(RenderNodeQueue& queue, const RenderMultipleData& data,
                                            const ChannelAssigns& channels);
    RenderCallback renderCallback = nullptr;
    // An alternative single draw (same form as renderCallback) that a pass may ask for, e.g. a
    // renderer drawing its last-position data for motion vectors; null for none.
    RenderCallback renderSingleOverride = nullptr;
    // Null: the node never joins a run, and draws alone in an instanced pass.
    RenderMultipleCallback renderMultipleCallback = nullptr;
    uint32_t batchKey = 0;
    // Nodes of kind kRenderNodeSelfDrawn (projectors) draw through this alone, with the render loop's
    // pass context; the loops interleave them with the objects by the queue in their layer word.
    using SelfRenderCallback = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& passContext);
    SelfRenderCallback selfRenderCallback = nullptr;
};

// RenderNode::nodeKind: renderers' nodes, and nodes that draw themselves.
enum : uint32_t
{
    kRenderNodeRenderer = 0,
    kRenderNodeSelfDrawn = 1
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelIdentifier label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Runs every node's cleanup callback in index order, drops the nodes' property references, then
    // empties the nodes.
    void Cleanup();

    // Renderer nodes; projector nodes follow them (GetNodes holds both after an extraction).
    uint32_t GetNodeCount() const { return m_NodeCount; }
    uint32_t GetProjectorNodeCount() const { return m_ProjectorNodeCount; }
    void SetProjectorNodeCount(uint32_t count) { m_ProjectorNodeCount = count; }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<RenderNode>& GetNodes() const { return m_Nodes; }
    AtomicPageAllocator& GetPageAllocator() { return m_Allocator; }
    void SetNodeCount(uint32_t count) { m_NodeCount = count; }

private:
    dynamic_array<RenderNode> m_Nodes;
    AtomicPageAllocator m_Allocator;
    uint32_t m_NodeCount = 0;
    uint32_t m_ProjectorNodeCount = 0;
};

// What AddAsRenderNode receives.
struct DeprecatedSourceData
{
    BaseRenderer* renderer;
    float lodFade;
    uint32_t nodeIndex;
    PerThreadPageAllocator* allocator;
};

struct RenderNodeQueuePrepareContext;

// What a preparation function works on: it handles consecutive visible renderers of its type from
// visibleIndex while below visibleEnd, writes nodes at nodeIndex and advances both.
struct RenderNodeQueuePrepareThreadContext
{
    RenderNode* nodes = nullptr;
    int nodeIndex = 0;
    int visibleIndex = 0;
    int visibleEnd = 0;
    int listIndex = 0;                   // which visibility list is walked
    const int* visibleIndices = nullptr; // that list's indices into its group's scene nodes
    const SceneNode* sceneNodes = nullptr;
    PerThreadPageAllocator allocator;
    // Renderers handed on: the list index in the low 32 bits, the visible index in the high 32
    // (made with parentheses: braces would take the label as an element).
    dynamic_array<uint64_t> mainThreadQueue = dynamic_array<uint64_t>(kMemTempJobAlloc);
    uint32_t flags = 0;
    RenderNodeQueue* queue = nullptr;
    // The cull's LOD selections by manager identifier (null: no LOD fading).
    const LODDataArray* lodDataArray = nullptr;
    size_t lodDataArrayCount = 0;
    // The extraction's light probes, read by preparations when flags has kExtractLightProbes.
    const LightProbeContext* lightProbeContext = nullptr;

    // The renderer at visibleIndex.
    BaseRenderer* CurrentRenderer() const;
    // Its cross-fade value: kLODFadeDisabled outside a LOD group (or without a LOD mask), else
    // from its group's selection.
    float CurrentLODFade() const;
};

using PrepareRenderNodesFunction = void (*)(RenderNodeQueuePrepareThreadContext& context);

// Overwrites the entry of the renderer type (0 ... 15).
void RegisterPrepareRenderNodesCallback(int rendererType, PrepareRenderNodesFunction mainThread,
                                        PrepareRenderNodesFunction threaded);
// Hands the renderer at visibleIndex to the main-thread pass (job side); the list doubles from 1.
void QueuePrepareNodeToMainThread(RenderNodeQueuePrepareThreadContext& context);
// Defaults for types without preparation functions: the job side hands every renderer on, the main
// thread calls each one's AddAsRenderNode.
void PrepareRenderNodesQueueToMainThread(RenderNodeQueuePrepareThreadContext& context);
void PrepareRenderNodesOnMainThreadDeprecated(RenderNodeQueuePrepareThreadContext& context);

// Flattens a projector of the render manager's list (with its render queue) into the node at
// nodeIndex; false when it gives none. The projector component installs it; without it no
// projector nodes are made.
class Projector;
using PrepareProjectorNodeFunction = bool (*)(int renderQueue, uint32_t nodeIndex, Projector& projector,
                                              RenderNodeQueue& queue, PerThreadPageAllocator& allocator);
// Returns the one installed before.
PrepareProjectorNodeFunction SetPrepareProjectorNodeFunction(PrepareProjectorNodeFunction function);

// Flattens the renderers in order at the end of the queue's nodes, on the calling thread; renderers
// that give no node leave no slot. Main thread.
void AddRenderersToRenderNodeQueue(BaseRenderer* const* renderers, size_t count, RenderNodeQueue& queue);

// Starts jobs that flatten the scene's renderers at the visible handles (count of them) into the
// freshly made queue; null when there is nothing to do. End waits, runs the handed-on renderers on
// the main thread and compacts the nodes; true when the node count changed. Without a job queue the
// jobs run at once on the calling thread. Main thread.
RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const RendererScene& scene,
                                                          const int* visibleHandles, size_t count, uint32_t flags);
// The same over a cull's five visibility lists, renderers numbered across the lists in order.
RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const RendererCullData& cullData,
                                                          const CullingOutput& visible, uint32_t flags,
                                                          const LODDataArray* lodDataArray = nullptr,
                                                          size_t lodDataArrayCount = 0);
RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const CullResults& results,
                                                          uint32_t flags);
bool EndRenderQueueExtraction(RenderNodeQueuePrepareContext* context);
