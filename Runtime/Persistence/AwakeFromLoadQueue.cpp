/*
 * Sorts loaded objects into groups by class and then awakens them group by group. Add files an
 * object under the group its type selects, RegisterObjectInstanceIDs makes the queued objects
 * findable by identifier and removes those with broken links, and one of the two awakening paths
 * then walks the groups. Registration has to come first, because awakening finds each object by
 * identifier and turns to the persistent manager for one that is not in the table. Awakening
 * leaves the groups filled; Clear or ClearQueue empties them. The hooks and the looked-up type
 * records are shared by all queues.
 */
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/LoadedObjectLinks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
// Read without a lock by every queue, so it has to be set while no queue is in use.
ExecutionOrderHooks s_Hooks;

// The type records of classes that live in other subsystems, found by name once they exist.
class NamedType
{
public:
    explicit NamedType(const char* name) : m_Name(name) {}
    // With 500 types registered and the class absent, the first call searches and records 500.
    // Later calls return null without a search until the count differs from 500.
    const Tavlo::Type* Get()
    {
        const Tavlo::Type* type = m_Type.load(std::memory_order_acquire);
        if (type == nullptr)
        {
            // A class missing from this build is looked for again only once more types exist: every
            // queued object asks.
            const uint32_t typeCount = RTTI::ms_runtimeTypes.Count;
            if (m_MissingAtTypeCount.load(std::memory_order_relaxed) == typeCount)
                return nullptr;
            type = Tavlo::Type::FindTypeByName(m_Name);
            // The release store pairs with the acquire load above: a thread that sees the pointer
            // also sees what this thread saw of the record. Storing null just leaves the name
            // unresolved.
            m_Type.store(type, std::memory_order_release);
            if (type == nullptr)
                m_MissingAtTypeCount.store(typeCount, std::memory_order_relaxed);
        }
        return type;
    }

private:
    // The pointer is kept, not the text, so the name must outlive this object; the string literals
    // below do.
    const char* m_Name;
    std::atomic<const Tavlo::Type*> m_Type{nullptr};
    std::atomic<uint32_t> m_MissingAtTypeCount{UINT32_MAX};
};

NamedType s_MonoBehaviour("MonoBehaviour");
NamedType s_TerrainData("TerrainData");
NamedType s_Animator("Animator");
NamedType s_Rigidbody("Rigidbody");
NamedType s_Rigidbody2D("Rigidbody2D");
NamedType s_Collider2D("Collider2D");
NamedType s_Canvas("Canvas");
NamedType s_GameManager("GameManager");
NamedType s_Material("Material");
NamedType s_Shader("Shader");
NamedType s_Texture("Texture");

// A subclass does not match. The null test keeps an unresolved class from matching an object whose
// type is null.
bool IsExactly(const Tavlo::Type* type, NamedType& named)
{
    const Tavlo::Type* other = named.Get();
    return other != nullptr && type == other;
}

bool IsDerived(const Tavlo::Type* type, NamedType& named)
{
    return type->IsDerivedFrom(named.Get());
}

// The hook needs a live object, so an item whose object is gone counts as order 0. The manager is
// asked by identifier and type alone.
int ScriptExecutionOrder(const AwakeFromLoadQueue::Item& item)
{
    if (s_Hooks.getScriptExecutionOrder != nullptr)
    {
        Object* object = Object::IDToPointer(item.objectPPtr);
        return object != nullptr ? s_Hooks.getScriptExecutionOrder(*object) : 0;
    }
    return ExecutionOrderManager::GetScriptExecutionOrder(item.objectPPtr, item.type);
}

// Registered, or read by the loading thread and waiting to be integrated.
bool IsReadOutsideQueue(const Object& object)
{
    // Addresses are compared, not mere presence, so another object holding the same identifier
    // does not count. The lock covers only the table lookup and is released before the persistent
    // manager is asked.
    const int instanceID = object.GetInstanceID();
    LockObjectCreation();
    const bool registered = Object::IDToPointer(instanceID) == &object;
    UnlockObjectCreation();
    return registered || GetPersistentManager().GetPartiallyLoadedObject(instanceID) == &object;
}

// The object of an item by its identifier: the stored pointer may be stale after earlier calls.
Object* FindOrRead(const AwakeFromLoadQueue::Item& item)
{
    // Zero stands for no object, so neither the table nor a file is consulted.
    if (item.objectPPtr == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(item.objectPPtr))
        return object;
    return ReadObjectFromPersistentManager(item.objectPPtr);
}
} // namespace

void SetExecutionOrderHooks(const ExecutionOrderHooks& hooks)
{
    // The whole set is replaced: passing a default-constructed one hands all the questions back to
    // the ExecutionOrderManager.
    s_Hooks = hooks;
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    // The arrays are default-constructed members, so they get their label here, before the first
    // item makes them allocate.
    for (dynamic_array<Item>& items : m_ItemArrays)
        items.set_memory_label(label);
}

// The first matching test wins, so their order matters. Transforms, scripts, animators,
// rigidbodies, 2D colliders and canvases are tested before the general component test, which would
// otherwise take them into group 11.
int AwakeFromLoadQueue::DetermineQueueIndex(const Tavlo::Type* type, Object& object)
{
    const int custom = s_Hooks.getCustomAwakeFromLoadQueueFor != nullptr
                           ? s_Hooks.getCustomAwakeFromLoadQueueFor(type)
                           : ExecutionOrderManager::GetCustomAwakeFromLoadQueueFor(type);
    // A result outside 0 to 13, such as -1, means no custom group and falls through to the class
    // tests. The range check also keeps the result a valid index into the group array.
    if (custom >= 0 && custom < kMaxQueues)
        return custom;
    if (type->IsDerivedFrom<Transform>())
        return kTransformQueue;
    if (IsExactly(type, s_MonoBehaviour) || (s_Hooks.isScriptBehaviour != nullptr && s_Hooks.isScriptBehaviour(object)))
        return kMonoBehaviourQueue;
    if (type == TypeOf<GameObject>())
        return kGameObjectQueue;
    if (IsExactly(type, s_TerrainData))
        return kTerrainsQueue;
    if (IsExactly(type, s_Animator))
        return kAnimatorQueue;
    if (IsExactly(type, s_Rigidbody) || IsExactly(type, s_Rigidbody2D))
        return kRigidbodyQueue;
    if (IsDerived(type, s_Collider2D))
        return kCollider2DQueue;
    if (IsExactly(type, s_Canvas))
        return kCanvasQueue;
    if (type->IsDerivedFrom<Tavlo::Component>())
        return kComponentQueue;
    if (IsDerived(type, s_GameManager))
        return kManagersQueue;
    if (IsExactly(type, s_Material))
        return kMaterialQueue;
    if (IsExactly(type, s_Shader))
        return kShaderQueue;
    if (IsDerived(type, s_Texture))
        return kTextureQueue;
    // Whatever no test has claimed is treated as a plain asset.
    return kAssetQueue;
}

int AwakeFromLoadQueue::DetermineQueueIndex(Object& object)
{
    return DetermineQueueIndex(object.GetType(), object);
}

// The identifier is copied here, so the object must already have its final one. Duplicates are not
// filtered: an object added twice is awoken twice.
void AwakeFromLoadQueue::Add(Object& object, const TypeTree*, bool, AwakeFromLoadMode)
{
    Item item;
    item.registerObjectPtr = &object;
    item.objectPPtr = object.GetInstanceID();
    item.type = object.GetType();
    m_ItemArrays[DetermineQueueIndex(item.type, object)].push_back(item);
}

// Searches just the group the object would be filed in now, so the hooks must still give the
// answer they gave when it was added.
bool AwakeFromLoadQueue::IsInQueue(Object& object) const
{
    const int instanceID = object.GetInstanceID();
    for (const Item& item : m_ItemArrays[DetermineQueueIndex(object)])
        if (item.objectPPtr == instanceID)
            return true;
    return false;
}

void AwakeFromLoadQueue::Reserve(unsigned int n)
{
    // How the objects will split over the groups is not known yet, so each gets the full room: n =
    // 100 sets aside 1300 items. Group 0 grows on demand.
    for (int group = 1; group < kMaxQueues; ++group)
        m_ItemArrays[group].reserve(n);
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    size_t total = 0;
    for (const dynamic_array<Item>& items : m_ItemArrays)
        total += items.size();
    // One lock spans the reservation and all groups, as the NoLock calls rely on their caller
    // holding it. The links are examined after the unlock, since IsReadOutsideQueue takes this
    // lock itself.
    LockObjectCreation();
    Object::ReserveInstanceIDsNoLock(total);
    for (dynamic_array<Item>& items : m_ItemArrays)
        RegisterObjectInstanceIDsInternal(items.data(), items.size());
    UnlockObjectCreation();
    DropObjectsWithBrokenLinks();
}

void AwakeFromLoadQueue::DropObjectsWithBrokenLinks()
{
    // The stored pointers can be used directly here because nothing from the queue has been awoken
    // yet, so no awakening can have destroyed an object.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    for (const dynamic_array<Item>& items : m_ItemArrays)
        for (const Item& item : items)
            if (item.type != nullptr &&
                (item.type->IsDerivedFrom<GameObject>() || item.type->IsDerivedFrom<Tavlo::Component>()))
                loaded.push_back(item.registerObjectPtr);
    if (loaded.empty())
        return;
    dynamic_array<int> dropped(kMemTempAlloc);
    // A script object stored as an asset is a behaviour without a game object.
    DropLoadedObjectsWithBrokenLinks(loaded, &IsReadOutsideQueue, s_MonoBehaviour.Get(), dropped);
    if (dropped.empty())
        return;
    // A scene's objects are not persistent: a reference to a dropped one must not read it again.
    for (int instanceID : dropped)
        GetPersistentManager().MakeObjectUnpersistent(instanceID, kDestroyFromFile);
    // The binary search below needs the identifiers in ascending order.
    std::sort(dropped.begin(), dropped.end());
    // A component integrated before its game object, or still waiting to be, may name one dropped
    // here.
    dynamic_array<Object*> components(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Tavlo::Component>(), components);
    GetPersistentManager().GetCompletedQueuedObjects(components);
    ClearComponentLinksToDropped(components, dropped);
    for (dynamic_array<Item>& items : m_ItemArrays)
    {
        // Compacts the group in place and keeps its order. With identifiers 5, 8, 9 and 8 dropped,
        // 9 moves to slot 1, kept ends at 2 and the last slot is erased. Only identifiers are
        // compared, as the pointers of dropped items no longer lead to live objects.
        size_t kept = 0;
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (std::binary_search(dropped.begin(), dropped.end(), items[i].objectPPtr))
                continue;
            items[kept++] = items[i];
        }
        items.erase(items.begin() + kept, items.end());
    }
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDsInternal(Item* items, size_t count)
{
    // The caller must hold the object-creation lock.
    for (size_t i = 0; i < count; ++i)
        Object::RegisterInstanceIDNoLock(items[i].registerObjectPtr);
}

bool AwakeFromLoadQueue::SortItemByInstanceID(const Item& a, const Item& b)
{
    // Identifiers are signed, so negative ones come before positive ones.
    return a.objectPPtr < b.objectPPtr;
}

// Items with order and identifier (0, 10), (0, 20) and (-5, 30) end up as 30, 20, 10. The orders
// are asked for again at each comparison, so they must not change while a sort runs, or the
// comparison stops being consistent.
bool AwakeFromLoadQueue::SortBehaviourItemByExecutionOrderAndReverseInstanceID(const Item& a, const Item& b)
{
    const int orderA = ScriptExecutionOrder(a);
    const int orderB = ScriptExecutionOrder(b);
    if (orderA != orderB)
        return orderA < orderB;
    return a.objectPPtr > b.objectPPtr;
}

void AwakeFromLoadQueue::InvokeAwakeFromLoad(Item* items, size_t count, AwakeFromLoadMode mode)
{
    // The items pointer leads into the group's own storage, so an object being awoken must not add
    // to this group: growth could move the array under the loop.
    for (size_t i = 0; i < count; ++i)
        if (Object* object = FindOrRead(items[i]))
            object->AwakeFromLoad(mode);
}

void AwakeFromLoadQueue::InvokePersistentManagerAwake(Item* items, size_t count, AwakeFromLoadMode mode)
{
    InvokeAwakeFromLoad(items, count, mode);
}

void AwakeFromLoadQueue::InvokeCheckConsistency(Item* items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (Object* object = FindOrRead(items[i]))
            object->CheckConsistency();
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad()
{
    for (int group = 0; group < kMaxQueues; ++group)
        PersistentManagerAwakeFromLoad(group, AwakeFromLoadMode(3));
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int group, AwakeFromLoadMode mode)
{
    dynamic_array<Item>& items = m_ItemArrays[group];
    // Through a lambda, so the comparison is inlined into the sort.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return SortItemByInstanceID(a, b); });
    // Game objects awaken with script messages refused.
    const bool restrict = group == kGameObjectQueue;
    // The earlier restrictions are kept and put back afterwards, so a caller's own setting
    // survives. For the other groups the 0 is a filler that is never applied.
    const ExecutionRestrictions previous = restrict ? SetExecutionRestrictions(4) : 0;
    InvokePersistentManagerAwake(items.data(), items.size(), mode);
    if (restrict)
        SetExecutionRestrictions(previous);
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    // Game objects and transforms are checked before any group awakens, so objects in group 0
    // already meet checked ones. The remaining groups are checked just before their own turn.
    if (checkConsistency)
    {
        InvokeCheckConsistency(m_ItemArrays[kGameObjectQueue].data(), m_ItemArrays[kGameObjectQueue].size());
        InvokeCheckConsistency(m_ItemArrays[kTransformQueue].data(), m_ItemArrays[kTransformQueue].size());
    }
    for (int group = 0; group < kMaxQueues; ++group)
    {
        dynamic_array<Item>& items = m_ItemArrays[group];
        // Sorted only when its turn comes, after groups 0 to 12 have awoken, so the execution
        // orders are those in force at that moment.
        if (group == kMonoBehaviourQueue && !items.empty())
            std::sort(items.begin(), items.end(), SortBehaviourItemByExecutionOrderAndReverseInstanceID);
        // Leaves out the two groups checked up front, so they are not checked twice.
        if (checkConsistency && group != kGameObjectQueue && group != kTransformQueue)
            InvokeCheckConsistency(items.data(), items.size());
        InvokeAwakeFromLoad(items.data(), items.size(), mode);
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode)
{
    // The caller holds the object itself, so there is no lookup by identifier and no change of
    // script restrictions.
    object.AwakeFromLoad(mode);
}

void AwakeFromLoadQueue::ExtractAllObjects(dynamic_array<PPtr<Object>, 4ul>& objects) const
{
    // Counting starts from what the array already holds: 10 entries and 5 queued items reserve 15,
    // enough to append without growing.
    size_t total = objects.size();
    for (const dynamic_array<Item>& items : m_ItemArrays)
        total += items.size();
    objects.reserve(total);
    for (const dynamic_array<Item>& items : m_ItemArrays)
        for (const Item& item : items)
            objects.push_back(PPtr<Object>(item.objectPPtr));
}

void AwakeFromLoadQueue::ClearQueue(int group)
{
    // Releases the storage as well as the items, so room set aside by Reserve is gone too.
    m_ItemArrays[group].clear_dealloc();
}

void AwakeFromLoadQueue::Clear()
{
    for (int group = 0; group < kMaxQueues; ++group)
        ClearQueue(group);
}
