// Transform: re-parenting, sibling order, block capacity and rebuilding blocks from the object tree.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/BitSetUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

namespace
{
// Without a dispatch the mask is 0, which turns the marking done with it into a no-op.
inline uint32_t MaskForInterest(uint32_t interest)
{
    return gTransformChangeDispatch != nullptr ? gTransformChangeDispatch->GetChangeMaskForInterest(interest) : 0;
}

// Callers set the change masks first and queue the block afterwards.
inline void Queue(TransformHierarchy& h)
{
    if (gTransformChangeDispatch != nullptr)
        gTransformChangeDispatch->QueueTransformChangeIfHasChanged(h);
}

// A null transform, or one without a GameObject, counts as not activating, so SetParent can pass
// its old and new parent unchecked.
inline bool IsActivating(const Transform* t)
{
    const GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr && (go->GetActivationState() & GameObject::kActivationStepMask) != 0;
}

inline bool IsDestroying(const Transform* t)
{
    const GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr && go->IsDestroying();
}
} // namespace

// Keeps the order of the remaining children, which the block's chain has to mirror. With lastFirst
// the back is tried before the search from the front, which makes removing children from the end
// cheap. A child that is not in the list changes nothing.
void Transform::RemoveFromChildrenList(Transform* child, bool lastFirst)
{
    if (m_Children.empty())
        return;
    if (lastFirst && m_Children.back() == child)
    {
        m_Children.pop_back();
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
        {
            m_Children.erase(m_Children.begin() + i);
            return;
        }
}

// Refusals come before the first change, so a false return leaves the tree as it was. After that
// the order is: object links, block slots, change masks, messages, scene root lists. With
// kParentLinksOnly the blocks, masks and messages are skipped, and only the object links and root
// lists change.
bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    Transform* const oldParent = m_Father;
    if (newParent == oldParent)
        return true;
    if (IsDestroying(this) || IsDestroying(newParent))
        return false;
    if (IsActivating(oldParent) || IsActivating(newParent))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                          GetInstanceID());
        return false;
    }
    // Walks up from the new parent to refuse a cycle; this also catches a transform being made its
    // own parent.
    for (Transform* t = newParent; t != nullptr; t = t->m_Father)
        if (t == this)
            return false;

    const bool linksOnly = (options & kParentLinksOnly) != 0;
    // Keeping the world pose means rewriting the local pose in the block, which a links-only call
    // leaves alone.
    const bool worldStays = (options & kWorldPositionStays) != 0 && !linksOnly;
    if (!linksOnly)
    {
        // Awake gives every transform a block; one that skipped it gets it here.
        if (m_TransformAccess.hierarchy == nullptr)
            EnsureTransformHierarchyExists();
        if (newParent != nullptr && newParent->m_TransformAccess.hierarchy == nullptr)
            newParent->EnsureTransformHierarchyExists();
        // Sent while the old links still stand, so receivers see the old parent.
        SendMessageToSubtree(MessageIdentifier::kBeforeTransformParentChanged);
    }

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    if (worldStays)
    {
        // Read before the links change, because afterwards the world pose would be worked out from
        // the new ancestors.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldScale = GetWorldScale();
    }

    if (oldParent != nullptr)
        oldParent->RemoveFromChildrenList(this, false);

    uint32_t insertAfter = 0;
    if (newParent != nullptr)
    {
        // Only a move between blocks needs new slots. With 5 live nodes, 3 arriving and a capacity
        // of 6, 8 are needed and the block grows to 16. Growing renumbers the slots, so it must
        // happen before insertAfter is looked up.
        if (!linksOnly && newParent->m_TransformAccess.hierarchy != m_TransformAccess.hierarchy)
        {
            const uint32_t needed = newParent->m_TransformAccess.hierarchy->GetLiveCount() +
                                    m_TransformAccess.hierarchy->deepChildCount[m_TransformAccess.index];
            if (needed > newParent->m_TransformAccess.hierarchy->capacity)
                newParent->SetHierarchyCapacity(2 * needed);
        }
        // The new child goes last in the list, so its run goes behind the parent's whole subtree.
        // The insertion point must lie outside the moving run; it is looked up while this
        // transform is in neither parent's list.
        insertAfter = newParent->FindLastChildIndex();
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;
    TransformInternal::CountHierarchyChange();

    if (!linksOnly)
    {
        // The old block and slots are noted now, because UpdateTransformAccessors will redirect
        // m_TransformAccess.
        TransformHierarchy& oldH = *m_TransformAccess.hierarchy;
        const uint32_t first = m_TransformAccess.index;
        const uint32_t last = FindLastChildIndex();
        const uint32_t count = oldH.deepChildCount[first];
        const int32_t delta = int32_t(count);
        const uint32_t moveMask = MaskForInterest(TransformChangeDispatch::kHierarchyMoveInterest);
        const int32_t oldParentSlot = oldParent != nullptr ? int32_t(oldParent->m_TransformAccess.index) : -1;

        // Within one block the nodes keep their slots and only the run is relinked. Moving slot 2
        // from parent 1 to parent 0 in the chain 0, 1, 2 leaves the chain as it was, while slot
        // 1's count drops from 2 to 1 and slot 0's goes from 3 to 2 and back to 3.
        if (oldParent != nullptr && newParent != nullptr && newParent->m_TransformAccess.hierarchy == &oldH)
        {
            TransformInternal::DetachTransformThread(oldH, first, last);
            TransformInternal::UpdateDeepChildCountUpwards(oldH, oldParentSlot, -delta);
            TransformInternal::InsertTransformThreadAfter(oldH, insertAfter, first, last);
            const int32_t newParentSlot = int32_t(newParent->m_TransformAccess.index);
            TransformInternal::UpdateDeepChildCountUpwards(oldH, newParentSlot, delta);
            // Only the top node has a new parent; the nodes below it still refer to slots that
            // have not moved.
            oldH.parentIndices[first] = newParentSlot;
        }
        else if (newParent != nullptr)
        {
            TransformHierarchy& newH = *newParent->m_TransformAccess.hierarchy;
            uint32_t newFirst, newLast;
            TransformInternal::AddTransformSubhierarchy(oldH, first, newH, newFirst, newLast, moveMask, false);
            // With an old parent, the old block lives on and gets the slots back. Without one, the
            // subtree was the whole block, which is destroyed below.
            if (oldParent != nullptr)
            {
                TransformInternal::DetachTransformThread(oldH, first, last);
                TransformInternal::UpdateDeepChildCountUpwards(oldH, oldParentSlot, -delta);
                TransformInternal::FreeTransformThread(oldH, first, last);
            }
            TransformInternal::InsertTransformThreadAfter(newH, insertAfter, newFirst, newLast);
            TransformInternal::UpdateDeepChildCountUpwards(newH, int32_t(newParent->m_TransformAccess.index), delta);
            // Relies on m_Father already being the new parent, and must come before the old block
            // is freed, since the transforms still point into it.
            UpdateTransformAccessors(newH, newFirst);
            if (oldParent == nullptr)
                TransformInternal::DestroyTransformHierarchy(&oldH);
        }
        else
        {
            // The subtree becomes a root with a block of exactly its size, so the first child
            // added from another block makes it grow.
            TransformHierarchy* newH = TransformInternal::CreateTransformHierarchy(count);
            TransformInternal::CopyTransformSubhierarchy(oldH, first, *newH, moveMask, false);
            TransformInternal::DetachTransformThread(oldH, first, last);
            TransformInternal::FreeTransformThread(oldH, first, last);
            TransformInternal::UpdateDeepChildCountUpwards(oldH, oldParentSlot, -delta);
            UpdateTransformAccessors(*newH, 0);
        }

        const uint32_t childrenMask = MaskForInterest(TransformChangeDispatch::kChildrenInterest);
        if (oldParent != nullptr)
        {
            TransformInternal::OnTransformChangedMaskToSelfAndParents(
                *oldParent->m_TransformAccess.hierarchy, int32_t(oldParent->m_TransformAccess.index), childrenMask);
            Queue(*oldParent->m_TransformAccess.hierarchy);
        }
        // Not queued here: this transform now shares the new parent's block, which is queued
        // further down.
        if (newParent != nullptr)
            TransformInternal::OnTransformChangedMaskToSelfAndParents(
                *newParent->m_TransformAccess.hierarchy, int32_t(newParent->m_TransformAccess.index), childrenMask);

        TransformHierarchy& h = *m_TransformAccess.hierarchy;
        TransformInternal::MarkSubtreeChanged(m_TransformAccess, h.GetTRSSystems());
        // Needs the new slots and parent indices in place, as the local pose is now derived under
        // the new ancestors. Without worldStays the local pose is kept and the world pose follows
        // the new parent.
        if (worldStays)
            SetGlobalMatrixLossy(m_TransformAccess, worldPosition, worldRotation, worldScale);

        Queue(h);
        // Messages go out only once links, counts and masks agree, so receivers find the new
        // arrangement complete.
        SendTransformChangedMask(h, m_TransformAccess.index,
                                 kParentingChanged | kScaleChanged | kRotationChanged | kPositionChanged);
        if (GameObject* go = GetGameObjectPtr())
            go->TransformParentHasChanged();
        SendMessageToSubtree(MessageIdentifier::kTransformParentChanged);
        if (oldParent != nullptr)
            oldParent->SendMessageToSelf(MessageIdentifier::kTransformChildrenChanged);
        if (newParent != nullptr)
            newParent->SendMessageToSelf(MessageIdentifier::kTransformChildrenChanged);
    }

    // Having had no parent, the transform was a root and leaves the scene's root list; this
    // applies to links-only calls too.
    if (oldParent == nullptr)
        TavloScene::RemoveRootFromScene(*this, true);
    if (newParent == nullptr)
    {
        // The old parent cannot be null here, because equal parents returned at the top. The new
        // root joins the scene of the root it came from, or the active scene if that root is in no
        // scene's list.
        Transform* oldRoot = oldParent->m_SceneRootNode.IsInList() ? oldParent : &oldParent->GetRoot();
        TavloScene* scene = oldRoot->m_SceneRootNode.IsInList() ? oldRoot->m_Scene : nullptr;
        if (scene == nullptr)
            scene = GetSceneManager().GetActiveScene();
        // The parent is checked again after the messages have gone out, and persistent transforms
        // are not listed as roots.
        if (m_Father == nullptr && scene != nullptr && !IsPersistent())
            TavloScene::AddRootToScene(*scene, *this);
    }
    return true;
}

// Takes the transform out of its father's child list and, with kDetachFromHierarchy, its whole
// subtree out of the block. The slots go to the free chain and no new block is made, unlike
// SetParent with a null parent. m_Father itself keeps its value.
void Transform::RemoveFromParent(uint32_t flags)
{
    Transform* const father = m_Father;
    if (father == nullptr)
        return;
    TransformInternal::CountHierarchyChange();
    father->RemoveFromChildrenList(this, true);
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if ((flags & kDetachFromHierarchy) == 0 || h == nullptr)
        return;
    const uint32_t first = m_TransformAccess.index;
    const uint32_t last = FindLastChildIndex();
    // Taken before the run is cut loose; the same number is later subtracted from the father and
    // its ancestors.
    const int32_t count = int32_t(h->deepChildCount[first]);
    // The freed slots name no transform: the subtree's transforms still point at them until they
    // are cleaned up, and their clean-up must not take the slots out a second time.
    int32_t node = int32_t(first);
    for (int32_t n = 0; n < count && node != -1; ++n)
    {
        h->transforms[node] = nullptr;
        node = h->nextIndices[node];
    }
    TransformInternal::DetachTransformThread(*h, first, last);
    TransformInternal::FreeTransformThread(*h, first, last);
    const int32_t fatherSlot = int32_t(father->m_TransformAccess.index);
    TransformInternal::UpdateDeepChildCountUpwards(*h, fatherSlot, -count);
    TransformInternal::OnTransformChangedMaskToSelfAndParents(
        *h, fatherSlot, MaskForInterest(TransformChangeDispatch::kChildrenInterest));
    Queue(*h);
    father->SendMessageToSelf(MessageIdentifier::kTransformChildrenChanged);
}

// Moves the transform within its father's list and its run within the chain. Slots, parent indices
// and subtree counts stay as they are, because the set of nodes under each parent does not change.
void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    Transform* const father = m_Father;
    if (father == nullptr)
        return;
    TransformComList& list = father->m_Children;
    const size_t count = list.size();
    // A negative index turns into a huge unsigned one and is then clamped to the end: -1 among 3
    // children gives target 2.
    const size_t wanted = size_t(uint32_t(index));
    if (wanted < count && list[wanted] == this)
        return;
    // The target is a position in the list after removal, which holds count - 1 entries, so count
    // - 1 means appending.
    const size_t target = wanted < count - 1 ? wanted : count - 1;
    father->RemoveFromChildrenList(this, false);
    list.insert(list.begin() + target, ImmediatePtr<Transform>(this));

    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    const uint32_t first = m_TransformAccess.index;
    const uint32_t last = FindLastChildIndex();
    TransformInternal::DetachTransformThread(*h, first, last);
    // A first child follows its father directly, a later one follows the last node of the
    // preceding sibling's subtree. If father 0 has children 1 (with child 2) and 3, moving 3 to
    // the front changes the chain from 0, 1, 2, 3 to 0, 3, 1, 2.
    const uint32_t after = target == 0 ? father->m_TransformAccess.index : list[target - 1]->FindLastChildIndex();
    TransformInternal::InsertTransformThreadAfter(*h, after, first, last);
    // Without notify the order changes but nothing is marked, queued or sent.
    if (!notify)
        return;
    TransformInternal::OnTransformChangedMaskToSelfAndParents(
        *h, int32_t(father->m_TransformAccess.index), MaskForInterest(TransformChangeDispatch::kChildrenInterest));
    Queue(*h);
    SendTransformChangedMask(*h, first, kChildrenChanged);
    father->SendMessageToSelf(MessageIdentifier::kTransformChildrenChanged);
}

void Transform::MoveAfterSiblingInternal(Transform* sibling, bool notify)
{
    // No sibling means the first place.
    if (sibling == nullptr)
    {
        SetSiblingIndexInternal(0, notify);
        return;
    }
    if (sibling->m_Father != m_Father || m_Father == nullptr || sibling == this)
        return;
    for (Transform* t = sibling->m_Father; t != nullptr; t = t->m_Father)
        if (t == this)
            return;
    const TransformComList& list = m_Father->m_Children;
    const int p = int(m_Father->Find(this) - list.begin());
    const int s = int(m_Father->Find(sibling) - list.begin());
    // Removing this transform shifts later siblings down by one. In A, B, C, D, moving A behind C
    // uses index 2 and gives B, C, A, D; moving D behind A uses index 1 and gives A, D, B, C.
    SetSiblingIndexInternal(s < p ? s + 1 : s, notify);
}

// ---- capacity and blocks

bool Transform::SetHierarchyCapacity(uint32_t capacity, AllocateOptions options)
{
    // Resizes the whole block, whichever of its transforms is asked. The copy packs the nodes into
    // slots 0 .. n-1 in chain order, so slot numbers noted earlier are stale after a resize.
    TransformHierarchy* old = m_TransformAccess.hierarchy;
    if (old == nullptr)
        return true;
    // Below the live count the copy would run past the new block.
    if (capacity < old->GetLiveCount())
        capacity = old->GetLiveCount();
    if (capacity == old->capacity)
        return true;
    // If this fails, the old block is untouched and still in use.
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(capacity, options);
    if (h == nullptr)
        return false;
    TransformInternal::CopyTransformSubhierarchy(
        *old, 0, *h, MaskForInterest(TransformChangeDispatch::kHierarchyMoveInterest), false);
    // The transforms must point at the new block before the old one is freed.
    UpdateTransformAccessors(*h, 0);
    TransformInternal::DestroyTransformHierarchy(old);
    Queue(*h);
    return true;
}

// Doubling keeps repeated additions from copying the block each time: 10 live nodes plus 4 exceed
// a capacity of 12, so it becomes 28.
void Transform::EnsureCapacityIncrease(uint32_t count)
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h != nullptr && h->GetLiveCount() + count > h->capacity)
        SetHierarchyCapacity(2 * (h->GetLiveCount() + count));
}

// Gives the subtree at slot its new addresses after a copy. The chain visits parents before
// children, so a father's index is already the new one when its child reads it. The father of the
// first node must already have its slot in h, unless that node is the root in slot 0.
void Transform::UpdateTransformAccessors(TransformHierarchy& h, uint32_t slot)
{
    TransformInternal::CountHierarchyChange();
    int32_t node = int32_t(slot);
    for (uint32_t n = h.deepChildCount[slot]; n > 0; --n)
    {
        Transform* t = h.transforms[node];
        t->m_TransformAccess = {&h, uint32_t(node)};
        h.parentIndices[node] =
            (node == 0 || t->m_Father == nullptr) ? -1 : int32_t(t->m_Father->m_TransformAccess.index);
        node = h.nextIndices[node];
    }
}

// Wires clones together from data already in the block: h.transforms holds the clones and
// parentIndices their parents. The walk runs to the end of the chain, so the clones must be its
// last run. Here sources is indexed by clone slot, while slotMap leads from a source's slot to its
// clone's.
void Transform::InstantiateTransformSubhierarchyInternal(TransformHierarchy& h, Transform* const* sources,
                                                         const uint32_t* slotMap, uint32_t firstSlot)
{
    TransformInternal::CountHierarchyChange();
    for (int32_t slot = int32_t(firstSlot); slot != -1; slot = h.nextIndices[slot])
    {
        Transform& clone = *h.transforms[slot];
        clone.m_TransformAccess = {&h, uint32_t(slot)};
        const int32_t parent = h.parentIndices[slot];
        clone.m_Father = parent == -1 ? nullptr : h.transforms[parent];
        const Transform& source = *sources[slot];
        clone.m_Children.clear();
        clone.m_Children.reserve(source.m_Children.size());
        // Children are taken from the source's list to keep their sibling order.
        for (const Transform* child : source.m_Children)
            clone.m_Children.push_back(h.transforms[slotMap[child->m_TransformAccess.index]]);
    }
}

void Transform::EnsureTransformHierarchyExists()
{
    if (m_TransformAccess.hierarchy == nullptr)
        RebuildTransformHierarchy();
}

// Starts from the root, so the whole tree gets one new block even when called on a leaf.
void Transform::RebuildTransformHierarchy()
{
    Transform& root = GetRoot();
    const uint32_t count = uint32_t(root.CountNodesDeep());
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(count);
    // Takes all slots at once. The chain 0 .. count-1 then serves as the live chain, which fits
    // because the slots are handed out in pre-order below.
    TransformInternal::AllocateTransformThread(*h, 0, count - 1);
    // Blocks whose root is in this tree are replaced by the new one.
    dynamic_array<TransformHierarchy*> replaced(kMemTempAlloc);
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        TransformHierarchy* old = t->m_TransformAccess.hierarchy;
        // Only the transform in slot 0 reports its block, so a block is listed once however many
        // of its nodes are in the tree.
        if (old != nullptr && t->m_TransformAccess.index == 0 && old->transforms[0] == t)
            replaced.push_back(old);
        for (Transform* child : t->m_Children)
            stack.push_back(child);
    }
    uint32_t next = 0;
    root.InitializeTransformHierarchyRecursive(*h, next, -1);
    // The old blocks have to last until here, since poses and masks are copied out of them while
    // the new slots are filled.
    for (TransformHierarchy* old : replaced)
        TransformInternal::DestroyTransformHierarchy(old);
    Queue(*h);
}

void Transform::InitializeTransformHierarchyRecursive(TransformHierarchy& h, uint32_t& nextSlot, int32_t parentSlot)
{
    // A loaded chain may be as deep as the file likes: the tree is walked with a stack of its own,
    // in pre-order (children in list order), as recursion would.
    struct Pending
    {
        Transform* transform;
        int32_t parentSlot;
    };
    const uint32_t firstSlot = nextSlot;
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back({this, parentSlot});
    while (!stack.empty())
    {
        const Pending pending = stack.back();
        stack.pop_back();
        Transform& t = *pending.transform;
        // Slots are numbered as nodes leave the stack. A root with children A (with child a) and B
        // gets root 0, A 1, a 2, B 3.
        const uint32_t slot = nextSlot++;
        t.InitializeTransformSlot(h, slot, pending.parentSlot);
        // Pushed in reverse, so the first child is popped first.
        for (size_t i = t.m_Children.size(); i-- > 0;)
            stack.push_back({t.m_Children[i], int32_t(slot)});
    }
    // Each node's count is itself plus its children's; children follow their parents in slot order.
    for (uint32_t slot = firstSlot; slot < nextSlot; ++slot)
        h.deepChildCount[slot] = 1;
    // Going backwards, a node's count is complete before it is added to its parent's. For the tree
    // above, slot 3 raises the root to 2, slot 2 raises A to 2, and A raises the root to 4. The
    // first slot is left out because its parent is not part of this walk.
    for (uint32_t slot = nextSlot; slot-- > firstSlot + 1;)
        h.deepChildCount[uint32_t(h.parentIndices[slot])] += h.deepChildCount[slot];
}

// Fills one slot from the transform's previous slot if it has one, otherwise from its serialized
// members. Chain links and subtree count are the caller's.
void Transform::InitializeTransformSlot(TransformHierarchy& h, uint32_t slot, int32_t parentSlot)
{
    // A copy, because m_TransformAccess is redirected to the new slot below.
    const TransformAccess old = m_TransformAccess;
    if (old.hierarchy != nullptr)
    {
        const TransformHierarchy& o = *old.hierarchy;
        h.localTransforms[slot] = o.localTransforms[old.index];
        h.transformType[slot] = o.transformType[old.index];
        BitSetUtility::SetBit(h.transformChangedMessageBits, slot,
                              BitSetUtility::GetBit(o.transformChangedMessageBits, old.index));
        h.systemChanged[slot] = o.systemChanged[old.index];
        h.systemInterested[slot] = o.systemInterested[old.index];
    }
    else
    {
        TransformInternal::InitLocalTRS({&h, slot}, Vector4f(m_LocalPosition, 0.0F), m_LocalRotation,
                                        Vector4f(m_LocalScale, 0.0F));
        BitSetUtility::SetBit(h.transformChangedMessageBits, slot, CalculateSupportedMessages() != 0);
        // With no earlier state, the slot starts with the same mask as interest and as pending
        // change.
        h.systemChanged[slot] = GetHasChangedDeprecatedSystemMask();
        h.systemInterested[slot] = GetHasChangedDeprecatedSystemMask();
    }
    h.combinedSystemChanged |= h.systemChanged[slot];
    m_TransformAccess = {&h, slot};
    h.parentIndices[slot] = parentSlot;
    h.transforms[slot] = this;
    h.pendingChangeBits[slot] = 0;
}

// Writes the poses of the whole block back into the members and frees it, whichever of its
// transforms is asked. A later EnsureTransformHierarchyExists rebuilds the slots from those
// members.
void Transform::ClearTransformHierarchyAndApplyToSerializedData()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    for (int32_t node = 0; node != -1; node = h->nextIndices[node])
    {
        Transform& t = *h->transforms[node];
        const TransformTRS& trs = h->localTransforms[node];
        t.m_LocalPosition = Vector3f(trs.localPosition.x, trs.localPosition.y, trs.localPosition.z);
        t.m_LocalRotation = trs.localRotation;
        t.m_LocalScale = Vector3f(trs.localScale.x, trs.localScale.y, trs.localScale.z);
        // A null hierarchy marks the transform as having no block; the index left behind has no
        // meaning.
        t.m_TransformAccess.hierarchy = nullptr;
    }
    TransformInternal::DestroyTransformHierarchy(h);
}
