/*
 * Draws the opaque or the transparent objects of a camera with forward and vertex-lit passes.
 * DoForwardShaderRenderLoop finds each object's lights first, because their count decides which
 * passes CollectForwardPasses keeps, then sorts those passes. StartForwardRenderJobs cuts them
 * into ranges and runs one DrawForwardPasses walk per range, on the calling thread when there are
 * shadows and through the device otherwise. The walks share one reference-counted record, while
 * each has its own copy of the pass context. Neighbouring passes with equal state join one batch,
 * and projector nodes are slotted in by render queue.
 */
#include "Runtime/Cameras/ForwardRenderLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/DrawStateKey.h"
#include "Runtime/Cameras/ForwardShadows.h"
#include "Runtime/Cameras/PerObjectDrawSetup.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderObjectSort.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Utilities/QSort.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

namespace
{
// Render-path groups of a shader's best sub-shaders.
const int kForwardGroupVertexLit = 0;
const int kForwardGroupVertexLitLightmapped = 1;
const int kForwardGroupForward = 2;

// Camera events around the objects of an opaque and of a transparent call.
const int kEventBeforeForwardOpaque = 10;
const int kEventAfterForwardOpaque = 11;
const int kEventBeforeForwardAlpha = 16;
const int kEventAfterForwardAlpha = 17;

// The remembered state of the draw walk: a pass is applied again only when one of these changes.
struct ForwardDrawState
{
    // Null means no state yet: the walk never continues a state whose material is null, so a
    // freshly made ForwardDrawState forces the next item to apply its pass. Drawing a projector
    // resets the state this way.
    Material* material = nullptr;
    Shader* shader = nullptr;
    Lumivex::Pass* pass = nullptr;
    uint32_t drawKey = 0xFFFFFFFF; // no sub-shader, mirror bit and fade mode give this key
    uint32_t lightmaps = 0xFFFFFFFF;
    uint32_t lightMode = 0xFFFFFFFF;
    bool receivesShadows = false;
};
// The light textures of lit passes, fetched the first time a light needs one: making the
// attenuation texture makes every built-in texture.
class ForwardLightTextures
{
public:
    ForwardLightTextures() = default;
    // Both given (fetched already) or neither.
    ForwardLightTextures(const TextureRef* spotCookie, const TextureRef* attenuation)
    {
        if (spotCookie == nullptr || attenuation == nullptr)
            return;
        m_SpotCookie = *spotCookie;
        m_Attenuation = *attenuation;
        m_HaveSpotCookie = m_HaveAttenuation = true;
    }
    const TextureRef& DefaultSpotCookie()
    {
        if (!m_HaveSpotCookie)
            if (const RenderSettings* settings = GetRenderSettingsPtr())
                m_SpotCookie = ForwardTextureRefOf(settings->GetDefaultSpotCookie());
        m_HaveSpotCookie = true;
        return m_SpotCookie;
    }
    const TextureRef& Attenuation()
    {
        if (!m_HaveAttenuation)
            m_Attenuation = ForwardTextureRefOf(builtintex::GetAttenuationTexture());
        m_HaveAttenuation = true;
        return m_Attenuation;
    }
    // What a light of the type without cookie samples; none for the others.
    const TextureRef& For(int lightType)
    {
        static const TextureRef s_None;
        if (lightType == kLightSpot)
            return DefaultSpotCookie();
        if (lightType == kLightPoint)
            return Attenuation();
        return s_None;
    }

private:
    static TextureRef ForwardTextureRefOf(const Texture* texture)
    {
        TextureRef ref;
        if (texture != nullptr)
        {
            ref.textureID = texture->GetTextureID();
            ref.dimension = texture->GetDimension();
        }
        return ref;
    }

    bool m_HaveSpotCookie = false;
    bool m_HaveAttenuation = false;
    TextureRef m_SpotCookie;
    TextureRef m_Attenuation;
};

// Two blocks light alike: same main light, counts and light pointers, fades within 1e-6.
bool SameForwardLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    // Also covers two objects without a block, so they can share a state; after this test a single
    // null means different.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    if (a->mainLight != b->mainLight || a->addLightCount != b->addLightCount ||
        a->vertexLightCount != b->vertexLightCount)
        return false;
    // The SH in the block is not compared, since it reaches the draw through SHConstantCache,
    // which has the batch flushed by itself when the coefficients change.
    if (std::fabs(a->lastAddLightFade - b->lastAddLightFade) > 1e-6f ||
        std::fabs(a->lastVertexLightFade - b->lastVertexLightFade) > 1e-6f ||
        std::fabs(a->mainLightOcclusion - b->mainLightOcclusion) > 1e-6f)
        return false;
    // GetLights is one run of additive and vertex lights: with 2 additive and 3 vertex lights, 5
    // pointers are compared. Position matters, so the same lights in another order count as
    // different.
    const int count = a->addLightCount + a->vertexLightCount;
    return std::equal(a->GetLights(), a->GetLights() + count, b->GetLights());
}

// A node continues the batch only with the batch's per-renderer values: none on both, the same
// values, or, in an instanced batch, the same layout taken per instance.
bool SameForwardCustomProperties(const ShaderPropertySheet* node, const ShaderPropertySheet* last,
                                 const BatchRenderer& batch)
{
    if (node == last)
        return true;
    if (batch.IsInstanced())
    {
        const InstancedPropInfo& layout = batch.GetInstancedPropInfo();
        // No sheet counts as layout hash 0, so an object without values joins one with a sheet
        // only if that sheet's layout hash is 0 as well. Layouts are compared but values are not,
        // because an instanced batch takes those per instance.
        const uint32_t nodeLayout = node != nullptr ? node->GetLayoutHash() : 0;
        const uint32_t lastLayout = last != nullptr ? last->GetLayoutHash() : 0;
        return nodeLayout == lastLayout && (node == nullptr || layout.IsInstanceable(*node)) &&
               (last == nullptr || layout.IsInstanceable(*last));
    }
    // Outside instancing one set of values serves the whole batch, so both layout and contents
    // must match. The contents are compared by hash, not value by value, and a sheet never matches
    // a missing one.
    return node != nullptr && last != nullptr && node->GetLayoutHash() == last->GetLayoutHash() &&
           node->GetHash() == last->GetHash();
}

// The lights of a pass whose state changed: the base pass's main and vertex lights, the vertex-lit
// passes' lights, none for "ALWAYS".
void SetupForwardPassLights(uint32_t lightMode, const ForwardLightsBlock* block, ShaderPassContext& context,
                            ForwardLightTextures& textures, GfxDevice& device)
{
    switch (lightMode)
    {
    case Lumivex::kPassForwardBase:
        if (block != nullptr)
        {
            // The main light is directional: it samples neither texture.
            const int type = block->mainLight != nullptr ? block->mainLight->lightType : kLightDirectional;
            const TextureRef& texture = textures.For(type);
            SetupForwardBaseLights(*block, context, texture, texture);
        }
        break;
    case Lumivex::kPassVertex:
    case Lumivex::kPassVertexLM:
    case Lumivex::kPassVertexLMRGBM:
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        // Zero lights are sent when there is no block, so that the pass does not keep the vertex
        // lights of the object drawn before.
        if (block != nullptr)
            SetupVertexLights(block->vertexLightCount, block->GetVertexLights(), context);
        else
            SetupVertexLightShaderParams(0, nullptr, context);
        break;
    }
    case Lumivex::kPassAlways:
        SetupVertexLightShaderParams(0, nullptr, context);
        break;
    default:
        break;
    }
}
} // namespace

// The block is read in place from the byte array, so the pointer lasts only until the array grows
// or is cleared. An index past the list, or an object that was skipped, gives null, which callers
// have to test for.
const ForwardLightsBlock* ForwardObjectLights::Get(size_t objectIndex) const
{
    if (objectIndex >= offsets.size() || offsets[objectIndex] == kForwardNoLightBlock)
        return nullptr;
    return reinterpret_cast<const ForwardLightsBlock*>(blocks.data() + offsets[objectIndex]);
}

// Makes one light block per drawable object and records where it starts, indexed like the object
// list. Offsets are kept instead of pointers because the byte array moves as it grows. The
// sub-shader choice is repeated in CollectForwardPasses and must come out the same there, or the
// lights would be split for a path that is not drawn.
void FindForwardObjectLights(const RenderObjectList& objects, const RenderNodeQueue& queue,
                             const ActiveLights& activeLights, const ForwardPassCollectSettings& settings,
                             int pixelLightCount, ForwardObjectLights& out,
                             const PerObjectLightCullingOutput* perObject)
{
    // Lists only for the objects this call draws.
    dynamic_array<CulledLight> culled(kMemTempJobAlloc);
    FindForwardLightsParams params;
    params.pixelLightCount = settings.forceVertexLit ? 0 : pixelLightCount;
    params.ambientProbe.SetZero();
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        params.ambientProbe = renderSettings->GetFinalAmbientProbe();
    if (settings.lightProbes != nullptr)
        params.lightProbes = *settings.lightProbes;
    out.offsets.resize_uninitialized(objects.size());
    out.blocks.clear();
    // Blocks are pointer-aligned records in one byte array.
    out.blocks.reserve(objects.size() * 168);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // The offsets were resized without initial values, so this must come before the first
        // continue; otherwise a skipped object would point at a random place in the blocks.
        out.offsets[i] = ForwardObjectLights::kForwardNoLightBlock;
        const RenderObjectData& object = objects[i];
        if (object.nodeIndex >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
        if (form == nullptr)
            continue;
        const bool lightmapped = IsLightmappedRenderNode(node);
        bool vertexLit = settings.forceVertexLit;
        int subShaderIndex = object.subShaderIndex;
        if (subShaderIndex == kForwardSubShaderUnset)
            subShaderIndex = ChooseForwardSubShader(*form, lightmapped, settings.forceVertexLit, vertexLit);
        if (subShaderIndex < 0 || subShaderIndex >= form->GetSubShaderCount())
            continue;
        params.flags = lightmapped ? kForwardLightsLightmapped : 0;
        if (IsForwardObjectProbeLit(node, settings))
            params.flags |= kForwardLightsUsesLightProbes;
        if (vertexLit)
            params.flags |= kForwardLightsVertexLit;
        else
        {
            // Looks for an additive pass, since a light put in the additive list would not be
            // drawn at all if the sub-shader has none; the flag tells the light search about it.
            const Lumivex::SubShader& subShader = form->GetSubShader(subShaderIndex);
            bool hasAdditive = false;
            for (int p = 0; p < subShader.GetValidPassCount(); ++p)
                hasAdditive = hasAdditive || subShader.GetPass(p)->GetLightMode() == Lumivex::kPassForwardAdd;
            if (!hasAdditive)
                params.flags |= kForwardLightsNoAdditivePass;
        }
        const CulledLight* lights = nullptr;
        uint32_t lightCount = 0;
        bool offscreen = false;
        // Entry n + 1 ends the run of node n, so both entries must exist. Offsets 4 and 7, for
        // example, give node n the 3 lights 4 to 6.
        if (perObject != nullptr && size_t(object.nodeIndex) + 1 < perObject->offsets.size())
        {
            const uint32_t begin = perObject->offsets[object.nodeIndex];
            // The offscreen bit shares the word with the offset, and the one in this entry belongs
            // to the next node, so it is masked off here and read from begin only.
            const uint32_t end = perObject->offsets[object.nodeIndex + 1] & kPerObjectLightsOffsetMask;
            lights = perObject->lights.data() + (begin & kPerObjectLightsOffsetMask);
            lightCount = end - (begin & kPerObjectLightsOffsetMask);
            offscreen = (begin & kPerObjectLightsOffscreenBit) != 0;
        }
        else if (perObject == nullptr)
        {
            // Reached only without a table; a node beyond the end of a given table keeps zero
            // lights. The scratch list is emptied for each object, and culling is skipped when
            // there are no active lights.
            culled.clear();
            offscreen = !activeLights.lights.empty() && CullPerObjectLights(node, activeLights, culled);
            lights = culled.data();
            lightCount = uint32_t(culled.size());
        }
        // Each block starts pointer-aligned, so that its light pointers are read in place.
        while (out.blocks.size() % alignof(ForwardLightsBlock) != 0)
            out.blocks.push_back(0);
        // With an alignment of 8, for example, a block that ended at byte 170 is padded to 176,
        // and 176 is recorded. The offset must be taken before FindForwardLightsForObject appends
        // the block.
        out.offsets[i] = uint32_t(out.blocks.size());
        FindForwardLightsForObject(out.blocks, lights, lightCount, activeLights, node, offscreen, params);
    }
}

// Tells whether the node is lit by probes: bit 1 of the context's flags says that tetrahedra are
// present and bit 0 that probes are baked. Both FindForwardObjectLights and CollectForwardPasses
// ask here, so the light block and the pass flag agree.
bool IsForwardObjectProbeLit(const RenderNode& node, const ForwardPassCollectSettings& settings)
{
    if (settings.lightProbes == nullptr)
        return false;
    const uint32_t flags = settings.lightProbes->flags;
    return IsUsingLightProbesForRendering(node, (flags & 2) != 0, (flags & 1) != 0);
}

// Tries forward first, then the lightmapped vertex-lit group for lightmapped objects, then the
// plain one. A shader without a forward sub-shader thus falls back to vertex lighting even when
// nothing forces it, and vertexLit tells the caller so. When no group fits, the result is
// negative, with vertexLit left true.
int ChooseForwardSubShader(const Lumivex::IntShader& shader, bool lightmapped, bool forceVertexLit, bool& vertexLit)
{
    vertexLit = false;
    const int forward = forceVertexLit ? -1 : shader.GetSubShaderForRenderPath(kForwardGroupForward);
    if (forward >= 0)
        return forward;
    vertexLit = true;
    int chosen = -1;
    if (lightmapped)
        chosen = shader.GetSubShaderForRenderPath(kForwardGroupVertexLitLightmapped);
    if (chosen < 0)
        chosen = shader.GetSubShaderForRenderPath(kForwardGroupVertexLit);
    return chosen;
}

// At most one of the three vertex modes fits a vertex-lit object: kPassVertex without a lightmap,
// otherwise kPassVertexLM or kPassVertexLMRGBM by the lightmap encoding. A base pass is kept with
// no lights at all, while an additive pass needs at least one, because it is drawn once per
// additive light and would draw nothing.
bool AcceptForwardPass(const Lumivex::Pass& pass, bool vertexLit, bool lightmapped, int additiveLights,
                       const ForwardPassCollectSettings& settings)
{
    // Pass option bit 0: the pass asks for soft vegetation.
    if ((pass.GetPassFlags() & 1) != 0 && !settings.softVegetation)
        return false;
    switch (pass.GetLightMode())
    {
    case Lumivex::kPassAlways:
        return true;
    case Lumivex::kPassForwardBase:
        return !vertexLit;
    case Lumivex::kPassForwardAdd:
        return !vertexLit && additiveLights > 0;
    case Lumivex::kPassVertex:
        return vertexLit && !lightmapped;
    case Lumivex::kPassVertexLM:
        return vertexLit && lightmapped && !settings.rgbmLightmaps;
    case Lumivex::kPassVertexLMRGBM:
        return vertexLit && lightmapped && settings.rgbmLightmaps;
    default:
        return false;
    }
}

// Appends to passes without clearing it. An unset sub-shader index is chosen here and written back
// into objects, where the draw walk later reads it for the draw key. Items name their object by
// list position, so a copy of the list must keep its order. Without lights no additive pass is
// collected.
void CollectForwardPasses(RenderObjectList& objects, const RenderNodeQueue& queue,
                          const ForwardPassCollectSettings& settings, dynamic_array<ForwardRenderPassData>& passes,
                          const ForwardObjectLights* lights)
{
    passes.reserve(passes.size() + objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        RenderObjectData& object = objects[i];
        if (object.nodeIndex >= queue.GetNodeCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const Lumivex::IntShader* form = object.shader != nullptr ? object.shader->GetLumivexShader() : nullptr;
        if (form == nullptr)
            continue;
        const bool lightmapped = IsLightmappedRenderNode(node);
        const bool bakedLit = lightmapped || IsForwardObjectProbeLit(node, settings);
        bool vertexLit = false;
        int subShaderIndex = object.subShaderIndex;
        if (subShaderIndex == kForwardSubShaderUnset)
        {
            subShaderIndex = ChooseForwardSubShader(*form, lightmapped, settings.forceVertexLit, vertexLit);
            if (subShaderIndex < 0)
                continue;
            object.subShaderIndex = int16_t(subShaderIndex);
        }
        else
        {
            // A preset sub-shader (a replacement view) draws as forward unless it has no forward passes.
            vertexLit = settings.forceVertexLit;
        }
        if (subShaderIndex >= form->GetSubShaderCount())
            continue;
        const Lumivex::SubShader& subShader = form->GetSubShader(subShaderIndex);
        const size_t first = passes.size();
        const ForwardLightsBlock* block = lights != nullptr ? lights->Get(i) : nullptr;
        const int additiveLights = block != nullptr ? block->addLightCount : 0;
        // The pass index is stored in the low bits of flags, so passes past kForwardPassIndexMask
        // could not be named and are left out.
        for (int p = 0; p < subShader.GetValidPassCount() && p <= int(kForwardPassIndexMask); ++p)
        {
            const Lumivex::Pass& pass = *subShader.GetPass(p);
            if (!AcceptForwardPass(pass, vertexLit, lightmapped, additiveLights, settings))
                continue;
            ForwardRenderPassData data;
            data.pass = subShader.GetPass(p);
            data.objectIndex = int32_t(i);
            data.flags = uint32_t(p) | (uint32_t(pass.GetLightMode()) << kForwardPassLightModeShift);
            // True until the first accepted pass: if pass 0 is rejected and passes 1 and 2 are
            // taken, pass 1 is marked first.
            if (passes.size() == first)
                data.flags |= kForwardPassFirstOfObject;
            if (bakedLit)
                data.flags |= kForwardPassLightmappedOrProbes;
            passes.push_back(data);
        }
        if (passes.size() - first >= 2)
            for (size_t k = first; k < passes.size(); ++k)
                passes[k].flags |= kForwardPassObjectHasSeveral;
    }
}

namespace
{
RenderObjectSortItem ForwardSortItem(const ForwardRenderPassData& pass, const RenderObjectData* objects,
                                     const RenderNodeQueue& queue)
{
    RenderObjectSortItem item;
    item.object = &objects[pass.objectIndex];
    item.node = &queue.GetNode(item.object->nodeIndex);
    item.objectIndex = pass.objectIndex;
    item.passIndex = pass.flags & kForwardPassIndexMask;
    item.firstPassOfObject = (pass.flags & kForwardPassFirstOfObject) != 0;
    return item;
}
} // namespace

// Opaque passes follow the shared opaque order; the rest of the body orders transparent ones,
// where blending needs back to front within a sorting key and queue. The object index comes last,
// so that two objects alike in everything else keep their list order.
bool ForwardPassSorter::operator()(const ForwardRenderPassData& a, const ForwardRenderPassData& b) const
{
    const RenderObjectSortItem ia = ForwardSortItem(a, objects, *queue);
    const RenderObjectSortItem ib = ForwardSortItem(b, objects, *queue);
    RenderObjectSortPolicy policy;
    policy.roughFrontToBack = roughFrontToBack;
    policy.passKeys = true;
    policy.tieBreak = kRenderObjectTieBreakObjectIndex;
    if (opaque)
        return IsBeforeInOpaqueOrder(ia, ib, policy);
    const RenderObjectData& oa = *ia.object;
    const RenderObjectData& ob = *ib.object;
    if (ia.node->rendererData.m_SortingKey != ib.node->rendererData.m_SortingKey)
        return ia.node->rendererData.m_SortingKey < ib.node->rendererData.m_SortingKey;
    if (oa.queue != ob.queue)
        return oa.queue < ob.queue;
    // Farthest first (larger distance keys are nearer).
    if (std::isnan(oa.distance) || std::isnan(ob.distance))
        return false;
    // Keys of -50 and -10 put the object with -50 first: it is the farther one.
    if (oa.distance != ob.distance)
        return oa.distance < ob.distance;
    if (oa.materialInstanceID != ob.materialInstanceID && oa.materialIndex != ob.materialIndex)
        return oa.materialIndex < ob.materialIndex;
    if (ia.firstPassOfObject != ib.firstPassOfObject)
        return ia.firstPassOfObject;
    bool before = false;
    if (CompareStaticBatches(oa, *ia.node, ob, *ib.node, before))
        return before;
    if (CompareDrawStateOrder(ia, ib, policy, before))
        return before;
    return a.objectIndex < b.objectIndex;
}

void SortForwardPasses(dynamic_array<ForwardRenderPassData>& passes, const RenderObjectList& objects,
                       const RenderNodeQueue& queue, bool opaque, bool roughFrontToBack)
{
    ForwardPassSorter sorter;
    sorter.objects = objects.data();
    sorter.queue = &queue;
    sorter.opaque = opaque;
    sorter.roughFrontToBack = roughFrontToBack;
    // The keys give a total order but for NaN distances, which compare false; the engine sort's
    // scans are bounded, so such items only land somewhere in their band.
    qsort_internal_sort(passes.begin(), passes.end(), sorter);
}

namespace
{
// One draw of the object's additive pass per additive light, the last automatic one faded.
void DrawForwardAdditiveLights(const ForwardLightsBlock& block, BatchRenderer& batch, ShaderPassContext& passContext,
                               Material& material, const RenderObjectData& object, const ForwardRenderPassData& item,
                               ForwardLightTextures& textures, const SharedLightmapSettingsData& lightmapSettings,
                               const RenderNode& node, GfxDevice& device, const ForwardShadows* shadows)
{
    LightmapIndices indices;
    indices.staticIndex = node.rendererData.m_LightmapIndex[0];
    indices.realtimeIndex = node.rendererData.m_LightmapIndex[1];
    // Local lights draw only inside their screen rectangle.
    const bool savedScissor = device.IsScissorEnabled();
    const RectInt savedRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    const Rectf viewportRect(float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height));
    for (int l = 0; l < block.addLightCount; ++l)
    {
        const ActiveLight& light = *block.GetAddLights()[l];
        // With 3 additive lights the first two draw at full strength and only the third takes
        // lastAddLightFade.
        const float fade = l == block.addLightCount - 1 ? block.lastAddLightFade : 1.0f;
        const bool local = light.lightType != kLightDirectional;
        // The light parameters set below are shared state, so instances still pending must be
        // drawn before they change.
        batch.Flush();
        const TextureRef& texture = textures.For(light.lightType);
        SetupForwardAddLight(*light.lightData, fade, passContext, light.cookie, texture, texture);
        // A directional light covers the whole viewport and gets no rectangle. For the others the
        // old scissor is put back right after the draw, so that the next light is not cut to this
        // one's rectangle.
        if (local)
            SetLightScissorRect(light.screenRects, light.isStereo, viewportRect, false, device);
        SetupObjectLightmaps(lightmapSettings, indices, passContext, device);
        if (shadows != nullptr)
            shadows->Apply(&light, passContext, device);
        batch.RenderSingleWithPass(passContext, material, object.shader, *item.pass,
                                   int(item.flags & kForwardPassIndexMask), object.nodeIndex, int(object.subsetIndex));
        if (local)
            ClearScissorRect(savedScissor, savedRect, device);
    }
}
} // namespace

namespace
{
// Gives 0 for an empty identifier, for an object that cannot be found and for one that is not a
// texture.
int32_t ForwardTextureIDOfInstance(int32_t instanceID)
{
    const Texture* texture = instanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(instanceID)) : nullptr;
    return texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0;
}

// The scene's record names its lightmaps by instance identifier; draws bind device texture
// identifiers. Resolved here, on the main thread, for the whole call.
void ResolveForwardLightmaps(const SharedLightmapSettingsData& source, SharedLightmapSettingsData& out)
{
    out.giWorkflowMode = source.giWorkflowMode;
    out.lightmapsMode = source.lightmapsMode;
    out.lightmaps.resize_uninitialized(source.lightmaps.size());
    for (size_t i = 0; i < source.lightmaps.size(); ++i)
    {
        // Entries that resolve to no texture stay in the list as 0 instead of being dropped,
        // because nodes pick their lightmap by position.
        out.lightmaps[i].lightmap = ForwardTextureIDOfInstance(source.lightmaps[i].lightmap);
        out.lightmaps[i].directional = ForwardTextureIDOfInstance(source.lightmaps[i].directional);
    }
    out.realtimeLightmaps.resize_uninitialized(source.realtimeLightmaps.size());
    for (size_t i = 0; i < source.realtimeLightmaps.size(); ++i)
    {
        const RealtimeLightmapEntryData& entry = source.realtimeLightmaps[i];
        out.realtimeLightmaps[i].lightmap = ForwardTextureIDOfInstance(entry.lightmap);
        out.realtimeLightmaps[i].directionality = ForwardTextureIDOfInstance(entry.directionality);
        out.realtimeLightmaps[i].normal = ForwardTextureIDOfInstance(entry.normal);
    }
}
} // namespace

namespace
{
// Projector nodes follow the ordinary ones in the same array. With 100 nodes and 5 projectors they
// are 100 to 104 and the end is 105; the minimum keeps the walk inside the array if it holds
// fewer.
uint32_t ForwardProjectorNodesEnd(const RenderNodeQueue& queue)
{
    return std::min(queue.GetNodeCount() + queue.GetProjectorNodeCount(), uint32_t(queue.GetNodes().size()));
}

// For projector nodes the layer field holds the render queue.
int ForwardProjectorQueueOf(const RenderNodeQueue& queue, uint32_t index)
{
    return int(queue.GetNode(index).layer);
}

void DrawForwardProjectorNode(RenderNodeQueue& queue, uint32_t index, ShaderPassContext& passContext,
                              RenderLoopStats& stats)
{
    // The callback draws outside the batch renderer, which may have left the instancing keyword
    // on.
    passContext.keywords.Disable(BatchRenderer::kKeywordInstancingOn);
    const RenderNode& node = queue.GetNode(index);
    if (node.nodeKind == kRenderNodeSelfDrawn && node.selfRenderCallback != nullptr)
    {
        ++stats.projectorDraws;
        node.selfRenderCallback(queue, index, passContext);
    }
}
} // namespace

// Scans forward from the first projector and relies on them being ordered by queue. For queues
// 1000, 2450 and 3000 a start of 2501 gives the third; when all lie below the start, the result is
// the end index.
uint32_t FirstForwardProjectorNode(const RenderNodeQueue& queue, int startQueue)
{
    const uint32_t end = ForwardProjectorNodesEnd(queue);
    uint32_t cursor = queue.GetNodeCount();
    while (cursor < end && ForwardProjectorQueueOf(queue, cursor) < startQueue)
        ++cursor;
    return cursor;
}

// Replays the queue steps of DrawForwardPasses without drawing, so that each range starts with the
// cursor a single walk would have had there. If range 0 ends with an object of queue 2460,
// projectors of 2450 are already passed and range 1 starts after them with lastQueue 2460. The
// conditions here must stay the same as in that walk, or projectors would be drawn twice or not at
// all. The passes must be sorted already.
void AssignForwardProjectorQueues(const ForwardRenderPassData* passes, const RenderObjectList& objects,
                                  const RenderNodeQueue& queue, const ForwardJobRange* ranges, size_t rangeCount,
                                  int startQueue, int endQueue, ForwardProjectorCursor* cursors)
{
    const uint32_t end = ForwardProjectorNodesEnd(queue);
    uint32_t cursor = FirstForwardProjectorNode(queue, startQueue);
    int current = startQueue;
    for (size_t r = 0; r < rangeCount; ++r)
    {
        ForwardProjectorCursor& out = cursors[r];
        out.cursor = cursor;
        out.lastQueue = current;
        out.startQueue = startQueue;
        out.endQueue = endQueue;
        out.isLastJob = r + 1 == rangeCount;
        for (uint32_t p = ranges[r].first; p < ranges[r].end; ++p)
        {
            const int objectQueue = objects[size_t(passes[p].objectIndex)].queue;
            if (objectQueue <= current)
                continue;
            while (cursor < end && ForwardProjectorQueueOf(queue, cursor) <= objectQueue)
                ++cursor;
            current = objectQueue;
        }
    }
}

// Walks the sorted passes and gathers neighbours with equal state into one batch. A change of
// state flushes the batch, sets lights, shadows, lightmaps and keywords, and applies the pass; the
// item then adds its node. Per-object values go through the caches whether or not the state
// changed. Additive passes leave this path and are drawn light by light. At the end no instance
// stays pending and the scissor is as it was.
void DrawForwardPasses(const ForwardRenderPassData* passes, size_t passCount, const RenderObjectList& objects,
                       RenderNodeQueue& queue, ShaderPassContext& passContext, const ForwardDrawInputs& inputs)
{
    static const SharedLightmapSettingsData s_NoLightmapSettings;
    const SharedLightmapSettingsData& lightmapSettings =
        inputs.lightmapSettings != nullptr ? *inputs.lightmapSettings : s_NoLightmapSettings;
    const ForwardObjectLights* lights = inputs.lights;
    const ForwardShadows* shadows = inputs.shadows;
    GfxDevice& device = GetGfxDevice();
    ForwardLightTextures lightTextures(inputs.defaultSpotCookie, inputs.attenuationTexture);
    const ForwardLightsBlock* stateLights = nullptr;
    RenderLoopStats uncounted;
    RenderLoopStats& stats = inputs.stats != nullptr ? *inputs.stats : uncounted;
    // Made before the target and the caches, which refer back to it: they must go before it does,
    // and the order of declaration sees to that.
    BatchRenderer batch(stats, queue, inputs.dynamicBatching);
    const DrawCacheTarget target = MakeDrawCacheTarget(batch);
    LightmapSTCache lightmapST(target);
    LODFadeCache lodFade(target);
    SHConstantCache shConstants(target);
    ReflectionProbeCache reflections(target);
    LightProbeProxyVolumeCache proxyVolumes(target);
    // Bit 0 says that probes are baked; without them proxy volumes are left at the cache's initial
    // unused state.
    const bool sampleVolumes =
        inputs.proxyVolumes != nullptr && inputs.lightProbes != nullptr && (inputs.lightProbes->flags & 1) != 0;
    const ReflectionSample defaultReflection =
        inputs.defaultReflection != nullptr ? *inputs.defaultReflection : ReflectionSample();
    ReflectionSample nodeReflection;
    // Sent for passes other than the base pass, and for objects without a block, so that the SH of
    // an earlier object cannot stay in the constants.
    SphericalHarmonicsL2 noSH;
    noSH.SetZero();
    ForwardDrawState state;
    // The per-renderer values of the last node added: the batch carries them.
    const ShaderPropertySheet* lastCustom = nullptr;
    // Local lights scissor their additive passes; the job leaves the device's scissor as it found it.
    const bool savedScissor = device.IsScissorEnabled();
    const RectInt savedScissorRect = device.GetScissorRect();
    for (size_t p = 0; p < passCount; ++p)
    {
        const ForwardRenderPassData& item = passes[p];
        const RenderObjectData& object = objects[size_t(item.objectIndex)];
        // Projectors of the queues up to this object's draw before it; the state is forgotten.
        if (inputs.projectors != nullptr && object.queue > inputs.projectors->lastQueue)
        {
            ForwardProjectorCursor& projectors = *inputs.projectors;
            // What is pending belongs to earlier queues and must reach the device before the
            // projectors.
            batch.Flush();
            const uint32_t end = ForwardProjectorNodesEnd(queue);
            for (; projectors.cursor < end && ForwardProjectorQueueOf(queue, projectors.cursor) <= object.queue;
                 ++projectors.cursor)
            {
                DrawForwardProjectorNode(queue, projectors.cursor, passContext, stats);
                // The callback may have bound anything, so the next item has to apply its whole
                // state again.
                state = ForwardDrawState();
                stateLights = nullptr;
                lastCustom = nullptr;
            }
            // Moves on even when no projector was drawn, so the test above flushes once per queue
            // and not once per object.
            projectors.lastQueue = object.queue;
        }
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        Material* material = GetRenderNodeMaterial(node, object.materialIndex);
        if (material == nullptr)
            continue;
        const uint32_t lightMode = (item.flags & kForwardPassLightModeMask) >> kForwardPassLightModeShift;
        const uint32_t lightmaps = RenderNodeLightmapKey(node);
        // Sub-shader 2 on a mirrored node with a negative fade gives 2 | 0x8000 | 0x30000 =
        // 0x38002; the same node unmirrored gives 0x30002 and so a new state.
        const uint32_t drawKey = MakeDrawStateKey(uint32_t(object.subShaderIndex), node);
        const ForwardShadows* receiving =
            shadows != nullptr && shadows->Any() && shadows->Receives(size_t(item.objectIndex)) ? shadows : nullptr;
        // An additive pass draws once per light and never continues a state.
        bool same = lightMode != Lumivex::kPassForwardAdd && state.lightMode != Lumivex::kPassForwardAdd &&
                    material == state.material && object.shader == state.shader && item.pass == state.pass &&
                    drawKey == state.drawKey && lightmaps == state.lightmaps &&
                    (receiving != nullptr) == state.receivesShadows && state.material != nullptr;
        const ForwardLightsBlock* block = lights != nullptr ? lights->Get(size_t(item.objectIndex)) : nullptr;
        if (same && !SameForwardLights(block, stateLights))
            same = false;
        // The comparison asks the batch whether it is instanced, which refers to the pass applied
        // now, so it has to happen before the flush and the new pass below.
        if (same && !SameForwardCustomProperties(node.customProperties, lastCustom, batch))
            same = false;
        if (!same)
        {
            ++stats.stateChanges;
            stateLights = block;
            // Pending instances were gathered under the old state and must be drawn before the
            // keywords, the mirroring or the lights change.
            batch.Flush();
            state.material = material;
            state.shader = object.shader;
            state.pass = item.pass;
            state.drawKey = drawKey;
            state.lightmaps = lightmaps;
            state.lightMode = lightMode;
            state.receivesShadows = receiving != nullptr;
            // The keyword comes from the key and not from the fade itself, so it holds for each
            // node that shares the key. A fade value that differs within the same sign goes
            // through the LOD-fade cache below instead.
            SetupLODFadeKeyword(passContext, DrawStateFadeSignClass(drawKey));
            SetupOddNegativeScale(device, (drawKey & kDrawStateOddNegativeScaleBit) != 0);
        }
        // Run for continued states too, since these values differ per object. A changed value
        // normally makes the cache flush what is pending, so nodes already added keep the old one;
        // after a state change the batch is empty here.
        lightmapST.Apply(node);
        lodFade.ApplyValueOnly(node.lodFade);
        // The object's SH lights only its base pass.
        shConstants.Apply(lightMode == Lumivex::kPassForwardBase && block != nullptr ? block->sh : noSH);
        if (sampleVolumes)
            proxyVolumes.Apply(*inputs.proxyVolumes, node.lightProbeProxyVolume);
        if (inputs.reflectionProbes != nullptr)
        {
            GetReflectionSample(*inputs.reflectionProbes, node, defaultReflection, nodeReflection);
            reflections.Apply(nodeReflection);
        }
        else
            reflections.Apply(defaultReflection);
        // The state recorded above now carries the additive mode, and an item is never matched
        // against that, so the next pass applies everything again after these draws.
        if (lightMode == Lumivex::kPassForwardAdd)
        {
            if (block != nullptr)
                DrawForwardAdditiveLights(*block, batch, passContext, *material, object, item, lightTextures,
                                          lightmapSettings, node, device, receiving);
            // The lights may have left their shadow keywords on the context; they are cleared so
            // that a following non-receiver does not sample a map.
            if (receiving != nullptr)
                SetNoShadowsKeywords(passContext);
            continue;
        }
        if (!same)
        {
            // Lights, shadows and lightmaps have to be in the pass context before ApplyShaderPass,
            // which is given that context to apply the pass with.
            SetupForwardPassLights(lightMode, block, passContext, lightTextures, device);
            // Only lit passes of receivers within the shadow range sample a map.
            if (lightMode == Lumivex::kPassForwardBase && receiving != nullptr)
                receiving->Apply(block != nullptr ? block->mainLight : nullptr, passContext, device);
            else if (shadows != nullptr && shadows->Any())
                SetNoShadowsKeywords(passContext);
            LightmapIndices indices;
            indices.staticIndex = node.rendererData.m_LightmapIndex[0];
            indices.realtimeIndex = node.rendererData.m_LightmapIndex[1];
            SetupObjectLightmaps(lightmapSettings, indices, passContext, device);
            if (lightMode == Lumivex::kPassVertexLM || lightMode == Lumivex::kPassVertexLMRGBM)
                LightmapSTCache::ApplyLegacyVertexLitMatrix(node, device);
            // Lightmapped or probe-lit objects never draw instanced.
            const uint32_t batchingFlags =
                node.batchFlags & ((item.flags & kForwardPassLightmappedOrProbes) != 0 ? ~uint32_t(2) : ~uint32_t(0));
            // Clearing the bit of value 2 turns batch flags 3 into 1 for a lightmapped or
            // probe-lit object; other objects pass their flags through.
            batch.ApplyShaderPass(passContext, *material, object.shader, *item.pass,
                                  int(item.flags & kForwardPassIndexMask),
                                  (item.flags & kForwardPassObjectHasSeveral) != 0, batchingFlags);
        }
        batch.Add({object.nodeIndex, object.subsetIndex});
        // Updated per node, not only per state: in an instanced batch the sheets may change from
        // one node to the next.
        lastCustom = node.customProperties;
    }
    batch.Flush();
    passContext.keywords.Disable(BatchRenderer::kKeywordInstancingOn);
    if (shadows != nullptr && shadows->Any())
        SetNoShadowsKeywords(passContext);
    ClearScissorRect(savedScissor, savedScissorRect, device);
    // The last job draws the projectors of the call's range that no object came after.
    if (inputs.projectors != nullptr && inputs.projectors->isLastJob)
    {
        // Projectors above the last object's queue are still waiting, and so are all of them when
        // the call has no passes. The upper bound is exclusive: with an end of 2501, a projector
        // in queue 2501 is left to the transparent call.
        ForwardProjectorCursor& projectors = *inputs.projectors;
        const uint32_t end = ForwardProjectorNodesEnd(queue);
        for (; projectors.cursor < end && ForwardProjectorQueueOf(queue, projectors.cursor) < projectors.endQueue;
             ++projectors.cursor)
            if (ForwardProjectorQueueOf(queue, projectors.cursor) >= projectors.startQueue)
                DrawForwardProjectorNode(queue, projectors.cursor, passContext, stats);
    }
}

namespace
{
// The receivers of an opaque call: objects that receive shadows and lie within the shadow range,
// with their lights' maps prepared.
void CollectForwardShadowReceivers(const RenderObjectList& objects, const RenderNodeQueue& queue,
                                   const ForwardObjectLights& lights, const RenderLoopContext& context,
                                   const CullResults& cull, ForwardShadows& shadows)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || cull.shadowedLights == nullptr || !context.camera->CalculateCanDoShadows())
        return;
    const float shadowDistance = std::min(quality->GetCurrent().shadowDistance, context.camera->GetFar());
    const Matrix4x4f& view = context.worldToCameraMatrix;
    // With stable fit the shadows cover a sphere ahead of the camera rather than the whole range.
    Vector3f sphereCentre;
    float sphereRadius = 0.0F;
    const bool sphere = CalculateSphericalShadowRange(*context.camera, sphereCentre, sphereRadius);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderNode& node = queue.GetNode(objects[i].nodeIndex);
        const ForwardLightsBlock* block = lights.Get(i);
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        // Within range: the nearest view depth of the bounds is inside the shadow distance.
        const float depth = -view.MultiplyPoint3(bounds.m_Center).z - Magnitude(bounds.m_Extent);
        // A centre 60 in front of the camera with an extent of (3, 4, 0), whose length is 5, has a
        // nearest depth of 55: with a range of 50 it is skipped, with 55 it stays. The view looks
        // down negative z, hence the minus sign above. Taking the extent's length errs towards
        // keeping an object.
        if (block == nullptr || (node.rendererData.m_RendererFlags & BaseRenderer::kReceiveShadowsBit) == 0 ||
            depth > shadowDistance || (sphere && !IntersectAABBSphere(bounds, Sphere(sphereCentre, sphereRadius))))
            continue;
        // Marked under the list position, the same number that passes carry as objectIndex and the
        // draw walk gives to Receives.
        shadows.MarkReceiver(i, objects.size());
        shadows.AddReceiver(bounds, block->mainLight, block->GetAddLights(), block->addLightCount, view,
                            shadowDistance);
    }
    shadows.Prepare(cull, context.shadowMapCache);
}
} // namespace

void CalculateForwardJobRanges(uint32_t passCount, int jobCount, dynamic_array<ForwardJobRange>& ranges)
{
    CalculateRenderJobRanges(passCount, jobCount, kForwardMinPassesPerJob, ranges);
}

namespace
{
// One call's record, shared with its render jobs: the device holds a reference per job that runs
// later, each scratch one more; the last release frees it (temp-job label).
class ForwardShaderRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    // Holds the context until the record goes, because jobs may read its node queue and add to its
    // stats after the call has returned.
    explicit ForwardShaderRenderLoop(RenderLoopContext& context) : m_Context(&context) { context.Retain(); }
    ~ForwardShaderRenderLoop() override { m_Context->Release(); }

    RenderLoopContext* m_Context;
    // A copy of the caller's list, so late jobs do not depend on it. Light blocks, receiver marks
    // and passes all refer to objects by position in it.
    RenderObjectList m_Objects{kMemTempJobAlloc};
    ForwardObjectLights m_Lights;
    dynamic_array<ForwardRenderPassData> m_PassData{kMemTempJobAlloc};
    SharedLightmapSettingsData m_LightmapSettingsData;
    // Holds pointers to probe arrays owned elsewhere, which therefore have to outlive the jobs.
    LightProbeContext m_LightProbeContext;
    ReflectionSample m_DefaultReflection;
    // The contexts the jobs sample: the render's shared scene's copies, or the loop's own below.
    const ReflectionProbesContext* m_ReflectionProbes = nullptr;
    const LightProbeProxyVolumeContext* m_ProxyVolumes = nullptr;
    ReflectionProbesContext m_OwnReflectionProbes{kMemTempJobAlloc};
    LightProbeProxyVolumeContext m_OwnProxyVolumes{kMemTempJobAlloc};
    // Only while the jobs run on the calling thread (the maps are read through their textures).
    const ForwardShadows* m_Shadows = nullptr;
    TextureRef m_DefaultSpotCookie;
    TextureRef m_AttenuationTexture;
    // Each render job's place among the projector nodes, by job index: set before the jobs are
    // handed out, or by the assignment job the render jobs wait for.
    dynamic_array<ForwardJobRange> m_JobRanges{kMemTempJobAlloc};
    dynamic_array<ForwardProjectorCursor> m_ProjectorCursors{kMemTempJobAlloc};
    bool m_HaveLightTextures = false;
    bool m_DynamicBatching = false;
    bool m_Opaque = true;
    bool m_RoughFrontToBack = false;
};

void ReleaseForwardShaderRenderLoop(ForwardShaderRenderLoop* loop)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    // Acquire-release ordering makes what other threads did with the record visible before it is
    // deleted.
    if (std::atomic_ref<int>(loop->refCount).fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(loop, kMemTempJobAlloc);
}

// What one job owns alone: its copy of the pass context, whose keywords it changes while drawing,
// and its range of passes. The reference on the loop keeps the shared record alive until the job
// is done.
struct ForwardShaderRenderLoopScratch : GfxDeviceAsyncCommand::ArgScratch
{
    ForwardShaderRenderLoopScratch(const ShaderPassContext& source, ForwardShaderRenderLoop& loop) : m_Loop(&loop)
    {
        m_PassContext.CopyFrom(source);
        m_PassContext.allowStencil = false;
        // Relaxed is enough: the creator still holds a reference, so the count cannot reach zero
        // meanwhile.
        std::atomic_ref<int>(loop.refCount).fetch_add(1, std::memory_order_relaxed);
    }
    ~ForwardShaderRenderLoopScratch() override
    {
        if (m_Loop != nullptr)
            ReleaseForwardShaderRenderLoop(m_Loop);
    }
    // After its job: the scratch's reference on the loop goes.
    void ThreadedCleanup() override
    {
        device = nullptr;
        if (m_Loop != nullptr)
            ReleaseForwardShaderRenderLoop(m_Loop);
        // Cleared so that the destructor does not release the same reference again.
        m_Loop = nullptr;
    }

    ShaderPassContext m_PassContext;
    ForwardShaderRenderLoop* m_Loop;
    uint32_t m_FirstPass = 0;
    uint32_t m_EndPass = 0;
    uint32_t m_JobIndex = 0; // into the loop's projector cursors
    bool m_IsLastJob = false;
};

// Runs after the sort: where each render job starts among the projector nodes. Holds a reference
// on the loop; freed here.
struct AssignProjectorQueuesJobHeader
{
    ForwardShaderRenderLoop* loop = nullptr;
    int startQueue = 0;
    int endQueue = 0;
};

// Fills in the cursors once the passes are sorted. The release must be the last use of the loop,
// as it may free the record.
void AssignProjectorQueuesJob(void* userData)
{
    auto* header = static_cast<AssignProjectorQueuesJobHeader*>(userData);
    ForwardShaderRenderLoop& loop = *header->loop;
    AssignForwardProjectorQueues(loop.m_PassData.data(), loop.m_Objects, *loop.m_Context->nodeQueue,
                                 loop.m_JobRanges.data(), loop.m_JobRanges.size(), header->startQueue, header->endQueue,
                                 loop.m_ProjectorCursors.data());
    ReleaseForwardShaderRenderLoop(header->loop);
    TAVLO_DELETE(header, kMemTempJobAlloc);
}

void ForwardRenderLoopJob(GfxDeviceAsyncCommand::ArgScratch* argScratch, const GfxDeviceAsyncCommand::Arg* arg)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(argScratch);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(arg);
    if (loop.m_Context->nodeQueue == nullptr)
        return;
    ForwardDrawInputs inputs;
    inputs.lightmapSettings = &loop.m_LightmapSettingsData;
    inputs.lights = &loop.m_Lights;
    inputs.shadows = loop.m_Shadows;
    inputs.lightProbes = &loop.m_LightProbeContext;
    inputs.proxyVolumes = loop.m_ProxyVolumes;
    inputs.defaultReflection = &loop.m_DefaultReflection;
    inputs.reflectionProbes = loop.m_ReflectionProbes;
    inputs.dynamicBatching = loop.m_DynamicBatching;
    if (loop.m_HaveLightTextures)
    {
        inputs.defaultSpotCookie = &loop.m_DefaultSpotCookie;
        inputs.attenuationTexture = &loop.m_AttenuationTexture;
    }
    ForwardProjectorCursor projectors;
    if (scratch.m_JobIndex < loop.m_ProjectorCursors.size())
    {
        // Copied because the walk advances the cursor and the record is shared.
        projectors = loop.m_ProjectorCursors[scratch.m_JobIndex];
        inputs.projectors = &projectors;
    }
    RenderLoopStats stats;
    inputs.stats = &stats;
    DrawForwardPasses(loop.m_PassData.data() + scratch.m_FirstPass, scratch.m_EndPass - scratch.m_FirstPass,
                      loop.m_Objects, *loop.m_Context->nodeQueue, scratch.m_PassContext, inputs);
    stats.AddAtomicallyTo(loop.m_Context->stats);
}

// Takes no reference of its own: the render jobs hold the record and do not start before the
// sort's fence, or the call waits for that fence itself.
void ForwardSortJob(void* userData)
{
    ForwardShaderRenderLoop& loop = *static_cast<ForwardShaderRenderLoop*>(userData);
    SortForwardPasses(loop.m_PassData, loop.m_Objects, *loop.m_Context->nodeQueue, loop.m_Opaque,
                      loop.m_RoughFrontToBack);
}

// Cuts the sorted passes into job ranges and hands them to the device; with synchronous the jobs
// run here, now.
void StartForwardRenderJobs(ForwardShaderRenderLoop& loop, JobFence& sortFence, const ShaderPassContext& passContext,
                            bool synchronous)
{
    GfxDevice& device = GetGfxDevice();
    const int jobCount =
        passContext.jobifiedRendering && JobQueueCreated() ? std::max(int(GetJobQueueThreadCount()), 1) : 1;
    dynamic_array<ForwardJobRange>& ranges = loop.m_JobRanges;
    // The sort may still be running; it moves passes but does not change their number, so the
    // count can be read without waiting.
    CalculateForwardJobRanges(uint32_t(loop.m_PassData.size()), jobCount, ranges);
    // Every job starts where the projectors below the call's range end; with several jobs the
    // assignment after the sort moves each one to where the passes before it leave off.
    const RenderNodeQueue* nodeQueue = loop.m_Context->nodeQueue;
    const int startQueue = loop.m_Opaque ? 0 : 2501;
    const int endQueue = loop.m_Opaque ? 2501 : 5000;
    const bool haveProjectors = nodeQueue != nullptr && nodeQueue->GetProjectorNodeCount() != 0;
    // A single range can keep the first projector as its start; only later ranges depend on which
    // projectors the earlier passes have gone by.
    const bool assignQueues = haveProjectors && ranges.size() >= 2 && !loop.m_PassData.empty();
    if (haveProjectors)
    {
        ForwardProjectorCursor first;
        first.cursor = FirstForwardProjectorNode(*nodeQueue, startQueue);
        first.lastQueue = startQueue;
        first.startQueue = startQueue;
        first.endQueue = endQueue;
        loop.m_ProjectorCursors.resize_initialized(ranges.size(), first);
        loop.m_ProjectorCursors.back().isLastJob = true;
    }
    dynamic_array<ForwardShaderRenderLoopScratch*> scratches(kMemTempJobAlloc);
    scratches.reserve(ranges.size());
    for (const ForwardJobRange& range : ranges)
    {
        ForwardShaderRenderLoopScratch* scratch = new ForwardShaderRenderLoopScratch(passContext, loop);
        scratch->m_FirstPass = range.first;
        scratch->m_EndPass = range.end;
        scratch->m_JobIndex = uint32_t(scratches.size());
        scratches.push_back(scratch);
    }
    // Needs at least one range, also for a call without passes, whose one job still draws the
    // projectors.
    scratches.back()->m_IsLastJob = true;
    JobFence assignFence;
    if (assignQueues && !synchronous && JobQueueCreated())
    {
        AssignProjectorQueuesJobHeader* header = TAVLO_NEW(AssignProjectorQueuesJobHeader, kMemTempJobAlloc)();
        header->loop = &loop;
        header->startQueue = startQueue;
        header->endQueue = endQueue;
        // Taken before scheduling, since the job may run and release it at once.
        std::atomic_ref<int>(loop.refCount).fetch_add(1, std::memory_order_relaxed);
        ScheduleJobDependsInternal(assignFence, &AssignProjectorQueuesJob, header, sortFence);
    }
    else if (assignQueues)
    {
        if (!sortFence.IsEmpty())
            CompleteFenceInternal(sortFence);
        AssignForwardProjectorQueues(loop.m_PassData.data(), loop.m_Objects, *nodeQueue, ranges.data(), ranges.size(),
                                     startQueue, endQueue, loop.m_ProjectorCursors.data());
    }
    if (synchronous)
    {
        // When no projector queues were assigned above, the sort has not been waited for yet.
        if (!sortFence.IsEmpty())
            CompleteFenceInternal(sortFence);
        for (ForwardShaderRenderLoopScratch* scratch : scratches)
        {
            scratch->device = &device;
            ForwardRenderLoopJob(scratch, &loop);
            // No worker does this after the job here, so the call itself drops the scratch's
            // reference on the loop.
            scratch->ThreadedCleanup();
        }
    }
    else
    {
        // The assignment already waits for the sort, so waiting for its fence covers both.
        device.ExecuteAsync(int(scratches.size()), &ForwardRenderLoopJob,
                            reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()), &loop,
                            assignFence.IsEmpty() ? sortFence : assignFence);
    }
    // Only the handles are dropped, not waited for: jobs handed to the device may still be
    // pending.
    ClearFenceWithoutSync(assignFence);
    ClearFenceWithoutSync(sortFence);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        GfxDevice::ReleaseAsyncScratch(scratch);
}
} // namespace

// Does the preparation on the calling thread (settings, textures, lights, shadow maps), then hands
// the drawing to render jobs. Order matters: additive passes are collected only once lights were
// found, the sort needs the collected passes, and the shadow maps are rendered before the camera's
// view is set and its target cleared.
void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectList& objects, const CullResults& cull,
                               bool opaque, bool disableDynamicBatching, bool clear, int renderFlags)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool dynamicBatching = !disableDynamicBatching && build != nullptr && build->enableDynamicBatching &&
                                 !(player != nullptr && player->graphicsJobs);
    GfxDevice& device = GetGfxDevice();
    ForwardShaderRenderLoop* loop = TAVLO_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(context);
    loop->m_DynamicBatching = dynamicBatching;
    loop->m_Opaque = opaque;
    ForwardPassCollectSettings settings;
    settings.forceVertexLit = cull.sceneCullParameters.renderPath == kRenderPathVertex;
    // No device reports RGBM lightmaps yet: the plain lightmapped vertex passes draw.
    settings.rgbmLightmaps = false;
    settings.softVegetation = (GetCurrentRenderOptions() & 1) != 0;
    // The scene's lightmaps for the whole call, and its light probes.
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    if (lightmapSettings != nullptr)
        if (const std::shared_ptr<const SharedLightmapSettingsData> shared = lightmapSettings->AcquireSharedData())
            ResolveForwardLightmaps(*shared, loop->m_LightmapSettingsData);
    InitLightProbeContext(loop->m_LightProbeContext, lightmapSettings, GetRenderSettingsPtr());
    settings.lightProbes = &loop->m_LightProbeContext;
    // The fallback storage is in the record and not on the stack, because jobs may read it after
    // this function has returned.
    loop->m_ProxyVolumes = &GetRenderLightProbeProxyVolumeContext(context.sharedScene, loop->m_OwnProxyVolumes);
    loop->m_ReflectionProbes = &GetRenderReflectionProbesContext(context.sharedScene, loop->m_OwnReflectionProbes);
    loop->m_DefaultReflection = loop->m_ReflectionProbes->defaultSample;

    JobFence sortFence;
    ForwardShadows shadows;
    if (context.nodeQueue != nullptr)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        // The render's shared scene holds the lists made over its own copy of the lights.
        SharedRendererScene* scene = context.sharedScene;
        // Per-object light lists are indexed by node, so they fit only the scene's own queue; with
        // another queue, lights are culled per object from the cull results.
        const bool shared = scene != nullptr && context.nodeQueue == &scene->GetRenderNodeQueue();
        FindForwardObjectLights(objects, *context.nodeQueue, shared ? scene->GetActiveLights() : cull.activeLights,
                                settings, quality != nullptr ? quality->GetCurrent().pixelLightCount : 0,
                                loop->m_Lights, shared ? &scene->GetPerObjectLights() : nullptr);
        // The chosen sub-shaders are written back into the caller's list, then the list is copied.
        CollectForwardPasses(objects, *context.nodeQueue, settings, loop->m_PassData, &loop->m_Lights);
        loop->m_Objects.reserve(objects.size());
        for (const RenderObjectData& object : objects)
            loop->m_Objects.push_back(object);
        if (context.camera != nullptr)
        {
            // The default sort is front to back unless the device says its hardware needs none.
            const int mode = context.camera->GetOpaqueSortMode();
            // Mode 1 asks for front to back outright, mode 0 leaves it to the device, and the
            // others turn it off.
            loop->m_RoughFrontToBack = mode == 1 || (mode == 0 && !GetGraphicsCaps().disableDefaultDistanceSort);
        }
        // The passes sort on a worker while the shadow maps render here.
        if (JobQueueCreated())
            ScheduleJobInternal(sortFence, &ForwardSortJob, loop);
        else
            ForwardSortJob(loop);
        // Works on the object list and light blocks, which the sort running beside it does not
        // change; the pass list must not be touched here.
        if (opaque && context.camera != nullptr && !settings.forceVertexLit)
            CollectForwardShadowReceivers(loop->m_Objects, *context.nodeQueue, loop->m_Lights, context, cull, shadows);
    }
    // The list of shadows is filled only where the camera was tested above, so the camera needs no
    // test here.
    if (shadows.Any())
        shadows.Render(*context.camera, GetDefaultPassContext(), context.worldToCameraMatrix, context.shadowMapCache);

    ShaderPassContext& passContext = GetDefaultPassContext();
    if (lightmapSettings != nullptr)
        SetupLightmaps(lightmapSettings->GetLightmapDecodeValues(), lightmapSettings->GetRealtimeLightmapDecodeValues(),
                       passContext);
    // Comes after the shadow maps, whose rendering may leave another view on the device.
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (clear && context.camera != nullptr)
        context.camera->ClearNoSkybox(false);
    if (const RenderSettings* renderSettings = GetRenderSettingsPtr())
        renderSettings->SetupAmbient();
    // The headset's hidden area is masked before the opaque objects (not for the objects the
    // deferred paths leave over, flag 128).
    if ((renderFlags & 128) == 0 && opaque)
        if (IVRDevice* vr = GetIVRDevice())
            vr->RenderOcclusionMesh();
    const RenderLoopStageHooks& hooks = GetRenderLoopStageHooks();
    if (hooks.cameraEvent != nullptr && context.camera != nullptr)
        hooks.cameraEvent(*context.camera, opaque ? kEventBeforeForwardOpaque : kEventBeforeForwardAlpha, passContext);
    // Render jobs may run on workers: the light textures are fetched here (making them makes the
    // built-in textures), only when there are lights to sample them.
    if (!cull.activeLights.lights.empty())
    {
        ForwardLightTextures textures;
        loop->m_DefaultSpotCookie = textures.DefaultSpotCookie();
        loop->m_AttenuationTexture = textures.Attenuation();
        loop->m_HaveLightTextures = true;
    }
    // Shadow maps are read through their render textures, which the camera's cache may give back
    // before late jobs would run: a call with shadows records here.
    const bool recordHere = shadows.Any();
    // Points at a local variable, which works only because recordHere makes the jobs run before
    // this function returns.
    loop->m_Shadows = recordHere ? &shadows : nullptr;
    StartForwardRenderJobs(*loop, sortFence, passContext, recordHere);
    // Jobs handed out may read the record from here on; only those that ran here saw the shadows.
    if (recordHere)
        loop->m_Shadows = nullptr;
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (hooks.cameraEvent != nullptr && context.camera != nullptr)
        hooks.cameraEvent(*context.camera, opaque ? kEventAfterForwardOpaque : kEventAfterForwardAlpha, passContext);
    // Ends the call's own hold on the record; jobs still to run keep it alive, and with none left
    // it is freed.
    device.ReleaseAsyncCommandHeader(loop);
}
