/*
 * Ties each Transform to a slot in a TransformHierarchy block shared by its tree, and keeps the
 * two in step through loading, change messages and cleanup. A subtree is a run of slots chained by
 * nextIndices, with its length in deepChildCount. Changes gather as bits in pendingChangeBits
 * until SendTransformChangedMask walks the run, sends them to the slots whose message bit is set
 * and clears them. Change systems are served separately, by queueing the block with
 * gTransformChangeDispatch, which may be null. Cleanup on the main thread must cut the links to
 * other transforms before the destructor runs, as that may happen on another thread.
 */
#include "Runtime/Objects/Transform.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/BitSetUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Transform, "Transform", "", 4, kClassNone, &Transform::InitializeClass, nullptr,
                                 &Transform::CleanupClass);

// Holds a registered handle only between InitializeClass and CleanupClass.
TransformChangeSystemHandle gHasChangedDeprecatedSystem = kInvalidTransformChangeSystemHandle;

namespace
{
[[maybe_unused]] inline uint32_t MaskForInterest(uint32_t interest)
{
    return gTransformChangeDispatch != nullptr ? gTransformChangeDispatch->GetChangeMaskForInterest(interest) : 0;
}

inline void Queue(TransformHierarchy& h)
{
    if (gTransformChangeDispatch != nullptr)
        gTransformChangeDispatch->QueueTransformChangeIfHasChanged(h);
}

// Walks the run of count nodes from slot, calling f(slot).
template<class F>
void ForEachInRun(const TransformHierarchy& h, uint32_t slot, uint32_t count, F&& f)
{
    int32_t node = int32_t(slot);
    for (uint32_t n = 0; n < count; ++n)
    {
        // Read before f runs, so f may change the node's own link. The value read at the last node
        // is not followed and may be -1. A run of 3 from slot 4 with the links 4 to 7 to 5 visits
        // 4, 7 and 5.
        const int32_t next = h.nextIndices[node];
        f(uint32_t(node));
        node = next;
    }
}

// Clears the handles of the run's transforms (their slots are being freed).
void ForgetHandles(const TransformHierarchy& h, uint32_t slot, uint32_t count, Transform* keep)
{
    ForEachInRun(h, slot, count,
                 [&](uint32_t node)
                 {
                     Transform* t = h.transforms[node];
                     // The transform passed as keep is the one being cleaned up. It drops its own
                     // handle at the end of CleanupTransformHierarchy, after the steps that still
                     // come in between.
                     if (t != nullptr && t != keep)
                         t->ClearTransformHierarchyAccess();
                 });
}
} // namespace

uint32_t GetHasChangedDeprecatedSystemMask()
{
    // Shifting a 32-bit value by 32 or more is undefined, so such a handle gives an empty mask
    // instead. Handle 3 gives 8.
    return gHasChangedDeprecatedSystem < 32 ? 1u << gHasChangedDeprecatedSystem : 0;
}

// ---- construction and cleanup

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Tavlo::Component(label, mode), m_LocalRotation(0.0F, 0.0F, 0.0F, 1.0F), m_LocalPosition(0.0F, 0.0F, 0.0F),
      m_LocalScale(1.0F, 1.0F, 1.0F), m_TransformAccess{nullptr, 0xFFFFFFFFu}, m_Children(label)
{
    m_SceneRootNode.owner = this;
}

// Raised by MainThreadCleanup and again by the destructor, so a transform that goes through both
// adds 2. It is atomic because destructors may run on the batch-delete thread.
std::atomic<uint32_t> Transform::s_CleanupCount{0};
std::atomic<uint32_t> TransformInternal::g_ChangedMessagesSent{0};

Transform::~Transform()
{
    s_CleanupCount.fetch_add(1, std::memory_order_acq_rel);
    TransformInternal::CountHierarchyChange();
    // A transform that never went through cleanup leaves no dangling links behind.
    if (m_Father != nullptr)
        m_Father->RemoveFromChildrenList(this, true);
    // A child that has been given another father keeps that link. One that still points here would
    // be left with a pointer to freed memory.
    for (Transform* child : m_Children)
        if (child->m_Father == this)
            child->m_Father = nullptr;
    m_Children.clear_dealloc();
    ThreadedCleanup();
}

void Transform::InitializeClass()
{
    TransformChangeDispatch::InitializeClass();
    // The dispatch must exist before a system can register with it, and the handle must be stored
    // before its mask is read for SetUnqueuedSystems below.
    gHasChangedDeprecatedSystem = gTransformChangeDispatch->RegisterSystem(TransformChangeDispatch::kPositionInterest |
                                                                           TransformChangeDispatch::kRotationInterest |
                                                                           TransformChangeDispatch::kScaleInterest);
    gTransformChangeDispatch->SetUnqueuedSystems(GetHasChangedDeprecatedSystemMask());
}

void Transform::CleanupClass()
{
    TransformChangeDispatch::CleanupClass();
    gHasChangedDeprecatedSystem = kInvalidTransformChangeSystemHandle;
}

void Transform::MainThreadCleanup()
{
    s_CleanupCount.fetch_add(1, std::memory_order_acq_rel);
    // Decided before the cleanup below, because detaching there may change what m_Father says.
    if (m_Father == nullptr)
        TavloScene::RemoveRootFromScene(*this, false);
    CleanupTransformHierarchy();
    // The destructor may run on the batch-delete thread: no link to a live transform may be left
    // for it to follow, nor in the parent's list to this one (the cleanup took it out when it took
    // the slots out; a transform of a subtree destroyed whole is still listed).
    if (m_Father != nullptr)
    {
        m_Father->RemoveFromChildrenList(this, true);
        m_Father = nullptr;
    }
}

void Transform::CleanupTransformHierarchy()
{
    TransformInternal::CountHierarchyChange();
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h != nullptr)
    {
        // Slot 0 is the root of the block, so the whole block goes with it. The other transforms
        // lose their handles first, while the chain can still be walked. Comparing transforms[0]
        // with this makes sure that the slot still belongs to this transform.
        if (m_TransformAccess.index == 0 && h->transforms[0] == this)
        {
            ForgetHandles(*h, 0, h->GetLiveCount(), this);
            TransformInternal::DestroyTransformHierarchy(h);
        }
        else if (h->transforms[m_TransformAccess.index] == this && m_Father != nullptr &&
                 m_Father->Find(this) != m_Father->m_Children.end())
        {
            // Destroyed while still linked: take the subtree's slots out rather than leave them
            // pointing at a dead component.
            const uint32_t count = h->deepChildCount[m_TransformAccess.index];
            // Comes before RemoveFromParent, while the count and the chain still describe the
            // subtree.
            ForgetHandles(*h, m_TransformAccess.index, count, this);
            RemoveFromParent(kDetachFromHierarchy);
        }
    }
    // If neither case above applied, for example because the slot now holds another transform,
    // only the handle is dropped and the block is left as it is.
    m_TransformAccess.hierarchy = nullptr;
    for (Transform* child : m_Children)
        if (child->m_Father == this)
            child->m_Father = nullptr;
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    // The first transform of a loaded tree builds the block for all of it, before any child awakes.
    if (m_TransformAccess.hierarchy == nullptr)
    {
        RepairLoadedLinksForBlock();
        RebuildTransformHierarchy();
    }
    // The order counts: the local values go into the slot, the subtree is marked for the change
    // systems, and only then do the messages go out, so that receivers find the new values. Other
    // modes leave the slot's values alone.
    if (mode == 0)
    {
        TransformInternal::InitLocalTRS(m_TransformAccess, Vector4f(m_LocalPosition, 0.0F), m_LocalRotation,
                                        Vector4f(m_LocalScale, 0.0F));
        TransformHierarchy& h = *m_TransformAccess.hierarchy;
        TransformInternal::MarkSubtreeChanged(m_TransformAccess, h.GetTRSSystems());
        SendTransformChangedMask(h, m_TransformAccess.index,
                                 kInternalUpdate | kScaleChanged | kRotationChanged | kPositionChanged);
        Queue(h);
    }
    // The rest only concerns roots that are in no scene list yet. A child, a persistent transform
    // or a load without a target scene adds nothing.
    if (m_SceneRootNode.IsInList())
        return;
    TavloScene* scene = GetSceneManager().GetSceneForLoadedRoots();
    if (m_Father == nullptr && scene != nullptr && !IsPersistent())
        TavloScene::AddRootToScene(*scene, *this);
}

void Transform::Reset()
{
    Tavlo::Component::Reset();
    // These lines set the component's own fields and not the slot in the block. AwakeFromLoad
    // copies them there when its mode is 0.
    m_LocalRotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
    m_LocalPosition = Vector3f(0.0F, 0.0F, 0.0F);
    m_LocalScale = Vector3f(1.0F, 1.0F, 1.0F);
}

uint32_t Transform::CalculateSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return 0;
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    const MessageHandler& handler = MessageHandler::Get();
    // One component with a callback is enough, since the flag stands for the whole game object.
    // SupportedMessagesDidChange stores the same flag as the slot's message bit, so senders can
    // test a bit instead of asking every component at each change.
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (handler.HasMessageCallback(go->GetComponentPairAtIndex(i).typeIndex, messageID))
            return kSupportsTransformChanged;
    return 0;
}

bool Transform::HasChangeReceiverBesides(const Tavlo::Component& writer) const
{
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return false;
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    const MessageHandler& handler = MessageHandler::Get();
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        const GameObject::ComponentPair& pair = go->GetComponentPairAtIndex(i);
        // Compares addresses, not types: a second component of the writer's type still counts as
        // another receiver.
        if (pair.component != &writer && handler.HasMessageCallback(pair.typeIndex, messageID))
            return true;
    }
    return false;
}

void Transform::SupportedMessagesDidChange(int mask)
{
    if (m_TransformAccess.hierarchy != nullptr)
        BitSetUtility::SetBit(m_TransformAccess.hierarchy->transformChangedMessageBits, m_TransformAccess.index,
                              (uint32_t(mask) & kSupportsTransformChanged) != 0);
}

// ---- queries

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

Transform::TransformComList::const_iterator Transform::Find(const Transform* child) const
{
    for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
        if (*it == child)
            return it;
    return m_Children.end();
}

int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    // The search is linear in the number of siblings. If the father's list does not hold this
    // transform, the result is the child count, one past the last valid index.
    return int(m_Father->Find(this) - m_Father->m_Children.begin());
}

Transform* Transform::FindPreviousSibling() const
{
    if (m_Father == nullptr)
        return nullptr;
    auto it = m_Father->Find(this);
    // The test for end() matters too: stepping back from it would return the last child, which is
    // no sibling before an unlisted transform.
    if (it == m_Father->m_Children.begin() || it == m_Father->m_Children.end())
        return nullptr;
    return *(it - 1);
}

uint32_t Transform::FindLastChildIndex() const
{
    // Goes to the last child until it meets a leaf and returns that leaf's slot. With children A
    // and B, where B has children C and D, the answer is the slot of D. A transform without
    // children gives its own.
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return t->m_TransformAccess.index;
}

uint32_t Transform::GetHierarchyCapacity() const
{
    return m_TransformAccess.hierarchy != nullptr ? m_TransformAccess.hierarchy->capacity : 0;
}

uint32_t Transform::GetHierarchyCount() const
{
    return m_TransformAccess.hierarchy != nullptr ? m_TransformAccess.hierarchy->GetLiveCount() : 0;
}

int Transform::CountNodesDeep() const
{
    // Without recursion: a loaded chain may be far deeper than the stack.
    int count = 0;
    // The order of visits does not matter for a count. The transform itself is included, so a leaf
    // gives 1.
    dynamic_array<const Transform*> stack(kMemTempAlloc);
    stack.push_back(this);
    while (!stack.empty())
    {
        const Transform* t = stack.back();
        stack.pop_back();
        ++count;
        for (const Transform* child : t->m_Children)
            stack.push_back(child);
    }
    return count;
}

bool Transform::HasTransformChangedInterest() const
{
    return m_TransformAccess.hierarchy != nullptr &&
           BitSetUtility::GetBit(m_TransformAccess.hierarchy->transformChangedMessageBits, m_TransformAccess.index);
}

TavloScene* Transform::GetScene() const
{
    // Membership in a root list decides, not m_Scene: a root in no list reports null whatever
    // m_Scene holds. A child gets the answer of its root.
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root->m_SceneRootNode.IsInList() ? root->m_Scene : nullptr;
}

// ---- messages

void Transform::SendMessageToSelf(const MessageIdentifier& message)
{
    if (GameObject* go = GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

void Transform::SendMessageToSubtree(const MessageIdentifier& message)
{
    // Without a block only this transform is reached, even if it has children.
    if (m_TransformAccess.hierarchy == nullptr)
    {
        SendMessageToSelf(message);
        return;
    }
    // Collected first: receivers may change the tree. Only nodes with a game object can receive.
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    dynamic_array<Transform*> receivers(kMemTempAlloc);
    ForEachInRun(h, m_TransformAccess.index, h.deepChildCount[m_TransformAccess.index],
                 [&](uint32_t node)
                 {
                     if (h.transforms[node]->GetGameObjectPtr() != nullptr)
                         receivers.push_back(h.transforms[node]);
                 });
    for (Transform* t : receivers)
        t->SendMessageToSelf(message);
}

// Sends one change to the subtree at slot. The first walk works out each node's bits and notes the
// receivers, then the pending bits are cleared, and only then do the messages go out. The block is
// not read while sending, and pending bits that a receiver sets are not wiped by this call. With
// selfHears false the slot itself gets no message, but its bits are still passed on to its
// children and cleared.
void SendTransformChangedMask(TransformHierarchy& h, uint32_t slot, uint32_t mask, bool selfHears)
{
    // The arrays are read once: a byte store may alias the hierarchy's fields, so the compiler
    // would otherwise load them again at every node.
    uint8_t* const pending = h.pendingChangeBits;
    const int32_t* const nextIndices = h.nextIndices;
    const int32_t* const parentIndices = h.parentIndices;
    const uint32_t* const messageBits = h.transformChangedMessageBits;
    Transform* const* const transforms = h.transforms;
    const uint32_t count = h.deepChildCount[slot];
    // The built-in records are static: the one of "int" is looked up by name once.
    static const Tavlo::Type* const intType = GetBuiltinTypeRecord("int");

    if (count == 1)
    {
        // A leaf: its own bits are the whole message, and no list of receivers is needed.
        const uint32_t bits = pending[slot] | (mask & kPendingChangeBitsMask);
        // Cleared even when nobody hears the change, so that it is not delivered later; and
        // cleared before the send, so that bits set by a receiver stay.
        pending[slot] = 0;
        if (!selfHears || !BitSetUtility::GetBit(messageBits, slot))
            return;
        if (GameObject* go = transforms[slot]->GetGameObjectPtr())
        {
            MessageData data;
            // The full mask is added back because bits took only the part of it inside
            // kPendingChangeBitsMask.
            data.SetData<int>(int(mask | bits), intType);
            TransformInternal::g_ChangedMessagesSent.fetch_add(1, std::memory_order_relaxed);
            go->SendMessageAny(MessageIdentifier::kTransformChanged, data);
        }
        return;
    }

    struct Receiver
    {
        Transform* transform;
        uint32_t mask;
    };
    enum
    {
        kStackReceivers = 124,
        kStackNodes = 256
    };
    Receiver onStack[kStackReceivers];
    Receiver* receivers = onStack;
    uint32_t received = 0;
    const auto collect = [&](uint32_t at, uint32_t bits)
    {
        if (!BitSetUtility::GetBit(messageBits, at))
            return;
        // Past the stack's room the rest of the subtree bounds what can follow.
        if (received == kStackReceivers && receivers == onStack)
        {
            // Happens at most once, since receivers no longer equals onStack afterwards. In a
            // subtree of 1000 nodes the 125th receiver brings one allocation of 1000 entries, and
            // the first 124 are copied over. Each node is collected at most once, so that is
            // enough.
            receivers = static_cast<Receiver*>(TAVLO_MALLOC(kMemTempAlloc, sizeof(Receiver) * count));
            memcpy(static_cast<void*>(receivers), onStack, sizeof(onStack));
        }
        receivers[received++] = {transforms[at], mask | bits};
    };
    // The run's slots are kept (for the usual sizes) so that clearing them need not follow the
    // chain a second time.
    int32_t nodes[kStackNodes];
    const bool keepNodes = count <= kStackNodes;

    // Must be stored before the loop, because the children read their father's bits from this
    // array.
    pending[slot] |= uint8_t(mask & kPendingChangeBitsMask);
    if (selfHears)
        collect(slot, pending[slot]);
    if (keepNodes)
        nodes[0] = int32_t(slot);
    int32_t node = nextIndices[slot];
    for (uint32_t n = 1; n < count; ++n)
    {
        const uint32_t own = pending[node];
        // A node inherits its father's bits and also counts as moved. With nothing of its own
        // under a father that has kRotationChanged, it gets rotation, position and
        // kParentTransformChanged. If it had a bit of its own, such as kScaleChanged, that is kept
        // and kParentTransformChanged is dropped, even when the father carried it. The result is
        // written back, so it reaches the grandchildren too.
        uint32_t bits = own | pending[parentIndices[node]] | kParentTransformChanged | kPositionChanged;
        if (own != 0)
            bits &= ~uint32_t(kParentTransformChanged);
        pending[node] = uint8_t(bits);
        collect(uint32_t(node), uint8_t(bits));
        if (keepNodes)
            nodes[n] = node;
        node = nextIndices[node];
    }
    // Cleared only now: each node's bits were read by its children above.
    if (keepNodes)
        for (uint32_t n = 0; n < count; ++n)
            pending[nodes[n]] = 0;
    else
        ForEachInRun(h, slot, count, [&](uint32_t at) { pending[at] = 0; });

    for (uint32_t i = 0; i < received; ++i)
    {
        // Looked up only now, as an earlier message in this loop may have changed it.
        GameObject* go = receivers[i].transform->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        MessageData data;
        data.SetData<int>(int(receivers[i].mask), intType);
        TransformInternal::g_ChangedMessagesSent.fetch_add(1, std::memory_order_relaxed);
        go->SendMessageAny(MessageIdentifier::kTransformChanged, data);
    }
    if (receivers != onStack)
        TAVLO_FREE(kMemTempAlloc, receivers);
}

void Transform::SendTransformChanged(uint32_t mask)
{
    if (m_TransformAccess.hierarchy == nullptr)
        return;
    SendTransformChangedMask(*m_TransformAccess.hierarchy, m_TransformAccess.index, mask);
    Queue(*m_TransformAccess.hierarchy);
}

// Delivers the waiting bits with one send for each topmost changed node, whose delivery covers all
// nodes below it. In a run of 10 where the third node has changed and its subtree counts 4, the
// scan steps over two nodes, sends once and goes on at the seventh with 4 remaining.
void Transform::SendTransformChangedToModifiedTransforms()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return;
    Queue(*h);
    int32_t node = int32_t(m_TransformAccess.index);
    uint32_t remaining = h->deepChildCount[node];
    while (remaining > 0 && node != -1)
    {
        const uint32_t pending = h->pendingChangeBits[node];
        if (pending == 0)
        {
            node = h->nextIndices[node];
            --remaining;
            continue;
        }
        // This delivery covers the node's whole subtree.
        const uint32_t covered = h->deepChildCount[node];
        // Found before the messages go out, while the chain still matches the covered count.
        int32_t after = node;
        for (uint32_t n = 0; n < covered && after != -1; ++n)
            after = h->nextIndices[after];
        SendTransformChangedMask(*h, uint32_t(node), pending);
        node = after;
        // Limited to what is left, because the counter is unsigned and would wrap around below 0.
        remaining -= covered < remaining ? covered : remaining;
    }
}

void Transform::ForgetPendingChange()
{
    // Clears this node alone; the nodes below keep their bits.
    if (TransformHierarchy* h = m_TransformAccess.hierarchy)
        h->pendingChangeBits[m_TransformAccess.index] = 0;
}

// Drops the pending bits of the subtree if no node in it has its message bit set. If one has, it
// returns false and changes nothing, so the changes are still there to be sent. Without a block
// there is nothing to send, and the result is true.
bool Transform::ForgetPendingChangesOfUnheardSubtree()
{
    TransformHierarchy* h = m_TransformAccess.hierarchy;
    if (h == nullptr)
        return true;
    const uint32_t slot = m_TransformAccess.index;
    const uint32_t count = h->deepChildCount[slot];
    const uint32_t* const messageBits = h->transformChangedMessageBits;
    uint8_t* const pending = h->pendingChangeBits;
    if (count == h->capacity)
    {
        // The subtree fills its block: its slots are all of them, read in order without the chain.
        uint32_t heard = 0;
        for (uint32_t word = 0; word < count / 32; ++word)
            heard |= messageBits[word];
        // Takes only the low bits of the last, partly used word. A count of 70 reads words 0 and 1
        // whole and then 6 bits of word 2 with the mask 0x3F. A count of 64 skips this step and so
        // does not touch a third word.
        if (count % 32 != 0)
            heard |= messageBits[count / 32] & ((1u << (count % 32)) - 1u);
        if (heard != 0)
            return false;
        memset(pending, 0, count);
        return true;
    }
    const int32_t* const nextIndices = h->nextIndices;
    int32_t node = int32_t(slot);
    // The test must finish before anything is cleared; otherwise a heard node late in the run
    // would come after bits that were already lost.
    for (uint32_t n = 0; n < count; ++n, node = nextIndices[node])
        if (BitSetUtility::GetBit(messageBits, uint32_t(node)))
            return false;
    ForEachInRun(*h, slot, count, [&](uint32_t at) { pending[at] = 0; });
    return true;
}

// Only asks; QueueChangedBlock does the queueing.
bool Transform::ChangedBlockAwaitsQueue() const
{
    const TransformHierarchy* h = m_TransformAccess.hierarchy;
    return h != nullptr && gTransformChangeDispatch != nullptr && gTransformChangeDispatch->WouldQueue(*h);
}

void Transform::QueueChangedBlock()
{
    if (TransformHierarchy* h = m_TransformAccess.hierarchy)
        Queue(*h);
}

void Transform::SendTransformParentingMessages(uint32_t mask)
{
    if (m_TransformAccess.hierarchy != nullptr)
        SendTransformChangedMask(*m_TransformAccess.hierarchy, m_TransformAccess.index, mask);
    // A parenting change takes precedence: when both flags are set, the father gets no children
    // message from here. The change messages have gone out before either of them.
    if (mask & kParentingChanged)
    {
        if (GameObject* go = GetGameObjectPtr())
            go->TransformParentHasChanged();
        SendMessageToSubtree(MessageIdentifier::kTransformParentChanged);
    }
    else if ((mask & kChildrenChanged) && m_Father != nullptr)
        m_Father->SendMessageToSelf(MessageIdentifier::kTransformChildrenChanged);
}

// ---- dispatch

bool Transform::GetHasChangedDeprecated() const
{
    // The bit is 0 while no system is registered, and the answer is then false.
    const uint32_t bit = GetHasChangedDeprecatedSystemMask();
    return m_TransformAccess.hierarchy != nullptr &&
           (m_TransformAccess.hierarchy->systemChanged[m_TransformAccess.index] & bit) != 0;
}

void Transform::SetHasChangedDeprecated(bool changed)
{
    if (m_TransformAccess.hierarchy != nullptr && GetHasChangedDeprecatedSystemMask() != 0)
        TransformInternal::SetSelfTransformHasChanged_Deprecated(m_TransformAccess, GetHasChangedDeprecatedSystemMask(),
                                                                 changed);
}

void Transform::SetIsDispatchInterested(TransformChangeSystemHandle handle, bool interested)
{
    if (m_TransformAccess.hierarchy != nullptr && gTransformChangeDispatch != nullptr)
        gTransformChangeDispatch->SetSystemInterested(m_TransformAccess, handle, interested);
}

void Transform::RemoveDeregisteredChangeSystemsFromAllTransforms()
{
    if (gTransformChangeDispatch == nullptr)
        return;
    // Holds the bits of the systems that the dispatch still reports. Masking with it clears the
    // changes and interests that removed systems left in the slots.
    const uint32_t keep = gTransformChangeDispatch->GetChangeMaskForInterest(0x3F);
    dynamic_array<Object*> transforms(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Transform>(), transforms);
    for (Object* object : transforms)
    {
        Transform& t = static_cast<Transform&>(*object);
        TransformHierarchy* h = t.m_TransformAccess.hierarchy;
        if (h == nullptr)
            continue;
        gTransformChangeDispatch->InitTransformHierarchyTRSChangedMasks(*h);
        h->systemChanged[t.m_TransformAccess.index] &= keep;
        h->systemInterested[t.m_TransformAccess.index] &= keep;
        // This field belongs to the block, so it is masked again for each transform in it;
        // repeating the same mask changes nothing more.
        h->combinedSystemChanged &= keep;
    }
}
