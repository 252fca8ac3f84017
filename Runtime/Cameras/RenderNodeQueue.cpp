/*
 * Turns visible renderers into a contiguous array of render nodes. BeginRenderQueueExtraction
 * splits the visibility lists into ranges, and each job flattens its range with the function
 * registered for the renderer type, queuing what it cannot handle. CopyNodesIntoJobGaps then
 * closes the holes between ranges. EndRenderQueueExtraction waits for that, flattens the queued
 * renderers on the calling thread, appends projector nodes and attaches custom properties. A
 * context returned by a Begin needs exactly one End, which frees it; until then the queue, the
 * lists and the scene nodes must stay put. AddRenderersToRenderNodeQueue does the work at once,
 * without jobs.
 */
#include "Runtime/Cameras/RenderNodeQueue.h"

#include <algorithm>
#include <new>

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace
{
// The preparation functions of one renderer type. A missing entry is not an error: ThreadedFor
// then queues the renderers for the main thread, and MainThreadFor falls back to the one-by-one
// path through AddAsRenderNode.
struct RenderNodeCallbacks
{
    PrepareRenderNodesFunction mainThread = nullptr;
    PrepareRenderNodesFunction threaded = nullptr;
};

// Renderer types index the table directly in ThreadedFor and MainThreadFor, so a type has to lie
// in 0 to 15.
const int kRendererTypeSlots = 16;
RenderNodeCallbacks gRenderNodeCallbacks[kRendererTypeSlots];

// Keeps small scenes from being cut into jobs too short to pay for their scheduling.
const int kMinimumRenderersPerJob = 128;
PrepareProjectorNodeFunction s_PrepareProjectorNode = nullptr;

// One visibility list as extraction walks it.
struct ExtractionList
{
    // Positions into sceneNodes, not renderers themselves. Both arrays are borrowed from the
    // caller and are read again in EndRenderQueueExtraction, so they must live until then.
    const int* indices = nullptr;
    size_t size = 0;
    const SceneNode* sceneNodes = nullptr;
};
} // namespace

// State of one extraction, allocated by BeginExtraction and deleted by EndRenderQueueExtraction.
// While the jobs run, the lists, ranges and light probe context are only read, and a job writes to
// its own entry of threads, so no locks are needed here.
struct RenderNodeQueuePrepareContext
{
    RenderNodeQueue* queue = nullptr;
    ExtractionList lists[kRendererCullGroupCount];
    uint32_t baseNodeCount = 0;
    int jobCount = 0;
    uint32_t flags = 0;
    RenderNodeQueuePrepareThreadContext threads[kMaximumBlockRangeCount];
    BlockRange ranges[kMaximumBlockRangeCount];
    JobFence fence;
    LightProbeContext lightProbes;
};

// ---- queue

RenderNodeQueue::RenderNodeQueue(MemLabelIdentifier label) : m_Nodes(label), m_Allocator("RenderNodeQueue", label)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Cleanup();
}

// Empties the queue so that it can be filled again. A node's cleanup callback runs while its
// custom properties are still held, and the allocator is cleared last, because the nodes' material
// arrays lie in its pages.
void RenderNodeQueue::Cleanup()
{
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Nodes[i].cleanupCallback != nullptr)
            m_Nodes[i].cleanupCallback(*this, i);
        if (m_Nodes[i].sharedCustomProperties != nullptr)
            m_Nodes[i].sharedCustomProperties->Release();
    }
    m_Nodes.clear_dealloc();
    m_NodeCount = 0;
    m_ProjectorNodeCount = 0;
    m_Allocator.Clear();
}

// ---- flattening

BaseRenderer* RenderNodeQueuePrepareThreadContext::CurrentRenderer() const
{
    // Valid while visibleIndex is below visibleEnd; loops must test that before they ask for the
    // renderer or its type.
    return sceneNodes[visibleIndices[visibleIndex]].renderer;
}

namespace
{
// Gives the fade of one scene node, or the disabled value when it has no group (index 0), no LOD
// mask, or an index past the data supplied. Both indices are checked before use, so partial LOD
// data is allowed.
float LODFadeOf(const RenderNodeQueuePrepareThreadContext& context, const SceneNode& node)
{
    if (node.lodGroupIndex == 0 || node.lodMask == 0 || node.lodIndexArray >= context.lodDataArrayCount)
        return kLODFadeDisabled;
    const LODDataArray& data = context.lodDataArray[node.lodIndexArray];
    if (data.masks == nullptr || node.lodGroupIndex >= data.count)
        return kLODFadeDisabled;
    return LODGroupManager::CalculateLODFade(node.lodMask, data.masks[node.lodGroupIndex],
                                             data.fades[node.lodGroupIndex]);
}

// The fade depends on the scene node alone, so extraction gives it to the nodes a preparation
// function wrote for the renderers from firstVisible on (in order, some renderers giving none,
// some several), whatever the function itself put there.
void ApplyLODFades(RenderNodeQueuePrepareThreadContext& context, int firstVisible, int firstNode)
{
    // Without LOD data the nodes keep the fade their preparation function wrote.
    if (context.lodDataArrayCount == 0)
        return;
    int v = firstVisible;
    for (int n = firstNode; n < context.nodeIndex; ++n)
    {
        RenderNode& node = context.nodes[n];
        // Nodes and renderers run in the same order, so one forward walk pairs them. For renderers
        // A, B, C and nodes A, A, C, v stays on A for the first two nodes, then steps over B to C.
        // It does not advance after a match, which is what lets one renderer own several nodes.
        while (v < context.visibleIndex && context.sceneNodes[context.visibleIndices[v]].renderer != node.renderer)
            ++v;
        // No renderer left in the stretch matches this node, so it and the nodes after it keep the
        // fade they have.
        if (v == context.visibleIndex)
            return;
        node.lodFade = LODFadeOf(context, context.sceneNodes[context.visibleIndices[v]]);
    }
}
} // namespace

float RenderNodeQueuePrepareThreadContext::CurrentLODFade() const
{
    return LODFadeOf(*this, sceneNodes[visibleIndices[visibleIndex]]);
}

int BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    return FlattenToRenderQueue(queue, source);
}

// Fills the slot at source.nodeIndex and returns that index, or -1 when the renderer gets no node.
// After -1 the callers do not advance, so the next renderer overwrites the same slot.
int BaseRenderer::FlattenToRenderQueue(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    BaseRenderer& renderer = *source.renderer;
    renderer.GetWorldAABB();
    RenderNode& node = queue.GetNode(source.nodeIndex);
    // Has to come before FlattenProbeData: it copies the renderer's flags into the node and resets
    // the probe fields, and would undo the probe choices if it ran later.
    FlattenCommonData(renderer, renderer.GetTransformInfo(), source.lodFade, node);
    // Built afresh for every renderer on this path, whereas preparation functions get one shared
    // context through lightProbeContext.
    LightProbeContext lightProbes;
    InitLightProbeContext(lightProbes, GetLightmapSettingsPtr(), GetRenderSettingsPtr());
    FlattenProbeData(renderer, renderer.GetTransformInfo(), lightProbes, node);
    node.customData = nullptr;
    node.cleanupCallback = nullptr;
    // A spent page allocator leaves no room for the material slots: the renderer gets no node
    // rather than one whose slots point nowhere.
    if (!FlattenSharedMaterialData<false>(renderer, *source.allocator, node))
    {
        node.materialCount = 0;
        node.materials = nullptr;
        return -1;
    }
    node.cleanupCallback = nullptr;
    node.batchFlags = 0;
    return int(source.nodeIndex);
}

// Sets its fields even where they equal the defaults, since the slot may hold values from a
// renderer that was given no node. Probe indices of -1 mean none.
void BaseRenderer::FlattenCommonData(BaseRenderer& renderer, const TransformInfo& info, float lodFade, RenderNode& node)
{
    node.meshID = 0;
    node.sortTieBreak = 0;
    node.sortingFudge = 0.0F;
    node.batchFlags = 0;
    node.lightProbeProxyVolume = -1;
    node.reflectionProbes[0] = node.reflectionProbes[1] = -1;
    node.probeCoordinates = LightProbeSamplingCoordinates();
    node.rendererData = renderer.GetSharedRendererData();
    // Must follow the copy of the shared data, which would overwrite the transform given by the
    // caller.
    node.rendererData.m_TransformInfo = info;
    node.nodeKind = 0;
    node.renderCallback = nullptr;
    node.renderMultipleCallback = nullptr;
    node.batchKey = 0;
    node.lodFade = lodFade;
    node.layer = uint32_t(renderer.GetLayer());
    node.instanceID = renderer.GetRendererInstanceID();
    node.renderer = &renderer;
}

// Picks reflection probes, a proxy volume and light probe coordinates for the node. The anchor's
// position is used when there is one, otherwise the centre of the world bounds. Flag changes go to
// the node's copy; on the renderer itself only the last probe cell is updated.
void BaseRenderer::FlattenProbeData(BaseRenderer& renderer, const TransformInfo& info,
                                    const LightProbeContext& lightProbes, RenderNode& node)
{
    const int anchorID = renderer.GetProbeAnchorInstanceID();
    // Gives null for an id whose object is gone or is not a transform, and the bounds then serve
    // as if no anchor had been set.
    Transform* anchor = anchorID != 0 ? dynamic_pptr_cast<Transform>(Object::IDToPointer(anchorID)) : nullptr;
    FindReflectionProbeFromAnchor(anchor, info.worldAABB, node.reflectionProbeBounds, node.reflectionProbes[0],
                                  node.reflectionProbes[1]);
    const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr();
    node.lightProbeProxyVolume = volumes != nullptr ? GetLightProbeProxyVolumeHandle(volumes->GetContext(), renderer)
                                                    : int16_t(-1);
    uint32_t& flags = node.rendererData.m_RendererFlags;
    uint32_t usage = (flags & kLightProbeUsageMask) >> kLightProbeUsageShift;
    // Asked for a volume but none lights it: the node blends probes; the renderer keeps its setting.
    if (node.lightProbeProxyVolume == -1 && usage == 2)
    {
        // For example, usage 2 with volume handle -1 becomes 1 in both the local value and the
        // node's flags, so the test below still lets the node through to get probe coordinates.
        usage = 1;
        flags = (flags & ~kLightProbeUsageMask) | (usage << kLightProbeUsageShift);
    }
    // Other usages take no light probes, and the node keeps the default coordinates from
    // FlattenCommonData.
    if (usage != 1 && usage != 2)
        return;
    if (flags & kExplicitProbeCoordinatesBit)
    {
        CalculateExplicitLightProbeCoordinates(renderer.m_LastLightProbeTetIndex, node.probeCoordinates);
        return;
    }
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : info.worldAABB.m_Center;
    CalculateLightProbeSamplingCoordinates(lightProbes, position, renderer.m_LastLightProbeTetIndex,
                                           node.probeCoordinates);
    // Written only when it moved: most renderers stay in their cell, and jobs then leave the
    // renderer's cache line alone.
    if (renderer.m_LastLightProbeTetIndex != node.probeCoordinates.tetIndex)
        renderer.m_LastLightProbeTetIndex = node.probeCoordinates.tetIndex;
}

void BaseRenderer::ClearProbes(RenderNode& node)
{
    node.rendererData.m_RendererFlags &= ~(kLightProbeUsageMask | kReflectionProbeUsageMask);
    node.lightProbeProxyVolume = -1;
    node.reflectionProbes[0] = -1;
}

// Gives the node its material slots, from memory that belongs to the queue's pages. In the job
// form it returns false as soon as one slot has a material, and the renderer has to be handed to
// the main thread. On false, materialCount is already set while materials is null, so a caller
// that keeps the slot must reset the count, as FlattenToRenderQueue does.
template<bool kFromJob>
bool BaseRenderer::FlattenSharedMaterialData(BaseRenderer& renderer, PerThreadPageAllocator& allocator,
                                             RenderNode& node)
{
    const int count = renderer.GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    // No materials is a success with a null array, on either thread.
    if (count <= 0)
        return true;
    // Materials have no job-ready shared form yet: a job hands on every renderer with a material.
    if (kFromJob)
        for (int i = 0; i < count; ++i)
            if (renderer.GetMaterial(i) != 0)
                return false;
    void* memory = allocator.Allocate(sizeof(RenderNodeMaterial) * size_t(count));
    if (memory == nullptr)
        return false;
    node.materials = static_cast<RenderNodeMaterial*>(memory);
    for (int i = 0; i < count; ++i)
    {
        // A material's own queue (set by code, such as a terrain's later splat passes) orders its
        // draws; -1 takes the shader's.
        const int id = renderer.GetMaterial(i);
        const Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
        const Material* material = object != nullptr && object->Is<Material>() ? static_cast<const Material*>(object) : nullptr;
        // An id that finds no object, or one that is not a material, stays in the slot and takes
        // queue -1.
        node.materials[i] = {id, material != nullptr ? material->GetCustomRenderQueue() : -1};
    }
    return true;
}

// The template's body is in this source file, so other files can link only to the forms
// instantiated here.
template bool BaseRenderer::FlattenSharedMaterialData<false>(BaseRenderer&, PerThreadPageAllocator&, RenderNode&);
template bool BaseRenderer::FlattenSharedMaterialData<true>(BaseRenderer&, PerThreadPageAllocator&, RenderNode&);

// ---- registry

PrepareProjectorNodeFunction SetPrepareProjectorNodeFunction(PrepareProjectorNodeFunction function)
{
    // The old function goes back to the caller, who can restore it with a second call.
    const PrepareProjectorNodeFunction previous = s_PrepareProjectorNode;
    s_PrepareProjectorNode = function;
    return previous;
}

void RegisterPrepareRenderNodesCallback(int rendererType, PrepareRenderNodesFunction mainThread,
                                        PrepareRenderNodesFunction threaded)
{
    if (rendererType < 0 || rendererType >= kRendererTypeSlots)
        return;
    // A threaded function registered without a main-thread one is not used: ThreadedFor asks for
    // both. Registering again replaces the pair, and two nulls restore the fallbacks.
    gRenderNodeCallbacks[rendererType].mainThread = mainThread;
    gRenderNodeCallbacks[rendererType].threaded = threaded;
}

// Puts the current renderer on this job's own list for EndRenderQueueExtraction. It does not move
// visibleIndex; the caller must, or the walk would queue the same renderer again.
void QueuePrepareNodeToMainThread(RenderNodeQueuePrepareThreadContext& context)
{
    dynamic_array<uint64_t>& queued = context.mainThreadQueue;
    if (queued.size() == queued.capacity())
        queued.reserve(queued.capacity() == 0 ? 1 : queued.capacity() * 2);
    // The list index goes in the low 32 bits and the position in the high 32: list 2, position 5
    // gives 0x0000000500000002. EndRenderQueueExtraction unpacks it the same way.
    queued.push_back(uint64_t(uint32_t(context.listIndex)) | uint64_t(uint32_t(context.visibleIndex)) << 32);
}

namespace
{
RendererType TypeAt(const RenderNodeQueuePrepareThreadContext& context)
{
    return context.CurrentRenderer()->GetRendererType();
}
} // namespace

void PrepareRenderNodesQueueToMainThread(RenderNodeQueuePrepareThreadContext& context)
{
    const RendererType type = TypeAt(context);
    // Stops where the type changes, so the outer walk can choose the function for the next run.
    // The bound is tested first because TypeAt reads the entry at visibleIndex.
    while (context.visibleIndex < context.visibleEnd && TypeAt(context) == type)
    {
        QueuePrepareNodeToMainThread(context);
        ++context.visibleIndex;
    }
}

void PrepareRenderNodesOnMainThreadDeprecated(RenderNodeQueuePrepareThreadContext& context)
{
    const RendererType type = TypeAt(context);
    while (context.visibleIndex < context.visibleEnd && TypeAt(context) == type)
    {
        BaseRenderer* renderer = context.CurrentRenderer();
        // Read before visibleIndex moves on, since it looks at the current entry. Moving on before
        // the shadow test makes a filtered renderer count as handled.
        const float lodFade = context.CurrentLODFade();
        ++context.visibleIndex;
        if ((context.flags & kExtractShadowCastersOnly) && renderer->GetCastShadows() == 0)
            continue;
        const DeprecatedSourceData source = {renderer, lodFade, uint32_t(context.nodeIndex), &context.allocator};
        const int written = renderer->AddAsRenderNode(*context.queue, source);
        // The result is the last slot written: a renderer that starts at 10 and fills 10 and 11
        // returns 11, and the next one starts at 12. After -1 the slot is used again.
        if (written != -1)
            context.nodeIndex = written + 1;
    }
}

// ---- extraction

namespace
{
// Nodes of renderers with their own property values take a reference to them. Done once the nodes
// are final: a node slot that preparation abandoned or that compaction copied from is dropped
// without cleanup, so it must hold no reference.
void AttachRendererCustomProperties(RenderNodeQueue& queue, uint32_t begin, uint32_t end)
{
    if (BaseRenderer::GetCustomPropertiesHolderCount() == 0)
        return;
    for (uint32_t i = begin; i < end; ++i)
    {
        RenderNode& node = queue.GetNode(i);
        // Nodes without a renderer are passed over, and so are those that already hold a sheet,
        // which keeps a second pass over the same nodes from taking a second reference. Cleanup
        // gives the reference back.
        if (node.renderer == nullptr || node.sharedCustomProperties != nullptr)
            continue;
        SharedShaderPropertySheet* sheet = node.renderer->GetCustomProperties();
        if (sheet == nullptr)
            continue;
        sheet->Retain();
        node.sharedCustomProperties = sheet;
        node.customProperties = sheet;
        node.customPropertiesHash = sheet->GetHash();
        node.customPropertiesLayoutHash = sheet->GetLayoutHash();
    }
}
} // namespace

// Appends nodes for a given array of renderers on the calling thread, with no LOD fade. Room is
// made for one node per renderer and trimmed afterwards, since some may yield none. The pointers
// must not be null.
void AddRenderersToRenderNodeQueue(BaseRenderer* const* renderers, size_t count, RenderNodeQueue& queue)
{
    dynamic_array<RenderNode>& nodes = queue.GetNodes();
    uint32_t nodeCount = queue.GetNodeCount();
    const uint32_t firstNode = nodeCount;
    nodes.resize_initialized(size_t(nodeCount) + count, RenderNode(), kExactResize);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    for (size_t i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = renderers[i];
        renderer->RendererCullingCallback();
        const DeprecatedSourceData source = {renderer, kLODFadeDisabled, nodeCount, &allocator};
        if (renderer->AddAsRenderNode(queue, source) != -1)
            ++nodeCount;
    }
    queue.SetNodeCount(nodeCount);
    if (nodes.size() != nodeCount)
        nodes.resize_initialized(nodeCount, RenderNode(), kExactResize);
    AttachRendererCustomProperties(queue, firstNode, nodeCount);
}

namespace
{
PrepareRenderNodesFunction ThreadedFor(RendererType type)
{
    const RenderNodeCallbacks& entry = gRenderNodeCallbacks[type];
    return entry.mainThread != nullptr && entry.threaded != nullptr ? entry.threaded
                                                                    : &PrepareRenderNodesQueueToMainThread;
}

PrepareRenderNodesFunction MainThreadFor(RendererType type)
{
    const RenderNodeCallbacks& entry = gRenderNodeCallbacks[type];
    return entry.mainThread != nullptr ? entry.mainThread : &PrepareRenderNodesOnMainThreadDeprecated;
}

// Handles the renderers numbered startIndex up to the range's end and writes nodes from the slot
// with that same number, so jobs fill separate stretches of one array without locking. Slots left
// over are closed later by CopyNodesIntoJobGaps.
void ExecuteRenderQueueJob(void* userData, unsigned job)
{
    RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(userData);
    RenderNodeQueuePrepareThreadContext& thread = context.threads[job];
    const BlockRange& range = context.ranges[job];
    const uint64_t rangeStart = range.startIndex;
    const uint64_t rangeEnd = range.startIndex + range.rangeSize;
    // Each job makes the node slots of its own range (past the queue's earlier nodes) before it
    // fills them, so the first touch of a fresh block runs on every worker, not on the caller first.
    for (uint64_t i = std::max<uint64_t>(rangeStart, context.baseNodeCount); i < rangeEnd; ++i)
        new (thread.nodes + i) RenderNode();
    // Renderers are numbered across the lists in order; this job walks its share of each.
    uint64_t listOffset = 0;
    for (int l = 0; l < kRendererCullGroupCount && listOffset < rangeEnd; ++l)
    {
        const ExtractionList& list = context.lists[l];
        const uint64_t listEnd = listOffset + list.size;
        if (listEnd > rangeStart && list.size != 0)
        {
            thread.listIndex = l;
            thread.visibleIndices = list.indices;
            thread.sceneNodes = list.sceneNodes;
            // Turns the job's range into positions in this list. With lists of 100 and 60 and the
            // range 64 to 128, the job takes 64 to 99 of the first list, then 0 to 27 of the
            // second. nodeIndex simply runs on from one list to the next.
            thread.visibleIndex = int(rangeStart > listOffset ? rangeStart - listOffset : 0);
            thread.visibleEnd = int(std::min<uint64_t>(list.size, rangeEnd - listOffset));
            while (thread.visibleIndex < thread.visibleEnd)
            {
                const int before = thread.visibleIndex;
                const int firstNode = thread.nodeIndex;
                // The function is chosen again for each run, takes renderers from visibleIndex on
                // and moves both indices. The values saved above tell ApplyLODFades which
                // renderers and nodes belong to this call.
                ThreadedFor(TypeAt(thread))(thread);
                ApplyLODFades(thread, before, firstNode);
                // A preparation that handles nothing would stall the walk: hand the renderer on.
                if (thread.visibleIndex == before)
                {
                    QueuePrepareNodeToMainThread(thread);
                    ++thread.visibleIndex;
                }
            }
        }
        listOffset = listEnd;
    }
}

// Moves nodes from the ends of later ranges into the gaps that jobs left, so that nodes are
// contiguous from 0.
void CopyNodesIntoJobGaps(void* userData)
{
    RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(userData);
    BlockRange written[kMaximumBlockRangeCount];
    for (int j = 0; j < context.jobCount; ++j)
    {
        written[j] = context.ranges[j];
        // A job fills its range from the front, so what it wrote is the stretch from the range's
        // start up to its nodeIndex.
        written[j].rangeSize = uint64_t(context.threads[j].nodeIndex) - context.ranges[j].startIndex;
    }
    RenderNode* nodes = context.queue->GetNodes().data();
    for (int j = 0; j + 1 < context.jobCount; ++j)
    {
        uint64_t position = written[j].startIndex + written[j].rangeSize;
        const uint64_t gapEnd = context.ranges[j + 1].startIndex;
        while (position < gapEnd)
        {
            // Takes the last node of the ranges after j. With ranges 0 to 127 and 128 to 255 and
            // 100 and 50 nodes written, slots 100 to 127 are filled from 177 down to 150, leaving
            // 150 nodes in a row. Renderer order is not kept.
            const int64_t from = BlockRangeInternal::PopLastNodeIndex(written, context.jobCount, j);
            // The later ranges have no nodes left, so the gap is the end of the array.
            if (from < 0)
                break;
            nodes[position++] = nodes[from];
            ++written[j].rangeSize;
        }
    }
    context.queue->SetNodeCount(uint32_t(BlockRangeInternal::GetSizeFromLastBlockRange(written, context.jobCount)));
}
} // namespace

namespace
{
// Sets up the context and starts the jobs. It returns null when nothing is visible or the node
// block cannot be had, and EndRenderQueueExtraction accepts that null.
RenderNodeQueuePrepareContext* BeginExtraction(RenderNodeQueue& queue,
                                               const ExtractionList (&lists)[kRendererCullGroupCount], uint32_t flags,
                                               const LODDataArray* lodDataArray, size_t lodDataArrayCount)
{
    size_t count = 0;
    for (const ExtractionList& list : lists)
        count += list.size;
    if (count == 0)
        return nullptr;
    const uint32_t baseNodeCount = queue.GetNodeCount();
    // The slots are made by the jobs (ExecuteRenderQueueJob), which together cover [0, count). A
    // block that cannot be had extracts nothing: the jobs would write past the queue's nodes.
    if (!queue.GetNodes().resize_for_overwrite(count, kExactResize))
        return nullptr;
    RenderNodeQueuePrepareContext* context = TAVLO_NEW(RenderNodeQueuePrepareContext, kMemDefault)();
    context->queue = &queue;
    for (int l = 0; l < kRendererCullGroupCount; ++l)
        context->lists[l] = lists[l];
    context->flags = flags;
    context->baseNodeCount = baseNodeCount;
    InitLightProbeContext(context->lightProbes, GetLightmapSettingsPtr(), GetRenderSettingsPtr());
    context->jobCount =
        ConfigureBlockRangesWithMinIndicesPerJob(context->ranges, int64_t(count), kMinimumRenderersPerJob);
    for (int j = 0; j < context->jobCount; ++j)
    {
        RenderNodeQueuePrepareThreadContext& thread = context->threads[j];
        // A raw pointer into the node array, so the array must not be resized while the jobs run.
        thread.nodes = queue.GetNodes().data();
        thread.nodeIndex = int(context->ranges[j].startIndex);
        thread.allocator.Initialize(queue.GetPageAllocator());
        thread.flags = flags;
        thread.queue = &queue;
        thread.lodDataArray = lodDataArray;
        // A count of 0 switches fades off in LODFadeOf and ApplyLODFades, so neither looks at a
        // null array.
        thread.lodDataArrayCount = lodDataArray != nullptr ? lodDataArrayCount : 0;
        thread.lightProbeContext = &context->lightProbes;
    }
    if (!JobQueueCreated())
    {
        // Nothing started a job queue yet: the same jobs run here, one after the other.
        for (int j = 0; j < context->jobCount; ++j)
            ExecuteRenderQueueJob(context, unsigned(j));
        CopyNodesIntoJobGaps(context);
        return context;
    }
    // CopyNodesIntoJobGaps is passed as the step to run after all the jobs, since it needs their
    // final nodeIndex values. The fence covers it too.
    ScheduleJobForEachInternal(context->fence, &ExecuteRenderQueueJob, context, context->jobCount,
                               &CopyNodesIntoJobGaps);
    return context;
}
} // namespace

RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const RendererScene& scene,
                                                          const int* visibleHandles, size_t count, uint32_t flags)
{
    ExtractionList lists[kRendererCullGroupCount];
    lists[0].indices = visibleHandles;
    lists[0].size = count;
    // An empty scene has no node 0 to point at.
    lists[0].sceneNodes = scene.GetRendererCount() > 0 ? &scene.GetNode(0) : nullptr;
    return BeginExtraction(queue, lists, flags, nullptr, 0);
}

RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const RendererCullData& cullData,
                                                          const CullingOutput& visible, uint32_t flags,
                                                          const LODDataArray* lodDataArray, size_t lodDataArrayCount)
{
    ExtractionList lists[kRendererCullGroupCount];
    for (int l = 0; l < kRendererCullGroupCount; ++l)
    {
        lists[l].indices = visible.visible[l].indices;
        lists[l].size = size_t(visible.visible[l].size);
        lists[l].sceneNodes = cullData.groups[l].sceneNodes;
    }
    return BeginExtraction(queue, lists, flags, lodDataArray, lodDataArrayCount);
}

// Takes the lists, scene nodes and LOD data from one cull. These are borrowed, so the results must
// outlive the matching EndRenderQueueExtraction.
RenderNodeQueuePrepareContext* BeginRenderQueueExtraction(RenderNodeQueue& queue, const CullResults& results,
                                                          uint32_t flags)
{
    return BeginRenderQueueExtraction(queue, results.rendererCullData, results.cullingOutput, flags,
                                      results.sceneCullParameters.lodDataArray,
                                      results.sceneCullParameters.lodDataArrayCount);
}

// Finishes an extraction on the main thread and frees the context. Returns whether the queue's
// total differs from its node count before the extraction; a null context gives false.
bool EndRenderQueueExtraction(RenderNodeQueuePrepareContext* context)
{
    if (context == nullptr)
        return false;
    SyncFenceNoClear(context->fence);
    ClearFenceWithoutSync(context->fence);
    RenderNodeQueue& queue = *context->queue;
    uint32_t nodeCount = queue.GetNodeCount();
    for (int j = 0; j < context->jobCount; ++j)
    {
        RenderNodeQueuePrepareThreadContext& thread = context->threads[j];
        thread.nodes = queue.GetNodes().data();
        // The job contexts are reused one after the other, each starting at the first free slot
        // behind the nodes packed so far.
        thread.nodeIndex = int(nodeCount);
        for (uint64_t entry : thread.mainThreadQueue)
        {
            const ExtractionList& list = context->lists[entry & 0xFFFFFFFFu];
            thread.listIndex = int(entry & 0xFFFFFFFFu);
            thread.visibleIndices = list.indices;
            thread.sceneNodes = list.sceneNodes;
            thread.visibleIndex = int(entry >> 32);
            // A window of one renderer: queued entries need not be neighbours, so a function that
            // handles whole runs must stop after this one.
            thread.visibleEnd = thread.visibleIndex + 1;
            while (thread.visibleIndex < thread.visibleEnd)
            {
                const int before = thread.visibleIndex;
                const int firstNode = thread.nodeIndex;
                MainThreadFor(TypeAt(thread))(thread);
                ApplyLODFades(thread, before, firstNode);
                // Nobody is left to hand the renderer to, so one that its function did not handle
                // gets no node.
                if (thread.visibleIndex == before)
                    ++thread.visibleIndex;
            }
        }
        nodeCount = uint32_t(thread.nodeIndex);
    }
    queue.SetNodeCount(nodeCount);
    // Projector nodes follow the renderers' in ascending render queue.
    uint32_t projectorCount = 0;
    const RenderManager* manager = GetRenderManagerPtr();
    if ((context->flags & kExtractProjectors) != 0 && s_PrepareProjectorNode != nullptr && manager != nullptr &&
        !manager->GetCameraProjectors().empty())
    {
        // Room for every projector, trimmed below to those that produced a node. A projector whose
        // function returns false leaves its slot to the next one.
        queue.GetNodes().resize_initialized(nodeCount + manager->GetCameraProjectors().size(), RenderNode(),
                                            kExactResize);
        for (const auto& entry : manager->GetCameraProjectors())
            if (entry.second != nullptr && s_PrepareProjectorNode(entry.first, nodeCount + projectorCount,
                                                                  *entry.second, queue, context->threads[0].allocator))
                ++projectorCount;
    }
    queue.SetProjectorNodeCount(projectorCount);
    queue.GetNodes().resize_initialized(nodeCount + projectorCount, RenderNode(), kExactResize);
    // Waits until the nodes have their final places, and stops before the projector nodes.
    AttachRendererCustomProperties(queue, 0, nodeCount);
    const bool changed = nodeCount + projectorCount != context->baseNodeCount;
    TAVLO_DELETE(context, kMemDefault);
    return changed;
}
