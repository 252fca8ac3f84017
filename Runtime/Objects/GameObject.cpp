/*
 * Holds a game object's component list and what is derived from it: the mask of supported
 * messages, the delivery of messages, the cached active state and the node in the manager's tagged
 * or active list. Edits of the list bump the message version, and a pair that gets a component
 * also gets a new serial, by which a running delivery notices the change. An activation pass
 * recomputes the state from the top of a hierarchy down, then handles components from the children
 * up. Components to deactivate are called during the pass, while those to activate wait in a queue
 * until it has ended. A cached state of 255 means not known.
 */
#include "Runtime/Objects/GameObject.h"

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(GameObject, "GameObject", "", 1, kClassNone, &GameObject::InitializeClass, nullptr,
                                 &GameObject::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(GameObject)

GameObject::SetGONameCallback GameObject::s_SetGONameCallback = nullptr;
GameObject::DestroyedCallback GameObject::s_GameObjectDestroyedCallback = nullptr;

namespace
{
bool gIsWorldPlaying = true;
}

bool IsWorldPlaying()
{
    return gIsWorldPlaying;
}

void SetIsWorldPlaying(bool playing)
{
    gIsWorldPlaying = playing;
}

// ---- manager lists

void GameObjectNode::RemoveFromList()
{
    // An unlinked node is left alone, so the destructor and UpdateActiveGONode can call this
    // without asking first.
    if (!IsInList())
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void GameObjectNode::InsertBefore(GameObjectNode& head)
{
    // Leaving the old list first keeps a node in one list at a time. In a circular list, inserting
    // before the head appends: head, A becomes head, A, this.
    RemoveFromList();
    next = &head;
    previous = head.previous;
    head.previous->next = this;
    head.previous = this;
}

GameObjectManager* GameObjectManager::s_Instance = nullptr;

GameObjectManager::GameObjectManager()
{
    // An empty list is a head linked to itself. Inserting and removing thus need no null checks,
    // and a walk ends when it is back at the head.
    m_TaggedNodes.previous = m_TaggedNodes.next = &m_TaggedNodes;
    m_ActiveNodes.previous = m_ActiveNodes.next = &m_ActiveNodes;
}

void GameObjectManager::StaticInitialize()
{
    if (s_Instance == nullptr)
        s_Instance = TAVLO_NEW(GameObjectManager, kMemBaseObject)();
}

void GameObjectManager::StaticDestroy()
{
    if (s_Instance == nullptr)
        return;
    // Unlink whatever is still listed so that no node points into the freed heads.
    for (GameObjectNode* head : {&s_Instance->m_TaggedNodes, &s_Instance->m_ActiveNodes})
        while (head->next != head)
            head->next->RemoveFromList();
    TAVLO_DELETE(s_Instance, kMemBaseObject);
    s_Instance = nullptr;
}

GameObjectManager& GetGameObjectManager()
{
    // Valid only between StaticInitialize and StaticDestroy; code that may run outside that span
    // has to test s_Instance first, as UpdateActiveGONode does.
    return *GameObjectManager::s_Instance;
}

// ---- construction

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label)
{
    m_ActiveGONode.owner = this;
}

GameObject::~GameObject()
{
    // The node is part of this object, so it must leave its list before the memory goes; its
    // neighbours would otherwise point into freed memory.
    m_ActiveGONode.RemoveFromList();
    m_Name.cleanup();
    m_Component.clear_dealloc();
    ThreadedCleanup();
}

void GameObject::InitializeClass()
{
    GameObjectManager::StaticInitialize();
}

void GameObject::CleanupClass()
{
    GameObjectManager::StaticDestroy();
}

void GameObject::Reset()
{
    EditorExtension::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.assign(name != nullptr ? name : "", GetMemoryLabel());
    if (s_SetGONameCallback != nullptr)
        s_SetGONameCallback(this);
}

void GameObject::SetHideFlags(int flags)
{
    EditorExtension::SetHideFlags(flags);
    // Components present now take the flags over; one added later gets them in
    // AddComponentInternal.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Tavlo::Component* component = m_Component[i].component)
            component->SetHideFlags(flags);
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    EditorExtension::AwakeFromLoad(mode);
    // The flag behind the cached state may just have been read from disk, so the old result is
    // dropped before UpdateActiveGONode asks IsActive.
    if (mode == kDidLoadFromDisk)
        m_IsActiveCached = 255;
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
    if (s_SetGONameCallback != nullptr)
        s_SetGONameCallback(this);
}

void GameObject::InvokeDestroyedCallback(GameObject* gameObject)
{
    if (s_GameObjectDestroyedCallback != nullptr)
        s_GameObjectDestroyedCallback(gameObject);
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told: from here on Activate refuses, and
    // SetSupportedMessagesDirty leaves the mask at 0 and notifies nobody.
    m_ActivationState = kDestroying;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Tavlo::Component* component = m_Component[i].component)
            component->WillDestroyComponent();
}

// ---- component list

void GameObject::AddComponentInternal(Tavlo::Component* component)
{
    if (component == nullptr)
        return;
    // The component is linked first and awakened last, so that its AwakeFromLoad already finds its
    // game object, the hide flags and an up-to-date message mask.
    AddComponentInternal(*this, *component);
    component->SetHideFlags(GetHideFlags());
    SetSupportedMessagesDirty();
    component->AwakeFromLoad(IsActive() ? AwakeFromLoadMode(kActivateAwakeFromLoad)
                                        : AwakeFromLoadMode(kDefaultAwakeFromLoad));
}

void GameObject::AddComponentInternal(GameObject& gameObject, Tavlo::Component& component)
{
    // The type index is copied into the pair so that type queries and message scans need not touch
    // the component. The serial tells this entry from an earlier one whose component had the same
    // address.
    ComponentPair pair;
    pair.typeIndex = component.GetCachedTypeIndex();
    pair.serial = ComponentPair::NextSerial();
    pair.component = &component;
    gameObject.m_Component.push_back(pair);
    gameObject.BumpMessageVersion();
    component.m_GameObject = &gameObject;
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return;
    // Kept before the erase, since the pair is gone afterwards and the pointer is still needed for
    // the unlinking and the message.
    Tavlo::Component* removed = m_Component[size_t(index)].component;
    m_Component.erase(m_Component.begin() + index);
    BumpMessageVersion();
    if (removed != nullptr)
        removed->m_GameObject = nullptr;
    // Sent after the unlinking, so handlers see the list without the removed component, which does
    // not get the message itself. After the last component went there is nobody left to tell.
    if (!m_Component.empty())
    {
        MessageData data;
        data.SetData(removed, TypeOf<Tavlo::Component>());
        SendMessageAny(MessageIdentifier::kDidRemoveComponent, data);
    }
    SetSupportedMessagesDirty();
}

void GameObject::RemoveComponentFromGameObjectInternal(Tavlo::Component& component)
{
    GameObject* go = component.m_GameObject;
    if (go == nullptr)
        return;
    // The quiet way out of the list: no message is sent and the mask is not recomputed. A
    // component that its game object does not list keeps its link unchanged.
    const int index = go->GetComponentIndex(&component);
    if (index < 0)
        return;
    go->m_Component.erase(go->m_Component.begin() + index);
    go->BumpMessageVersion();
    component.m_GameObject = nullptr;
}

void GameObject::UnlinkDestroyedObject(Object& object)
{
    Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(&object);
    if (component == nullptr)
        return;
    GameObject* gameObject = component->m_GameObject;
    if (gameObject == nullptr)
        return;
    // A game object that left the table is going (or gone) itself: it is not read.
    if (Object::IDToPointer(component->m_GameObject.GetLinkedInstanceID()) != gameObject)
        return;
    component->m_GameObject = nullptr;
    // Pairs are matched by address alone, without reading the component. The lambda captures
    // nothing and receives the component through the context argument.
    gameObject->RemoveComponentPairsWhere([](const ComponentPair& pair, void* context)
                                          { return pair.component == static_cast<Tavlo::Component*>(context); },
                                          component);
}

bool GameObject::SetComponentAtIndexInternal(int instanceID, int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return false;
    // The index was checked first, so a bad slot does not cause a load. An object that is not in
    // the table is read through the persistent manager.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object);
    if (component == nullptr)
        return false;
    // All three fields of the pair change together: a stale type index would send messages and
    // queries to the wrong class, and the new serial marks the slot as a different entry.
    m_Component[size_t(index)].typeIndex = component->GetCachedTypeIndex();
    m_Component[size_t(index)].serial = ComponentPair::NextSerial();
    m_Component[size_t(index)].component = component;
    BumpMessageVersion();
    return true;
}

void GameObject::SwapComponents(int a, int b)
{
    const int count = GetComponentCount();
    if (a < 0 || b < 0 || a >= count || b >= count)
        return;
    std::swap(m_Component[size_t(a)], m_Component[size_t(b)]);
    // Each swapped behaviour that is enabled is switched off and on again, slot a first. The
    // bounds are tested anew on each turn because SetEnabled may run code that shortens the list.
    for (int index : {a, b})
    {
        if (size_t(index) >= m_Component.size())
            continue;
        Behaviour* behaviour = dynamic_pptr_cast<Behaviour>(m_Component[size_t(index)].component);
        if (behaviour != nullptr && behaviour->GetEnabled())
        {
            behaviour->SetEnabled(false);
            behaviour->SetEnabled(true);
        }
    }
}

int GameObject::GetComponentIndex(const Tavlo::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return int(i);
    return -1;
}

Tavlo::Component* GameObject::QueryComponentByType(const Tavlo::Type* type) const
{
    if (type == nullptr)
        return nullptr;
    // The test is on type indices, so derived classes match too. With several matches the first in
    // list order is returned, which makes the order of components matter.
    const RTTI::DerivedFromInfo info = type->derivedFromInfo;
    for (const ComponentPair& pair : m_Component)
        if (RTTI::IsDerivedFrom(pair.typeIndex, info))
            return pair.component;
    return nullptr;
}

Tavlo::Component* GameObject::QueryComponentByExactType(const Tavlo::Type* type) const
{
    if (type == nullptr)
        return nullptr;
    // Equality of indices leaves derived classes out, unlike QueryComponentByType.
    for (const ComponentPair& pair : m_Component)
        if (pair.typeIndex == type->GetRuntimeTypeIndex())
            return pair.component;
    return nullptr;
}

Transform* GameObject::QueryComponentTransform() const
{
    // The unchecked cast holds because the query returns either null or a component whose type
    // derives from Transform.
    return static_cast<Transform*>(QueryComponentByType(TypeOf<Transform>()));
}

int GameObject::CountDerivedComponents(int persistentTypeID) const
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(persistentTypeID);
    if (type == nullptr)
        return 0;
    const RTTI::DerivedFromInfo info = type->derivedFromInfo;
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        count += RTTI::IsDerivedFrom(pair.typeIndex, info) ? 1 : 0;
    return count;
}

Tavlo::Component* GameObject::FindConflictingComponentPtr(int persistentTypeID) const
{
    const ComponentClassSet& conflicts = FindConflictingComponents(persistentTypeID);
    if (conflicts.empty())
        return nullptr;
    // Components form the outer loop, so with several conflicts the result is the first
    // conflicting component in list order, whatever the order of the set.
    for (const ComponentPair& pair : m_Component)
    {
        for (int conflicting : conflicts)
        {
            const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(conflicting);
            if (type != nullptr && RTTI::IsDerivedFrom(pair.typeIndex, type->derivedFromInfo))
                return pair.component;
        }
    }
    return nullptr;
}

// ---- supported messages

uint32_t GameObject::GetSupportedMessagesRecalculate()
{
    // Only recomputes and stores the mask; unlike SetSupportedMessagesDirty it neither bumps the
    // version nor tells the components.
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Tavlo::Component* component = m_Component[i].component)
            mask |= component->CalculateSupportedMessages();
    m_SupportedMessages = mask;
    return mask;
}

void GameObject::SetSupportedMessagesDirty()
{
    // The old mask is kept for the comparison below: going from 5 to 5 tells nobody, while going
    // from 5 to 7 passes 7 to each component. While the new mask is being gathered the stored one
    // is 0, and it stays 0 on an object being destroyed.
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    BumpMessageVersion();
    if (IsDestroying())
        return;
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Tavlo::Component* component = m_Component[i].component)
            mask |= component->CalculateSupportedMessages();
    m_SupportedMessages = mask;
    if (mask == old || m_Component.empty())
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Tavlo::Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(int(mask));
}

// ---- layer and tag

void GameObject::SetLayer(int layer)
{
    // The unsigned comparison rejects negative layers as well: -1 becomes 4294967295, which is
    // above 31. The old layer is then kept and no message is sent.
    if (uint32_t(layer) > 31)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = uint32_t(layer);
    SendLayersChanged();
}

void GameObject::SetTag(uint32_t tag)
{
    m_Tag = uint16_t(tag);
    // The tag decides which manager list the node belongs to, so it is relinked before handlers
    // run. A change of tag is announced by the same message as a change of layer.
    UpdateActiveGONode();
    SendLayersChanged();
}

void GameObject::SendLayersChanged()
{
    MessageData data;
    SendMessageAny(MessageIdentifier::kLayerChanged, data);
}

void GameObject::UpdateActiveGONode()
{
    // The node leaves its list in any case, so an inactive object ends up in neither. An active
    // one goes to the tagged list if its tag is not 0, otherwise to the active list.
    m_ActiveGONode.RemoveFromList();
    if (GameObjectManager::s_Instance == nullptr || !IsActive())
        return;
    GameObjectManager& manager = GetGameObjectManager();
    m_ActiveGONode.InsertBefore(m_Tag != 0 ? manager.m_TaggedNodes : manager.m_ActiveNodes);
}

void GameObject::CopyProperties(GameObject& other) const
{
    other.m_Layer = m_Layer;
    other.m_Tag = m_Tag;
    other.m_IsActive = m_IsActive;
    other.m_Name.assign(m_Name);
    // The copied flag may differ from the one the cached state was computed from, so the other
    // object has to compute it again. No message is sent and its node is not relinked here.
    other.m_IsActiveCached = 255;
}

// ---- messages

uint32_t GameObject::ComponentPair::NextSerial()
{
    static std::atomic<uint32_t> s_Next{0};
    // The old value is returned by fetch_add, so the first serial is 1. Relaxed order is enough,
    // since the numbers only have to differ and order no other memory.
    return s_Next.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = MessageHandler::Get();
    const int messageID = message.messageID;
    // Most messages reach none of an object's components: that scan runs alone, before the walk.
    size_t i = 0;
    {
        const ComponentPair* const pairs = m_Component.data();
        const size_t count = m_Component.size();
        while (i < count && !handler.HasMessageCallback(pairs[i].typeIndex, messageID))
            ++i;
        if (i == count)
            return;
    }
    // Every component that is in the list when its turn comes gets the message exactly once, also when
    // handlers add or remove components: the walk remembers whom it called, and once the list changed
    // under it, it picks the first listed handler not called yet instead of trusting slot numbers.
    // A component is remembered by its address with its pair's serial: a component destroyed during
    // the delivery may leave its address to one added meanwhile, which still has to be called. Both
    // are read from the list, so the walk touches no component but the ones it calls.
    struct Delivered
    {
        const Tavlo::Component* component;
        uint32_t serial;
    };
    // Up to 16 calls are recorded on the stack; the temporary array further down takes the rest.
    const size_t kInline = 16;
    Delivered inlineDelivered[kInline];
    size_t deliveredCount = 0;
    // A handler may destroy this game object at once: it leaves the instance-ID table then, and
    // its memory may be freed on the deleting thread while the walk would still read its list. The
    // table is asked only when some object has left it since the walk began.
    const int selfID = GetInstanceID();
    const uint32_t unmapped = Object::GetUnmappedObjectCount();
    auto destroyedMeanwhile = [&]
    { return Object::GetUnmappedObjectCount() != unmapped && Object::IDToPointer(selfID) != this; };

    // While the list stays as it was, the walk goes on from the slot after the one it called.
    for (;; ++i)
    {
        while (i < m_Component.size() && !handler.HasMessageCallback(m_Component[i].typeIndex, messageID))
            ++i;
        if (i >= m_Component.size())
            return;
        // Tested before the call. With 17 handlers the loop stops at the 17th uncalled, and the
        // search below finds it because it is not in the record.
        if (deliveredCount == kInline)
            break;
        // A copy, not a reference: the handler may add components, and the list's storage may then
        // move.
        const ComponentPair called = m_Component[i];
        const size_t sizeBefore = m_Component.size();
        inlineDelivered[deliveredCount++] = {called.component, called.serial};
        handler.HandleMessage(called.component, called.typeIndex, messageID, data);
        // Asked before the list is looked at again, as the list is part of the object that may be
        // gone.
        if (destroyedMeanwhile())
            return;
        // The slot may hold a new component at the called one's address: its pair's serial tells.
        if (m_Component.size() != sizeBefore || m_Component[i].component != called.component ||
            m_Component[i].serial != called.serial)
            break;
    }

    // The list changed (or more handlers than the inline record holds are due): each turn looks
    // for the first listed handler not called yet.
    dynamic_array<Delivered> moreDelivered(kMemTempAlloc);
    auto identify = [](const ComponentPair& pair) { return Delivered{pair.component, pair.serial}; };
    auto wasDelivered = [&](const ComponentPair& pair)
    {
        const Delivered wanted = identify(pair);
        for (size_t k = 0; k < deliveredCount; ++k)
        {
            // Entry 15 is the last inline one; entry 16 is element 0 of the array.
            const Delivered& seen = k < kInline ? inlineDelivered[k] : moreDelivered[k - kInline];
            if (seen.component == wanted.component && seen.serial == wanted.serial)
                return true;
        }
        return false;
    };
    while (true)
    {
        // The search restarts at slot 0 each time, since the last handler may have moved, added or
        // removed pairs. Delivery ends when each listed handler is in the record.
        for (i = 0; i < m_Component.size(); ++i)
            if (handler.HasMessageCallback(m_Component[i].typeIndex, messageID) && !wasDelivered(m_Component[i]))
                break;
        if (i >= m_Component.size())
            return;

        Tavlo::Component* component = m_Component[i].component;
        const uint32_t typeIndex = m_Component[i].typeIndex;
        // Taken and recorded before the call; afterwards slot i may hold another pair or none.
        const Delivered called = identify(m_Component[i]);
        if (deliveredCount < kInline)
            inlineDelivered[deliveredCount] = called;
        else
            moreDelivered.push_back(called);
        ++deliveredCount;
        handler.HandleMessage(component, typeIndex, messageID, data);
        if (destroyedMeanwhile())
            return;
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = MessageHandler::Get();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const ComponentPair& pair = m_Component[i];
        // Having a callback for the type is not enough: the component is asked as well, and the
        // first that agrees settles the answer.
        if (handler.HasMessageCallback(pair.typeIndex, message.messageID) &&
            handler.WillHandleMessage(pair.component, pair.typeIndex, message.messageID))
            return true;
    }
    return false;
}

// ---- activation

bool GameObject::ComputeIsActive() const
{
    // Persistent objects count as inactive whatever their own flag says.
    const bool self = m_IsActive != 0 && !IsPersistent();
    // Stored now so that the early returns below leave a valid cache. With the own flag on and an
    // inactive parent it becomes 1 here and 0 at the end.
    m_IsActiveCached = self ? 1 : 0;
    Transform* transform = QueryComponentTransform();
    if (transform == nullptr)
        return self;
    Transform* parent = transform->GetParent();
    if (parent == nullptr || parent->GetGameObjectPtr() == nullptr)
        return self;
    const bool result = self && parent->GetGameObjectPtr()->IsActive();
    m_IsActiveCached = result ? 1 : 0;
    return result;
}

bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    // Reads the flags up the parent chain and neither uses nor writes the cached state.
    // Persistence is left out as well, so a persistent object whose flags are all on gives true
    // here but false in ComputeIsActive.
    const GameObject* go = this;
    while (true)
    {
        if (go->m_IsActive == 0)
            return false;
        Transform* transform = go->QueryComponentTransform();
        if (transform == nullptr || transform->GetParent() == nullptr ||
            transform->GetParent()->GetGameObjectPtr() == nullptr)
            return true;
        go = transform->GetParent()->GetGameObjectPtr();
    }
}

void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    // A step bit is set while a pass for this object is still on the stack. Going in again would
    // overwrite the step of the outer pass.
    if ((m_ActivationState & kActivationStepMask) != 0)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    bool now;
    bool changed;
    if (m_IsActiveCached == 255)
    {
        // With no earlier state to compare with, the object counts as changed and its components
        // are handled in any case.
        now = IsActive();
        changed = true;
    }
    else
    {
        const bool was = m_IsActiveCached != 0;
        // The cache is emptied so that IsActive computes afresh. If it held 1 and the parent has
        // since been switched off, was is true, now is false, and the components get deactivated.
        m_IsActiveCached = 255;
        now = IsActive();
        changed = was != now;
    }
    // Once destruction began the state stays 16 for good.
    const uint32_t keep = m_ActivationState & kDestroying;
    m_ActivationState = keep | (now ? kActivatingChildren : kDeactivatingChildren);

    // Children come after this object's state is recomputed, because theirs depends on it, and
    // before its own components. They are visited even if this object did not change.
    if (Transform* transform = QueryComponentTransform())
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            GameObject* child = transform->GetChild(i).GetGameObjectPtr();
            if (child != nullptr)
                child->ActivateAwakeRecursivelyInternal(operation, queue);
        }
    }

    if (changed)
    {
        m_ActivationState = keep | (now ? kActivatingComponents : kDeactivatingComponents);
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Tavlo::Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (now)
            {
                // The link is renewed before the component is queued, so it is in place when the
                // queue awakens it.
                component->m_GameObject = this;
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }
        // Relinked after the component loop and only on a change; an unchanged state leaves the
        // node where it is.
        UpdateActiveGONode();
    }
    // Clearing the step bits lets the next pass in; the destroying bit, if set, remains.
    m_ActivationState = keep;
}

void GameObject::ActivateAwakeWithQueue(DeactivateOperation operation, bool runPass)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    if (runPass)
        ActivateAwakeRecursivelyInternal(operation, queue);
    // Awakening waits until the whole hierarchy has been walked, so an awakened component finds
    // the states of its parents and children already updated. Without a pass the queue is empty.
    queue.AwakeFromLoad(kActivateAwakeFromLoad, false);
}

bool GameObject::RefuseWhilePassRuns() const
{
    // Switching a game object whose pass is still running would leave its own flag and its cached
    // state disagreeing; refuse it whole.
    if ((m_ActivationState & kActivationStepMask) == 0)
        return false;
    ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
    return true;
}

void GameObject::Activate()
{
    // This is the state in the hierarchy, not the own flag: an object switched on under an
    // inactive parent gets past this test.
    if (IsActive())
        return;
    if (RefuseWhilePassRuns())
        return;
    if (IsDestroying())
    {
        ErrorStringObject("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    // Set before the pass, which derives the new state from it. Under an inactive parent the state
    // stays inactive and this object's components are not queued when it was known to be inactive,
    // but the flag is kept for when the parent comes on.
    m_IsActive = 1;
    ActivateAwakeWithQueue(kNormalDeactivate, true);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    // Comes before the IsActive test because the branch for inactive objects writes the flag too.
    if (RefuseWhilePassRuns())
        return;
    if (!IsActive())
    {
        // Already inactive, perhaps only through a parent. Clearing the flag is enough, and it
        // keeps the object off when that parent is switched on again.
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    ActivateAwakeWithQueue(operation, true);
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    ActivateAwakeWithQueue(operation, true);
}

void GameObject::TransformParentHasChanged()
{
    // A state that was not computed yet needs no pass; the new parent is taken into account when
    // the state is first asked for.
    if (m_IsActiveCached == 255)
        return;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::MarkActiveRecursively(bool active)
{
    // A game object without a Transform has no children to mark.
    if (Transform* transform = QueryComponentTransform())
    {
        // Only the flags are written here, through the whole hierarchy and whatever the state of
        // each object; cached states and components are left to a later pass.
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->MarkActiveRecursively(active);
    }
    m_IsActive = active ? 1 : 0;
}

void GameObject::SetActiveRecursivelyDeprecated(bool active)
{
    MarkActiveRecursively(active);
    // The marking left the cached states as they were, so this one pass can compare old with new
    // and handle the objects that changed.
    ActivateAwakeWithQueue(kNormalDeactivate, true);
}
