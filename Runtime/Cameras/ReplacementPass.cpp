/*
 * Draws a scene's nodes with a replacement shader in two phases. Preparing turns each usable
 * material slot into an item that holds indices into the scene's node queue, and performing sorts
 * the items and hands them to render jobs, which look the nodes and materials up again by those
 * indices. The queue must therefore keep its order between the two phases. The free functions at
 * the end make a pass, prepare it, perform it and release it, in that order.
 */
#include "Runtime/Cameras/ReplacementPass.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
// Atomic because passes may be made on several threads; it is a plain tally and orders no other
// memory.
std::atomic<uint32_t> s_ReplacementPassCreatedCount{0};

// Null for a slot out of range, a node without materials, an ID of zero or an object that is not a
// material. Preparing and drawing both resolve the slot here, so both have to cope with null.
Material* ReplacementMaterialOf(const RenderNode& node, int materialIndex)
{
    if (materialIndex < 0 || materialIndex >= node.materialCount || node.materials == nullptr)
        return nullptr;
    const int id = node.materials[materialIndex].materialInstanceID;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
}

// Missing build settings forbid batching, while missing player settings do not; graphics jobs turn
// it off.
bool ReplacementDynamicBatchingAllowed()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return build != nullptr && build->enableDynamicBatching && !(player != nullptr && player->graphicsJobs);
}

// With no current camera the view is the identity, so a node's depth is then simply its world z.
Matrix4x4f CurrentWorldToCamera()
{
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
}
} // namespace

ReplacementPass::ReplacementPass(SharedRendererScene& scene) : m_Scene(&scene), m_Items(kMemTempJobAlloc)
{
    // Held until the destructor, because the render jobs reach the node queue through this scene.
    m_Scene->Retain();
    m_WorldToCameraMatrix.SetIdentity();
    s_ReplacementPassCreatedCount.fetch_add(1, std::memory_order_relaxed);
}

ReplacementPass::~ReplacementPass()
{
    m_Scene->Release();
}

void ReplacementPass::Prepare(const Matrix4x4f& worldToCamera, const RenderNodeQueue& queue,
                              const ShaderReplaceData& data)
{
    m_WorldToCameraMatrix = worldToCamera;
    m_DynamicBatching = ReplacementDynamicBatchingAllowed();
    // Only a first guess of one item per node; nodes with several materials make PrepareSubset
    // grow the array.
    m_Items.reserve(queue.GetNodeCount());
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (node.materialCount <= 0)
            continue;
        // The third row of the view matrix gives the view-space z of the bounds' centre. With an
        // identity matrix, a centre at (1, 2, -5) has depth -5. All slots of the node share this
        // depth.
        const Vector3f& c = node.rendererData.m_TransformInfo.worldAABB.m_Center;
        const float depth = worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y +
                            worldToCamera.Get(2, 2) * c.z + worldToCamera.Get(2, 3);
        for (int j = 0; j < node.materialCount; ++j)
            PrepareSubset(i, node, j, depth, data);
    }
}

void ReplacementPass::Prepare(const Matrix4x4f& worldToCamera, const RenderObjectList& list,
                              const RenderNodeQueue& queue, const ShaderReplaceData& data)
{
    m_WorldToCameraMatrix = worldToCamera;
    m_DynamicBatching = ReplacementDynamicBatchingAllowed();
    m_Items.reserve(list.size());
    for (const RenderObjectData& item : list)
    {
        // An item pointing past the end of the queue is dropped, since there is no node to fetch
        // for it.
        if (item.nodeIndex >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        // The list brings its own distance, so no depth is worked out here. The item's material
        // index is range-checked in PrepareSubset.
        if (node.materialCount > 0)
            PrepareSubset(item.nodeIndex, node, item.materialIndex, item.distance, data);
    }
}

void ReplacementPass::PrepareSubset(uint32_t nodeIndex, const RenderNode& node, int materialIndex, float depth,
                                    const ShaderReplaceData& data)
{
    const Material* material = ReplacementMaterialOf(node, materialIndex);
    if (material == nullptr || data.replacementShader == nullptr)
        return;
    // The material's own shader and the replacement data decide the sub-shader; a negative answer
    // leaves this slot undrawn.
    const int subShader = CalculateSubShaderIndexToUse(material, material->GetShader(), data);
    if (subShader < 0)
        return;
    RODataReplacement item;
    item.drawKey =
        CalculateDepthOrReplacementDrawKey(node, node.materials[materialIndex].materialInstanceID, depth, subShader);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = subShader;
    item.shader = data.replacementShader;
    item.materialIndex = materialIndex;
    item.lodFade = node.lodFade;
    item.nodeSortKey = node.rendererData.m_SortingKey;
    item.sortTieBreak = node.sortTieBreak;
    // Room is doubled by hand before the append: a full array of 4 grows to 8, and one with no
    // capacity gets 1.
    if (m_Items.size() == m_Items.capacity())
        m_Items.reserve(m_Items.capacity() == 0 ? 1 : m_Items.capacity() * 2);
    m_Items.push_back(item);
}

void ReplacementPass::PerformRendering(ShaderPassContext& context)
{
    // The lambda captures nothing and gets the pass through its argument. Items equal in all three
    // sort criteria may end up in either order, as std::sort is not stable.
    const auto sort = [](void* pass)
    {
        dynamic_array<RODataReplacement>& items = static_cast<ReplacementPass*>(pass)->m_Items;
        std::sort(items.begin(), items.end(), ROSorterReplacement());
    };
    // The item count is read here, so all preparing has to be finished before this call.
    ExecuteDepthOrReplacementJobs(&ReplacementPass::ReplacementPassJob, *this, sort, this, int(m_Items.size()),
                                  context);
}

void ReplacementPass::ReplacementPassJob(GfxDeviceAsyncCommand::ArgScratch* argScratch,
                                         const GfxDeviceAsyncCommand::Arg* arg)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(argScratch);
    const ReplacementPass& pass = *static_cast<const ReplacementPass*>(arg);
    // A job may bring its own device; otherwise the global one is used. The view matrix is set
    // below in each job for that reason.
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    ShaderPassContext& context = *scratch.passContext;
    RenderNodeQueue& queue = pass.m_Scene->GetRenderNodeQueue();
    RenderLoopStats stats; // not kept
    BatchRenderer batch(stats, queue, pass.m_DynamicBatching);
    device.SetViewMatrix(pass.m_WorldToCameraMatrix);
    // Keeps the job's range inside the array: with 100 items, a job for 8 items from 96 draws 96
    // to 99.
    const int end = std::min(scratch.firstItem + scratch.itemCount, int(pass.m_Items.size()));
    for (int i = std::max(scratch.firstItem, 0); i < end; ++i)
    {
        const RODataReplacement& item = pass.m_Items[size_t(i)];
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        Material* material = ReplacementMaterialOf(node, item.materialIndex);
        const Lumivex::IntShader* form = item.shader->GetLumivexShader();
        // Checked again at draw time, because the job resolves the material and shader afresh; the
        // index test keeps GetSubShader in range.
        if (material == nullptr || form == nullptr || item.subShaderIndex >= form->GetSubShaderCount())
            continue;
        SetupLODFade(device, context, item.lodFade);
        const StaticBatchInfo& batchInfo = node.rendererData.m_StaticBatchInfo;
        int subset = item.materialIndex;
        // A static batch with fewer sub-meshes than materials draws its last sub-mesh for the
        // surplus slots. With 2 sub-meshes starting at 10, slot 3 becomes 1 and draws sub-mesh 11.
        // A count of zero leaves the slot as it is.
        if (batchInfo.subMeshCount != 0 && subset >= int(batchInfo.subMeshCount))
            subset = int(batchInfo.subMeshCount) - 1;
        const Lumivex::SubShader& subShader = form->GetSubShader(item.subShaderIndex);
        for (int p = 0; p < subShader.GetValidPassCount(); ++p)
        {
            batch.ApplyShaderPass(context, *material, item.shader, *subShader.GetPass(p), p, true);
            batch.Add({item.nodeIndex, uint32_t(batchInfo.firstSubMesh) + uint32_t(subset)});
            // Flushed within the loop, so that this draw goes out under its own pass before the
            // next one is applied.
            batch.Flush();
        }
    }
    // Leaves the context with instancing off, whatever the applied passes did to the keyword.
    context.keywords.Disable(keywords::Find("INSTANCING_ON"));
}

void RenderSceneShaderReplacement(const RenderObjectList& list, SharedRendererScene& scene,
                                  const ShaderReplaceData& data, ShaderPassContext& context)
{
    // The render jobs would draw with the shader: a null one is refused before anything is made.
    if (data.replacementShader == nullptr)
        return;
    // Allocated rather than kept on the stack, because the jobs take the pass as their argument.
    // After the release below the pointer must not be used.
    ReplacementPass* pass = TAVLO_NEW(ReplacementPass, kMemTempJobAlloc)(scene);
    pass->Prepare(CurrentWorldToCamera(), list, scene.GetRenderNodeQueue(), data);
    pass->PerformRendering(context);
    ReleaseDepthOrReplacementPass(pass);
}

void RenderSceneShaderReplacement(SharedRendererScene& scene, Shader* shader, const char* tag,
                                  ShaderPassContext& context)
{
    if (shader == nullptr)
        return;
    ShaderReplaceData data;
    data.replacementShader = shader;
    // A null or empty name becomes -1 without a tag lookup.
    data.replacementTagID = tag == nullptr || tag[0] == '\0' ? -1 : shadertag::GetShaderTagID(tag);
    ReplacementPass* pass = TAVLO_NEW(ReplacementPass, kMemTempJobAlloc)(scene);
    // This form takes the whole queue and computes each depth itself, unlike the list form.
    pass->Prepare(CurrentWorldToCamera(), scene.GetRenderNodeQueue(), data);
    pass->PerformRendering(context);
    ReleaseDepthOrReplacementPass(pass);
}

void RenderSceneShaderReplacement(const RenderObjectList& list, SharedRendererScene& scene, Shader* shader,
                                  const char* tag, ShaderPassContext& context)
{
    if (shader == nullptr)
        return;
    ShaderReplaceData data;
    data.replacementShader = shader;
    data.replacementTagID = tag == nullptr || tag[0] == '\0' ? -1 : shadertag::GetShaderTagID(tag);
    // The overload taking the data makes the pass, so the creation count rises once.
    RenderSceneShaderReplacement(list, scene, data, context);
}

uint32_t GetReplacementPassCreatedCount()
{
    // A relaxed read: a pass just made on another thread may not be counted yet.
    return s_ReplacementPassCreatedCount.load(std::memory_order_relaxed);
}
