/*
 * Writes a camera's motion vectors into a temporary texture and publishes it for shaders.
 * DoMotionVectorRenderLoop checks that camera, shader and device can do it, draws a full-screen
 * quad for the camera's own motion, then turns the opaque objects that need their own motion into
 * entries of a reference-counted loop. A job sorts those entries while PerformRendering cuts them
 * into ranges, and MotionVectorRenderLoopJob draws one range per scratch after the sort fence.
 * Entries refer to the loop's object copy by index, so that copy must keep its order until the
 * last job has run.
 */
#include "Runtime/Cameras/MotionVectorRenderLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderObjectSort.h"
#include "Runtime/Cameras/RenderingSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Utilities/QSort.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const Lumivex::FastPropertyName kHasLastPositionData("_HasLastPositionData");
const Lumivex::FastPropertyName kForceNoMotion("_ForceNoMotion");
const Lumivex::FastPropertyName kPreviousM("_PreviousM");
// This matrix and the non-jittered one are set in two places with the same values: on the shared
// material for the quad, and on the batch's sheet for each object.
const Lumivex::FastPropertyName kPreviousVP("_PreviousVP");
const Lumivex::FastPropertyName kNonJitteredVP("_NonJitteredVP");
const Lumivex::FastPropertyName kMotionVectorDepthBias("_MotionVectorDepthBias");
const Lumivex::FastPropertyName kSLPropCameraMotionVectorsTexture("_CameraMotionVectorsTexture");

const int kMotionVectorColorFormat = 13; // two 16-bit float channels
const int kMotionDepthWithStencil = 2;
const float kMotionVectorDepthBiasValue = -0.001f;
// Floor of a job's range: 300 entries on 8 threads make 3 jobs (128, 128 and 44 entries) instead
// of 8 jobs of about 38.
const uint32_t kMotionMinObjectsPerJob = 128;

Material* s_MotionVectorMaterial = nullptr;


// The first pass of the shader's active sub-shader with the motion-vector light mode.
Lumivex::Pass* FindMotionVectorPass(const Shader* shader, int& index)
{
    // index is written only when a pass is found, so callers preset it to -1. A form without
    // sub-shaders must leave here, before the active index is used to fetch one.
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0)
        return nullptr;
    const Lumivex::SubShader& sub = form->GetSubShader(form->GetActiveSubShaderIndex());
    for (int p = 0; p < sub.GetValidPassCount(); ++p)
        if (sub.GetPass(p)->GetLightMode() == Lumivex::kPassMotionVectors)
        {
            index = p;
            return sub.GetPass(p);
        }
    return nullptr;
}

// The motion-vector shader of the graphics settings when it can draw: on, resolving, supported,
// with at least three passes in its active sub-shader.
Shader* UsableMotionVectorShader()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return nullptr;
    const BuiltinShaderSettings& settings = graphics->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
    if (settings.m_Mode == 0 || settings.m_Shader.IsNull())
        return nullptr;
    Shader* shader = settings.m_Shader.GetPtr();
    if (shader == nullptr || !shader->IsSupported())
        return nullptr;
    // The full-screen quad picks pass 1 or 2 by number, so a sub-shader with fewer than three
    // valid passes cannot serve it.
    const Lumivex::IntShader* form = shader->GetLumivexShader();
    if (form == nullptr || form->GetSubShaderCount() == 0 ||
        form->GetSubShader(form->GetActiveSubShaderIndex()).GetValidPassCount() < 3)
        return nullptr;
    return shader;
}

// Resolves the material by instance ID at the time of the call. An index at or past the node's
// count, an ID of 0, or an ID that belongs to another kind of object gives null; such an entry is
// still queued, and the render job skips it.
Material* MotionObjectMaterial(const RenderNode& node, int materialIndex)
{
    if (materialIndex >= node.materialCount || node.materials == nullptr)
        return nullptr;
    const int id = node.materials[materialIndex].materialInstanceID;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
}

// Sorts in place. The number of entries does not change, which is why PerformRendering may read
// the size while this job is still running.
void SortMotionVectorsJob(void* data)
{
    MotionVectorRenderLoop* loop = static_cast<MotionVectorRenderLoop*>(data);
    qsort_internal_sort(loop->m_MotionVectorData.begin(), loop->m_MotionVectorData.end(),
                        MotionVectorRenderLoop::RenderObjectSorter{loop});
}

// fetch_sub returns the count before the decrement, so 1 means the last holder is letting go.
// Acquire-release order makes the other holders' writes visible before the delete. The memory
// label must stay the one the loop was allocated with.
void ReleaseMotionVectorRenderLoop(MotionVectorRenderLoop* loop)
{
    if (std::atomic_ref<int>(loop->refCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(loop, kMemTempJobAlloc);
}

// Keeps just the sign of a fade: 0.3 gives 1, -0.7 gives -1 and 0 gives 0. NaN fails both
// comparisons and gives 0 as well.
float MotionLODFadeSign(float fade)
{
    return fade > 0.0f ? 1.0f : fade < 0.0f ? -1.0f : 0.0f;
}
} // namespace


bool SupportsMotionVectors()
{
    return UsableMotionVectorShader() != nullptr && GetGraphicsCaps().supportsRenderTextureFormat[kMotionVectorColorFormat];
}

// Without graphics settings the cached pointer is returned as it stands, which can be null, so
// callers have to check the result.
Material* GetSharedMotionVectorMaterial()
{
    if (const GraphicsSettings* graphics = GetGraphicsSettingsPtr())
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors)
            .CreateMaterialIfNeeded(&s_MotionVectorMaterial, 3);
    return s_MotionVectorMaterial;
}

Material* ResetMotionVectorMaterial()
{
    Material* material = s_MotionVectorMaterial;
    s_MotionVectorMaterial = nullptr;
    return material;
}

// The projection is converted in place to the device's convention and then multiplied onto the
// view matrix from the left, so a point passes through the view first. With no device the
// projection is used unconverted.
Matrix4x4f GetNonJitteredViewProjectionMatrix(const Camera& camera)
{
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
    {
        const bool openGL = GetGraphicsCaps().usesOpenGLTextureCoords;
        device->CalculateDeviceProjectionMatrix(projection, openGL, !openGL);
    }
    return projection * camera.GetWorldToCameraMatrix();
}

// The added 1 makes up for the integer division: 1003 objects on 4 jobs divide to 250, and 4 * 250
// would leave 3 objects undrawn, while 4 * 251 covers them. A job count of 0 is treated as 1.
uint32_t CalculateMotionVectorObjectsPerJob(uint32_t count, uint32_t jobs)
{
    return std::max(count / std::max(jobs, 1u) + 1, kMotionMinObjectsPerJob);
}

MotionVectorRenderLoop::MotionVectorRenderLoop()
    : m_Objects(kMemTempJobAlloc), m_MotionVectorData(kMemTempJobAlloc), m_Scratches(kMemTempJobAlloc)
{
}

MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    // Gives back the one extra reference per scratch that PerformRendering took; a scratch someone
    // else still holds outlives the loop.
    for (MotionVectorRenderLoopScratch* scratch : m_Scratches)
        GfxDevice::ReleaseAsyncScratch(scratch);
    if (m_MaterialData != nullptr)
        m_MaterialData->Release();
}

// Orders by sorting key, then queue, then rough distance band, then mesh subset key (higher
// first), so that exact distance matters only among objects of the same band and subset.
// objectIndex comes last and settles full ties: an object adds at most one entry, so two entries
// never share an index and the order does not vary between runs.
bool MotionVectorRenderLoop::RenderObjectSorter::operator()(const RPDataMotionVector& a,
                                                              const RPDataMotionVector& b) const
{
    const RenderObjectData& oa = loop->m_Objects[size_t(a.objectIndex)];
    const RenderObjectData& ob = loop->m_Objects[size_t(b.objectIndex)];
    const RenderNodeQueue& queue = *loop->m_Context->nodeQueue;
    const RenderNode& na = queue.GetNode(oa.nodeIndex);
    const RenderNode& nb = queue.GetNode(ob.nodeIndex);
    if (na.rendererData.m_SortingKey != nb.rendererData.m_SortingKey)
        return na.rendererData.m_SortingKey < nb.rendererData.m_SortingKey;
    if (oa.queue != ob.queue)
        return oa.queue < ob.queue;
    const uint32_t bandA = RoughDistanceBand(oa.distance);
    const uint32_t bandB = RoughDistanceBand(ob.distance);
    if (bandA != bandB)
        return bandA < bandB;
    if (oa.meshSubsetKey != ob.meshSubsetKey)
        return oa.meshSubsetKey > ob.meshSubsetKey;
    if (std::isnan(oa.distance) || std::isnan(ob.distance))
        return false;
    if (oa.distance != ob.distance)
        return oa.distance > ob.distance;
    // Canvas batches carry their order in the sort tie-break; other renderers have zero.
    if (na.sortTieBreak != nb.sortTieBreak)
        return na.sortTieBreak > nb.sortTieBreak;
    return a.objectIndex < b.objectIndex;
}

MotionVectorRenderLoopScratch::MotionVectorRenderLoopScratch(const ShaderPassContext& source,
                                                             RenderLoopContext& context)
    : m_Context(&context)
{
    // Each job gets its own copy of the pass context, because several jobs may record at once and
    // change it while they draw. The Retain below is paired with the Release in ThreadedCleanup.
    m_PassContext.CopyFrom(source);
    m_PassContext.allowStencil = false;
    context.Retain();
}

MotionVectorRenderLoopScratch::~MotionVectorRenderLoopScratch()
{
    ThreadedCleanup();
}

// Clears the pointer before releasing, so that the destructor's call after an earlier cleanup
// finds null and does not release the context twice.
void MotionVectorRenderLoopScratch::ThreadedCleanup()
{
    RenderLoopContext* context = m_Context;
    m_Context = nullptr;
    if (context != nullptr)
        context->Release();
}

void MotionVectorRenderLoop::PerformRendering(JobFence& sortFence)
{
    const uint32_t jobs = std::max(GetJobQueueThreadCount(), 1u);
    const uint32_t count = uint32_t(m_MotionVectorData.size());
    const uint32_t perJob = CalculateMotionVectorObjectsPerJob(count, jobs);
    dynamic_array<MotionVectorRenderLoopScratch*> scratches(kMemTempJobAlloc);
    scratches.reserve(jobs);
    uint32_t start = 0;
    // The body runs at least once, so with no entries there is still one scratch, with the empty
    // range 0 to 0, and the device is never handed zero jobs.
    do
    {
        // Made with new and freed by the last ReleaseAsyncScratch, as every job scratch is.
        MotionVectorRenderLoopScratch* scratch = new MotionVectorRenderLoopScratch(GetDefaultPassContext(), *m_Context);
        scratch->m_FirstObject = start;
        // Ranges are half-open and adjoining. With 1000 entries on 4 threads perJob is 251, giving
        // 0-251, 251-502, 502-753 and 753-1000; the minimum trims the last one.
        scratch->m_EndObject = std::min(start + perJob, count);
        start = scratch->m_EndObject;
        ++scratch->refCount; // the loop's own reference, released with the loop
        m_Scratches.push_back(scratch);
        scratches.push_back(scratch);
    } while (start < count && scratches.size() < jobs);
    GetGfxDevice().ExecuteAsync(int(scratches.size()), &MotionVectorRenderLoopJob,
                                reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()), this,
                                sortFence);
    // Returns the references the scratches were created with. The second reference, counted above
    // and kept in m_Scratches, still holds them for jobs that run later.
    for (MotionVectorRenderLoopScratch* scratch : scratches)
        GfxDevice::ReleaseAsyncScratch(scratch);
}

void MotionVectorRenderLoopJob(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
{
    MotionVectorRenderLoopScratch& scratch = *static_cast<MotionVectorRenderLoopScratch*>(base);
    const MotionVectorRenderLoop& loop = *static_cast<const MotionVectorRenderLoop*>(arg);
    // Records into the device assigned to this scratch, or into the current one when none was
    // assigned.
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    RenderNodeQueue& queue = *loop.m_Context->nodeQueue;
    ShaderPassContext& pass = scratch.m_PassContext;
    RenderLoopStats stats;
    BatchRenderer batch(stats, queue, false);
    const uint32_t end = std::min<uint32_t>(scratch.m_EndObject, uint32_t(loop.m_MotionVectorData.size()));
    for (uint32_t i = scratch.m_FirstObject; i < end; ++i)
    {
        const RPDataMotionVector& entry = loop.m_MotionVectorData[i];
        const RenderObjectData& object = loop.m_Objects[size_t(entry.objectIndex)];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // Whatever is pending must be drawn with the state it was queued under, so the batch is
        // emptied before the fade, the winding and the sheet values change for the next object.
        batch.Flush();
        SetupLODFade(device, pass, MotionLODFadeSign(node.lodFade));
        SetupOddNegativeScale(device, (node.rendererData.m_TransformInfo.transformType & kOddNegativeScaleTransform) != 0);
        // Each object's own values wait in the batch's pending sheet and reach the device with its
        // pass; the shared pass context keeps none of them.
        const uint32_t flags = node.rendererData.m_RendererFlags;
        ApplyBuiltinInstanceProperty& sheet = batch.GetBuiltinProperties();
        sheet.SetSheetFloat(kHasLastPositionData, (flags & kRendererFlagHasLastPositionData) != 0 ? 1.0f : 0.0f);
        // Mode 2 objects are drawn with this at 1, which asks the shader for no motion; objects of
        // the other modes get 0.
        sheet.SetSheetFloat(kForceNoMotion, GetMotionVectorMode(flags) == 2 ? 1.0f : 0.0f);
        sheet.SetSheetFloat(kMotionVectorDepthBias, kMotionVectorDepthBiasValue);
        sheet.SetSheetMatrix(kNonJitteredVP, entry.nonJitteredViewProjection);
        sheet.SetSheetMatrix(kPreviousVP, entry.previousViewProjection);
        sheet.SetSheetMatrix(kPreviousM, entry.previousWorldMatrix);
        if (entry.material == nullptr || entry.pass == nullptr)
            continue;
        // A renderer with last-position data may draw it through its node's single-draw override.
        batch.RenderSingleWithPass(pass, *entry.material, entry.shader, *entry.pass, entry.passIndex, object.nodeIndex,
                                   object.subsetIndex, (flags & kRendererFlagHasLastPositionData) != 0);
    }
    batch.Flush();
    device.SetBackfaceMode(false);
    // Counted locally and added once at the end, atomically, since the jobs of one loop share
    // these statistics.
    stats.AddAtomicallyTo(loop.m_Context->stats);
}

void DoMotionVectorRenderLoop(RenderLoopContext& context)
{
    Camera* camera = context.camera;
    // Both bits are required: 1 | 4 is 5, so a mode of 5 or 7 passes the test below, while 4 alone
    // does not.
    const int wanted = kDepthTextureModeDepth | kDepthTextureModeMotionVectors;
    if (camera == nullptr || context.nodeQueue == nullptr || (camera->GetDepthTextureMode() & wanted) != wanted ||
        !SupportsMotionVectors())
        return;
    if (UsableMotionVectorShader() == nullptr)
        return;
    Material* material = GetSharedMotionVectorMaterial();
    if (material == nullptr)
        return;
    int mvPassIndex = -1;
    Lumivex::Pass* mvPass = FindMotionVectorPass(material->GetShader(), mvPassIndex);
    if (mvPass == nullptr)
        return;

    RenderTexture* target = camera->GetCurrentTargetTexture();
    // The motion texture has a single sample, and a depth surface has to match its colour surface
    // in sample count. A target with 2 or more samples, or no target texture at all, therefore
    // gets a depth buffer made with the motion texture.
    const bool ownDepth = target == nullptr || target->GetAntiAliasing() >= 2;
    int width = target != nullptr ? target->GetWidth() : 0;
    int height = target != nullptr ? target->GetHeight() : 0;
    if (ownDepth)
    {
        const RectInt viewport = camera->GetScreenViewportRectInt();
        width = viewport.width;
        height = viewport.height;
    }
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTempBuffer(width, height, ownDepth ? kMotionDepthWithStencil : 0,
                                              kMotionVectorColorFormat, 0, 0, 0, 1)
                        : nullptr;
    // No texture to be had: the step draws nothing and leaves the published texture alone.
    if (texture == nullptr)
        return;
    texture->Create();
    AddRenderLoopTempBuffer(context.renderLoop, kRenderLoopMotionVectorBuffer, texture);

    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    const Matrix4x4f prevVP = camera->GetPreviousViewProjectionMatrix();
    const Matrix4x4f nonJitteredVP = GetNonJitteredViewProjectionMatrix(*camera);

    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderSurfaceHandle depth = ownDepth ? texture->GetDepthSurfaceHandle() : target->GetDepthSurfaceHandle();
    RenderTexture* textures[1] = {texture};
    RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0, 0);
    {
        DeviceViewProjMatricesState saved(device);
        LoadFullScreenOrthoMatrix(device, 0.0f, camera->GetProjectionFar());
        material->SetMatrix(kPreviousVP, prevVP);
        material->SetMatrix(kNonJitteredVP, nonJitteredVP);
        // Pass 2 serves the case where the motion texture has its own, still unfilled depth; pass
        // 1 runs against the target's existing depth.
        const ChannelAssigns* channels = material->SetPassSlow(ownDepth ? 2 : 1, GetDefaultPassContext(), 0, true);
        RenderFullScreenQuad(device, *camera, channels, Rectf(0.0f, 0.0f, float(width), float(height)),
                             camera->GetProjectionNear());
    }

    MotionVectorRenderLoop* loop = TAVLO_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)();
    loop->m_Context = &context;
    // The sorter and the render jobs index this copy, not the context's list, so the indices
    // stored in the entries stay valid for as long as the loop lives.
    loop->m_Objects.assign(context.opaqueObjects.begin(), context.opaqueObjects.end());
    loop->m_MaterialData = materialData;
    loop->m_MotionVectorData.reserve(loop->m_Objects.size());
    const RenderNodeQueue& queue = *context.nodeQueue;
    for (size_t k = 0; k < loop->m_Objects.size(); ++k)
    {
        const RenderObjectData& object = loop->m_Objects[k];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const uint32_t flags = node.rendererData.m_RendererFlags;
        const int mode = GetMotionVectorMode(flags);
        // Mode 0 wants camera motion alone, which the quad has already written for these pixels.
        if (mode == 0)
            continue;
        int ownIndex = -1;
        Lumivex::Pass* ownPass = FindMotionVectorPass(object.shader, ownIndex);
        const TransformInfo& transform = node.rendererData.m_TransformInfo;
        // The quad is already right for an object at rest, so one whose current and previous
        // matrices agree within 1e-5 is left out. It is drawn anyway if it supplies last
        // positions, has a motion pass of its own, or forces no motion, since the quad's camera
        // motion would be wrong for it.
        const bool draw = (flags & kRendererFlagHasLastPositionData) != 0 || ownPass != nullptr ||
                          !CompareApproximately(transform.worldMatrix, transform.prevWorldMatrix, 1e-5f) ||
                          mode == 2;
        if (!draw)
            continue;
        RPDataMotionVector entry;
        // A shader with its own motion pass is drawn with the object's material, so its own vertex
        // work is part of the motion; other objects share the built-in material and pass.
        if (ownPass != nullptr)
        {
            entry.material = MotionObjectMaterial(node, object.materialIndex);
            entry.shader = object.shader;
            entry.pass = ownPass;
            entry.passIndex = ownIndex;
        }
        else
        {
            entry.material = material;
            entry.shader = material->GetShader();
            entry.pass = mvPass;
            entry.passIndex = mvPassIndex;
        }
        // An index into m_Objects, not the entry's own position: sorting moves the entries and
        // leaves the objects where they are.
        entry.objectIndex = int32_t(k);
        entry.previousViewProjection = prevVP;
        entry.previousWorldMatrix = transform.prevWorldMatrix;
        entry.nonJitteredViewProjection = nonJitteredVP;
        loop->m_MotionVectorData.push_back(entry);
    }

    // The sort job holds only the loop; the device either finishes it before running the jobs
    // here or keeps its own reference to the loop until its jobs, which wait for the sort, ran.
    JobFence sortFence;
    // Without a job queue the sort runs here at once and sortFence stays empty, so the render jobs
    // have nothing to wait for.
    if (JobQueueCreated())
        ScheduleJobDependsInternal(sortFence, &SortMotionVectorsJob, loop, JobFence());
    else
        SortMotionVectorsJob(loop);
    loop->PerformRendering(sortFence);
    // Drops this function's own reference. The loop may be deleted right here, so it must not be
    // used after this call.
    ReleaseMotionVectorRenderLoop(loop);
    ClearFenceWithoutSync(sortFence);

    // The texture has to stop being the render target before it is published for shaders to read.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    GetDefaultPassContext().properties.SetTexture(kSLPropCameraMotionVectorsTexture, texture);
}
