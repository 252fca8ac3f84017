#pragma once
// A queue of objects to awaken together in a fixed class order: 14 groups, walked 0 to 13. An entry
// keeps the instance identifier, so an object destroyed after it was queued is skipped. Group 13
// (script behaviours) is sorted by script execution order, equal orders by descending identifier.
// Lives on its caller's stack; not shared between threads.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ObjectDefines.h"

namespace Tavlo
{
class Type;
}
class TypeTree;

// The execution-order questions the queue asks. Until the execution-order manager exists these
// answer "no own group" (14) and order 0; a host may install its own answers.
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
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);
    bool IsInQueue(Object& object) const;
    size_t GetItemCount(int group) const { return m_ItemArrays[group].size(); }

    static int DetermineQueueIndex(Object& object);

private:
    dynamic_array<Item> m_ItemArrays[kMaxQueues];
};
