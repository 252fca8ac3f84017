/*
 * Draws a camera's opaque objects into four G-buffer targets, adds reflections and lighting from
 * them, and passes what it cannot draw to the forward list. DoDeferredRenderLoop drives it with a
 * reference-counted loop object: a sort job fixes the object order, a collect job picks the
 * forward objects and fills per-object flags, and draw jobs then each take a range of the sorted
 * list. The flags are indexed by sorted position, so sort, collect and draw have to run in that
 * order. Each drawn object also leaves a stencil value that later stages test.
 */
#include "Runtime/Cameras/DeferredRenderLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DrawStateKey.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/PerObjectDrawSetup.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderObjectSort.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Utilities/QSort.h"
#include "Runtime/Core/Utilities/ScopeExit.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

namespace DeferredPrivate
{
// Both materials are created on first request by the getters below and shared by all renders. They
// can stay null, so users have to test them.
Material* s_LightMaterial = nullptr;
Material* s_ReflectionsMaterial = nullptr;

const Lumivex::FastPropertyName kSLPropLightPos("_LightPos");
const Lumivex::FastPropertyName kSLPropLightDir("_LightDir");
const Lumivex::FastPropertyName kSLPropLightColor("_LightColor");
const Lumivex::FastPropertyName kSLPropLightTexture0("_LightTexture0");
const Lumivex::FastPropertyName kSLPropLightBuffer("_LightBuffer");
// 1 for draws that cover the screen with a quad, 0 for draws of real geometry such as a probe's
// cube.
const Lumivex::FastPropertyName kSLPropLightAsQuad("_LightAsQuad");
const Lumivex::FastPropertyName kSLPropStencilNonBackground("_StencilNonBackground");
const Lumivex::FastPropertyName kSLPropShadowMapTexture("_ShadowMapTexture");
const Lumivex::FastPropertyName kSLPropCameraDepthTexture("_CameraDepthTexture");
const Lumivex::FastPropertyName kSLPropCameraNormalsTexture("_CameraNormalsTexture");
const Lumivex::FastPropertyName kSLPropLastCameraDepthTexture("_LastCameraDepthTexture");
const Lumivex::FastPropertyName kSLPropLastCameraNormalsTexture("_LastCameraNormalsTexture");
const Lumivex::FastPropertyName kSLPropCameraReflectionsTexture("_CameraReflectionsTexture");
// The index matches the gbuffer array of RenderGBuffer; entry 3 is the emission target that
// reflections are added to.
const Lumivex::FastPropertyName kSLPropMainCameraGBufferTexture[4] = {
    Lumivex::FastPropertyName("_CameraGBufferTexture0"), Lumivex::FastPropertyName("_CameraGBufferTexture1"),
    Lumivex::FastPropertyName("_CameraGBufferTexture2"), Lumivex::FastPropertyName("_CameraGBufferTexture3")};
const Lumivex::FastPropertyName kSLPropSrcBlend("_SrcBlend");
const Lumivex::FastPropertyName kSLPropDstBlend("_DstBlend");
} // namespace DeferredPrivate

using namespace DeferredPrivate;

namespace
{
// Without lightmap settings, lightmapped objects bind no texture.
const SharedLightmapSettingsData s_NoLightmapSettings;

// False without build settings, and also under jobified rendering whatever the build settings say.
bool DynamicBatchingAllowed()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->enableDynamicBatching && !GetDefaultPassContext().jobifiedRendering;
}

// Lives on the stack of DoDeferredRenderLoop, so the sort has to finish before that function
// returns.
struct SortJobData
{
    DeferredRenderLoop* loop;
    RenderDeferredObjectSorter sorter;
};

// The comparison dereferences the queue, so without one the list is left unsorted.
void SortJob(void* data)
{
    SortJobData* job = static_cast<SortJobData*>(data);
    if (job->sorter.queue != nullptr)
        qsort_internal_sort(job->loop->m_Objects.begin(), job->loop->m_Objects.end(), job->sorter);
}

void CollectJob(void* data)
{
    CollectForwardObjectsJob(static_cast<CollectForwardObjectsHeader*>(data));
}

// Whether a node's per-renderer properties fit the current batch: the same values, or, in an
// instanced batch, the same layout taken per instance or sheets that are both taken per instance
// (no sheet always is).
struct DeferredBatchProperties
{
    // Hash of the values of the node that started the batch. Fits does not update it when it
    // accepts a node with other values.
    uint32_t hash = 0;
    uint32_t layout = 0;
    // Whether the properties accepted so far can be taken per instance. It is true for a batch
    // that is not instanced, where Fits does not consult it.
    bool perInstance = true;

    // A layout hash of 0 is treated like having no properties: there is nothing that could not be
    // taken per instance.
    static bool PerInstance(const RenderNode& node, const BatchRenderer& batch)
    {
        return node.customProperties == nullptr || node.customPropertiesLayoutHash == 0 ||
               batch.GetInstancedPropInfo().IsInstanceable(*node.customProperties);
    }
    void Start(const RenderNode& node, const BatchRenderer& batch)
    {
        hash = node.customPropertiesHash;
        layout = node.customPropertiesLayoutHash;
        perInstance = !batch.IsInstanced() || PerInstance(node, batch);
    }
    // Equal values fit any batch, and different values need an instanced one. Say the batch began
    // with hash 7, layout 3, per instance: a node with hash 9 and layout 3 fits, and one with
    // layout 4 fits only if its own sheet can be taken per instance too.
    bool Fits(const RenderNode& node, const BatchRenderer& batch)
    {
        if (node.customPropertiesHash == hash)
            return true;
        if (!batch.IsInstanced())
            return false;
        if (node.customPropertiesLayoutHash == layout)
            return perInstance;
        const bool before = perInstance;
        // The new layout is stored even when the answer is false. That does no harm as long as the
        // caller then begins a new batch with Start, as DeferredRenderLoopJob does.
        layout = node.customPropertiesLayoutHash;
        perInstance = PerInstance(node, batch);
        return before && perInstance;
    }
};

// Hands every opaque item to the forward list (the path cannot draw this render). The forward pass
// of the leftovers does not clear, so the camera's target, still the active one, is cleared here as
// the forward path clears it: uncleared, its depth hides every object.
void ForwardEverything(Camera* camera, const RenderObjectList& objects, RenderObjectList& remaining)
{
    if (camera != nullptr)
        camera->ClearNoSkybox(false);
    // The collect job may already have put some of these objects here when a G-buffer target
    // fails; without clearing they would be drawn twice. Anything the caller had in the list is
    // dropped too.
    remaining.clear();
    HandAllToForward(objects, remaining);
}
} // namespace

// Does nothing without an installed hook or a camera, so callers need not check either.
void RunDeferredCameraEvent(Camera* camera, int event)
{
    const RenderLoopStageHooks& hooks = GetRenderLoopStageHooks();
    if (hooks.cameraEvent != nullptr && camera != nullptr)
        hooks.cameraEvent(*camera, event, GetDefaultPassContext());
}

// A name that is not a built-in vector is ignored, so a misspelled one shows up only as a value
// that does not arrive.
void SetDeferredBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

// Each cube is written twice, to the built-in table through the draw cache target and to the
// context's properties under its name, and the two have to agree. Draws still pending in a batch
// must be flushed before this is called.
void SetDeferredReflections(const DrawCacheTarget& table, ShaderPassContext& context, const ReflectionSample& sample)
{
    ApplyReflectionProbeVectorParams(table, sample);
    static const char* const kTextures[2] = {"tavlo_SpecCube0", "tavlo_SpecCube1"};
    const ReflectionProbeSampleEntry* entries[2] = {&sample.probe0, &sample.probe1};
    for (int i = 0; i < 2; ++i)
    {
        const TextureID texture = entries[i]->texture;
        // Relies on the slot of the second cube directly following that of the first.
        table.SetTexture(kBuiltinTexSpecCube0 + i, int(texture.m_ID), kTexDimCUBE);
        context.properties.SetTextureWithNoAuxiliaryProperties(Lumivex::FastPropertyName(kTextures[i]), texture,
                                                               kTexDimCUBE, 0);
    }
}

// With a reflections pass the objects sample black in both cubes, because that pass adds
// reflections to the emission later and they would otherwise count twice. The probes argument is
// not read in that case, which matters because the caller then does not fill it.
ReflectionSample MakeDeferredReflectionSample(bool reflectionsPass, const ReflectionProbesContext& probes)
{
    if (!reflectionsPass)
        return probes.defaultSample;
    ReflectionSample sample;
    sample.probe0.texture = sample.probe1.texture = GetBlackReflectionCubeID();
    sample.probe0.decodeValues = sample.probe1.decodeValues = GetTextureDecodeValues(0, 0);
    return sample;
}

void SetDeferredBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsMatrixBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(index), value);
}

// Builds the stencil value an object leaves in the G-buffer pass. A lightmapped object within
// shadow distance and without a layer bit gives kDeferredStencilCovered alone. One with neither
// lightmap nor probes, beyond the distance and with layer bit 5, gives covered, not-baked-lit and
// outside-distance plus 32.
uint32_t CalculateDeferredStencilValue(bool lightmapped, bool usesLightProbes, bool inShadowDistance,
                                       int layerStencilBit)
{
    uint32_t value = kDeferredStencilCovered;
    if (!lightmapped && !usesLightProbes)
        value |= kDeferredStencilNotBakedLit;
    if (!inShadowDistance)
        value |= kDeferredStencilOutsideShadowDistance;
    // A negative bit means the layer has none; shifting by it would be undefined.
    if (layerStencilBit >= 0)
        value |= 1u << layerStencilBit;
    return value;
}

void CalculateDeferredJobRanges(uint32_t objectCount, int workers, dynamic_array<DeferredJobRange>& ranges)
{
    CalculateRenderJobRanges(objectCount, workers, kDeferredMinObjectsPerJob, ranges);
}

bool IsDeferredLightmapped(const RenderNode& node)
{
    return IsLightmappedRenderNode(node);
}

// A lightmap takes precedence over light probes, and a node that asks for probes still gets false
// unless both the tetrahedra and the baked probes exist.
bool IsUsingLightProbesForRendering(const RenderNode& node, bool hasTetrahedra, bool hasBakedProbes)
{
    const uint32_t usage =
        (node.rendererData.m_RendererFlags & BaseRenderer::kLightProbeUsageMask) >> BaseRenderer::kLightProbeUsageShift;
    return usage != 0 && !IsDeferredLightmapped(node) && hasTetrahedra && hasBakedProbes;
}

// Without a tie-break, objects that compare equal may come out in any order. The queue must not be
// null.
bool RenderDeferredObjectSorter::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    RenderObjectSortPolicy policy;
    policy.roughFrontToBack = roughFrontToBack;
    policy.tieBreak = kRenderObjectTieBreakNone;
    return IsBeforeInObjectOrder(*queue, a, b, policy);
}

// These decode values remain in use when RenderGBuffer finds no lightmap settings.
DeferredRenderLoop::DeferredRenderLoop()
{
    m_LightmapDecodeValues = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_RealtimeLightmapDecodeValues = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

DeferredRenderLoop::~DeferredRenderLoop()
{
    // A device may still hold a job's reference: the last one released deletes the scratch.
    for (DeferredRenderLoopScratch* scratch : m_Scratches)
        GfxDevice::ReleaseAsyncScratch(scratch);
    // Gives back the reference that SetContext took.
    if (m_Context != nullptr)
        m_Context->Release();
}

// Retains before releasing, so setting the context that is already held cannot drop its last
// reference in between.
void DeferredRenderLoop::SetContext(RenderLoopContext& context)
{
    context.Retain();
    if (m_Context != nullptr)
        m_Context->Release();
    m_Context = &context;
}

// Drops one reference. Without a device the count is lowered here: fetch_sub returns the previous
// value, so the caller that sees 1 held the last reference and deletes. The acquire-release order
// makes the other holders' writes visible before the destructor runs.
void ReleaseDeferredRenderLoop(DeferredRenderLoop* loop)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->ReleaseAsyncCommandHeader(loop);
    else if (loop != nullptr && std::atomic_ref<int>(loop->refCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(loop, kMemTempJobAlloc);
}

// Each scratch gets its own copy of the pass context, so draw jobs can change keywords and
// properties without touching one another's.
DeferredRenderLoopScratch::DeferredRenderLoopScratch(const ShaderPassContext& source, DeferredRenderLoop& loop)
    : m_Loop(&loop)
{
    m_PassContext.CopyFrom(source);
    // The draw job sets the stencil state itself after each pass it applies.
    m_PassContext.allowStencil = false;
}

// Returns the index the object already carries, or looks one up for the deferred path when it is
// -1. A result of -1 means the shader cannot draw deferred, and both the collect and the draw job
// decide by it.
int GetDeferredSubShaderIndex(const RenderObjectData& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
    return form != nullptr ? form->GetSubShaderForRenderPath(kDeferredRenderPathGroup) : -1;
}

// Walks the sorted objects once, sends those the deferred path does not draw to the forward list,
// and gathers the bounds of shadow receivers in range. It writes loop members without a lock, so
// nothing else may use them until its fence completes.
void CollectForwardObjectsJob(CollectForwardObjectsHeader* header)
{
    DeferredRenderLoop& loop = *header->loop;
    const RenderNodeQueue& queue = *loop.m_Context->nodeQueue;
    const Matrix4x4f& m = loop.m_Context->worldToCameraMatrix;
    const float s = loop.m_ShadowDistance;
    const bool hasTetrahedra = (loop.m_LightProbeContext.flags & 2) != 0;
    const bool hasBaked = (loop.m_LightProbeContext.flags & 1) != 0;
    RenderObjectList& forward = *loop.m_ForwardObjects;
    // Room for the worst case, in which every object goes forward.
    forward.reserve(forward.size() + loop.m_Objects.size());
    loop.m_ForwardReceiversInRange = false;
    loop.m_ObjectFlags.clear();
    // One entry per object at its sorted position, so the list must not be reordered afterwards.
    loop.m_ObjectFlags.resize_initialized(loop.m_Objects.size(), 0);
    for (size_t i = 0; i < loop.m_Objects.size(); ++i)
    {
        const RenderObjectData& object = loop.m_Objects[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const int subShader = GetDeferredSubShaderIndex(object);
        const bool within =
            IsWithinShadowRange(object.cameraDepth, node.rendererData.m_TransformInfo.worldAABB.m_Extent, m, s);
        const bool receiver = (node.rendererData.m_RendererFlags & BaseRenderer::kReceiveShadowsBit) != 0;
        const MinMaxAABB bounds(node.rendererData.m_TransformInfo.worldAABB);
        const bool receiverInRange = within && receiver;
        if (within)
            loop.m_ObjectFlags[i] |= kDeferredObjectInShadowDistance;
        // Covers receivers drawn deferred as well as forward, since both take shadows from the
        // same light setup later.
        if (receiverInRange)
            GrowBounds(loop.m_ReceiverBounds, bounds);
        if (subShader == -1)
        {
            if (receiverInRange)
                loop.m_ForwardReceiversInRange = true;
            // No flag is needed here: the draw job gets the same -1 for this object and skips it.
            forward.push_back(object);
            continue;
        }
        const bool bakedLit = IsDeferredLightmapped(node) || IsUsingLightProbesForRendering(node, hasTetrahedra, hasBaked);
        // These objects have a deferred sub shader but are drawn forward because of the main
        // light's mode, which DoDeferredRenderLoop puts into the template.
        if (bakedLit && header->templateScratch->m_ForwardLightmappedObjects)
        {
            if (receiverInRange)
            {
                GrowBounds(loop.m_ReceiverBounds, bounds);
                loop.m_ForwardReceiversInRange = true;
            }
            forward.push_back(object);
            // Tells the draw job to leave the object out; without it the object would be drawn by
            // both paths.
            loop.m_ObjectFlags[i] |= kDeferredObjectDrawnForward;
        }
    }
}

// Draws the objects from m_FirstObject up to m_EndObject into the bound G-buffer. Consecutive
// objects go into one batch while material, shader pass, state key, lightmaps, stencil value and
// properties allow it; a difference flushes the batch and sets up state anew. Several of these
// jobs can read the loop at once, so it is const here and changes go to the scratch's own context.
void DeferredRenderLoopJob(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
{
    DeferredRenderLoopScratch& scratch = *static_cast<DeferredRenderLoopScratch*>(base);
    const DeferredRenderLoop& loop = *static_cast<const DeferredRenderLoop*>(arg);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    ShaderPassContext& pass = scratch.m_PassContext;
    RenderNodeQueue& queue = *loop.m_Context->nodeQueue;
    SetupLightmaps(loop.m_LightmapDecodeValues, loop.m_RealtimeLightmapDecodeValues, pass);
    RenderLoopStats stats;
    BatchRenderer batch(stats, queue, (loop.m_Flags & 2) != 0);
    // Values the caches change reach the device in the batch's pending sheet as well.
    const DrawCacheTarget target = MakeDrawCacheTarget(batch);
    SHConstantCache shCache(target);
    LightmapSTCache lightmapST(target);
    LODFadeCache lodFade(target);
    LightProbeProxyVolumeSample volumeSample;
    int16_t currentVolume = -1;
    // Under the reflections pass every draw samples the black cube, set once; otherwise each node
    // its own probes, sent when they change.
    const bool perNodeReflections = (loop.m_Flags & 1) == 0;
    ReflectionSample reflections = perNodeReflections ? ReflectionSample() : loop.m_ReflectionSample;
    SetDeferredReflections(target, pass, reflections);
    ReflectionSample nodeReflections;
    const bool hasTetrahedra = (loop.m_LightProbeContext.flags & 2) != 0;
    const bool hasBaked = (loop.m_LightProbeContext.flags & 1) != 0;

    // With these starting values the first pass never counts as the same, because a null material
    // has been skipped by then; so state is set before anything is added.
    Material* lastMaterial = nullptr;
    uint32_t lastStateKey = 0xFFFFFFFF; // no key has this value
    Shader* lastShader = nullptr;
    Lumivex::Pass* lastPass = nullptr;
    uint32_t lastLightmaps = 0xFFFFFFFF;
    uint32_t lastStencil = 0;
    uint32_t lastBatchingFlags = 0;
    DeferredBatchProperties properties;
    // Clamped so that a range cannot run past the list.
    const uint32_t end = std::min<uint32_t>(scratch.m_EndObject, uint32_t(loop.m_Objects.size()));
    for (uint32_t i = scratch.m_FirstObject; i < end; ++i)
    {
        const RenderObjectData& object = loop.m_Objects[i];
        const int subShader = GetDeferredSubShaderIndex(object);
        if (subShader == -1 || (loop.m_ObjectFlags[i] & kDeferredObjectDrawnForward) != 0)
            continue;
        const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
        if (form == nullptr || subShader >= form->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        Material* material = GetRenderNodeMaterial(node, object.materialIndex);
        if (material == nullptr)
            continue;
        const bool lightmapped = IsDeferredLightmapped(node);
        const bool usesProbes = IsUsingLightProbesForRendering(node, hasTetrahedra, hasBaked);
        lightmapST.Apply(node);
        lodFade.ApplyValueOnly(node.lodFade);
        ApplySH(shCache, loop.m_LightProbeContext, node, usesProbes);
        GetLightProbeProxyVolumeSample(loop.m_ProxyVolumes, node.lightProbeProxyVolume, volumeSample);
        // Starts at -1, the value for no volume, so nothing is sent until a node uses one.
        if (node.lightProbeProxyVolume != currentVolume)
        {
            currentVolume = node.lightProbeProxyVolume;
            SetLightProbeProxyVolumes(target, volumeSample, currentVolume != -1);
        }
        if (perNodeReflections)
        {
            GetReflectionSample(loop.m_ReflectionProbes, node, loop.m_ReflectionSample, nodeReflections);
            if (nodeReflections != reflections)
            {
                // The pending nodes were collected under the previous cubes and have to be drawn
                // before those are replaced.
                batch.Flush();
                reflections = nodeReflections;
                SetDeferredReflections(target, pass, reflections);
            }
        }
        // The table is indexed by layer, so a layer of 32 or more is kept out of it and gets no
        // stencil bit.
        const int layerBit = node.layer < 32 ? loop.m_LightingLayers.layerToStencilBit[node.layer] : -1;
        const uint32_t stencil = CalculateDeferredStencilValue(
            lightmapped, usesProbes, (loop.m_ObjectFlags[i] & kDeferredObjectInShadowDistance) != 0, layerBit);
        uint32_t batchFlags = node.batchFlags;
        // Nodes lit by a lightmap or by probes lose the instancing flag even if the renderer
        // allows it.
        if (lightmapped || usesProbes)
            batchFlags &= ~uint32_t(BatchRenderer::kBatchingFlagInstancing);
        const uint32_t stateKey = MakeDrawStateKey(uint32_t(object.subShaderIndex), node);
        const uint32_t lightmaps = RenderNodeLightmapKey(node);
        const Lumivex::SubShader& sub = form->GetSubShader(subShader);
        // Every deferred pass of the sub shader is drawn. With two of them the order is A0, A1,
        // B0, B1, so the pass changes each time and such objects do not share a batch.
        for (int p = 0; p < sub.GetValidPassCount(); ++p)
        {
            Lumivex::Pass* shaderPass = sub.GetPass(p);
            if (shaderPass->GetLightMode() != Lumivex::kPassDeferred)
                continue;
            bool same = material == lastMaterial && stateKey == lastStateKey && object.shader == lastShader &&
                        shaderPass == lastPass && lightmaps == lastLightmaps && stencil == lastStencil;
            // An instanced batch takes only nodes that allow instancing as it does.
            if (same && batch.IsInstanced() &&
                ((batchFlags ^ lastBatchingFlags) & BatchRenderer::kBatchingFlagInstancing) != 0)
                same = false;
            if (same && !properties.Fits(node, batch))
                same = false;
            if (!same)
            {
                // Comes before any state below changes, because the nodes still pending have to be
                // drawn with the state they were added under.
                batch.Flush();
                SetupLODFadeKeyword(pass, LODFadeSignClass(node.lodFade));
                SetupOddNegativeScale(device, (node.rendererData.m_TransformInfo.transformType & 4u) != 0);
                LightmapIndices indices;
                indices.staticIndex = node.rendererData.m_LightmapIndex[0];
                indices.realtimeIndex = node.rendererData.m_LightmapIndex[1];
                const SharedLightmapSettingsData& settings =
                    loop.m_LightmapSettingsData != nullptr ? *loop.m_LightmapSettingsData : s_NoLightmapSettings;
                SetupObjectLightmaps(settings, indices, pass, device);
                batch.ApplyShaderPass(pass, *material, object.shader, *shaderPass, p, false, batchFlags);
                // Follows ApplyShaderPass so that the G-buffer stencil state is the one in force.
                // The object's bits are combined with the reference the device kept when it
                // skipped the pass's stencil.
                device.SetStencilState(scratch.m_StencilState,
                                       int(stencil | uint32_t(device.GetStencilRefWhenStencilWasSkipped())));
                lastMaterial = material;
                lastStateKey = stateKey;
                lastShader = object.shader;
                lastPass = shaderPass;
                lastLightmaps = lightmaps;
                lastStencil = stencil;
                lastBatchingFlags = batchFlags;
                // Asks whether the batch is instanced, so it has to follow ApplyShaderPass, which
                // starts the new one.
                properties.Start(node, batch);
            }
            batch.Add({object.nodeIndex, object.subsetIndex});
        }
    }
    // The last batch has had no state change to flush it.
    batch.Flush();
    // The last batch may have left the instancing keyword on in this context.
    pass.keywords.Disable(BatchRenderer::kKeywordInstancingOn);
    // Added atomically because other draw jobs may report to the same totals.
    stats.AddAtomicallyTo(loop.m_Context->stats);
}

// Masks color writes to the first target only; the other seven keep a full write mask.
GfxBlendState MakeStencilMarkingBlendState()
{
    GfxBlendState state = {};
    for (int i = 0; i < 8; ++i)
    {
        state.renderTarget[i].writeMask = i == 0 ? 0 : 15;
        state.renderTarget[i].srcBlend = state.renderTarget[i].srcBlendAlpha = 1;
        state.renderTarget[i].dstBlend = state.renderTarget[i].dstBlendAlpha = 0;
    }
    return state;
}

// The marking state with writes to the first target on again, for use once marking is done.
GfxBlendState MakeWriteAllBlendState()
{
    GfxBlendState state = MakeStencilMarkingBlendState();
    state.renderTarget[0].writeMask = 15;
    return state;
}

// Inverts the marking bit on each depth failure. With both faces drawn, a surface in front of the
// volume fails twice and ends clear, one inside fails only against the back face and ends set, and
// one behind fails neither. With layerMask 0 the stencil test passes everywhere, so the reference
// value has no effect.
GfxStencilState MakeStencilMarkingStencilState(uint32_t layerMask)
{
    GfxStencilState state = {};
    state.stencilEnable = 1;
    state.readMask = 0xFF;
    state.writeMask = kDeferredStencilMarking;
    state.stencilFuncFront = state.stencilFuncBack = layerMask != 0 ? kFuncNotEqual : kFuncAlways;
    state.stencilPassOpFront = state.stencilPassOpBack = kStencilOpKeep;
    state.stencilFailOpFront = state.stencilFailOpBack = kStencilOpKeep;
    state.stencilZFailOpFront = state.stencilZFailOpBack = kStencilOpInvert;
    return state;
}

// Applies the stencil-write material first and then puts the marking states over what its pass
// set. Culling is off because marking counts both faces, and depth is tested but not written. The
// caller draws the volume and must afterwards restore color writes. Returns null channels if the
// material is missing.
const ChannelAssigns* SetRenderStateForStencilMarking(GfxDevice& device, ShaderPassContext& context,
                                                      uint32_t layerMask, uint32_t value)
{
    Material* stencilWrite = Material::GetStencilWriteMaterial();
    const ChannelAssigns* channels = stencilWrite != nullptr ? stencilWrite->SetPassSlow(0, context) : nullptr;
    device.SetBlendState(device.CreateBlendState(MakeStencilMarkingBlendState()));
    GfxRasterState raster = {};
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth = {};
    depth.depthFunc = kFuncLEqual;
    depth.depthWrite = 0;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(MakeStencilMarkingStencilState(layerMask)),
                           int(layerMask | value));
    return channels;
}

// Creates the material on first use; without graphics settings it returns what is already there,
// which may be null.
Material* GetDeferredLightMaterial()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).CreateMaterialIfNeeded(&s_LightMaterial, 2);
    return s_LightMaterial;
}

Material* GetDeferredReflectionsMaterial()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections)
            .CreateMaterialIfNeeded(&s_ReflectionsMaterial, 1);
    return s_ReflectionsMaterial;
}

// Only forgets the pointers and destroys nothing; the next call to a getter may create the
// materials again.
void ResetDeferredMaterials()
{
    s_LightMaterial = nullptr;
    s_ReflectionsMaterial = nullptr;
}

// Sets up the targets, clears them and starts the draw jobs. On failure it returns false with the
// taken buffers given back, count at 0 and no target bound, so the caller can still clear and draw
// forward. On success the draw jobs may still be running.
bool DeferredRenderLoop::RenderGBuffer(RenderTexture* target, RenderTexture* gbuffer[kGBufferTargetCount], bool hdr,
                                       JobFence& collectFence, const DeferredRenderLoopScratch* templateScratch,
                                       int& count)
{
    GfxDevice& device = GetGfxDevice();
    Camera* camera = m_Context->camera;
    device.SetBackfaceMode(false);
    const DeviceStencilState* stencilState = device.CreateStencilState(MakeGBufferStencilState());

    const GraphicsCaps& caps = GetGraphicsCaps();
    // The last two targets use the 10-bit format where it is supported and format 0 elsewhere.
    const int wideFormat = caps.supportsRenderTextureFormat[kRTFormatARGB2101010] ? kRTFormatARGB2101010 : 0;
    const int formats[kGBufferTargetCount] = {0, 0, wideFormat, wideFormat};
    const int readWrite[kGBufferTargetCount] = {0, 0, 1, 1};
    count = 0;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // An HDR camera takes its own target as emission target, so only three buffers are taken from
    // the pool.
    const int made = hdr ? kGBufferTargetCount - 1 : kGBufferTargetCount;
    for (int i = 0; i < made; ++i)
    {
        gbuffer[i] = pool != nullptr ? pool->GetTempBuffer(-1, -1, 0, formats[i], 0, readWrite[i], 0, 1) : nullptr;
        if (gbuffer[i] != nullptr)
            continue;
        // A target that cannot be had: hand back the ones taken, bind nothing.
        for (int j = 0; j < i; ++j)
        {
            // The pool is not null here: this loop has work only if an earlier buffer came from
            // it.
            pool->ReleaseTempBuffer(gbuffer[j]);
            gbuffer[j] = nullptr;
        }
        return false;
    }
    for (int i = 0; i < made; ++i)
    {
        gbuffer[i]->SetName("Deferred GBuffer");
        gbuffer[i]->SetFilterMode(0);
        gbuffer[i]->Create();
        AddRenderLoopTempBuffer(m_Context->renderLoop, kRenderLoopGBufferBuffer0 + i, gbuffer[i]);
    }
    if (hdr)
    {
        gbuffer[3] = target;
        // The camera target receives the emission, so it is cleared on its own and by the camera's
        // rules before the other targets are bound.
        RenderTexture::SetActive(target, 0, -1, 0, kRTSetActiveNoViewport);
        if (camera != nullptr)
            camera->ClearNoSkybox(true);
    }
    // A camera that clears nothing needs the depth already in its target, so that depth is
    // restored on binding and the clear below is limited to color.
    const bool clearsNothing = camera != nullptr && camera->GetClearFlags() == unsigned(kClearNothing);
    const unsigned flags = unsigned(kRTSetActiveDontRestoreColor) |
                           (clearsNothing ? 0u : unsigned(kRTSetActiveDontRestoreDepth)) |
                           (hdr ? unsigned(kRTSetActiveNoViewport) : 0u);
    RenderSurfaceHandle colors[kGBufferTargetCount];
    for (int i = 0; i < made; ++i)
        colors[i] = gbuffer[i]->GetColorSurfaceHandle();
    const RenderSurfaceHandle depthSurface =
        target != nullptr ? target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture::SetActive(made, colors, depthSurface, gbuffer, 0, -1, 0, flags);
    // With HDR only the three G-buffer textures are bound at this point, so this clear to zero
    // does not wipe the color the camera has just cleared.
    GraphicsHelper::Clear(clearsNothing ? 1u : 7u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, GetDefaultPassContext());
    if (hdr)
    {
        // Added after the clear. Without a target texture the back buffer takes the emission.
        colors[3] = target != nullptr ? target->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
        RenderTexture::SetActive(kGBufferTargetCount, colors, depthSurface, gbuffer, 0, -1, 0, flags);
    }
    device.SetViewMatrix(m_Context->worldToCameraMatrix);
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderOcclusionMesh();
    RunDeferredCameraEvent(camera, kDeferredEventBeforeGBuffer);
    if (const LightmapSettings* lightmaps = GetLightmapSettingsPtr())
    {
        // The loop holds the shared data itself, since the jobs may read it after this function
        // has returned.
        m_LightmapSettingsData = lightmaps->AcquireSharedData();
        m_LightmapDecodeValues = lightmaps->GetLightmapDecodeValues();
        m_RealtimeLightmapDecodeValues = lightmaps->GetRealtimeLightmapDecodeValues();
    }

    // Clears the bit before setting it, so batching can also turn off. The jobs read it, so it has
    // to be final before they start.
    m_Flags = uint8_t((m_Flags & ~2u) | (DynamicBatchingAllowed() ? 2u : 0u));
    // Without jobified rendering one worker is assumed, whatever the number of threads.
    const int workers = GetDefaultPassContext().jobifiedRendering ? std::max(int(GetJobQueueThreadCount()), 1) : 1;
    dynamic_array<DeferredJobRange> ranges(kMemTempJobAlloc);
    CalculateDeferredJobRanges(uint32_t(m_Objects.size()), workers, ranges);
    dynamic_array<DeferredRenderLoopScratch*> scratches(kMemTempJobAlloc);
    scratches.reserve(ranges.size());
    for (const DeferredJobRange& range : ranges)
    {
        // Copied here, after the before-G-buffer event, so the jobs see what that event set in the
        // default context.
        DeferredRenderLoopScratch* scratch = new DeferredRenderLoopScratch(GetDefaultPassContext(), *this);
        scratch->m_StencilState = stencilState;
        scratch->m_FirstObject = range.first;
        scratch->m_EndObject = range.end;
        scratch->m_ForwardLightmappedObjects = templateScratch->m_ForwardLightmappedObjects;
        scratches.push_back(scratch);
        m_Scratches.push_back(scratch);
    }
    // The jobs may run after this returns (graphics jobs on a threaded device): the loop keeps
    // the scratches, and the device a reference to the loop per job.
    device.ExecuteAsync(int(scratches.size()), &DeferredRenderLoopJob,
                        reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()), this, collectFence);
    RunDeferredCameraEvent(camera, kDeferredEventAfterGBuffer);
    count = kGBufferTargetCount;
    return true;
}

// Used when the camera is not HDR: the light was gathered in a buffer of its own and is drawn here
// onto the camera's target with the light material's pass 1.
void DeferredRenderLoop::RenderFinalPass(RenderTexture* target, RenderTexture* lightBuffer)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    device.SetBackfaceMode(false);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    const bool wireframe = device.GetWireframe();
    // The image is written by one full-screen draw, which wireframe would reduce to lines. The
    // earlier setting comes back at the end.
    device.SetWireframe(false);
    pass.properties.SetFloat(kSLPropStencilNonBackground, 128.0f);
    if (m_Context->camera != nullptr)
        m_Context->camera->ClearNoSkybox(true);
    // Without a light buffer white is bound, so the pass does not sample a texture left from
    // before.
    if (lightBuffer != nullptr)
        lightBuffer->SetGlobalProperty(kSLPropLightBuffer, pass);
    else
        pass.properties.SetTextureWithPlacement(kSLPropLightBuffer, builtintex::GetWhiteTexture(), Vector2f(1, 1),
                                                Vector2f(0, 0));
    RunDeferredCameraEvent(m_Context->camera, kDeferredEventBeforeFinalPass);
    ImageFilters::Blit(pass, nullptr, target, s_LightMaterial, 1, 0, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RunDeferredCameraEvent(m_Context->camera, kDeferredEventAfterFinalPass);
    device.SetWireframe(wireframe);
}

// Runs one deferred render, from sorting to lighting. If a material, node queue, camera or
// G-buffer target is missing, all objects go to remaining and the outputs stay null or false.
// remaining is filled by a job meanwhile, so it must not be read before the collect fence is
// completed.
void DoDeferredRenderLoop(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                          const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals,
                          bool& depthFlag)
{
    ShaderPassContext& pass = GetDefaultPassContext();
    const ShaderKeywordSet savedKeywords = pass.keywords;
    depth = nullptr;
    depthNormals = nullptr;
    depthFlag = false;
    Camera* camera = context.camera;
    // Without the light material, or with no node queue to draw from, the path cannot draw: every
    // opaque object goes to the forward list rather than vanishing.
    if (GetDeferredLightMaterial() == nullptr || context.nodeQueue == nullptr || camera == nullptr)
    {
        ForwardEverything(camera, objects, remaining);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DeferredRenderLoop* loop = TAVLO_NEW(DeferredRenderLoop, kMemTempJobAlloc)();
    loop->SetContext(context);
    // A copy, because the sort job reorders it and the caller's list is used again below.
    loop->m_Objects.assign(objects.begin(), objects.end());
    loop->m_Flags = DynamicBatchingAllowed() ? 2 : 0;
    loop->m_ShadowDistance = cull.shadowCullData.shadowDistance;

    SortJobData sort;
    sort.loop = loop;
    sort.sorter.queue = context.nodeQueue;
    const int sortMode = camera->GetOpaqueSortMode();
    // Mode 1 asks for rough front-to-back order, mode 0 leaves it to the graphics capabilities,
    // and other modes go without.
    sort.sorter.roughFrontToBack = sortMode == 1 || (sortMode == 0 && !GetGraphicsCaps().disableDefaultDistanceSort);
    // Without a job queue (a player brought up without graphics) the jobs run here and now.
    const bool jobs = JobQueueCreated();
    JobFence sortFence;
    if (jobs)
        ScheduleJobInternal(sortFence, &SortJob, &sort);
    else
        SortJob(&sort);

    // Filled before the collect job is scheduled, since that job reads its flags.
    InitLightProbeContext(loop->m_LightProbeContext, GetLightmapSettingsPtr(), GetRenderSettingsPtr());

    // Not used for drawing: it carries the forward decision for baked-lit objects to the collect
    // job and to each draw scratch.
    DeferredRenderLoopScratch* templateScratch = new DeferredRenderLoopScratch(pass, *loop);
    // Every exit from here on gives back the template, the loop and the keywords.
    ScopeExit releaseLoop(
        [&]
        {
            GfxDevice::ReleaseAsyncScratch(templateScratch);
            ReleaseDeferredRenderLoop(loop);
            pass.keywords = savedKeywords;
        });
    templateScratch->m_FirstObject = 0;
    templateScratch->m_EndObject = uint32_t(loop->m_Objects.size());
    const ActiveLights& lights = cull.activeLights;
    if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].lightData != nullptr)
    {
        const SharedLightData& main = *lights.lights[0].lightData;
        // An area light counts as mode 2 whatever its own setting. Only mode 1 sends lightmapped
        // and probe-lit objects forward.
        const int mode = main.m_Type == kLightArea ? 2 : main.m_Lightmapping;
        templateScratch->m_ForwardLightmappedObjects = mode == 1;
    }
    loop->m_ForwardObjects = &remaining;
    // On the stack like the sort data, so each path out of this function has to complete the
    // collect fence first.
    CollectForwardObjectsHeader collect;
    collect.templateScratch = templateScratch;
    collect.loop = loop;
    JobFence collectFence;
    if (jobs)
    {
        ScheduleJobDependsInternal(collectFence, &CollectJob, &collect, sortFence);
        // The collect job depends on the sort, so waiting for its fence covers both.
        ClearFenceWithoutSync(sortFence);
    }
    else
        CollectJob(&collect);

    Vector4f centerAndType;
    float shadowDistance = 0.0f, fadeRadius = 0.0f;
    CalculateLightShadowCenterAndType(*camera, centerAndType, shadowDistance, fadeRadius);
    SetDeferredBuiltinVector(device, "tavlo_ShadowFadeCenterAndType", centerAndType);
    const Vector4f fade = CalculateLightShadowFade(camera->GetFar(), 1.0f, shadowDistance, fadeRadius);
    SetDeferredAmbient(device);

    RenderTexture* target = camera->GetCurrentTargetTexture();
    if (target != nullptr)
        target->Create();
    // Has to be ready before the G-buffer jobs start, as they read each layer's stencil bit from
    // it.
    loop->m_LightingLayers = LightingLayers(CalculateLightingLayers(lights));
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // The pass needs its material and a mode other than 0; otherwise each object samples its own
    // probes while it is drawn.
    const bool reflections =
        GetDeferredReflectionsMaterial() != nullptr && graphics != nullptr &&
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode != 0;
    loop->m_Flags = uint8_t((loop->m_Flags & ~1u) | (reflections ? 1u : 0u));
    // The probe contexts of the camera's shared scene, copied for the loop's jobs.
    CopyRenderProbeContexts(context.sharedScene, reflections ? nullptr : &loop->m_ReflectionProbes,
                            loop->m_ProxyVolumes);
    // With the reflections pass on, the reflection probe context above was not filled, and the
    // sample is the black cube.
    loop->m_ReflectionSample = MakeDeferredReflectionSample(reflections, loop->m_ReflectionProbes);
    pass.allowStencil = false;
    // The G-buffer draws get z and w as 1; the complete fade values replace them just before
    // lighting.
    SetDeferredBuiltinVector(device, "tavlo_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));

    RenderTexture* gbuffer[kGBufferTargetCount] = {};
    int count = 0;
    const bool hdr = camera->GetUsingHDR();
    if (!loop->RenderGBuffer(target, gbuffer, hdr, collectFence, templateScratch, count))
    {
        // A G-buffer target could not be had: nothing was bound; the opaque objects draw forward.
        if (!collectFence.IsEmpty())
            CompleteFenceInternal(collectFence);
        // The collect job has to be done by now, because this rewrites the list it appends to.
        ForwardEverything(camera, objects, remaining);
        pass.allowStencil = true;
        return;
    }
    depth = gbuffer[0];
    if (!collectFence.IsEmpty())
        CompleteFenceInternal(collectFence);
    if (!IsEmptyBounds(loop->m_ReceiverBounds))
    {
        // Gives flat receivers some thickness: a floor at y = 0 becomes -0.01 to 0.01. Empty
        // bounds are left alone so that they still count as empty.
        loop->m_ReceiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        loop->m_ReceiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }

    ActiveLightingContext lighting;
    SetupActiveLightsContext(lighting, lights, cull, context.shadowMapCache, loop->m_ReceiverBounds);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const ActiveLight* mainLight = lighting.mainLight.light;
    // Forward objects are not in the G-buffer depth. They are added when the camera asks for a
    // depth texture or the main directional light casts shadows, since both read that depth.
    if (caps.hasStencilInDepthTexture &&
        ((camera->GetDepthTextureMode() & 1) != 0 ||
         (mainLight != nullptr && mainLight->lightType == kLightDirectional && mainLight->lightData != nullptr &&
          mainLight->lightData->m_Shadows.m_Type != 0)))
    {
        RenderForwardObjectsIntoDepth(context, target, &remaining, gbuffer[0]->GetColorSurfaceHandle(),
                                      target != nullptr ? target->GetDepthSurfaceHandle()
                                                        : device.GetBackBufferDepthSurface(),
                                      target != nullptr ? target->GetGPUWidth() : 0,
                                      target != nullptr ? target->GetGPUHeight() : 0,
                                      (camera->GetDepthTextureMode() & 1) != 0);
        if (hdr)
            RenderTexture::SetActive(target, 0, -1, 0, 0);
    }
    TextureID depthID = target != nullptr ? target->GetTextureID() : TextureID();
    if (context.renderLoop != nullptr)
        ResolveDepthIntoTextureIfNeeded(device, *context.renderLoop,
                                        target != nullptr ? target->GetDepthFormat() : kDepthFormat24, depth, depthID,
                                        depthFlag);
    if (caps.hasStencilInDepthTexture && target != nullptr)
    {
        const float texelW = target->GetTexelSizeX();
        const float texelH = target->GetTexelSizeY();
        pass.properties.SetTextureWithExplicitSize(kSLPropCameraDepthTexture, depthID, target->GetGPUWidth(),
                                                   target->GetGPUHeight(), texelW, texelH);
        pass.properties.SetTextureWithExplicitSize(kSLPropLastCameraDepthTexture, depthID, target->GetGPUWidth(),
                                                   target->GetGPUHeight(), texelW, texelH);
    }
    // Entry 3 is the camera target with HDR, which is null when rendering to the back buffer.
    for (int i = 0; i < count; ++i)
        if (gbuffer[i] != nullptr)
            gbuffer[i]->SetGlobalProperty(kSLPropMainCameraGBufferTexture[i], pass);
    if ((loop->m_Flags & 1) != 0)
    {
        RenderTexture* reflectionBuffer = nullptr;
        loop->RenderReflections(target, &reflectionBuffer);
        // Null when no reflection buffer could be had; lighting then goes on without reflections.
        if (reflectionBuffer != nullptr)
            loop->AddReflectionsToEmission(reflectionBuffer, gbuffer[3]);
    }
    // Replaces the values set for the G-buffer draws, so it has to come before RenderLighting.
    SetDeferredBuiltinVector(device, "tavlo_LightmapFade", fade);
    loop->RenderLighting(lighting, target, gbuffer, fade, loop->m_LightingLayers, loop->m_ForwardReceiversInRange);
    pass.allowStencil = true;
    if (hdr)
    {
        // With HDR the light is already in the camera target and there is nothing to copy, but the
        // events still run so that work attached to them is not lost.
        RunDeferredCameraEvent(camera, kDeferredEventBeforeFinalPass);
        RunDeferredCameraEvent(camera, kDeferredEventAfterFinalPass);
    }
    else
        loop->RenderFinalPass(target, gbuffer[3]);
    if ((camera->GetDepthTextureMode() & 2) != 0)
        depthNormals = CombineDepthNormalsTexture(context, objects);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // Stencil only, for cameras that do not want the deferred values left for later draws.
    if (camera->GetClearStencilAfterLightingPass())
        GraphicsHelper::Clear(4, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, pass);
    // Earlier stages change the view matrix and the face orientation, so whatever draws next gets
    // the camera's plain state back.
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetBackfaceMode(false);
    SetupOddNegativeScale(device, false);
    CleanupActiveLightsContext(lighting);
}
