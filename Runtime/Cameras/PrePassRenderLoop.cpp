/*
 * Renders opaque objects in three steps: a base pass that writes normals and marks the stencil, a
 * lighting step that adds each light into a light buffer, and a final pass that draws the same
 * objects again reading that buffer. DoPrePassRenderLoop sorts the objects, takes a snapshot of
 * lightmaps and probes, and runs the steps in this order, since each needs the previous one's
 * output. Objects without a usable sub-shader go to the remaining list for forward drawing. The
 * steps share the default pass context and the device state, so each one puts back what it
 * changed.
 */
#include "Runtime/Cameras/PrePassRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/DrawStateKey.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/PerObjectDrawSetup.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderObjectSort.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Utilities/QSort.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Filled by GetPrePassLightMaterial. RenderPrePassLight uses it without a check, so
// RenderPrePassLighting calls the getter first and leaves when the result is null.
Material* s_PrePassLightMaterial = nullptr;

// The material itself is left to the object system, which destroys it with the runtime.
void CleanupPrepassRenderLoop(void*)
{
    s_PrePassLightMaterial = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_PrePassRenderLoopCleanup(nullptr, CleanupPrepassRenderLoop);

const SharedLightmapSettingsData s_PrePassNoLightmapSettings;

// The batching flags a pass is applied with: no instancing for objects lit by lightmaps (base pass
// only) or by light probes.
uint32_t PrePassBatchingFlags(const RenderNode& node, bool clearWhenLightmapped, bool lightmapped, bool usesProbes)
{
    uint32_t flags = node.batchFlags;
    if (usesProbes || (clearWhenLightmapped && lightmapped))
        flags &= ~uint32_t(BatchRenderer::kBatchingFlagInstancing);
    return flags;
}

// The sub-shader the object draws its pre-pass passes with (low 15 bits), 0x7FFF for none.
uint32_t PrePassSubShader(const RenderObjectData& object)
{
    // An index of -1 means the object has no sub-shader chosen yet, and the shader is asked for
    // one that fits the pre-pass path. Both passes call this function, so they agree on which
    // objects are drawn deferred and which are left to forward.
    if (object.subShaderIndex != -1)
        return uint32_t(object.subShaderIndex) & kDrawStateSubShaderMask;
    const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
    const int index = form != nullptr ? form->GetSubShaderForRenderPath(kPrePassRenderPathGroup) : -1;
    return index < 0 ? kDrawStateNoSubShader : uint32_t(index) & kDrawStateSubShaderMask;
}

Vector4f PrePassColorVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// Lets each pixel through the comparison with full masks. The lighting step hands it to the shadow
// setup and binds it with reference 0 after the last light, so the lights' stencil tests do not
// carry over into later draws.
GfxStencilState PrePassDisabledStencil()
{
    GfxStencilState state = {};
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    state.stencilFuncFront = state.stencilFuncBack = kFuncAlways;
    return state;
}

// What the passes of one run share. context and objects are borrowed from the caller, while the
// lightmap pointer and the probe contexts are held here, so both passes see the same lighting
// data.
struct PrePassLoop
{
    RenderLoopContext* context = nullptr;
    RenderObjectList* objects = nullptr;
    LightProbeContext probes;
    float shadowDistance = 0.0f;
    // The lightmaps as they were when the loop began, and their decode values.
    std::shared_ptr<const SharedLightmapSettingsData> lightmaps;
    Vector4f lightmapDecode = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapDecode = Vector4f(1, 1, 0, 0);
    // The reflection probes and proxy volumes as they were when the loop began.
    ReflectionProbesContext reflectionProbes = ReflectionProbesContext(kMemTempJobAlloc);
    LightProbeProxyVolumeContext proxyVolumes = LightProbeProxyVolumeContext(kMemTempJobAlloc);
};

// Draws the base pass; null (nothing bound, nothing drawn) when the normals texture cannot be had.
RenderTexture* RenderPrePassBasePass(PrePassLoop& loop, RenderTexture* target, const LightingLayers& layers,
                                     RenderObjectList& remaining, bool& forwardReceivers, MinMaxAABB& receiverBounds)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    Camera* camera = loop.context->camera;
    device.SetBackfaceMode(false);
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Made with the target's sample count because it is bound together with the target's depth
    // surface, and the two must match.
    RenderTexture* normals =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, 0, 0, 0, 1, 0, target != nullptr ? target->GetAntiAliasing() : 1)
                        : nullptr;
    if (normals == nullptr)
        return nullptr;
    const DeviceStencilState* stencilState = device.CreateStencilState(MakeGBufferStencilState());
    normals->SetName("Deferred NormalsSpec");
    normals->SetFilterMode(0);
    normals->Create();
    // A camera that clears nothing keeps the depth and stencil already in its target, so only the
    // normals colour is cleared (1). Otherwise colour, depth and stencil go together (1 + 2 + 4 =
    // 7).
    const bool clearsNothing = camera->GetClearFlags() == unsigned(kClearNothing);
    RenderSurfaceHandle color = normals->GetColorSurfaceHandle();
    const RenderSurfaceHandle depthSurface =
        target != nullptr ? target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture* textures[1] = {normals};
    RenderTexture::SetActive(1, &color, depthSurface, textures, 0, -1, 0, clearsNothing ? 4u : 12u);
    AddRenderLoopTempBuffer(loop.context->renderLoop, kRenderLoopPrePassNormalsBuffer, normals);
    GraphicsHelper::Clear(clearsNothing ? 1u : 7u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, pass);
    device.SetViewMatrix(loop.context->worldToCameraMatrix);
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderOcclusionMesh();
    RunDeferredCameraEvent(camera, kDeferredEventBeforeGBuffer);

    const RenderObjectList& objects = *loop.objects;
    // A guess at how many objects go forward, one in sixteen: 1600 objects reserve room for 100
    // more. A wrong guess costs a reallocation at most.
    remaining.reserve(remaining.size() + objects.size() / 16);
    forwardReceivers = false;
    RenderNodeQueue& queue = *loop.context->nodeQueue;
    RenderLoopStats stats;
    BatchRenderer batch(stats, queue, false);
    const DrawCacheTarget cacheTarget = MakeDrawCacheTarget(batch);
    LODFadeCache lodFade(cacheTarget);
    ReflectionProbeCache reflectionCache(cacheTarget);
    const ReflectionSample defaultReflections = loop.reflectionProbes.defaultSample;
    ReflectionSample reflections;
    const bool hasTetrahedra = (loop.probes.flags & 2) != 0;
    const bool hasBaked = (loop.probes.flags & 1) != 0;
    const Matrix4x4f& view = loop.context->worldToCameraMatrix;

    // The state of the batch being gathered. Objects with a null material are skipped, so the null
    // here makes the first drawn pass differ and apply its state.
    Material* lastMaterial = nullptr;
    Shader* lastShader = nullptr;
    Lumivex::Pass* lastPass = nullptr;
    uint32_t lastKey = 0xFFFFFFFF;
    uint32_t lastLightmaps = 0xFFFFFFFF;
    uint32_t lastValue = 0xFFFFFFFF;
    uint32_t lastInstancing = 0;
    // A batch draws with its first node's per-renderer properties.
    uint32_t lastCustomHash = 0;
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const TransformInfo& transform = node.rendererData.m_TransformInfo;
        const bool within =
            IsWithinShadowRange(object.cameraDepth, transform.worldAABB.m_Extent, view, loop.shadowDistance);
        const uint32_t subShader = PrePassSubShader(object);
        const uint32_t key = MakeDrawStateKey(subShader, node);
        const bool receiver = within && (node.rendererData.m_RendererFlags & BaseRenderer::kReceiveShadowsBit) != 0;
        const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
        if (subShader == kDrawStateNoSubShader || form == nullptr || int(subShader) >= form->GetSubShaderCount())
        {
            // An object left to forward can still receive shadows, so its box widens the receiver
            // bounds before it leaves this loop. forwardReceivers is later passed to the lights'
            // shadow setup.
            if (receiver)
            {
                GrowBounds(receiverBounds, MinMaxAABB(transform.worldAABB));
                forwardReceivers = true;
            }
            remaining.push_back(object);
            continue;
        }
        Material* material = GetRenderNodeMaterial(node, object.materialIndex);
        // An object whose material no longer resolves is dropped here; it is not put on the
        // remaining list either.
        if (material == nullptr)
            continue;
        // Just the value: the fade keyword depends on the sign class held in the key and is
        // switched further down, when the pass changes.
        lodFade.ApplyValueOnly(node.lodFade);
        GetReflectionSample(loop.reflectionProbes, node, defaultReflections, reflections);
        reflectionCache.Apply(reflections);
        const bool usesProbes = IsUsingLightProbesForRendering(node, hasTetrahedra, hasBaked);
        const bool lightmapped = IsLightmappedRenderNode(node);
        // Builds the stencil reference that tells the lights which pixels they may touch. An
        // unlightmapped object without probes, inside the shadow distance, whose layer maps to bit
        // 2 gets covered | not-baked-lit | 4. A layer of 32 or more, or one mapped to -1, adds no
        // layer bit.
        uint32_t base = kDeferredStencilCovered;
        if (!lightmapped && !usesProbes)
            base |= kDeferredStencilNotBakedLit;
        if (!within)
            base |= kDeferredStencilOutsideShadowDistance;
        const int layerBit = node.layer < 32 ? layers.layerToStencilBit[node.layer] : -1;
        const uint32_t value = base | (layerBit >= 0 ? 1u << layerBit : 0u);
        const uint32_t lightmaps = RenderNodeLightmapKey(node);
        const uint32_t batchFlags = PrePassBatchingFlags(node, true, lightmapped, usesProbes);
        const uint32_t instancing = batchFlags & BatchRenderer::kBatchingFlagInstancing;
        const Lumivex::SubShader& sub = form->GetSubShader(int(subShader));
        for (int p = 0; p < sub.GetValidPassCount(); ++p)
        {
            Lumivex::Pass* shaderPass = sub.GetPass(p);
            if (shaderPass->GetLightMode() != Lumivex::kPassPrePassBase)
                continue;
            // An object joins the running batch only if whatever is set once per batch agrees:
            // material, key, shader, pass, lightmaps, stencil value and custom properties. The
            // instancing flag is compared only when the pass has an instancing variant, as it
            // makes no difference otherwise.
            const bool same = material == lastMaterial && key == lastKey && object.shader == lastShader &&
                              shaderPass == lastPass && lightmaps == lastLightmaps && value == lastValue &&
                              (!shaderPass->GetHasInstancingVariant() || instancing == lastInstancing) &&
                              node.customPropertiesHash == lastCustomHash;
            if (!same)
            {
                // Draws gathered so far belong to the old state, so they go out before the
                // keywords, winding, pass or stencil change.
                batch.Flush();
                SetupLODFadeKeyword(pass, DrawStateFadeSignClass(key));
                // Bit 15 of the key lies above the 15 sub-shader bits and marks an odd negative
                // scale, which mirrors the triangles and turns their winding round.
                device.SetBackfaceMode((key & 0x8000u) != 0);
                SetupOddNegativeScale(device, (key & 0x8000u) != 0);
                batch.ApplyShaderPass(pass, *material, object.shader, *shaderPass, p, false, batchFlags);
                // Has to come after ApplyShaderPass. Stencil is disallowed in the pass context
                // during this step, so the pass's own reference is skipped, and the device reports
                // it here to be merged with the lighting bits.
                device.SetStencilState(stencilState,
                                       int(value | uint32_t(device.GetStencilRefWhenStencilWasSkipped())));
                lastMaterial = material;
                lastKey = key;
                lastShader = object.shader;
                lastPass = shaderPass;
                lastLightmaps = lightmaps;
                lastValue = value;
                lastInstancing = instancing;
                lastCustomHash = node.customPropertiesHash;
            }
            // Bounds grow only for objects that really have a base pass. A second base pass adds
            // the same box again, which changes nothing.
            if (receiver)
                GrowBounds(receiverBounds, MinMaxAABB(transform.worldAABB));
            batch.Add({object.nodeIndex, object.subsetIndex});
        }
    }
    // The last batch has no following state change to push it out, so it is flushed here, while
    // its pass and winding are still set.
    batch.Flush();
    stats.AddAtomicallyTo(loop.context->stats);
    device.SetBackfaceMode(false);
    // The default pass context is shared with later steps, which would otherwise pick instanced
    // variants after an instanced batch.
    pass.keywords.Disable(keywords::Find("INSTANCING_ON"));
    RunDeferredCameraEvent(camera, kDeferredEventAfterGBuffer);
    return normals;
}

// Draws the deferred objects a second time, now into the camera's target with their final passes,
// which read the finished light buffer. It walks the same sorted list as the base pass and repeats
// its sub-shader test, so forward objects are passed over. Stencil values and reflections are not
// needed here; lightmap, probe and proxy volume data are.
void RenderPrePassFinalPass(PrePassLoop& loop, RenderTexture* target, RenderTexture* lightBuffer, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    Camera* camera = loop.context->camera;
    device.SetBackfaceMode(false);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    camera->ClearNoSkybox(true);
    if (lightBuffer != nullptr)
        lightBuffer->SetGlobalProperty(DeferredPrivate::kSLPropLightBuffer, pass);
    else
        pass.properties.SetTextureWithPlacement(DeferredPrivate::kSLPropLightBuffer,
                                                hdr ? builtintex::GetBlackTexture() : builtintex::GetWhiteTexture(),
                                                Vector2f(1, 1), Vector2f(0, 0));
    RunDeferredCameraEvent(camera, kDeferredEventBeforeFinalPass);
    SetupLightmaps(loop.lightmapDecode, loop.realtimeLightmapDecode, pass);
    // Without lightmap settings the default-constructed ones are used, so SetupObjectLightmaps has
    // a valid object to read whatever indices a node carries.
    const SharedLightmapSettingsData& lightmapSettings =
        loop.lightmaps != nullptr ? *loop.lightmaps : s_PrePassNoLightmapSettings;
    RenderNodeQueue& queue = *loop.context->nodeQueue;
    RenderLoopStats stats;
    BatchRenderer batch(stats, queue, false);
    const DrawCacheTarget cacheTarget = MakeDrawCacheTarget(batch);
    SHConstantCache shCache(cacheTarget);
    LightmapSTCache lightmapST(cacheTarget);
    LightProbeProxyVolumeCache volumeCache(cacheTarget);
    LODFadeCache lodFade(cacheTarget);
    const bool hasTetrahedra = (loop.probes.flags & 2) != 0;
    const bool hasBaked = (loop.probes.flags & 1) != 0;

    Material* lastMaterial = nullptr;
    Shader* lastShader = nullptr;
    Lumivex::Pass* lastPass = nullptr;
    uint32_t lastKey = 0xFFFFFFFF;
    uint32_t lastLightmaps = 0xFFFFFFFF;
    uint32_t lastInstancing = 0;
    uint32_t lastCustomHash = 0;
    for (const RenderObjectData& object : *loop.objects)
    {
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const uint32_t subShader = PrePassSubShader(object);
        const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
        // The base pass has already put these objects on the remaining list; adding them again
        // would draw them twice.
        if (subShader == kDrawStateNoSubShader || form == nullptr || int(subShader) >= form->GetSubShaderCount())
            continue;
        Material* material = GetRenderNodeMaterial(node, object.materialIndex);
        if (material == nullptr)
            continue;
        const uint32_t key = MakeDrawStateKey(subShader, node);
        // Per-object constants go through the caches before the object is added to the batch, so
        // they are in place when it is drawn.
        lightmapST.Apply(node);
        lodFade.ApplyValueOnly(node.lodFade);
        const bool usesProbes = IsUsingLightProbesForRendering(node, hasTetrahedra, hasBaked);
        ApplySH(shCache, loop.probes, node, usesProbes);
        volumeCache.Apply(loop.proxyVolumes, node.lightProbeProxyVolume);
        const uint32_t lightmaps = RenderNodeLightmapKey(node);
        const bool lightmapped = IsLightmappedRenderNode(node);
        // Passing false keeps the instancing flag of a lightmapped object in this pass; light
        // probes still clear it.
        const uint32_t batchFlags = PrePassBatchingFlags(node, false, lightmapped, usesProbes);
        const uint32_t instancing = batchFlags & BatchRenderer::kBatchingFlagInstancing;
        const Lumivex::SubShader& sub = form->GetSubShader(int(subShader));
        for (int p = 0; p < sub.GetValidPassCount(); ++p)
        {
            Lumivex::Pass* shaderPass = sub.GetPass(p);
            if (shaderPass->GetLightMode() != Lumivex::kPassPrePassFinal)
                continue;
            const bool same = material == lastMaterial && key == lastKey && object.shader == lastShader &&
                              shaderPass == lastPass && lightmaps == lastLightmaps &&
                              (!shaderPass->GetHasInstancingVariant() || instancing == lastInstancing) &&
                              node.customPropertiesHash == lastCustomHash;
            if (!same)
            {
                batch.Flush();
                lastMaterial = material;
                lastKey = key;
                lastShader = object.shader;
                lastPass = shaderPass;
                lastLightmaps = lightmaps;
                lastInstancing = instancing;
                lastCustomHash = node.customPropertiesHash;
                SetupLODFadeKeyword(pass, DrawStateFadeSignClass(key));
                device.SetBackfaceMode((key & 0x8000u) != 0);
                SetupOddNegativeScale(device, (key & 0x8000u) != 0);
                // Element 0 is the static lightmap and element 1 the realtime one. The setup must
                // precede ApplyShaderPass because it switches lightmap keywords in the context the
                // pass is applied with. It runs once per batch, which is why the lightmap key is
                // part of the comparison above.
                LightmapIndices indices;
                indices.staticIndex = node.rendererData.m_LightmapIndex[0];
                indices.realtimeIndex = node.rendererData.m_LightmapIndex[1];
                SetupObjectLightmaps(lightmapSettings, indices, pass, device);
                batch.ApplyShaderPass(pass, *material, object.shader, *shaderPass, p, false, batchFlags);
            }
            batch.Add({object.nodeIndex, object.subsetIndex});
        }
    }
    batch.Flush();
    stats.AddAtomicallyTo(loop.context->stats);
    device.SetBackfaceMode(false);
    pass.keywords.Disable(keywords::Find("INSTANCING_ON"));
    RunDeferredCameraEvent(camera, kDeferredEventAfterFinalPass);
}

// Values that are the same for each light of one run, filled in by RenderPrePassLighting before
// its first light. The pointers are borrowed and must outlast the light loop. The saved matrices
// are the camera's, taken before any light changes the device, and the shadow setup receives them
// by address.
struct PrePassLightSettings
{
    RenderLoopContext* context;
    int shadowQuality;
    int shadowProjection;
    RenderTexture* target;
    const DeviceStencilState* disabledStencil;
    Matrix4x4f savedView;
    Matrix4x4f savedProjection;
    Vector4f fade;
    const LightingLayers* layers;
    bool forwardReceivers;
};

// One light into the light buffer (made and cleared by the first light). A light buffer that
// cannot be had draws no light; its shadow map is still handed back or cached.
void RenderPrePassLight(const LightingContext& entry, const PrePassLightSettings& settings, RenderTexture*& lightBuffer,
                        bool& lightBufferRefused, ShaderPassContext& pass)
{
    GfxDevice& device = GetGfxDevice();
    const ActiveLight& light = *entry.light;
    // A light without data leaves before the buffer is made, so a list of such lights alone ends
    // with the fake buffer.
    if (light.lightData == nullptr)
        return;
    const SharedLightData& data = *light.lightData;
    Camera& camera = *settings.context->camera;
    const bool hdr = camera.GetUsingHDR();
    // The first light with data creates the buffer, and later ones find it through the reference.
    // After one refusal lightBufferRefused stops further attempts, so the remaining lights do not
    // ask the pool again.
    if (lightBuffer == nullptr && !lightBufferRefused)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        lightBuffer = pool != nullptr
                          ? pool->GetTempBuffer(-1, -1, 0, hdr ? device.GetDefaultHDRRTFormat() : 0, 0, 1, 0, 1)
                          : nullptr;
        if (lightBuffer == nullptr)
            lightBufferRefused = true;
        else
        {
            lightBuffer->SetName("Light Buffer");
            lightBuffer->Create();
            lightBuffer->SetFilterMode(0);
            RenderSurfaceHandle color = lightBuffer->GetColorSurfaceHandle();
            const RenderSurfaceHandle depth = settings.target != nullptr ? settings.target->GetDepthSurfaceHandle()
                                                                         : device.GetBackBufferDepthSurface();
            RenderTexture* textures[1] = {lightBuffer};
            RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0, 4);
            // The starting colour stands for no light: zero for HDR, and white otherwise. The
            // final pass's fallback textures and the fake light buffer follow the same rule and
            // have to change along with it.
            GraphicsHelper::Clear(1, hdr ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1), 1.0f, 0, pass);
        }
    }
    SetupLightShaderKeyword(data, pass);
    Matrix4x4f worldToLight;
    if (CalculateDeferredWorldToLight(data, worldToLight))
        SetDeferredBuiltinMatrix(device, "tavlo_WorldToLight", worldToLight);
    AssignCookieToMaterial(data, s_PrePassLightMaterial);
    const DeferredLightDrawSetup setup = CalculateDeferredLightDrawSetup(light, *settings.layers);
    const Vector3f position = data.GetWorldPosition();
    const float range = data.GetEffectiveRange();
    // Negated, so the vector points from the lit surface back towards the light.
    const Vector3f direction = -data.GetForward();
    pass.properties.SetFloat(DeferredPrivate::kSLPropLightAsQuad, setup.asQuad ? 1.0f : 0.0f);
    // w holds one over the squared range, so a shader can scale a squared distance without a root.
    // With range 10 it is 0.01, and a point 5 units away gets 25 * 0.01 = 0.25.
    pass.properties.SetVector(DeferredPrivate::kSLPropLightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
    pass.properties.SetVector(DeferredPrivate::kSLPropLightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    pass.properties.SetVector(DeferredPrivate::kSLPropLightColor, PrePassColorVector(data.m_FinalColor));
    s_PrePassLightMaterial->SetTexture(Lumivex::FastPropertyName("_LightTextureB0"),
                                       builtintex::GetAttenuationTexture());

    // Gathers what the shadow setup has to give back. Both ways out after this point call
    // ReleaseAll, and a new early return would have to do the same.
    LightReleases releases;
    const LightShadowSettings shadowSettings = {
        settings.context,    settings.shadowQuality,    settings.shadowProjection, settings.disabledStencil,
        &settings.savedView, &settings.savedProjection, settings.forwardReceivers};
    SetupLightPassShadows(entry, data, shadowSettings, s_PrePassLightMaterial, DeferredPrivate::kSLPropShadowMapTexture, pass, device,
                          releases);
    if (lightBuffer == nullptr)
    {
        releases.ReleaseAll();
        return;
    }
    {
        // The buffer is bound again after the shadow setup, this time with no clear following, so
        // the light is added to what earlier lights left there.
        RenderSurfaceHandle color = lightBuffer->GetColorSurfaceHandle();
        const RenderSurfaceHandle depth =
            settings.target != nullptr ? settings.target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
        RenderTexture* textures[1] = {lightBuffer};
        RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0, 0);
    }
    SetClippingPlaneShaderProps(device);
    device.SetBackfaceMode(false);

    DeviceViewProjMatricesState savedMatrices(device);
    // A light drawn as a quad covers the whole screen and needs the orthographic matrix; the
    // others draw their shape with the camera's matrices.
    if (setup.asQuad)
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetProjectionFar());
    const Matrix4x4f& lightToWorld = data.m_LocalToWorld;
    // Marking draws the light's shape into the stencil ahead of the lit passes, whose stencil
    // states depend on it. The blend state is then set to write all channels again, so the lit
    // passes can reach the colour buffer.
    if (setup.marking)
    {
        const ChannelAssigns* channels = SetRenderStateForStencilMarking(device, pass, setup.layerMask, 0xC0);
        RenderLightGeom(device, camera, light, position, lightToWorld, setup.asQuad, channels);
        device.SetBlendState(device.CreateBlendState(MakeWriteAllBlendState()));
    }
    // Each pass lights a different class of pixels, picked by its stencil state, so the fade
    // constants and the stencil are worked out anew from the pass index.
    for (int i = 0; i < setup.passCount; ++i)
    {
        Vector4f lightmapFade, shadowData;
        CalculateDeferredLightFadeConstants(setup.bakeClass, i, settings.fade, data.m_Shadows.m_Strength, lightmapFade,
                                            shadowData);
        SetDeferredBuiltinVector(device, "tavlo_LightmapFade", lightmapFade);
        SetDeferredBuiltinVector(device, "_LightShadowData", shadowData);
        // Pass 1 writes HDR light and pass 0 the other encoding, matching the format and clear
        // colour chosen when the buffer was made.
        const ChannelAssigns* channels = s_PrePassLightMaterial->SetPassSlow(hdr ? 1 : 0, pass, 0, true);
        uint32_t reference = 0;
        // The stencil, raster and depth states are set after SetPassSlow, so that they replace the
        // ones the material's pass brings with it.
        const GfxStencilState stencil = MakeDeferredLightStencilState(setup, i, reference);
        device.SetStencilState(device.CreateStencilState(stencil), int(reference));
        GfxRasterState raster = {};
        // With nearOnly the front faces are culled and the far side of the shape is drawn where it
        // lies behind the scene's surface, which still works when the camera stands inside the
        // light and the near side is clipped. Otherwise the near side is drawn where it lies in
        // front of the surface.
        raster.cullMode = setup.nearOnly ? kCullFront : kCullBack;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depthState = {};
        depthState.depthFunc = setup.nearOnly ? kFuncGreater : kFuncLEqual;
        device.SetDepthState(device.CreateDepthState(depthState));
        RenderLightGeom(device, camera, light, position, lightToWorld, setup.asQuad, channels);
    }
    releases.ReleaseAll();
}

// Every light into the light buffer; lightBuffer stays null without the light material, and when
// neither a light buffer nor the fake one can be had.
void RenderPrePassLighting(PrePassLoop& loop, ActiveLightingContext& lights, RenderTexture* target,
                           TextureID depthTextureID, RenderTexture* normals, RenderTexture*& lightBuffer,
                           const Vector4f& fade, const LightingLayers& layers, bool forwardReceivers)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    // Without the material no light is drawn, no fake buffer is made and the lighting camera
    // events do not run; the final pass then uses its fallback texture.
    if (GetPrePassLightMaterial() == nullptr)
        return;
    Camera* camera = loop.context->camera;
    const QualitySettings* quality = GetQualitySettingsPtr();
    PrePassLightSettings settings;
    settings.context = loop.context;
    settings.shadowQuality = quality != nullptr ? quality->GetCurrent().shadows : 0;
    settings.shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    InitLightMeshes();
    if (GetGraphicsCaps().hasStencilInDepthTexture && target != nullptr)
    {
        const float texelW = target->GetTexelSizeX();
        const float texelH = target->GetTexelSizeY();
        pass.properties.SetTextureWithExplicitSize(DeferredPrivate::kSLPropCameraDepthTexture, depthTextureID, normals->GetGPUWidth(),
                                                   normals->GetGPUHeight(), texelW, texelH);
        pass.properties.SetTextureWithExplicitSize(DeferredPrivate::kSLPropLastCameraDepthTexture, depthTextureID,
                                                   normals->GetGPUWidth(), normals->GetGPUHeight(), texelW, texelH);
    }
    pass.properties.SetTexture(DeferredPrivate::kSLPropCameraNormalsTexture, normals);
    pass.properties.SetTexture(DeferredPrivate::kSLPropLastCameraNormalsTexture, normals);
    // Wireframe, world, view and projection are saved here and put back at the end. Light shapes
    // must be drawn filled, or they would light only the pixels under their edges, and their own
    // matrices expect an identity world matrix on the device.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetBackfaceMode(false);
    const DeviceStencilState* disabled = device.CreateStencilState(PrePassDisabledStencil());
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    settings.savedView = device.GetViewMatrix();
    settings.savedProjection = device.GetProjectionMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    RunDeferredCameraEvent(camera, kDeferredEventBeforeLighting);
    settings.target = target;
    settings.disabledStencil = disabled;
    settings.fade = fade;
    settings.layers = &layers;
    settings.forwardReceivers = forwardReceivers;
    // Carried from light to light together with lightBuffer, so one refusal counts for the whole
    // run.
    bool refused = false;
    for (int i = 0; i < lights.lightCount; ++i)
        RenderPrePassLight(lights.lights[i], settings, lightBuffer, refused, pass);
    // The main light is kept apart from the array and drawn after the others; its light pointer is
    // null when there is none.
    if (lights.mainLight.light != nullptr)
        RenderPrePassLight(lights.mainLight, settings, lightBuffer, refused, pass);
    // The last light may have left its shadow keywords on in the shared context, and the draws
    // that follow would inherit them.
    SetNoShadowsKeywords(pass);
    SetDeferredBuiltinVector(device, "tavlo_LightmapFade", Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    device.SetStencilState(disabled, 0);
    // Reached when no light had data or the pool refused the real buffer. A 16 by 16 texture
    // cleared to the no-light colour gives the final pass something to sample at any coordinate.
    if (lightBuffer == nullptr)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        RenderTexture* fake = pool != nullptr ? pool->GetTempBuffer(16, 16, 0, 0, 0, 1, 0, 1) : nullptr;
        if (fake != nullptr)
        {
            fake->SetName("Fake Light Buffer");
            RenderTexture::SetActive(fake, 0, -1, 0, 0);
            GraphicsHelper::Clear(1, camera->GetUsingHDR() ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(1, 1, 1, 1), 1.0f, 0,
                                  pass);
            device.IgnoreNextUnresolveOnRS(target != nullptr ? target->GetDepthSurfaceHandle()
                                                             : device.GetBackBufferDepthSurface());
            lightBuffer = fake;
        }
    }
    // Real or fake, the buffer goes into the same slot of the render loop, so later steps find it
    // without knowing which one it is.
    if (lightBuffer != nullptr)
        AddRenderLoopTempBuffer(loop.context->renderLoop, kRenderLoopPrePassLightBuffer, lightBuffer);
    RunDeferredCameraEvent(camera, kDeferredEventAfterLighting);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(settings.savedView);
    device.SetProjectionMatrix(settings.savedProjection);
    device.SetWireframe(wireframe);
}
} // namespace

// queue must be set before sorting, since the order reads render nodes through it. Ties are
// settled by canvas order.
bool RenderPrePassObjectSorter::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    RenderObjectSortPolicy policy;
    policy.roughFrontToBack = roughFrontToBack;
    policy.tieBreak = kRenderObjectTieBreakCanvasOrder;
    return IsBeforeInObjectOrder(*queue, a, b, policy);
}

// RenderPrePassLight uses passes 0 and 1 of this material. Without graphics settings the cached
// pointer comes back unchanged and may be null.
Material* GetPrePassLightMaterial()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting)
            .CreateMaterialIfNeeded(&s_PrePassLightMaterial, 2);
    return s_PrePassLightMaterial;
}

// Hands the old material to the caller and forgets it, so the next GetPrePassLightMaterial call
// starts again from null.
Material* ResetPrePassLightMaterial()
{
    Material* material = s_PrePassLightMaterial;
    s_PrePassLightMaterial = nullptr;
    return material;
}

void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectList& objects, RenderObjectList& remaining,
                         const CullResults& cull, RenderTexture*& depth, RenderTexture*& depthNormals, bool& depthFlag)
{
    // The outputs are cleared first, so each early return below leaves the caller with null
    // textures and a false flag.
    depth = nullptr;
    depthNormals = nullptr;
    depthFlag = false;
    Camera* camera = context.camera;
    if (camera == nullptr || context.nodeQueue == nullptr)
    {
        HandAllToForward(objects, remaining);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    PrePassLoop loop;
    loop.context = &context;
    loop.objects = &objects;
    loop.shadowDistance = cull.shadowCullData.shadowDistance;
    InitLightProbeContext(loop.probes, GetLightmapSettingsPtr(), GetRenderSettingsPtr());
    if (const LightmapSettings* lightmaps = GetLightmapSettingsPtr())
    {
        loop.lightmaps = lightmaps->AcquireSharedData();
        loop.lightmapDecode = lightmaps->GetLightmapDecodeValues();
        loop.realtimeLightmapDecode = lightmaps->GetRealtimeLightmapDecodeValues();
    }
    // The probe contexts of the camera's shared scene, copied for the loop's jobs.
    CopyRenderProbeContexts(context.sharedScene, &loop.reflectionProbes, loop.proxyVolumes);

    RenderPrePassObjectSorter sorter;
    sorter.queue = context.nodeQueue;
    const int sortMode = camera->GetOpaqueSortMode();
    // Mode 1 forces the rough front-to-back order, mode 0 leaves the choice to the graphics caps,
    // and any other mode turns it off.
    sorter.roughFrontToBack = sortMode == 1 || (sortMode == 0 && !GetGraphicsCaps().disableDefaultDistanceSort);
    // Sorts the caller's list in place. Both object passes compare an object only with the one
    // before it, so their batches are as long as the runs of equal state this order produces.
    qsort_internal_sort(objects.begin(), objects.end(), sorter);

    const float shadowDistance = cull.shadowCullData.shadowDistance;
    const Vector4f fade = CalculateLightShadowFade(camera->GetFar(), 1.0f, shadowDistance, shadowDistance);
    SetDeferredBuiltinVector(device, "tavlo_LightmapFade", fade);
    SetDeferredBuiltinVector(device, "tavlo_ShadowFadeCenterAndType",
                             Vector4f(cull.shadowCullData.cameraPosition.x, cull.shadowCullData.cameraPosition.y,
                                      cull.shadowCullData.cameraPosition.z, 0.0f));
    SetDeferredAmbient(device);

    RenderTexture* target = camera->GetCurrentTargetTexture();
    if (target != nullptr)
        target->Create();
    const ActiveLights& activeLights = cull.activeLights;
    // Worked out before the base pass because both sides need the same mapping: objects write
    // their layer's stencil bit, and lights test for it.
    const LightingLayers layers(CalculateLightingLayers(activeLights));
    // Keeps the shaders' own stencil states out while the stencil holds lighting marks. It is a
    // shared context, so it is turned on again after lighting and also on the early way out.
    pass.allowStencil = false;
    MinMaxAABB receiverBounds;
    bool forwardReceivers = false;
    RenderTexture* normals = RenderPrePassBasePass(loop, target, layers, remaining, forwardReceivers, receiverBounds);
    if (normals == nullptr)
    {
        // No normals texture: nothing was bound or drawn; every object is drawn forward.
        pass.allowStencil = true;
        HandAllToForward(objects, remaining);
        return;
    }
    // The output named depth starts out as the normals texture; the depth resolve below takes it
    // by name and may replace it.
    depth = normals;
    // Padding gives flat receivers some volume: a floor at y = 0 spans -0.01 to 0.01 afterwards.
    // Empty bounds are left alone so that they still read as empty.
    if (!IsEmptyBounds(receiverBounds))
    {
        receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    ActiveLightingContext lighting;
    // Must follow the base pass, which gathers the receiver bounds, and is paired with
    // CleanupActiveLightsContext at the end.
    SetupActiveLightsContext(lighting, activeLights, cull, context.shadowMapCache, receiverBounds);
    TextureID depthID = target != nullptr ? target->GetTextureID() : TextureID();
    const RenderSurfaceHandle colorSurface = normals->GetColorSurfaceHandle();
    const RenderSurfaceHandle depthSurface =
        target != nullptr ? target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    const int depthFormat = target != nullptr ? target->GetDepthFormat() : kDepthFormat24;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const ActiveLight* mainLight = lighting.mainLight.light;
    // Forward objects are missing from the depth so far. They are drawn into it when the camera
    // wants a depth texture (bit 0) or when the main light is directional and casts shadows. This
    // has to happen before the resolve below, or the resolved depth would lack them.
    if (caps.hasStencilInDepthTexture &&
        ((camera->GetDepthTextureMode() & 1) != 0 ||
         (mainLight != nullptr && mainLight->lightType == kLightDirectional && mainLight->lightData != nullptr &&
          mainLight->lightData->m_Shadows.m_Type != 0)))
        RenderForwardObjectsIntoDepth(
            context, target, &remaining, colorSurface, depthSurface, target != nullptr ? target->GetGPUWidth() : 0,
            target != nullptr ? target->GetGPUHeight() : 0, (camera->GetDepthTextureMode() & 1) != 0);
    if (context.renderLoop != nullptr)
        ResolveDepthIntoTextureIfNeeded(device, *context.renderLoop, depthFormat, depth, depthID, depthFlag);

    RenderTexture* lightBuffer = nullptr;
    RenderPrePassLighting(loop, lighting, target, depthID, normals, lightBuffer, fade, layers, forwardReceivers);
    // Stencil states of the shaders apply again from here on, so the final passes can use their
    // own.
    pass.allowStencil = true;
    // Removes the lighting marks for cameras that ask for it; 4 clears the stencil alone and
    // leaves colour and depth.
    if (camera->GetClearStencilAfterLightingPass())
        device.Clear(4, ColorRGBAf(0, 0, 0, 0).GetPtr(), 1.0f, 0);
    RenderPrePassFinalPass(loop, target, lightBuffer, camera->GetUsingHDR());
    if (lightBuffer != nullptr)
    {
        device.SetSurfaceFlags(lightBuffer->GetColorSurfaceHandle(), 0, 0xFFFFFFFC);
        device.SetSurfaceFlags(lightBuffer->GetDepthSurfaceHandle(), 0, 0xFFFFFFFC);
    }
    // Bit 1 of the mode asks for a combined depth and normals texture. Building it may leave
    // another target bound, so the camera's target is set again afterwards.
    if ((camera->GetDepthTextureMode() & 2) != 0)
    {
        depthNormals = CombineDepthNormalsTexture(context, remaining);
        RenderTexture::SetActive(target, 0, -1, 0, 0);
    }
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetBackfaceMode(false);
    // The lights' context is no longer needed once lighting and the final pass are over.
    CleanupActiveLightsContext(lighting);
}
