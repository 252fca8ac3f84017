/*
 * Finds, adds and merges transform components, and keeps one table of rect transform callbacks
 * shared by the process. The merge relinks parent, child and scene root lists by hand, so it first
 * takes the old hierarchy storage down and rebuilds it once the links are final. Its last step
 * goes through the callback table, which stays empty until SetRectTransformHooks is called.
 */
#include "Runtime/Objects/TransformUtility.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TavloScene.h"

namespace
{
RectTransformHooks s_RectTransformHooks;

enum
{
    kRectTransformPersistentTypeID = 224
};
} // namespace

Transform* GetTransformFromComponentOrGameObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (GameObject* go = dynamic_pptr_cast<GameObject>(object))
        return go->QueryComponentTransform();
    if (Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(object))
        if (GameObject* go = component->GetGameObjectPtr())
            return go->QueryComponentTransform();
    return nullptr;
}

bool IsExactlyRectTransform(const Object& object)
{
    const Tavlo::Type* type = object.GetType();
    // Compares the id for equality, so a class derived from the rect transform with its own id
    // gives false.
    return type != nullptr && type->GetPersistentTypeID() == kRectTransformPersistentTypeID;
}

void SetRectTransformHooks(const RectTransformHooks& hooks)
{
    // Replaces all three entries at once: an entry left null in hooks removes the one installed
    // before.
    s_RectTransformHooks = hooks;
}

const RectTransformHooks& GetRectTransformHooks()
{
    return s_RectTransformHooks;
}

Tavlo::Component* AddTransformComponentUnchecked(GameObject& gameObject, int persistentTypeID)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(persistentTypeID);
    Tavlo::Component* component =
        dynamic_pptr_cast<Tavlo::Component>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
    if (component == nullptr)
        return nullptr;
    component->Reset();
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->SmartReset();
    component->AwakeFromLoad(4);
    return component;
}

void MergeTransformComponents(Transform& from, Transform& to, bool copyLocalValues)
{
    from.EnsureTransformHierarchyExists();
    to.EnsureTransformHierarchyExists();
    // Read before any link changes, because the storage these values live in is cleared below.
    const Vector3f position = from.GetLocalPosition();
    const Quaternionf rotation = from.GetLocalRotation();
    const Vector3f scale = from.GetLocalScale();
    // Leaving the storage clears the whole block of from's tree; the tree is rebuilt below.
    Transform* oldRoot = &from.GetRoot();
    from.ClearTransformHierarchyAndApplyToSerializedData();

    // A child's scene is its root's: only a root moves between scene root lists.
    TavloScene* scene = from.GetScene();
    if (scene != nullptr && to.m_Father == nullptr && to.GetScene() != scene)
    {
        if (to.GetScene() != nullptr)
            TavloScene::RemoveRootFromScene(to, true);
        TavloScene::AddRootToScene(*scene, to);
    }

    if (Transform* parent = from.m_Father)
    {
        from.m_Father = nullptr;
        Transform::TransformComList& siblings = parent->m_Children;
        ImmediatePtr<Transform>* slot = nullptr;
        for (ImmediatePtr<Transform>& sibling : siblings)
            if (sibling == &from)
                slot = &sibling;
        if (slot != nullptr)
        {
            // to cannot take the slot of a parent that is to itself (or one of to's own children).
            if (to.m_Father != nullptr || parent == &to)
                siblings.erase(slot);
            else
            {
                // Until here to was a root; it leaves the root list before it gains a parent, and
                // then takes from's exact slot, so sibling order is kept.
                TavloScene::RemoveRootFromScene(to, true);
                *slot = &to;
                to.m_Father = parent;
            }
        }
    }

    for (Transform* child : from.m_Children)
    {
        // A child already listed under to is not added twice: from [A, B] merged into to [B] gives
        // [B, A].
        if (child == nullptr || child == &to || to.Find(child) != to.m_Children.end())
            continue;
        child->m_Father = &to;
        to.m_Children.push_back(child);
    }
    from.m_Children.clear_dealloc();

    to.RebuildTransformHierarchy();
    // The clear above also took down the ancestors' storage. If to now sits in that tree, its
    // rebuild may already have covered the old root, hence the check.
    if (oldRoot != &from && !oldRoot->HasHierarchy())
        oldRoot->RebuildTransformHierarchy();

    if (copyLocalValues)
    {
        // Written only after the rebuild, so the values land in the new storage.
        to.SetLocalPositionWithoutNotification(position);
        to.SetLocalRotationWithoutNotification(rotation);
        to.SetLocalScaleWithoutNotification(scale);
        // Only x and y carry over: a local position of (3, 4, 5) sets the anchored position to (3,
        // 4).
        if (IsExactlyRectTransform(to) && s_RectTransformHooks.setAnchoredPositionWithoutNotification != nullptr)
            s_RectTransformHooks.setAnchoredPositionWithoutNotification(to, Vector2f(position.x, position.y));
    }
}
