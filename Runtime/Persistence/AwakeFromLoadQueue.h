#pragma once
// A queue of objects to awaken together in a fixed class order: 14 groups, walked 0 to 13. An entry
// keeps the instance identifier and each call looks the object up again, so an object destroyed by
// an earlier call is skipped (or read again from its file). Two orders: the scene/activation one
// (group 13 by script execution order, equal orders by descending identifier; the others as added)
// and the persistent manager's (every group by ascending identifier, mode 3 by default).
// Lives on its caller's stack; not shared between threads.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/PPtr.h"

namespace Tavlo
{
class Type;
}
class TypeTree;

// Overrides of the execution-order questions the queue asks; a null entry asks the
// ExecutionOrderManager.
struct ExecutionOrderHooks
{
    int (*getCustomAwakeFromLoadQueueFor)(const Tavlo::Type* type) = nullptr;
    int (*getScriptExecutionOrder)(Object& object) = nullptr;
    // Whether the object is a script behaviour (group 13).
    bool (*isScriptBehaviour)(Object& object) = nullptr;
};
void SetExecutionOrderHooks(const ExecutionOrderHooks& hooks);

class AwakeFromLoadQueue
{
public:
    enum
    {
        kManagersQueue = 0,
        kGameObjectQueue = 1,
        kTransformQueue = 2,
        kTextureQueue = 3,
        kShaderQueue = 4,
        kMaterialQueue = 5,
        kTerrainsQueue = 6,
        kAssetQueue = 7,
        kCanvasQueue = 8,
        kRigidbodyQueue = 9,
        kCollider2DQueue = 10,
        kComponentQueue = 11,
        kAnimatorQueue = 12,
        kMonoBehaviourQueue = 13,
        kMaxQueues = 14
    };

    struct Item
    {
        Object* registerObjectPtr;
        int objectPPtr;
        const Tavlo::Type* type;
    };

    explicit AwakeFromLoadQueue(MemLabelIdentifier label);
    ~AwakeFromLoadQueue() = default;
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    void Add(Object& object, const TypeTree* oldType = nullptr, bool threaded = false,
             AwakeFromLoadMode mode = kDefaultAwakeFromLoad);
    // Room for n items in each of groups 1 to 13.
    void Reserve(unsigned int n);
    // Enters every queued object in the instance-identifier table under the object-creation lock,
    // then drops the queued game objects and components whose links to each other do not hold
    // (DropObjectsWithBrokenLinks): nothing awoken from the queue meets a broken link.
    void RegisterObjectInstanceIDs();
    // Destroys and leaves out the queued game objects and components that do not name each other
    // (see DropLoadedObjectsWithBrokenLinks), each with an error. Main thread, objects registered.
    void DropObjectsWithBrokenLinks();
    static void RegisterObjectInstanceIDsInternal(Item* items, size_t count);

    void PersistentManagerAwakeFromLoad();
    void PersistentManagerAwakeFromLoad(int group, AwakeFromLoadMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);
    static void PersistentManagerAwakeSingleObject(Object& object, AwakeFromLoadMode mode);

    static void InvokeAwakeFromLoad(Item* items, size_t count, AwakeFromLoadMode mode);
    static void InvokePersistentManagerAwake(Item* items, size_t count, AwakeFromLoadMode mode);
    static void InvokeCheckConsistency(Item* items, size_t count);
    static bool SortItemByInstanceID(const Item& a, const Item& b);
    static bool SortBehaviourItemByExecutionOrderAndReverseInstanceID(const Item& a, const Item& b);

    // Appends every queued identifier, group 0 to 13; the queue is unchanged.
    void ExtractAllObjects(dynamic_array<PPtr<Object>, 4ul>& objects) const;
    void ClearQueue(int group);
    void Clear();

    bool IsInQueue(Object& object) const;
    size_t GetItemCount(int group) const { return m_ItemArrays[group].size(); }
    const Item* GetItems(int group) const { return m_ItemArrays[group].data(); }

    static int DetermineQueueIndex(const Tavlo::Type* type, Object& object);
    static int DetermineQueueIndex(Object& object);

private:
    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};
