#include "Runtime/Objects/DestroyObject.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
const int kHideFlagDontAllowDestruction = 64;
const int kAssetBundleClassID = 142;
const uint32_t kParentActivationPass = GameObject::kActivatingChildren | GameObject::kDeactivatingChildren;

const char kDestroyingMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

ScriptDestructionBegunFunction s_ScriptDestructionBegun = nullptr;

bool HasDontAllowDestruction(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagDontAllowDestruction) != 0;
}

void LogNotAllowedAtThisTime(const Object& object)
{
    std::string message = std::string("Destroying object \"") + object.GetName() + "\" is not allowed at this time.";
    ErrorStringObject(message.c_str(), object.GetInstanceID());
}

bool IsBeingActivatedOrDeactivated(const GameObject& gameObject)
{
    return (gameObject.GetActivationState() & GameObject::kActivationStepMask) != 0;
}

// Table first, then the persistent manager: an object destroyed inside a callback resolves no more.
bool StillResolvesTo(int instanceID, const Object* object)
{
    Object* found = Object::IDToPointer(instanceID);
    if (found == nullptr)
        found = ReadObjectFromPersistentManager(instanceID);
    return found == object;
}

// Whether the game object or any below it passes the test.
template<class Test>
bool AnyInHierarchy(const GameObject& gameObject, Test test)
{
    if (test(gameObject))
        return true;
    const Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return false;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (const GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            if (AnyInHierarchy(*child, test))
                return true;
    return false;
}

// Any game object of the hierarchy in an activation pass: destroying the rest would leave it with
// links to freed objects.
bool HierarchyHasActivationPass(const GameObject& gameObject)
{
    return AnyInHierarchy(gameObject, IsBeingActivatedOrDeactivated);
}

// Any game object of the hierarchy already being destroyed (this runs inside its OnDestroy):
// destroying the hierarchy now would free that object under the destruction that is calling out.
bool HierarchyHasDestroyingObject(const GameObject& gameObject)
{
    return AnyInHierarchy(gameObject, [](const GameObject& object) { return object.IsDestroying(); });
}

void DestroyComponentHighLevel(Tavlo::Component& component, bool skipDependencyCheck)
{
    if (s_ScriptDestructionBegun != nullptr && s_ScriptDestructionBegun(component))
    {
        ErrorString(kDestroyingMultipleTimes);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, "
                          "animation event callbacks or OnValidate. You must use Destroy instead.",
                          component.GetInstanceID());
        return;
    }
    if (gameObject->IsDestroying())
    {
        ErrorString(kDestroyingMultipleTimes);
        return;
    }
    if (IsBeingActivatedOrDeactivated(*gameObject))
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.",
                          gameObject->GetInstanceID());
        return;
    }
    if (!skipDependencyCheck)
    {
        std::string error;
        if (!CanReplaceComponent(component, -1, &error))
        {
            // Without a text the component is not in its game object's list.
            ErrorStringObject(error.empty() ? "Component Removing internal failure" : error.c_str(),
                              component.GetInstanceID());
            return;
        }
    }
    if (component.Is<Transform>())
    {
        const char* className = component.GetType()->GetName();
        char message[512];
        snprintf(message, sizeof(message),
                 "Can't destroy %s component of '%s'. If you want to destroy the game object, please call "
                 "'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                 className, gameObject->GetName(), className);
        ErrorStringObject(message, component.GetInstanceID());
        return;
    }
    const int instanceID = component.GetInstanceID();
    if (gameObject->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (!StillResolvesTo(instanceID, &component))
            return;
    }
    component.WillDestroyComponent();
    if (!StillResolvesTo(instanceID, &component))
        return;
    // The callbacks may have moved the component to another game object or off any.
    if (GameObject* owner = component.GetGameObjectPtr())
    {
        const int index = owner->GetComponentIndex(&component);
        if (index >= 0)
            owner->RemoveComponentAtIndex(index);
        else
            ErrorString("Component Removing internal failure");
    }
    else
        ErrorString("Component Removing internal failure");
    DestroySingleObject(&component);
}

void DestroyGameObjectHighLevel(GameObject& gameObject)
{
    if ((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0)
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                          "animation event callbacks or OnValidate. You must use Destroy instead.",
                          gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsDestroying())
    {
        ErrorString(kDestroyingMultipleTimes);
        return;
    }
    if (IsBeingActivatedOrDeactivated(gameObject))
    {
        ErrorStringObject(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    const Transform* transform = gameObject.QueryComponentTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    const GameObject* parentObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    if (parentObject != nullptr && (parentObject->GetActivationState() & kParentActivationPass) != 0)
    {
        ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.",
                          gameObject.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}

void AddToBatch(Object& object, BatchDelete& batch)
{
    if (HasDontAllowDestruction(object))
        LogNotAllowedAtThisTime(object);
    if (object.IsPersistent())
        GetPersistentManager().MakeObjectUnpersistent(object.GetInstanceID(), kDestroyFromFile);
    AddObjectToBatchDelete(batch, &object);
}

// Calls f with each component of the game object's list once, in list order. A loaded list may
// name a component more than once (the awake queue's consistency check removes such entries, the
// persistent manager's awake does not): deleting it twice would free it twice. A short list is
// checked against its earlier entries, a long one through a set. The components are taken before
// the first call: each leaves the list in its first deletion stage, which f may run (a delete at
// once, or a full batch committed on the way).
template<class F>
void ForEachComponentOnce(GameObject& gameObject, F f)
{
    constexpr int kLongList = 64;
    const int count = gameObject.GetComponentCount();
    dynamic_array<Tavlo::Component*> components(kMemTempAlloc);
    components.reserve(size_t(count));
    if (count > kLongList)
    {
        std::unordered_set<Tavlo::Component*> seen;
        for (int i = 0; i < count; ++i)
            if (Tavlo::Component* component = gameObject.GetComponentPtrAtIndex(i))
                if (seen.insert(component).second)
                    components.push_back(component);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            Tavlo::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component == nullptr)
                continue;
            int earlier = 0;
            while (earlier < i && gameObject.GetComponentPtrAtIndex(earlier) != component)
                ++earlier;
            if (earlier == i)
                components.push_back(component);
        }
    }
    for (Tavlo::Component* component : components)
        f(*component);
}

void UnloadComponentsAndGameObject(GameObject& gameObject)
{
    ForEachComponentOnce(gameObject, [](Tavlo::Component& component) { delete_object_internal(&component); });
    delete_object_internal(&gameObject);
}

void UnloadHierarchyLocked(GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform != nullptr)
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                UnloadHierarchyLocked(*child);
    UnloadComponentsAndGameObject(gameObject);
}
} // namespace

void SetScriptDestructionBegunFunction(ScriptDestructionBegunFunction function)
{
    s_ScriptDestructionBegun = function;
}

void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (HasDontAllowDestruction(*object))
    {
        LogNotAllowedAtThisTime(*object);
        return;
    }
    if (object->Is<Tavlo::Component>())
    {
        DestroyComponentHighLevel(*static_cast<Tavlo::Component*>(object), skipDependencyCheck);
        return;
    }
    if (object->Is<GameObject>())
    {
        DestroyGameObjectHighLevel(*static_cast<GameObject*>(object));
        return;
    }
    const Tavlo::Type* assetBundle = Tavlo::Type::FindTypeByPersistentTypeID(kAssetBundleClassID);
    if (assetBundle != nullptr && object->GetType()->IsDerivedFrom(assetBundle))
    {
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
                          "destroy an AssetBundle.",
                          object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    if (HierarchyHasDestroyingObject(gameObject))
    {
        ErrorStringObject(kDestroyingMultipleTimes, gameObject.GetInstanceID());
        return;
    }
    // Checked before anything is notified or unlinked, and again after the deactivation pass (whose
    // callbacks may start one): a game object in an activation pass must not lose its hierarchy.
    if (HierarchyHasActivationPass(gameObject))
    {
        ErrorStringObject(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    gameObject.Deactivate(kWillDestroyGameObjectDeactivate);
    if (HierarchyHasActivationPass(gameObject))
    {
        ErrorStringObject(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    size_t count = 0;
    PreDestroyRecursive(gameObject, count);
    if (Transform* transform = gameObject.QueryComponentTransform())
        transform->RemoveFromParent(Transform::kDetachFromHierarchy);
    if (count == 0)
        return;
    BatchDelete batch;
    CreateBatchDelete(batch, count);
    DestroyGameObjectRecursive(gameObject, batch);
    CommitBatchDelete(batch);
}

void PreDestroyRecursive(GameObject& gameObject, size_t& objectCount)
{
    if (IsBeingActivatedOrDeactivated(gameObject))
    {
        ErrorStringObject(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    GameObject::InvokeDestroyedCallback(&gameObject);
    gameObject.WillDestroyGameObject();
    objectCount += size_t(gameObject.GetComponentCount()) + 1;
    if (Transform* transform = gameObject.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                PreDestroyRecursive(*child, objectCount);
}

void DestroyGameObjectRecursive(GameObject& gameObject, BatchDelete& batch)
{
    // A full batch is committed on the way, and the first stage takes each committed transform out
    // of its parent's child list: walk a copy of the list.
    if (Transform* transform = gameObject.QueryComponentTransform())
    {
        dynamic_array<GameObject*> children(kMemTempAlloc);
        children.reserve(size_t(transform->GetChildrenCount()));
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                children.push_back(child);
        for (GameObject* child : children)
            DestroyGameObjectRecursive(*child, batch);
    }
    if (IsBeingActivatedOrDeactivated(gameObject))
    {
        ErrorStringObject(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    if (HasDontAllowDestruction(gameObject))
        LogNotAllowedAtThisTime(gameObject);
    ForEachComponentOnce(gameObject, [&](Tavlo::Component& component) { AddToBatch(component, batch); });
    if (gameObject.IsPersistent())
        GetPersistentManager().MakeObjectUnpersistent(gameObject.GetInstanceID(), kDestroyFromFile);
    AddObjectToBatchDelete(batch, &gameObject);
}

void DestroyTransformComponentAndChildHierarchy(Transform& transform)
{
    if (transform.GetChildrenCount() == 0)
    {
        transform.RemoveFromParent(Transform::kRemoveFromChildrenOnly);
        return;
    }
    // The children are taken as they are now: the passes below do not change the child list (the
    // transforms leave it only in their first deletion stage, at commit).
    dynamic_array<GameObject*> children(kMemTempAlloc);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (GameObject* child = transform.GetChild(i).GetGameObjectPtr())
        {
            if (HierarchyHasActivationPass(*child))
            {
                ErrorStringObject(kGameObjectActivating, child->GetInstanceID());
                return;
            }
            children.push_back(child);
        }
    size_t count = 0;
    for (GameObject* child : children)
    {
        child->Deactivate(kWillDestroyGameObjectDeactivate);
        PreDestroyRecursive(*child, count);
    }
    transform.RemoveFromParent(Transform::kRemoveFromChildrenOnly);
    if (count == 0)
        return;
    BatchDelete batch;
    CreateBatchDelete(batch, count);
    for (GameObject* child : children)
        DestroyGameObjectRecursive(*child, batch);
    CommitBatchDelete(batch);
}

void UnloadGameObjectAndComponents(GameObject& gameObject)
{
    LockObjectCreation();
    UnloadComponentsAndGameObject(gameObject);
    UnlockObjectCreation();
}

void UnloadGameObjectHierarchy(GameObject& gameObject)
{
    LockObjectCreation();
    UnloadHierarchyLocked(gameObject);
    UnlockObjectCreation();
}
