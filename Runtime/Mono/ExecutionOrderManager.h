#pragma once
// Script execution order and custom awake-from-load queues. One process-wide instance holds, per
// runtime type index, the type's custom awake-from-load queue (14: none) and its default execution
// order (0); a behaviour answers its script class's order instead. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

namespace Tavlo
{
class Type;
}

class ExecutionOrderManager
{
public:
    enum
    {
        kNoCustomAwakeFromLoadQueue = 14
    };
    struct Entry
    {
        int customAwakeFromLoadQueue = kNoCustomAwakeFromLoadQueue;
        int defaultExecutionOrder = 0;
    };

    ExecutionOrderManager();

    // The entry of a type; the defaults for a type without one.
    int GetDefaultExecutionOrderFor(const Tavlo::Type* type) const;
    int GetCustomAwakeFromLoadQueueForType(const Tavlo::Type* type) const;
    void SetDefaultExecutionOrderFor(const Tavlo::Type* type, int queue, int order);

    // The order of the object of that identifier (loaded when needed): a behaviour's class order,
    // else its type's default; 0 for identifier 0 or no object.
    static int GetScriptExecutionOrder(int instanceID);
    // A behaviour of that identifier answers its order; anything else the type's default.
    static int GetScriptExecutionOrder(int instanceID, const Tavlo::Type* type);
    // Lower orders first.
    static bool SortBehaviourByExecutionOrder(int a, int b);
    // Lower orders first; among equal orders the higher instance identifier first.
    static bool SortBehaviourByExecutionOrderAndReverseInstanceID(int a, int b);

    // The instance's entries, for callers that hold no instance.
    static int GetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type);
    static void SetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type, int queue);
    static void SetScriptExecutionOrder(const Tavlo::Type* type, int order);

    // The engine's start and clean-up: the instance is made with one default entry per registered
    // type, and freed, so settings of an earlier engine run in the same process do not leak into the next.
    static void InitializeClass();
    static void CleanupClass();
    // Every entry back to its defaults.
    static void Reset();

private:
    Entry* EntryFor(const Tavlo::Type* type);
    dynamic_array<Entry> m_Entries;
};

// The instance; made on first use when the engine has not made it yet.
ExecutionOrderManager& GetExecutionOrderManager();
