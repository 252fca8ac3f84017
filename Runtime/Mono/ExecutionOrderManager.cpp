#include "Runtime/Mono/ExecutionOrderManager.h"

#include <unordered_map>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
std::unordered_map<const Tavlo::Type*, int>& CustomQueues()
{
    static std::unordered_map<const Tavlo::Type*, int> s_Queues;
    return s_Queues;
}

std::unordered_map<const Tavlo::Type*, int>& ExecutionOrders()
{
    static std::unordered_map<const Tavlo::Type*, int> s_Orders;
    return s_Orders;
}
} // namespace

int ExecutionOrderManager::GetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type)
{
    auto found = CustomQueues().find(type);
    return found != CustomQueues().end() ? found->second : kNoCustomAwakeFromLoadQueue;
}

void ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type, int queue)
{
    CustomQueues()[type] = queue;
}

int ExecutionOrderManager::GetScriptExecutionOrder(int instanceID, const Tavlo::Type* type)
{
    // A behaviour answers its script class's order.
    if (instanceID != 0)
    {
        if (const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Object::IDToPointer(instanceID)))
            return behaviour->GetExecutionOrder();
    }
    auto found = ExecutionOrders().find(type);
    return found != ExecutionOrders().end() ? found->second : 0;
}

int ExecutionOrderManager::GetScriptExecutionOrder(int instanceID)
{
    if (instanceID == 0)
        return 0;
    const Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? GetScriptExecutionOrder(instanceID, object->GetType()) : 0;
}

bool ExecutionOrderManager::SortBehaviourByExecutionOrder(int a, int b)
{
    return GetScriptExecutionOrder(a) < GetScriptExecutionOrder(b);
}

bool ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(int a, int b)
{
    const int orderA = GetScriptExecutionOrder(a);
    const int orderB = GetScriptExecutionOrder(b);
    return orderA != orderB ? orderA < orderB : b < a;
}

void ExecutionOrderManager::SetScriptExecutionOrder(const Tavlo::Type* type, int order)
{
    ExecutionOrders()[type] = order;
}

void ExecutionOrderManager::Reset()
{
    CustomQueues().clear();
    ExecutionOrders().clear();
}

void ExecutionOrderManager::InitializeClass()
{
    Reset();
}

void ExecutionOrderManager::CleanupClass()
{
    Reset();
}
