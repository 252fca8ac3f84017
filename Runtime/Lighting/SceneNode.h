#pragma once
// One renderer as culling sees it: the node of a renderer-scene handle (or of an intermediate
// renderer's list), read by the culling jobs beside the list's bounding boxes.
#include <cstdint>

class BaseRenderer;

struct SceneNode
{
    enum : uint8_t
    {
        kNeedsWillRenderObject = 1 << 0,
        kQueuedForBoundsUpdate = 1 << 1,
        kPendingRemoval = 1 << 2,
        // Kept in its list but never visible (a terrain tree of zero width or height).
        kDisabled = 1 << 3
    };

    BaseRenderer* renderer = nullptr; // null for a baked object whose renderer is gone
    uint32_t layer = 0;
    int32_t occlusionObjectIndex = -1; // the baked occlusion object the node stands for
    uint16_t lodIndexArray = 0;
    uint16_t lodGroupIndex = 0; // 0: no group, passes the LOD test
    uint32_t lodMask = 0;
    uint8_t flags = 0;

    // Not a baked object's empty node, nor one whose renderer was destroyed or disabled while
    // removals wait (its renderer may be freed).
    bool HasLiveRenderer() const { return renderer != nullptr && (flags & kPendingRemoval) == 0; }
};

// The terrain interface names arrays of nodes by a pointer's alignment.
static_assert(alignof(SceneNode) == alignof(void*), "a scene node aligns as a pointer");
