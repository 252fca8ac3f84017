#include "Runtime/Mono/ScriptingMessages.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/LazyScriptCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Restriction bit set while Awake, CheckConsistency or OnValidate run.
constexpr ExecutionRestrictions kSendMessageRestricted = 4;

// A component as the walk remembers it: its address alone could be reused by one added meanwhile.
struct Visited
{
    const Tavlo::Component* component;
    int instanceID;

    bool operator==(const Visited& other) const
    {
        return component == other.component && instanceID == other.instanceID;
    }
};

// The first listed component not visited yet, or null; components added by a receiver are listed
// and so visited, removed ones are not, and a slot that a removal fills is not skipped.
Tavlo::Component* NextUnvisited(const GameObject& gameObject, const dynamic_array<Visited>& visited, int& index)
{
    auto seen = [&visited](const Tavlo::Component* component)
    {
        const Visited candidate{component, component->GetInstanceID()};
        for (const Visited& entry : visited)
            if (entry == candidate)
                return true;
        return false;
    };
    const int count = gameObject.GetComponentCount();
    // Usually the list did not change before the next slot: the last one visited is still in
    // front of it, and the next slot holds the next component.
    const bool unchanged =
        visited.empty() || (index > 0 && index - 1 < count &&
                            Visited{gameObject.GetComponentPtrAtIndex(index - 1),
                                    gameObject.GetComponentPtrAtIndex(index - 1)->GetInstanceID()} == visited.back());
    if (unchanged && index < count)
    {
        Tavlo::Component* next = gameObject.GetComponentPtrAtIndex(index);
        if (!seen(next))
            return next;
    }
    for (index = 0; index < count; ++index)
    {
        Tavlo::Component* component = gameObject.GetComponentPtrAtIndex(index);
        if (!seen(component))
            return component;
    }
    return nullptr;
}
GameObject* LiveGameObject(int instanceID)
{
    return dynamic_pptr_cast<GameObject>(Object::IDToPointer(instanceID));
}
} // namespace

bool Scripting::SendScriptingMessage(GameObject& gameObject, const char* name, MonoObject* argument)
{
    if (!gameObject.IsActive())
        return false;
    if ((GetExecutionRestrictions() & kSendMessageRestricted) != 0)
        WarningStringObject("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.",
                            gameObject.GetInstanceID());

    const int gameObjectID = gameObject.GetInstanceID();
    const LazyScriptCache::MethodName message(name);
    bool found = false;
    dynamic_array<Visited> visited(kMemTempAlloc);
    // One block for the usual walk; receivers that add components make it grow.
    visited.reserve(size_t(gameObject.GetComponentCount()) + 4);
    int index = 0;
    while (Tavlo::Component* component = NextUnvisited(gameObject, visited, index))
    {
        visited.push_back(Visited{component, component->GetInstanceID()});
        ++index;
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(component);
        MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance == nullptr)
            continue;
        const ScriptingMethodMono method = FindMethodCached(scripting_object_get_class(instance), message);
        if (method.method == nullptr)
            continue;
        behaviour->InvokeMethodOrCoroutineChecked(method, argument);
        found = true;
        if (!IsObjectAvailable(gameObjectID))
            return true;
    }
    return found;
}

bool Scripting::BroadcastScriptingMessage(GameObject& gameObject, const char* name, MonoObject* argument)
{
    const int gameObjectID = gameObject.GetInstanceID();
    bool found = SendScriptingMessage(gameObject, name, argument);
    GameObject* self = LiveGameObject(gameObjectID);
    const Transform* transform = self != nullptr ? self->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return found;
    // Receivers may reparent or destroy children: the walk follows the children as they were.
    dynamic_array<int> children(kMemTempAlloc);
    children.reserve(size_t(transform->GetChildrenCount()));
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (const GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    for (int childID : children)
        if (GameObject* child = LiveGameObject(childID))
            found |= BroadcastScriptingMessage(*child, name, argument);
    return found;
}

bool Scripting::SendScriptingMessageUpwards(GameObject& gameObject, const char* name, MonoObject* argument)
{
    bool found = false;
    for (GameObject* current = &gameObject; current != nullptr;)
    {
        const int currentID = current->GetInstanceID();
        found |= SendScriptingMessage(*current, name, argument);
        current = LiveGameObject(currentID);
        const Transform* transform = current != nullptr ? current->QueryComponent<Transform>() : nullptr;
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return found;
}
