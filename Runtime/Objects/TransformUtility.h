#pragma once
// Helpers around a game object's transform: finding it, adding one, merging two, and the rect
// transform operations the object model calls before the UI layer exists. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class Object;
class GameObject;
class Transform;
namespace Tavlo
{
class Component;
}

// The game object's Transform, or that of a component's game object; null for a null object, a
// component without a game object, or any other object.
Transform* GetTransformFromComponentOrGameObject(Object* object);

// Produces a component of the class (4 Transform, 224 RectTransform), resets it, attaches it, resets
// it again and awakens it with mode 4; null when the class cannot be produced.
Tavlo::Component* AddTransformComponentUnchecked(GameObject& gameObject, int persistentTypeID);

// Moves the hierarchy links of from (scene root membership, parent slot, children) to to; with
// copyLocalValues to also takes from's local position, rotation and scale. from is left without
// parent and children, ready to be removed and destroyed by the caller.
void MergeTransformComponents(Transform& from, Transform& to, bool copyLocalValues);

// True when the object's exact class is the rect transform (persistent type 224).
bool IsExactlyRectTransform(const Object& object);

// What the rect transform class provides; it installs these when it registers. Null entries do
// nothing (the world-space pair then leaves the destination as the plain transform copy put it).
struct RectTransformHooks
{
    void (*setAnchoredPositionWithoutNotification)(Transform& rect, const Vector2f& position) = nullptr;
    void (*getWorldSpace)(Transform& rect, Vector3f& position, Vector2f& size) = nullptr;
    void (*setWorldSpace)(Transform& rect, const Vector3f& position, const Vector2f& size, bool notify) = nullptr;
};
void SetRectTransformHooks(const RectTransformHooks& hooks);
const RectTransformHooks& GetRectTransformHooks();
