/*
 * Decides which of two draw items goes first by testing keys from the most to the least
 * significant, stopping at the first difference. IsBeforeInOpaqueOrder runs the chain and hands
 * its middle part to CompareStaticBatches and then CompareDrawStateOrder. Those two return whether
 * they decided and put the answer in before, which keeps its old value when they return false.
 * IsBeforeInObjectOrder wraps two queue objects as sort items and enters the same chain. Nothing
 * is stored between calls.
 */
#include "Runtime/Cameras/RenderObjectSort.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
int ShaderInstanceID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}
} // namespace

bool IsLightmappedRenderNode(const RenderNode& node)
{
    return node.rendererData.m_LightmapIndex[0] < kRenderNodeFirstNoLightmapIndex;
}

// The second index fills the high half and so dominates the comparison: indices {3, 1} give
// 0x00010003, which sorts before {0, 2} with 0x00020000.
uint32_t RenderNodeLightmapKey(const RenderNode& node)
{
    return uint32_t(node.rendererData.m_LightmapIndex[0]) | (uint32_t(node.rendererData.m_LightmapIndex[1]) << 16);
}

// A band spans two powers of two: -2 up to just short of -8 gives 0xC0, and -8 gives 0xC1. For
// negative keys an ascending band therefore runs the same way as the descending distance test.
uint32_t RoughDistanceBand(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

bool CompareStaticBatches(const RenderObjectData& a, const RenderNode& na, const RenderObjectData& b,
                          const RenderNode& nb, bool& before)
{
    const bool staticA = na.rendererData.m_StaticBatchInfo.subMeshCount != 0;
    const bool staticB = nb.rendererData.m_StaticBatchInfo.subMeshCount != 0;
    if (staticA && staticB)
    {
        // Unsigned here, so an ID of -1 becomes 0xFFFFFFFF and sorts last; CompareDrawStateOrder
        // compares signed and puts it first.
        if (a.materialInstanceID != b.materialInstanceID)
            before = uint32_t(a.materialInstanceID) < uint32_t(b.materialInstanceID);
        else if (na.meshID != nb.meshID)
            before = int32_t(na.meshID) < int32_t(nb.meshID);
        else
            before = na.rendererData.m_StaticBatchInfo.firstSubMesh < nb.rendererData.m_StaticBatchInfo.firstSubMesh;
        // Also reached when all three keys match: before is then false in both directions, and the
        // caller never gets to the distance or the tie-break.
        return true;
    }
    if (staticA != staticB)
    {
        before = staticA;
        return true;
    }
    return false;
}

bool CompareDrawStateOrder(const RenderObjectSortItem& a, const RenderObjectSortItem& b,
                           const RenderObjectSortPolicy& policy, bool& before)
{
    const RenderObjectData& oa = *a.object;
    const RenderObjectData& ob = *b.object;
    if (policy.roughFrontToBack)
    {
        const uint32_t bandA = RoughDistanceBand(oa.distance);
        const uint32_t bandB = RoughDistanceBand(ob.distance);
        if (bandA != bandB)
        {
            before = bandA < bandB;
            return true;
        }
    }
    const uint32_t lightmapsA = RenderNodeLightmapKey(*a.node);
    const uint32_t lightmapsB = RenderNodeLightmapKey(*b.node);
    if (lightmapsA != lightmapsB)
    {
        before = lightmapsA < lightmapsB;
        return true;
    }
    // Different pointers can still yield equal IDs, null counting as 0; the material then decides.
    if (policy.passKeys && oa.shader != ob.shader)
    {
        const int idA = ShaderInstanceID(oa.shader);
        const int idB = ShaderInstanceID(ob.shader);
        if (idA != idB)
        {
            before = idA < idB;
            return true;
        }
    }
    if (oa.materialInstanceID != ob.materialInstanceID)
    {
        before = oa.materialInstanceID < ob.materialInstanceID;
        return true;
    }
    if (policy.passKeys && a.passIndex != b.passIndex)
    {
        before = a.passIndex < b.passIndex;
        return true;
    }
    return false;
}

bool IsBeforeInOpaqueOrder(const RenderObjectSortItem& a, const RenderObjectSortItem& b,
                           const RenderObjectSortPolicy& policy)
{
    const RenderObjectData& oa = *a.object;
    const RenderObjectData& ob = *b.object;
    const RenderNode& na = *a.node;
    const RenderNode& nb = *b.node;
    if (na.rendererData.m_SortingKey != nb.rendererData.m_SortingKey)
        return na.rendererData.m_SortingKey < nb.rendererData.m_SortingKey;
    if (oa.queue != ob.queue)
        return oa.queue < ob.queue;
    if (policy.passKeys && a.firstPassOfObject != b.firstPassOfObject)
        return a.firstPassOfObject;
    bool before = false;
    if (CompareStaticBatches(oa, na, ob, nb, before))
        return before;
    if (CompareDrawStateOrder(a, b, policy, before))
        return before;
    if (oa.meshSubsetKey != ob.meshSubsetKey)
        return oa.meshSubsetKey > ob.meshSubsetKey;
    // A NaN on either side ends the comparison here, before the tie-break.
    if (std::isnan(oa.distance) || std::isnan(ob.distance))
        return false;
    if (oa.distance != ob.distance)
        return oa.distance > ob.distance;
    switch (policy.tieBreak)
    {
    case kRenderObjectTieBreakCanvasOrder:
        return na.sortTieBreak > nb.sortTieBreak;
    case kRenderObjectTieBreakObjectIndex:
        return a.objectIndex < b.objectIndex;
    case kRenderObjectTieBreakNone:
        break;
    }
    return false;
}

bool IsBeforeInObjectOrder(const RenderNodeQueue& queue, const RenderObjectData& a, const RenderObjectData& b,
                           const RenderObjectSortPolicy& policy)
{
    // objectIndex stays 0 in both items, so the object index tie-break cannot separate them.
    RenderObjectSortItem itemA;
    itemA.object = &a;
    itemA.node = &queue.GetNode(a.nodeIndex);
    RenderObjectSortItem itemB;
    itemB.object = &b;
    itemB.node = &queue.GetNode(b.nodeIndex);
    return IsBeforeInOpaqueOrder(itemA, itemB, policy);
}
