#pragma once
// Script execution order and custom awake groups, per type. Every type has order 0 and no custom
// awake group (14) until one is set. Main thread only.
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

    static int GetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type);
    static void SetCustomAwakeFromLoadQueueFor(const Tavlo::Type* type, int queue);
    static int GetScriptExecutionOrder(int instanceID, const Tavlo::Type* type);
    // The order of a live object: its type's order; 0 for identifier 0 or no object.
    static int GetScriptExecutionOrder(int instanceID);
    // Lower orders first.
    static bool SortBehaviourByExecutionOrder(int a, int b);
    // Lower orders first; among equal orders the higher instance identifier first.
    static bool SortBehaviourByExecutionOrderAndReverseInstanceID(int a, int b);
    static void SetScriptExecutionOrder(const Tavlo::Type* type, int order);
    // The engine's start and clean-up: every type starts (and ends) at its defaults, so settings of an
    // earlier engine run in the same process do not leak into the next.
    static void InitializeClass();
    static void CleanupClass();
    // Forgets every setting.
    static void Reset();
};
