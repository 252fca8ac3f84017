/*
 * Turns renderer nodes into a sorted list of depth draws and records them in parallel. An entry
 * point allocates a pass, prepares its items from the whole queue or from a given list, launches
 * the jobs and drops its own reference, so the pass may live on after the call. Preparing filters
 * out material slots that cannot draw and gives the others a packed key; one job sorts by that
 * key, then the render jobs walk separate ranges of the array. The sort is the last write to the
 * items, and the render jobs wait for its fence.
 */
#include "Runtime/Cameras/DepthPass.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
const int kDepthPassShadowsOnly = 3;
const int kDepthPassDefaultQueue = 2000;

// Looks the material up by instance ID on each call, so preparing and the render job both have to
// handle null: a slot out of range, an ID of 0, or an ID that does not lead to a Material.
Material* DepthPassMaterialOf(const RenderNode& node, int materialIndex)
{
    if (materialIndex < 0 || materialIndex >= node.materialCount || node.materials == nullptr)
        return nullptr;
    const int id = node.materials[materialIndex].materialInstanceID;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
}

float DepthPassViewZ(const Matrix4x4f& worldToCamera, const RenderNode& node)
{
    const Vector3f& c = node.rendererData.m_TransformInfo.worldAABB.m_Center;
    return worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y + worldToCamera.Get(2, 2) * c.z +
           worldToCamera.Get(2, 3);
}

// Missing build settings turn batching off, while missing player settings do not block it; enabled
// graphics jobs do.
bool DepthPassDynamicBatchingAllowed(bool forbid)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return !forbid && build != nullptr && build->enableDynamicBatching && !(player != nullptr && player->graphicsJobs);
}

// Doubles the capacity by hand (0, 1, 2, 4, 8). The item must not be a reference into the same
// array, because reserve can move the storage before the copy is made.
template<class Item>
void AppendDepthOrReplacementItem(dynamic_array<Item>& items, const Item& item)
{
    if (items.size() == items.capacity())
        items.reserve(items.capacity() == 0 ? 1 : items.capacity() * 2);
    items.push_back(item);
}
} // namespace

// Higher fields win: sub-shader, then static-batch mesh, then depth, then material, so members of
// one static batch stay together before distance counts. The identifiers are cut to a few bits, so
// different meshes or materials can share a key; that affects only the order, as the render job
// compares the real material and shader pointers before it joins draws.
uint64_t CalculateDepthOrReplacementDrawKey(const RenderNode& node, int materialInstanceID, float depth,
                                            int subShaderIndex)
{
    uint32_t depthBits;
    // Copies the raw float bits, whose order follows magnitude for values of the same sign. A
    // depth of -1 gives 0xBF800000 >> 22 = 0x2FE and -4 gives 0x302, so -1 sorts first; -4 and -5
    // both give 0x302 and tie.
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    const StaticBatchInfo& batch = node.rendererData.m_StaticBatchInfo;
    const uint64_t batchMesh = batch.subMeshCount != 0 ? uint64_t(node.meshID & 0x3FFF) : 0x3FFF;
    return uint64_t(node.meshID & 0xFFFF) | uint64_t(batch.firstSubMesh & 0xFF) << 16 |
           uint64_t((uint32_t(materialInstanceID) >> 1) & 0xFF) << 24 | uint64_t(depthBits >> 22) << 32 |
           batchMesh << 42 | uint64_t(uint32_t(subShaderIndex) & 0xFF) << 56;
}

int CalculateDepthOrReplacementJobRanges(int itemCount, int threadCount, DepthOrReplacementJobRange* ranges)
{
    const int n = std::max(itemCount, 0);
    // With 8 threads, 515 items give min(515 / 256 + 1, 8) = 3 jobs, while 0 items still give one
    // job with an empty range.
    const int jobs = std::max(std::min(n / kDepthOrReplacementItemsPerJob + 1, threadCount), 1);
    if (ranges != nullptr)
    {
        const int each = n / jobs;
        for (int i = 0; i < jobs; ++i)
        {
            ranges[i].firstItem = i * each;
            ranges[i].itemCount = each;
        }
        // The last job takes what integer division left over: 515 items in 3 jobs start at 0, 171
        // and 342, and the last range holds 173.
        ranges[jobs - 1].itemCount = n - ranges[jobs - 1].firstItem;
    }
    return jobs;
}

int GetDepthOrReplacementThreadCount(const ShaderPassContext& context)
{
    return context.jobifiedRendering ? std::max(int(GetJobQueueThreadCount()), 1) : 1;
}

DepthOrReplacementPassScratch::DepthOrReplacementPassScratch(const ShaderPassContext& source)
    : passContext(new ShaderPassContext())
{
    // A private copy lets the job switch keywords without touching the caller's context or that of
    // another job running at the same time.
    passContext->CopyFrom(source);
}

DepthOrReplacementPassScratch::~DepthOrReplacementPassScratch()
{
    delete passContext;
}

void ReleaseDepthOrReplacementPass(GfxDeviceAsyncCommand::Arg* pass)
{
    GetGfxDevice().ReleaseAsyncCommandHeader(pass);
}

void ExecuteDepthOrReplacementJobs(GfxDeviceAsyncCommand::Func job, const GfxDeviceAsyncCommand::Arg& pass,
                                   void (*sortItems)(void*), void* sortData, int itemCount,
                                   const ShaderPassContext& context)
{
    JobFence sortFence;
    // Without a job queue the sort runs right here and the fence keeps its initial state, so the
    // render jobs have nothing to wait for.
    if (JobQueueCreated())
        ScheduleJobInternal(sortFence, sortItems, sortData);
    else
        sortItems(sortData);
    const int threads = GetDepthOrReplacementThreadCount(context);
    dynamic_array<DepthOrReplacementJobRange> ranges(kMemTempJobAlloc);
    ranges.resize_uninitialized(size_t(std::max(threads, 1)));
    const int jobs = CalculateDepthOrReplacementJobRanges(itemCount, threads, ranges.data());
    dynamic_array<DepthOrReplacementPassScratch*> scratches(kMemTempJobAlloc);
    scratches.reserve(size_t(jobs));
    for (int i = 0; i < jobs; ++i)
    {
        DepthOrReplacementPassScratch* scratch = new DepthOrReplacementPassScratch(context);
        scratch->firstItem = ranges[size_t(i)].firstItem;
        scratch->itemCount = ranges[size_t(i)].itemCount;
        scratches.push_back(scratch);
    }
    // Reading the array of derived pointers as base pointers works only while ArgScratch sits at
    // the same address as the scratch itself; another base put in front of it would break this
    // call.
    GetGfxDevice().ExecuteAsync(jobs, job, reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()),
                                &pass, sortFence);
    ClearFenceWithoutSync(sortFence);
    // Jobs may still run on the records: each goes once its last job has released it.
    for (DepthOrReplacementPassScratch* scratch : scratches)
        GfxDevice::ReleaseAsyncScratch(scratch);
}

DepthPass::DepthPass(SharedRendererScene& scene) : m_Scene(&scene), m_Items(kMemTempJobAlloc)
{
    m_Scene->Retain();
    m_WorldToCameraMatrix.SetIdentity();
}

DepthPass::~DepthPass()
{
    m_Scene->Release();
}

// Settings and matrix are read on the calling thread and stored, so the render jobs use one fixed
// snapshot. Neither overload clears the item list: a second call would add to the items already
// there.
void DepthPass::Prepare(const Matrix4x4f& worldToCamera, const RenderNodeQueue& queue, const ShaderReplaceData& data,
                        bool forbidDynamicBatching)
{
    m_WorldToCameraMatrix = worldToCamera;
    const QualitySettings* quality = GetQualitySettingsPtr();
    m_ShadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    m_DynamicBatching = DepthPassDynamicBatchingAllowed(forbidDynamicBatching);
    m_Items.reserve(queue.GetNodeCount());
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        const uint32_t castShadows =
            (node.rendererData.m_RendererFlags & BaseRenderer::kCastShadowsMask) >> BaseRenderer::kCastShadowsShift;
        if (castShadows == kDepthPassShadowsOnly || node.materialCount <= 0)
            continue;
        const float depth = DepthPassViewZ(m_WorldToCameraMatrix, node);
        for (int j = 0; j < node.materialCount; ++j)
            PrepareSubset(i, node, j, depth, data);
    }
}

// Takes the depth from the list entry instead of computing it from the bounds, and leaves the
// choice of renderers to the list: shadows-only nodes are not tested for here.
void DepthPass::Prepare(const Matrix4x4f& worldToCamera, const RenderObjectList& list, const RenderNodeQueue& queue,
                        const ShaderReplaceData& data, bool forbidDynamicBatching)
{
    m_WorldToCameraMatrix = worldToCamera;
    const QualitySettings* quality = GetQualitySettingsPtr();
    m_ShadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    m_DynamicBatching = DepthPassDynamicBatchingAllowed(forbidDynamicBatching);
    m_Items.reserve(list.size());
    for (const RenderObjectData& item : list)
    {
        if (item.nodeIndex >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        if (node.materialCount > 0)
            PrepareSubset(item.nodeIndex, node, item.materialIndex, item.distance, data);
    }
}

void DepthPass::PrepareSubset(uint32_t nodeIndex, const RenderNode& node, int materialIndex, float depth,
                              const ShaderReplaceData& data)
{
    const Material* material = DepthPassMaterialOf(node, materialIndex);
    if (material == nullptr)
        return;
    Shader* materialShader = material->GetShader();
    const Lumivex::IntShader* form = materialShader != nullptr ? materialShader->GetLumivexShader() : nullptr;
    const int customQueue = node.materials[materialIndex].customRenderQueue;
    // The slot's own queue wins when it is 0 or more, then the shader's, then 2000. A slot set to
    // 3000 is thus dropped even when its shader says 2000, and 2500 itself is still drawn.
    const int queue = customQueue >= 0 ? customQueue : form != nullptr ? form->GetQueue() : kDepthPassDefaultQueue;
    if (queue > kDepthPassMaxRenderQueue)
        return;
    const int subShader = CalculateSubShaderIndexToUse(material, materialShader, data);
    if (subShader < 0)
        return;
    Shader* shader = data.replacementShader != nullptr ? data.replacementShader : materialShader;
    const Lumivex::IntShader* drawForm = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    // The index has to be valid in the shader that will draw, which is the replacement shader when
    // there is one, so it is checked against that shader's count.
    if (drawForm == nullptr || subShader >= drawForm->GetSubShaderCount())
        return;
    int passIndex = 0;
    if (shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
        return;
    const RODataDepthPass item = {
        CalculateDepthOrReplacementDrawKey(node, node.materials[materialIndex].materialInstanceID, depth, subShader),
        nodeIndex, subShader, shader, materialIndex};
    AppendDepthOrReplacementItem(m_Items, item);
}

void DepthPass::PerformRendering(ShaderPassContext& context)
{
    // Captures nothing, so it converts to the plain function pointer the launcher takes. std::sort
    // is not stable, so items with equal keys end up in no defined order.
    const auto sort = [](void* pass)
    {
        dynamic_array<RODataDepthPass>& items = static_cast<DepthPass*>(pass)->m_Items;
        std::sort(items.begin(), items.end(), ROSorterDepthPass());
    };
    ExecuteDepthOrReplacementJobs(&DepthPass::DepthPassJob, *this, sort, this, int(m_Items.size()), context);
}

void DepthPass::DepthPassJob(GfxDeviceAsyncCommand::ArgScratch* argScratch, const GfxDeviceAsyncCommand::Arg* arg)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(argScratch);
    const DepthPass& pass = *static_cast<const DepthPass*>(arg);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    ShaderPassContext& context = *scratch.passContext;
    RenderNodeQueue& queue = pass.m_Scene->GetRenderNodeQueue();
    RenderLoopStats stats; // not kept
    BatchRenderer batch(stats, queue, pass.m_DynamicBatching);
    device.SetViewMatrix(pass.m_WorldToCameraMatrix);
    int biasIndex = -1;
    if (IsVectorBuiltinParam("tavlo_LightShadowBias", &biasIndex))
        device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(biasIndex), Vector4f(0, 0, 0, 0));
    SetShadowsKeywords(context, kLightDirectional, kShadowHard, pass.m_ShadowProjection, false, true);

    const Material* stateMaterial = nullptr;
    const Shader* stateShader = nullptr;
    const Lumivex::Pass* statePass = nullptr;
    uint32_t stateKey = 0;
    bool haveState = false;
    // The range is clamped to the item array, so an empty one runs no iteration and an oversized
    // one stops at the last item.
    const int end = std::min(scratch.firstItem + scratch.itemCount, int(pass.m_Items.size()));
    for (int i = std::max(scratch.firstItem, 0); i < end; ++i)
    {
        const RODataDepthPass& item = pass.m_Items[size_t(i)];
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        Material* material = DepthPassMaterialOf(node, item.materialIndex);
        if (material == nullptr)
            continue;
        int passIndex = 0;
        Lumivex::Pass* casterPass = item.shader->GetShadowCasterPassToUse(item.subShaderIndex, passIndex);
        if (casterPass == nullptr)
            continue;
        const int fadeClass = LODFadeSignClass(node.lodFade);
        const uint32_t oddNegative =
            (node.rendererData.m_TransformInfo.transformType & kOddNegativeScaleTransform) != 0;
        // Sub-shader in bits 0-14, mirrored scale in bit 15, fade class above. Sub-shader 1,
        // mirrored, class 1 gives 0x18001; class -1 wraps to 0xFFFF in the upper half, which stays
        // distinct from 0 and 1.
        const uint32_t key = (uint32_t(item.subShaderIndex) & 0x7FFF) | oddNegative << 15 | uint32_t(fadeClass) << 16;
        const bool same = haveState && material == stateMaterial && item.shader == stateShader &&
                          casterPass == statePass && key == stateKey && batch.AcceptsNode(node);
        if (!same)
        {
            // Pending nodes must be drawn before keywords and pass change, otherwise they would
            // get the next item's state. The fade keyword comes before ApplyShaderPass because
            // that call works from this context.
            batch.Flush();
            SetupLODFadeKeyword(context, fadeClass);
            batch.ApplyShaderPass(context, *material, item.shader, *casterPass, passIndex, !pass.m_DynamicBatching,
                                  node.batchFlags);
            stateMaterial = material;
            stateShader = item.shader;
            statePass = casterPass;
            stateKey = key;
            haveState = true;
        }
        const StaticBatchInfo& batchInfo = node.rendererData.m_StaticBatchInfo;
        int subset = item.materialIndex;
        // Material slots beyond the batch's sub-meshes redraw its last one: with 2 sub-meshes,
        // slot 3 becomes 1, and with firstSubMesh 10 the draw uses sub-mesh 11.
        if (batchInfo.subMeshCount != 0 && subset >= int(batchInfo.subMeshCount))
            subset = int(batchInfo.subMeshCount) - 1;
        batch.Add({item.nodeIndex, uint32_t(batchInfo.firstSubMesh) + uint32_t(subset)});
    }
    // Nodes added since the last state change are still pending here.
    batch.Flush();
    context.keywords.Disable(keywords::Find("INSTANCING_ON"));
}

void RenderSceneDepthPass(SharedRendererScene& scene, const ShaderReplaceData& data, bool forbidDynamicBatching,
                          ShaderPassContext& context)
{
    const RenderNodeQueue& queue = scene.GetRenderNodeQueue();
    if (queue.GetNodeCount() == 0)
        return;
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    DepthPass* pass = TAVLO_NEW(DepthPass, kMemTempJobAlloc)(scene);
    // Without a current camera the identity matrix is used, so world space serves as view space.
    pass->Prepare(camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity, queue, data,
                  forbidDynamicBatching);
    pass->PerformRendering(context);
    ReleaseDepthOrReplacementPass(pass);
}

void RenderSceneDepthPass(const RenderObjectList& list, SharedRendererScene& scene, const ShaderReplaceData& data,
                          bool forbidDynamicBatching, ShaderPassContext& context)
{
    if (list.empty())
        return;
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    DepthPass* pass = TAVLO_NEW(DepthPass, kMemTempJobAlloc)(scene);
    pass->Prepare(camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity, list,
                  scene.GetRenderNodeQueue(), data, forbidDynamicBatching);
    // The list is read only while preparing, so the caller may change or free it once this call
    // returns.
    pass->PerformRendering(context);
    ReleaseDepthOrReplacementPass(pass);
}
