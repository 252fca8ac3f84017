#pragma once
// Immediate destruction: the one entry through which scripts' immediate destruction, delayed
// destruction, scene unloading and shutdown destroy an object. Unsafe moments are refused with a
// logged error and nothing is destroyed. A game object goes with its components and its whole
// hierarchy: notifications first (pre-order), then deletion (post-order, children before parents,
// components before their game object) through the batch-delete thread. Main thread only.
#include <cstddef>

namespace Tavlo
{
class Component;
}
class GameObject;
class Object;
class Transform;
struct BatchDelete;

// skipDependencyCheck leaves out the check that no other component requires a component. Null is
// ignored.
void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck = false);
void DestroyGameObjectHierarchy(GameObject& gameObject);
// Destroys every child hierarchy and unlinks the transform from its parent; the transform itself is
// left to the caller.
void DestroyTransformComponentAndChildHierarchy(Transform& transform);

// The two passes over a hierarchy.
void PreDestroyRecursive(GameObject& gameObject, size_t& objectCount);
void DestroyGameObjectRecursive(GameObject& gameObject, BatchDelete& batch);

// Delete at once, without notifications, under the object-creation lock. The hierarchy form deletes
// children before parents; every game object of it must have a transform.
void UnloadGameObjectAndComponents(GameObject& gameObject);
void UnloadGameObjectHierarchy(GameObject& gameObject);

// Whether a script component's destruction has begun (its destruction callback ran). The scripting
// runtime installs the answer; without one no component counts as such.
using ScriptDestructionBegunFunction = bool (*)(const Tavlo::Component& component);
void SetScriptDestructionBegunFunction(ScriptDestructionBegunFunction function);
