#include "Runtime/Persistence/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
ExecutionOrderHooks s_Hooks;

bool IsOfClassNamed(Object& object, const char* name)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
    return type != nullptr && object.Is(type);
}
} // namespace

void SetExecutionOrderHooks(const ExecutionOrderHooks& hooks)
{
    s_Hooks = hooks;
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
{
    for (dynamic_array<Item>& items : m_ItemArrays)
        items.set_memory_label(label);
}

int AwakeFromLoadQueue::DetermineQueueIndex(Object& object)
{
    if (s_Hooks.getCustomAwakeFromLoadQueueFor != nullptr)
    {
        const int custom = s_Hooks.getCustomAwakeFromLoadQueueFor(object.GetType());
        if (custom >= 0 && custom < kMaxQueues)
            return custom;
    }
    if (object.Is<Transform>())
        return kTransformQueue;
    if ((s_Hooks.isScriptBehaviour != nullptr && s_Hooks.isScriptBehaviour(object)) ||
        IsOfClassNamed(object, "MonoBehaviour"))
        return kMonoBehaviourQueue;
    if (object.Is<GameObject>())
        return kGameObjectQueue;
    if (IsOfClassNamed(object, "TerrainData"))
        return kTerrainsQueue;
    if (IsOfClassNamed(object, "Animator"))
        return kAnimatorQueue;
    if (IsOfClassNamed(object, "Rigidbody") || IsOfClassNamed(object, "Rigidbody2D"))
        return kRigidbodyQueue;
    if (IsOfClassNamed(object, "Collider2D"))
        return kCollider2DQueue;
    if (IsOfClassNamed(object, "Canvas"))
        return kCanvasQueue;
    if (object.Is<Tavlo::Component>())
        return kComponentQueue;
    if (IsOfClassNamed(object, "GameManager"))
        return kManagersQueue;
    if (IsOfClassNamed(object, "Material"))
        return kMaterialQueue;
    if (IsOfClassNamed(object, "Shader"))
        return kShaderQueue;
    if (IsOfClassNamed(object, "Texture"))
        return kTextureQueue;
    return kAssetQueue;
}

void AwakeFromLoadQueue::Add(Object& object, const TypeTree*, bool, AwakeFromLoadMode)
{
    Item item;
    item.registerObjectPtr = &object;
    item.objectPPtr = object.GetInstanceID();
    item.type = object.GetType();
    m_ItemArrays[DetermineQueueIndex(object)].push_back(item);
}

bool AwakeFromLoadQueue::IsInQueue(Object& object) const
{
    for (const dynamic_array<Item>& items : m_ItemArrays)
        for (const Item& item : items)
            if (item.registerObjectPtr == &object)
                return true;
    return false;
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    dynamic_array<Item>& scripts = m_ItemArrays[kMonoBehaviourQueue];
    std::stable_sort(scripts.begin(), scripts.end(),
                     [](const Item& a, const Item& b)
                     {
                         Object* objectA = Object::IDToPointer(a.objectPPtr);
                         Object* objectB = Object::IDToPointer(b.objectPPtr);
                         const int orderA = objectA != nullptr && s_Hooks.getScriptExecutionOrder != nullptr
                                                ? s_Hooks.getScriptExecutionOrder(*objectA)
                                                : 0;
                         const int orderB = objectB != nullptr && s_Hooks.getScriptExecutionOrder != nullptr
                                                ? s_Hooks.getScriptExecutionOrder(*objectB)
                                                : 0;
                         if (orderA != orderB)
                             return orderA < orderB;
                         return a.objectPPtr > b.objectPPtr;
                     });

    auto resolve = [](const Item& item) -> Object*
    {
        if (Object* object = Object::IDToPointer(item.objectPPtr))
            return object;
        return ReadObjectFromPersistentManager(item.objectPPtr);
    };
    if (checkConsistency)
        for (const dynamic_array<Item>& items : m_ItemArrays)
            for (size_t i = 0; i < items.size(); ++i)
                if (Object* object = resolve(items[i]))
                    object->CheckConsistency();
    // Awakes may queue nothing here, but they may destroy queued objects: look each one up again.
    for (const dynamic_array<Item>& items : m_ItemArrays)
        for (size_t i = 0; i < items.size(); ++i)
            if (Object* object = resolve(items[i]))
                object->AwakeFromLoad(mode);
}
