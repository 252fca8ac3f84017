/*
 * Builds and frees the block of a root transform and edits its slot chains, subtree counts, change
 * masks and scale types. Slots travel between two doubly linked chains: AllocateTransformThread
 * cuts a run off the free chain, InsertTransformThreadAfter splices it in among live nodes,
 * DetachTransformThread takes it out and FreeTransformThread gives it back. These steps are
 * separate, so code that moves a subtree must combine them with UpdateDeepChildCountUpwards and
 * set the parent indices itself. Changes are recorded per node in systemChanged and gathered for
 * the block in combinedSystemChanged.
 */
#include "Runtime/Objects/TransformHierarchy.h"

#include <atomic>
#include <cmath>
#include <cstddef>

#include "Runtime/Core/Memory/BatchAllocator.h"
#include "Runtime/Core/Utilities/BitSetUtility.h"
#include "Runtime/Objects/TransformChangeDispatch.h"

namespace
{
// Loading threads repair and build blocks too.
std::atomic<uint32_t> s_HierarchyChanges{0};
} // namespace

// Good only for comparing with an earlier value: it runs over all blocks and wraps to 0 after 2^32
// changes.
uint32_t GetTransformHierarchyChangeCount()
{
    return s_HierarchyChanges.load(std::memory_order_acquire);
}

namespace TransformInternal
{
void CountHierarchyChange()
{
    // The release half makes what this thread wrote before the increment visible to a reader whose
    // acquire load returns the new count.
    s_HierarchyChanges.fetch_add(1, std::memory_order_acq_rel);
}

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, AllocateOptions options)
{
    CountHierarchyChange();
    // Slot 0 is the root's place, so a request for 0 still yields one slot.
    if (capacity < 1)
        capacity = 1;
    TransformHierarchy* h = nullptr;
    BatchAllocator batch;
    batch.AllocateRoot(h);
    batch.AllocateArray<TransformTRS>(offsetof(TransformHierarchy, localTransforms), capacity, 0, 16);
    batch.AllocateArray<int32_t>(offsetof(TransformHierarchy, parentIndices), capacity);
    batch.AllocateArray<uint32_t>(offsetof(TransformHierarchy, deepChildCount), capacity);
    batch.AllocateArray<uint32_t>(offsetof(TransformHierarchy, transformChangedMessageBits),
                                  BitSetUtility::GetNumberOfBlocks(capacity));
    batch.AllocateArray<Transform*>(offsetof(TransformHierarchy, transforms), capacity, 0, 8);
    batch.AllocateArray<uint8_t>(offsetof(TransformHierarchy, pendingChangeBits), capacity);
    batch.AllocateArray<uint32_t>(offsetof(TransformHierarchy, systemChanged), capacity);
    batch.AllocateArray<uint32_t>(offsetof(TransformHierarchy, systemInterested), capacity);
    batch.AllocateArray<uint32_t>(offsetof(TransformHierarchy, transformType), capacity);
    batch.AllocateArray<int32_t>(offsetof(TransformHierarchy, nextIndices), capacity);
    batch.AllocateArray<int32_t>(offsetof(TransformHierarchy, prevIndices), capacity);
    if (!batch.Commit(kMemDefault, options))
        return nullptr;

    h->capacity = capacity;
    h->firstFree = 0;
    h->changeDispatchIndex = -1;
    h->combinedSystemChanged = 0;
    h->positionChangeSystems = h->rotationChangeSystems = h->scaleChangeSystems = h->auxChangeSystems = 0;
    // Comes after the masks are zeroed, so that what the dispatch writes is not wiped; without a
    // dispatch the zeros stand.
    if (TransformChangeDispatch* dispatch = gTransformChangeDispatch)
        dispatch->InitTransformHierarchyTRSChangedMasks(*h);
    // With capacity 3 the next links become 1, 2, -1 and the previous links -1, 0, 1. Parent
    // indices and subtree counts are left to whoever takes the slots, so GetLiveCount means
    // nothing until slot 0 is filled.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        h->nextIndices[i] = i + 1 < capacity ? int32_t(i + 1) : -1;
        h->prevIndices[i] = int32_t(i) - 1;
    }
    // The message bits are set and cleared one by one, so they start defined.
    for (size_t i = 0; i < BitSetUtility::GetNumberOfBlocks(capacity); ++i)
        h->transformChangedMessageBits[i] = 0;
    return h;
}

// The Transform objects are not touched, so callers first point them at another block or at none.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    CountHierarchyChange();
    if (TransformChangeDispatch* dispatch = gTransformChangeDispatch)
        dispatch->RemoveTransformHierarchy(*hierarchy);
    free_alloc_internal(hierarchy, kMemDefault);
}

// The run must start at the head of the free chain, which is why only its last slot matters. With
// free slots 0, 1, 2, 3 and last = 1, firstFree becomes 2 and slots 0 and 1 stay linked to each
// other.
void AllocateTransformThread(TransformHierarchy& h, uint32_t, uint32_t last)
{
    h.firstFree = h.nextIndices[last];
    if (h.firstFree != -1)
        h.prevIndices[h.firstFree] = -1;
    h.nextIndices[last] = -1;
}

void InsertTransformThreadAfter(TransformHierarchy& h, uint32_t after, uint32_t first, uint32_t last)
{
    // Read before the link out of after is overwritten, or the rest of the chain would be lost.
    const int32_t successor = h.nextIndices[after];
    h.nextIndices[last] = successor;
    if (successor != -1)
        h.prevIndices[successor] = int32_t(last);
    h.nextIndices[after] = int32_t(first);
    h.prevIndices[first] = int32_t(after);
}

// The run needs a predecessor, so it must not start at the block's root, whose previous link is
// -1.
void DetachTransformThread(TransformHierarchy& h, uint32_t first, uint32_t last)
{
    const int32_t predecessor = h.prevIndices[first];
    const int32_t successor = h.nextIndices[last];
    h.nextIndices[predecessor] = successor;
    if (successor != -1)
        h.prevIndices[successor] = predecessor;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = -1;
}

// Expects a detached run, since the link out of last is overwritten. The whole run goes to the
// front of the free chain with its inner links intact.
void FreeTransformThread(TransformHierarchy& h, uint32_t first, uint32_t last)
{
    h.nextIndices[last] = h.firstFree;
    if (h.firstFree != -1)
        h.prevIndices[h.firstFree] = int32_t(last);
    h.firstFree = int32_t(first);
    h.prevIndices[first] = -1;
}

// Index itself is included, and -1 does nothing. Delta may be negative: a count of 5 with delta -2
// becomes 3.
void UpdateDeepChildCountUpwards(TransformHierarchy& h, int32_t index, int32_t delta)
{
    while (index != -1)
    {
        h.deepChildCount[index] = uint32_t(int32_t(h.deepChildCount[index]) + delta);
        index = h.parentIndices[index];
    }
}

void AddTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& target,
                              uint32_t& firstSlot, uint32_t& lastSlot, uint32_t changeMask, bool isNewObject)
{
    const uint32_t count = source.deepChildCount[sourceSlot];
    int32_t s = int32_t(sourceSlot);
    int32_t d = target.firstFree;
    firstSlot = uint32_t(d);
    uint32_t last = uint32_t(d);
    // The source's live chain and the target's free chain are walked in step, so the copies come
    // out already linked in the source's pre-order.
    for (uint32_t n = 0; n < count; ++n)
    {
        target.localTransforms[d] = source.localTransforms[s];
        target.transformType[d] = source.transformType[s];
        target.deepChildCount[d] = source.deepChildCount[s];
        target.transforms[d] = source.transforms[s];
        BitSetUtility::SetBit(target.transformChangedMessageBits, size_t(d),
                              BitSetUtility::GetBit(source.transformChangedMessageBits, size_t(s)));
        target.pendingChangeBits[d] = 0;
        if (isNewObject)
        {
            target.systemInterested[d] = changeMask;
            target.systemChanged[d] = changeMask;
        }
        else
        {
            const uint32_t interest = source.systemInterested[s];
            // A moved node keeps its interest and its unhandled changes. With interest 0110,
            // changed 0010 and changeMask 1100, the result is 0110.
            const uint32_t changed = source.systemChanged[s] | (changeMask & interest);
            target.systemInterested[d] = interest;
            target.systemChanged[d] = changed;
            target.combinedSystemChanged |= changed;
        }
        last = uint32_t(d);
        s = source.nextIndices[s];
        d = target.nextIndices[d];
    }
    AllocateTransformThread(target, firstSlot, last);
    lastSlot = last;
}

void CopyTransformSubhierarchy(const TransformHierarchy& source, uint32_t sourceSlot, TransformHierarchy& target,
                               uint32_t changeMask, bool isNewObject)
{
    // A fresh block's free chain runs 0, 1, 2, ..., so the copy lands in slots 0 .. n-1.
    uint32_t first, last;
    AddTransformSubhierarchy(source, sourceSlot, target, first, last, changeMask, isNewObject);
}

// Scale (1, 1, 1) gives 0 and (2, 2, 2) gives the uniform bit. The exclusive or finds an odd
// number of negative axes, so (-1, -1, 1) is not negative, merely non-uniform.
uint32_t CalculateTransformType(const Vector4f& s)
{
    // Sign bits, so -0.0 counts as negative.
    const bool negative = (int(std::signbit(s.x)) ^ int(std::signbit(s.y)) ^ int(std::signbit(s.z))) != 0;
    const float eps = 0.0001F;
    const bool nonUniform = std::fabs(s.x - s.y) > eps || std::fabs(s.y - s.z) > eps || std::fabs(s.z - s.x) > eps;
    const bool allAwayFromOne =
        std::fabs(s.x - 1.0F) > eps && std::fabs(s.y - 1.0F) > eps && std::fabs(s.z - 1.0F) > eps;
    const bool uniformPositive = !negative && !nonUniform;
    uint32_t type = 0;
    if (uniformPositive && allAwayFromOne)
        type |= kUniformScaleTransform;
    // Mirroring counts as non-uniform even with equal axes: (-2, -2, -2) gets this bit and the
    // odd-negative bit.
    if (!uniformPositive)
        type |= kNonUniformScaleTransform;
    if (negative)
        type |= kOddNegativeScaleTransform;
    return type;
}

uint32_t CalculateTransformType(TransformAccessReadOnly access)
{
    return CalculateTransformType(access.hierarchy->localTransforms[access.index].localScale);
}

// Pose and type are written together because transformType is a cached result of the scale; code
// that changes the scale alone has to refresh it.
void InitLocalTRS(TransformAccess access, const Vector4f& position, const Quaternionf& rotation, const Vector4f& scale)
{
    TransformTRS& trs = access.hierarchy->localTransforms[access.index];
    trs.localPosition = position;
    trs.localRotation = rotation;
    trs.localScale = scale;
    access.hierarchy->transformType[access.index] = CalculateTransformType(scale);
}

void OnScaleChangedCalculateTransformType(TransformAccess access)
{
    access.hierarchy->transformType[access.index] = CalculateTransformType(TransformAccessReadOnly(access));
}

// Each node takes only the bits it is interested in, so ancestors may end up with different masks.
void OnTransformChangedMaskToSelfAndParents(TransformHierarchy& h, int32_t index, uint32_t mask)
{
    while (index != -1)
    {
        const uint32_t bits = mask & h.systemInterested[index];
        h.systemChanged[index] |= bits;
        h.combinedSystemChanged |= bits;
        index = h.parentIndices[index];
    }
}

// Setting bypasses the interest mask. Clearing leaves combinedSystemChanged alone, since other
// nodes of the block may still hold those bits.
void SetSelfTransformHasChanged_Deprecated(TransformAccess access, uint32_t mask, bool value)
{
    TransformHierarchy& h = *access.hierarchy;
    if (value)
    {
        h.systemChanged[access.index] |= mask;
        h.combinedSystemChanged |= mask;
    }
    else
        h.systemChanged[access.index] &= ~mask;
}
} // namespace TransformInternal

uint32_t CalculateHierarchyTransformType(TransformAccessReadOnly access)
{
    const TransformHierarchy& h = *access.hierarchy;
    uint32_t type = h.transformType[access.index];
    for (int32_t a = h.parentIndices[access.index]; a != -1; a = h.parentIndices[a])
    {
        const uint32_t b = h.transformType[a];
        type |= b & (kUniformScaleTransform | kNonUniformScaleTransform);
        // Two mirrorings cancel out, so this bit is toggled where the scale bits accumulate: a
        // mirrored child under a mirrored parent ends with the bit clear but stays non-uniform.
        type ^= b & kOddNegativeScaleTransform;
    }
    if (type & kNonUniformScaleTransform)
        type &= ~uint32_t(kUniformScaleTransform);
    return type;
}
