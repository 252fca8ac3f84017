/*
 * Keeps a table of load queues and default orders indexed by runtime type, and answers order
 * queries for types and objects. Reads outside the table give defaults, while writes go through
 * EntryFor, which grows it. Queries by identifier ask a MonoBehaviour first and fall back to the
 * table; the sort predicates build on them. The static functions reach the table through
 * GetExecutionOrderManager, which creates it on demand.
 */
#include "Runtime/Mono/ExecutionOrderManager.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"

namespace
{
ExecutionOrderManager* s_Instance = nullptr;

// Loads only when the object is not already in memory; the result can still be null.
Object* FindOrLoad(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}
} // namespace

ExecutionOrderManager::ExecutionOrderManager() : m_Entries(kMemDynamicArray)
{
    m_Entries.resize_initialized(RTTI::ms_runtimeTypes.Count, Entry());
}

ExecutionOrderManager& GetExecutionOrderManager()
{
    if (s_Instance == nullptr)
        ExecutionOrderManager::InitializeClass();
    return *s_Instance;
}

// The pointer is good only until the table next grows, so use it at once. Null stands for a type
// that has no entry and cannot be given one.
ExecutionOrderManager::Entry* ExecutionOrderManager::EntryFor(const Tavlo::Type* type)
{
    // A type that was never numbered has no entry: it keeps the defaults.
    const uint32_t index = type != nullptr ? type->GetRuntimeTypeIndex() : uint32_t(RTTI::MaxRuntimeTypeId);
    if (index >= uint32_t(RTTI::MaxRuntimeTypeId))
        return nullptr;
    // Types numbered after the instance was made get their entry here.
    if (index >= m_Entries.size())
        m_Entries.resize_initialized(index + 1, Entry());
    return &m_Entries[index];
}

int ExecutionOrderManager::GetDefaultExecutionOrderFor(const Tavlo::Type* type) const
{
    // A null type is given the table's size as its index, which fails the bounds test below and so
    // yields the default. Reading never grows the table.
    const uint32_t index = type != nullptr ? type->GetRuntimeTypeIndex() : uint32_t(m_Entries.size());
    return index < m_Entries.size() ? m_Entries[index].defaultExecutionOrder : 0;
}

int ExecutionOrderManager::GetCustomAwakeFromLoadQueueForType(const Tavlo::Type* type) const
{
    const uint32_t index = type != nullptr ? type->GetRuntimeTypeIndex() : uint32_t(m_Entries.size());
    return index < m_Entries.size() ? m_Entries[index].customAwakeFromLoadQueue : kNoCustomAwakeFromLoadQueue;
}

// Overwrites both fields, so a caller changing one must pass the other's current value. A type
// without a usable index is ignored.
void ExecutionOrderManager::SetDefaultExecutionOrderFor(const Tavlo::Type* type, int queue, int order)
{
    Entry* entry = EntryFor(type);
    if (entry == nullptr)
        return;
    entry->customAwakeFromLoadQueue = queue;
    entry->defaultExecutionOrder = order;
}

// Looks only at objects already in memory and never loads, unlike the form without a type. An
// identifier that finds no behaviour falls back to the type given.
int ExecutionOrderManager::GetScriptExecutionOrder(int instanceID, const Tavlo::Type* type)
{
    if (instanceID != 0)
    {
        if (const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(instanceID)))
            return behaviour->GetExecutionOrder();
    }
    return GetExecutionOrderManager().GetDefaultExecutionOrderFor(type);
}

int ExecutionOrderManager::GetScriptExecutionOrder(int instanceID)
{
    if (instanceID == 0)
        return 0;
    Object* object = FindOrLoad(instanceID);
    if (object == nullptr)
        return 0;
    if (const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(object))
        return behaviour->GetExecutionOrder();
    return GetExecutionOrderManager().GetDefaultExecutionOrderFor(object->GetType());
}

// Each comparison resolves both identifiers again and may load objects, so a sort over objects not
// yet in memory can trigger loading.
bool ExecutionOrderManager::SortBehaviourByExecutionOrder(int a, int b)
{
    return GetScriptExecutionOrder(a) < GetScriptExecutionOrder(b);
}

bool ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(int a, int b)
{
    const int orderA = GetScriptExecutionOrder(a);
    const int orderB = GetScriptExecutionOrder(b);
    // With equal orders, 20 sorts before 10 because b < a holds for a = 20, b = 10. Equal
    // identifiers give false both ways, as a sort predicate must.
    return orderA != orderB ? orderA < orderB : b < a;
}

int ExecutionOrderManager::GetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type)
{
    return GetExecutionOrderManager().GetCustomAwakeFromLoadQueueForType(type);
}

void ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type, int queue)
{
    ExecutionOrderManager& manager = GetExecutionOrderManager();
    // Passes the current order back in so that only the queue changes.
    manager.SetDefaultExecutionOrderFor(type, queue, manager.GetDefaultExecutionOrderFor(type));
}

void ExecutionOrderManager::SetScriptExecutionOrder(const Tavlo::Type* type, int order)
{
    ExecutionOrderManager& manager = GetExecutionOrderManager();
    // The mirror case: a type with queue 3 and order 0 that is given order 50 ends with 3 and 50.
    manager.SetDefaultExecutionOrderFor(type, manager.GetCustomAwakeFromLoadQueueForType(type), order);
}

// Frees any earlier instance first, so repeated calls do not leak. References obtained from
// GetExecutionOrderManager before this call are no longer valid.
void ExecutionOrderManager::InitializeClass()
{
    CleanupClass();
    s_Instance = TAVLO_NEW(ExecutionOrderManager, kMemBaseObject)();
}

void ExecutionOrderManager::CleanupClass()
{
    if (s_Instance != nullptr)
        TAVLO_DELETE(s_Instance, kMemBaseObject);
    // Clearing the pointer lets a later GetExecutionOrderManager build a fresh instance instead of
    // returning the freed one.
    s_Instance = nullptr;
}

void ExecutionOrderManager::Reset()
{
    InitializeClass();
}
