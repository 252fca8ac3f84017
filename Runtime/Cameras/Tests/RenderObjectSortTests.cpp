#include <gtest/gtest.h>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderObjectSort.h"

namespace
{
RenderObjectSortItem Item(const RenderObjectData& object, const RenderNode& node, uint32_t objectIndex,
                          uint32_t passIndex = 0, bool firstPass = false)
{
    RenderObjectSortItem item;
    item.object = &object;
    item.node = &node;
    item.objectIndex = objectIndex;
    item.passIndex = passIndex;
    item.firstPassOfObject = firstPass;
    return item;
}

// The three loops wrote their order three times and ended it three ways; each way is now a policy.
TEST(RenderObjectOrder, EachLoopsTieBreakPolicyEndsTheOrderAsThatLoopDid)
{
    RenderNode canvasHigh, canvasLow;
    canvasHigh.sortTieBreak = 7;
    canvasLow.sortTieBreak = 2;
    RenderObjectData object = {};
    object.distance = 1.0f;
    const struct
    {
        RenderObjectTieBreak tieBreak;
        bool highFirst, lowFirst;        // canvas orders 7 and 2, object indices 5 and 3
        bool sameNodeEarlier, sameNodeLater; // one node, object indices 3 and 5
    } cases[] = {
        // Deferred shading: items equal in every key compare false both ways.
        {kRenderObjectTieBreakNone, false, false, false, false},
        // Pre-pass: the higher canvas-batch order first; equal orders compare false.
        {kRenderObjectTieBreakCanvasOrder, true, false, false, false},
        // Forward: the object index, whatever the canvas order.
        {kRenderObjectTieBreakObjectIndex, false, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.tieBreak));
        RenderObjectSortPolicy policy;
        policy.tieBreak = c.tieBreak;
        EXPECT_EQ(c.highFirst, IsBeforeInOpaqueOrder(Item(object, canvasHigh, 5), Item(object, canvasLow, 3), policy));
        EXPECT_EQ(c.lowFirst, IsBeforeInOpaqueOrder(Item(object, canvasLow, 3), Item(object, canvasHigh, 5), policy));
        EXPECT_EQ(c.sameNodeEarlier,
                  IsBeforeInOpaqueOrder(Item(object, canvasLow, 3), Item(object, canvasLow, 5), policy));
        EXPECT_EQ(c.sameNodeLater,
                  IsBeforeInOpaqueOrder(Item(object, canvasLow, 5), Item(object, canvasLow, 3), policy));
    }
}

TEST(RenderObjectOrder, PassKeysTakePartOnlyInTheForwardPassOrder)
{
    RenderNode node;
    RenderObjectData object = {};
    object.distance = 1.0f;
    RenderObjectSortPolicy objects;
    RenderObjectSortPolicy passes;
    passes.passKeys = true;
    // The first pass of its object goes first, before the static batches and the material decide.
    RenderObjectData laterMaterial = object;
    laterMaterial.materialInstanceID = 9;
    EXPECT_TRUE(IsBeforeInOpaqueOrder(Item(laterMaterial, node, 0, 0, true), Item(object, node, 1), passes));
    EXPECT_FALSE(IsBeforeInOpaqueOrder(Item(laterMaterial, node, 0, 0, true), Item(object, node, 1), objects));
    // The pass index decides after the material, before the distance.
    RenderObjectData nearer = object;
    nearer.distance = 2.0f;
    EXPECT_TRUE(IsBeforeInOpaqueOrder(Item(object, node, 0, 1), Item(nearer, node, 1, 2), passes));
    EXPECT_FALSE(IsBeforeInOpaqueOrder(Item(object, node, 0, 1), Item(nearer, node, 1, 2), objects));
}
} // namespace
