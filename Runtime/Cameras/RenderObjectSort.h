#pragma once
// The order the render loops draw their items in, and the node keys that order reads, written once
// for the forward, deferred shading and pre-pass lighting loops.
//
// The opaque order, the first difference deciding: the node's sorting key (ascending unsigned); the
// render queue (ascending); [passes: the first pass of its object first]; static batches (both
// static-batched: material instance ID ascending unsigned, then meshID ascending signed, then the
// first sub-mesh ascending, and that decides; exactly one: it goes first); neither static-batched:
// the rough distance band when asked (ascending), the lightmap key (ascending), [passes: the
// shader's instance ID for different shaders], the material instance ID (ascending signed),
// [passes: the pass index]; the mesh subset key (descending); the distance key (descending, nearest
// first; an unordered NaN pair compares false); then the loop's tie-break policy.
//
// Tie-break policies, one per loop, as each loop's order ends:
//   kRenderObjectTieBreakNone          deferred shading: equal items compare false both ways;
//   kRenderObjectTieBreakCanvasOrder   pre-pass lighting: the node's canvas-batch order
//                                      (sortTieBreak, zero for other renderers), descending;
//   kRenderObjectTieBreakObjectIndex   forward: the object index, ascending (a total order).
//
// All functions are pure and may run on any thread (the sort runs in jobs).
#include <cstdint>

class RenderNodeQueue;
struct RenderNode;
struct RenderObjectData;

// A lightmap index at or above this means the node draws without a lightmap.
const uint16_t kRenderNodeFirstNoLightmapIndex = 0xFFFE;

// True when the node's static lightmap index names a lightmap.
bool IsLightmappedRenderNode(const RenderNode& node);
// The node's two lightmap indices as one value, the static one in the low half.
uint32_t RenderNodeLightmapKey(const RenderNode& node);
// The top byte of the distance's bit pattern (sign and upper exponent bits): a coarse band.
uint32_t RoughDistanceBand(float distance);

// The static-batch keys of both orders: true when they decide, with the result in before.
bool CompareStaticBatches(const RenderObjectData& a, const RenderNode& na, const RenderObjectData& b,
                          const RenderNode& nb, bool& before);

enum RenderObjectTieBreak
{
    kRenderObjectTieBreakNone,
    kRenderObjectTieBreakCanvasOrder,
    kRenderObjectTieBreakObjectIndex
};

// One item as the order reads it. Object-level loops leave the pass fields unset.
struct RenderObjectSortItem
{
    const RenderObjectData* object;
    const RenderNode* node;
    uint32_t objectIndex = 0;
    uint32_t passIndex = 0;
    bool firstPassOfObject = false;
};

struct RenderObjectSortPolicy
{
    bool roughFrontToBack = false;
    // The forward loop sorts passes: the first-pass, shader and pass index keys take part.
    bool passKeys = false;
    RenderObjectTieBreak tieBreak = kRenderObjectTieBreakNone;
};

// The opaque order above: whether a goes before b.
bool IsBeforeInOpaqueOrder(const RenderObjectSortItem& a, const RenderObjectSortItem& b,
                           const RenderObjectSortPolicy& policy);
// The keys after the static batches, for items neither of which is static-batched: the rough band
// (when asked), lightmaps, [shader], material, [pass index]. True when they decide (result in before).
bool CompareDrawStateOrder(const RenderObjectSortItem& a, const RenderObjectSortItem& b,
                           const RenderObjectSortPolicy& policy, bool& before);

// The object-level order of a node queue's items (the deferred shading and pre-pass loops).
bool IsBeforeInObjectOrder(const RenderNodeQueue& queue, const RenderObjectData& a, const RenderObjectData& b,
                           const RenderObjectSortPolicy& policy);
