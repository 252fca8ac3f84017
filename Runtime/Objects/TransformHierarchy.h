#pragma once
// TransformHierarchy: one block per root transform holding, as parallel arrays indexed by slot, the
// local pose and bookkeeping of the root and all its descendants. Live slots form one chain in
// depth-first pre-order (children in their parent's list order), so a subtree is the run of its
// root's deepChildCount nodes along the chain; free slots form a second chain, most recently freed
// first. The TransformInternal operations check nothing: callers guarantee room and well-formed
// runs. Blocks are written on the main thread; jobs read them through TransformAccessReadOnly while
// the main thread makes no structural change.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class Transform;
struct TransformHierarchy;

// One slot of the local-pose array. The fourth lanes of position and scale carry no meaning.
struct alignas(16) TransformTRS
{
    Vector4f localPosition;
    Quaternionf localRotation;
    Vector4f localScale;
};

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;
};

struct TransformAccessReadOnly
{
    const TransformHierarchy* hierarchy;
    uint32_t index;

    TransformAccessReadOnly() = default;
    TransformAccessReadOnly(const TransformHierarchy* h, uint32_t i) : hierarchy(h), index(i) {}
    TransformAccessReadOnly(const TransformAccess& a) : hierarchy(a.hierarchy), index(a.index) {}
};

// Type bits of a node's local scale and of its world matrix (kNoScaleTransform ... in Matrix4x4.h).
enum
{
    kTransformTypeMask = kUniformScaleTransform | kNonUniformScaleTransform | kOddNegativeScaleTransform
};

// What an "OnTransformChanged" message carries; the low five bits also live in pendingChangeBits.
enum TransformChangedMask : uint32_t
{
    kPositionChanged = 0x1,
    kRotationChanged = 0x2,
    kScaleChanged = 0x8,
    kParentTransformChanged = 0x10,
    kAnimatePhysics = 0x20,
    kParentingChanged = 0x40,
    kInternalUpdate = 0x80,
    kChildrenChanged = 0x100,
    kPendingChangeBitsMask = 0x1F
};

struct TransformHierarchy
{
    uint32_t capacity;
    int32_t firstFree;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    uint32_t* deepChildCount;
    uint32_t* transformChangedMessageBits;
    Transform** transforms;
    uint8_t* pendingChangeBits;
    int32_t changeDispatchIndex; // -1 not queued, -2 while a gather keeps it
    uint32_t combinedSystemChanged;
    uint32_t positionChangeSystems;
    uint32_t rotationChangeSystems;
    uint32_t scaleChangeSystems;
    uint32_t auxChangeSystems;
    uint32_t* systemChanged;
    uint32_t* systemInterested;
    uint32_t* transformType;
    int32_t* nextIndices;
    int32_t* prevIndices;

    uint32_t GetLiveCount() const { return deepChildCount[0]; }
    uint32_t GetTRSSystems() const { return positionChangeSystems | rotationChangeSystems | scaleChangeSystems; }
};

// Counts the changes of which block a transform lies in or which transform is its root: every
// re-parenting, block made or freed (creation, growth, splits, merges, destruction) and every
// transform leaving its block. A reader that grouped transforms by block keeps its grouping while
// the count stands.
uint32_t GetTransformHierarchyChangeCount();

namespace TransformInternal
{
void CountHierarchyChange();

// A block of capacity (at least 1) free slots chained in slot order; one allocation (label Default).
// Null when it cannot be had and options has kAllocateOptionMayFail.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, AllocateOptions options = kAllocateOptionNone);
// Leaves the change queue first; null is ignored.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

void AllocateTransformThread(TransformHierarchy& h, uint32_t first, uint32_t last);
void InsertTransformThreadAfter(TransformHierarchy& h, uint32_t after, uint32_t first, uint32_t last);
void DetachTransformThread(TransformHierarchy& h, uint32_t first, uint32_t last);
void FreeTransformThread(TransformHierarchy& h, uint32_t first, uint32_t last);
void UpdateDeepChildCountUpwards(TransformHierarchy& h, int32_t index, int32_t delta);

// Copies the subtree at sourceSlot into target's free slots from the head of its free chain, cuts
// them off the free chain and returns the first and last target slots. Parent indices and the live
// chain links are the caller's.
void AddTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& target,
                              uint32_t& firstSlot, uint32_t& lastSlot, uint32_t changeMask, bool isNewObject);
// The same into a fresh block: the n nodes take slots 0 .. n-1.
void CopyTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& target,
                               uint32_t changeMask, bool isNewObject);

void InitLocalTRS(TransformAccess access, const Vector4f& position, const Quaternionf& rotation, const Vector4f& scale);
uint32_t CalculateTransformType(TransformAccessReadOnly access);
uint32_t CalculateTransformType(const Vector4f& scale);
void OnScaleChangedCalculateTransformType(TransformAccess access);

void OnTransformChangedMaskToSelfAndParents(TransformHierarchy& h, int32_t index, uint32_t mask);
void SetSelfTransformHasChanged_Deprecated(TransformAccess access, uint32_t mask, bool value);
// The node's subtree gains (systems & interest) in its changed masks, the block the same.
inline void MarkSubtreeChanged(TransformAccess access, uint32_t systems)
{
    TransformHierarchy& h = *access.hierarchy;
    // Held in locals: the stores to the masks may alias the block's fields, which the compiler
    // would otherwise load again at every node.
    const uint32_t* const interested = h.systemInterested;
    uint32_t* const changed = h.systemChanged;
    const int32_t* const nextIndices = h.nextIndices;
    int32_t node = int32_t(access.index);
    uint32_t combined = 0;
    for (uint32_t n = h.deepChildCount[access.index]; n > 0; --n)
    {
        const uint32_t bits = systems & interested[node];
        changed[node] |= bits;
        combined |= bits;
        node = nextIndices[node];
    }
    h.combinedSystemChanged |= combined;
}

// The last node of the subtree at index along the chain.
inline uint32_t GetLastInSubtree(const TransformHierarchy& h, uint32_t index)
{
    uint32_t last = index;
    for (uint32_t i = 1; i < h.deepChildCount[index]; ++i)
        last = uint32_t(h.nextIndices[last]);
    return last;
}
} // namespace TransformInternal

// The type bits of the node's world matrix.
uint32_t CalculateHierarchyTransformType(TransformAccessReadOnly access);
