/*
 * Turns a render node queue into shadow casters and draws them into the map that is currently
 * bound. BuildShadowCasters gives a node with drawable slots one caster and a run of consecutive
 * entries in the shared parts array. RenderCasters makes sort keys for the casters visible at one
 * index, sorts them and feeds them to a BatchRenderer, applying a pass when the state changes.
 * Casters hold pointers and indices into the queue, so the queue must stay alive and unchanged
 * from building to drawing.
 */
#include "Runtime/Cameras/ShadowCasterRendering.h"

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowCasterSort.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
const int kCastShadowsTwoSided = 2;

// Gives null for a slot outside the node's materials, for identifier 0 and for an identifier whose
// object is not a material, so callers need a single null test to skip the slot.
Material* CasterMaterialOf(const RenderNode& node, int slot)
{
    if (node.materials == nullptr || slot < 0 || slot >= node.materialCount)
        return nullptr;
    const int id = node.materials[slot].materialInstanceID;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointer(id)) : nullptr;
}

int CastShadowsMode(const RenderNode& node)
{
    return int((node.rendererData.m_RendererFlags & BaseRenderer::kCastShadowsMask) >> BaseRenderer::kCastShadowsShift);
}
} // namespace

void BuildShadowCasters(const RenderNodeQueue& queue, dynamic_array<ShadowCasterData>& casters,
                        dynamic_array<ShadowCasterPartData>& parts)
{
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Parts are appended before their caster exists, and the array's growth tells whether the
        // node gets one. With 10 parts so far and a node whose slots 0 and 2 have a pass, the
        // caster's range is 10 to 12, the end excluded.
        const size_t first = parts.size();
        for (int slot = 0; slot < node.materialCount; ++slot)
        {
            Material* material = CasterMaterialOf(node, slot);
            Shader* shader = material != nullptr ? material->GetShader() : nullptr;
            const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
            if (form == nullptr || form->GetSubShaderCount() == 0)
                continue;
            const int subShader = form->GetActiveSubShaderIndex();
            int passIndex = 0;
            if (shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
                continue;
            ShadowCasterPartData part;
            part.subMeshIndex = slot;
            part.subShaderIndex = subShader;
            part.shader = shader;
            part.material = material;
            parts.push_back(part);
        }
        if (parts.size() == first)
            continue;
        ShadowCasterData caster;
        // Points at the bounds inside the queue's node rather than at a copy, so adding nodes or
        // clearing the queue would leave the caster with a stale pointer.
        caster.worldAABB = &node.rendererData.m_TransformInfo.worldAABB;
        caster.nodeIndex = int(i);
        caster.visibleCascades = 1;
        caster.partsStart = first;
        caster.partsEnd = parts.size();
        casters.push_back(caster);
    }
}

void RenderCasters(int index, const Matrix4x4f& cullWorldToClip, ShaderPassContext& context,
                   const ShadowCasterData* casters, size_t casterCount, const ShadowCasterPartData* parts,
                   RenderNodeQueue& queue, bool dynamicBatching)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    dynamic_array<CompactCasterSortData> entries(kMemTempJobAlloc);
    for (size_t c = 0; c < casterCount; ++c)
    {
        const ShadowCasterData& caster = casters[c];
        // Index is a bit number: a caster with visibleCascades 5 is drawn for index 0 and 2 and
        // skipped for 1.
        if ((caster.visibleCascades & (1u << index)) == 0)
            continue;
        const RenderNode& node = queue.GetNode(uint32_t(caster.nodeIndex));
        const StaticBatchInfo& batch = node.rendererData.m_StaticBatchInfo;
        const bool staticBatched = batch.subMeshCount != 0;
        // Pieces of a static batch are ordered by their first sub-mesh in place of depth, which
        // brings neighbouring pieces of the batch next to each other; other casters go front to
        // back within equal material and mesh bits.
        const uint16_t low16 = staticBatched
                                   ? batch.firstSubMesh
                                   : CalculateShadowCasterDepthBits(cullWorldToClip, caster.worldAABB->m_Center);
        const bool twoSided = CastShadowsMode(node) == kCastShadowsTwoSided;
        for (size_t p = caster.partsStart; p < caster.partsEnd; ++p)
        {
            const SharedMaterialData* shared = parts[p].material->GetSharedMaterialData();
            const uint32_t hash = shared != nullptr ? shared->passValuesHash : 0;
            entries.push_back(
                {CalculateShadowCasterSortKey(twoSided, hash, node.meshID, parts[p].subMeshIndex, staticBatched, low16),
                 int32_t(c), int32_t(p)});
        }
    }
    SortShadowCasterEntries(entries.data(), entries.size());
    GfxDeviceStats& stats = device.GetFrameStats();
    if (stats.IsInsideFrame())
        stats.GetClientStats().shadowCasters += int32_t(entries.size());
    // Must stay ahead of the state changes below: this return does not pass through the code at
    // the end that undoes them.
    if (entries.empty())
        return;

    device.SetGlobalDepthBias(1.0F, 1.0F);
    SetupLODFade(device, context, 0.0F);
    // Shadow maps belong to no camera render: what the casters drew is not kept.
    RenderLoopStats casterStats;
    BatchRenderer batch(casterStats, queue, dynamicBatching);
    int biasIndex = -1;
    // Both forms of the bias vector are made once from the value the caller set; they differ in z,
    // the normal bias, which is 0 in the second. If the parameter is unknown, the loop still
    // flushes at a change but writes nothing.
    const bool haveBias = IsVectorBuiltinParam("tavlo_LightShadowBias", &biasIndex);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector4f biasFull = haveBias ? values.GetVectorParam(BuiltinShaderVectorParam(biasIndex)) : Vector4f();
    const Vector4f biasNoNormal(biasFull.x, biasFull.y, 0.0F, biasFull.w);
    bool noNormalBias = false;
    int forcedCull = -1;
    uint64_t previousMaterialKey = 1; // no key's top 24 bits are this value
    int previousFade = 0;
    // Starts as null so that the first entry is sure to apply a pass. It and passIndex then carry
    // over from entry to entry while the material key stays the same.
    Lumivex::Pass* pass = nullptr;
    int passIndex = 0;
    for (const CompactCasterSortData& entry : entries)
    {
        const ShadowCasterData& caster = casters[entry.casterIndex];
        const ShadowCasterPartData& part = parts[entry.partIndex];
        const RenderNode& node = queue.GetNode(uint32_t(caster.nodeIndex));
        const bool skipsNormal = ShadowCasterSkipsNormalBias(node.rendererData.m_RendererFlags);
        if (skipsNormal != noNormalBias)
        {
            // Nodes already added were meant for the old bias and are drawn by the flush, so it
            // has to come before the new value is written.
            batch.Flush();
            noNormalBias = skipsNormal;
            if (haveBias)
                values.SetVectorParam(BuiltinShaderVectorParam(biasIndex), noNormalBias ? biasNoNormal : biasFull);
        }
        const int fade = LODFadeSignClass(node.lodFade);
        // Keeps the key's top 24 bits: the two-sided flag and the 23 hash bits. A change of mesh
        // or depth alone therefore does not end a run, while a change of two-sidedness does, which
        // is why testing the cull mode inside the block below is enough.
        const uint64_t materialKey = entry.key >> 40;
        // Only a node the run can take (its instancing bit and per-renderer values) continues it.
        if (fade != previousFade || materialKey != previousMaterialKey || pass == nullptr || !batch.AcceptsNode(node))
        {
            // Draws the pending run while its keyword, cull mode and pass are still in force; the
            // lines below replace them.
            batch.Flush();
            SetupLODFadeKeyword(context, fade);
            const int cull = CastShadowsMode(node) == kCastShadowsTwoSided ? 0 : -1;
            if (cull != forcedCull)
            {
                forcedCull = cull;
                device.SetForceCullMode(cull);
            }
            if (materialKey != previousMaterialKey || pass == nullptr)
                pass = part.shader->GetShadowCasterPassToUse(part.subShaderIndex, passIndex);
            previousMaterialKey = materialKey;
            previousFade = fade;
            // The previous values are already updated here, but a null pass makes the next entry
            // enter this block and look its own pass up again.
            if (pass == nullptr)
                continue;
            batch.ApplyShaderPass(context, *part.material, part.shader, *pass, passIndex, (node.batchFlags & 1) == 0,
                                  node.batchFlags);
        }
        if (pass != nullptr)
            batch.Add({uint32_t(caster.nodeIndex), uint32_t(part.subMeshIndex)});
    }
    // The last run is still pending when the loop ends and needs the bias and cull mode that are
    // reset below.
    batch.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0F, 0.0F);
    device.SetForceCullMode(-1);
    context.keywords.Disable(BatchRenderer::kKeywordInstancingOn);
}
