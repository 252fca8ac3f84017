#pragma once
// Copying an Animator's evaluated values into its scene: the bound transforms (without per-write
// notifications, so they may run in the write job), the root's own values, and the component and
// script fields and references (main thread), each changed object woken once per run of its slots.
// Every object a constant binds hears of its own destruction and is unbound at once.
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Velkran/AffinePose.h"

class Object;
class Transform;

namespace TavloEngine
{
namespace Animation
{
// Positions, rotations and scales of the bound transform slots but skip's; a slot without its
// transform keeps its place, so later slots read their own values.
void SetGenericTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                       const velkran::ValueArray& values, const Transform* skip);
bool HasGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant, bool scaleOnly);
// The root's own slots (position and rotation only when root motion is not handled), without
// notifications: the caller sends the hierarchy's once, after its other writes.
void SetGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                           const velkran::ValueArray& values, Transform& root, bool rootMotionHandled);
void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const velkran::ValueArray& values);
void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const velkran::ValueArray& values);

// An optimised hierarchy's exposed transforms take their nodes' global poses, relative to node 0 of
// local (the avatar transform, its zero scale components read as 1): position and rotation, and the
// scale where the constant marks it animated. Without notifications; the caller sends them.
void SetExposedSkeletonTransforms(const AvatarBindingConstant& bindings, const velkran::skeleton::Skeleton& skeleton,
                                  const velkran::skeleton::SkeletonPoseX& local, const math::AffinePose& global);

// The change notifications of root's hierarchy, after its transforms were written without them
// (normal and optimised mode alike).
void SetTransformPropertyApplyMainThread(Transform& root, const AnimatorGenericBindingConstant* constant,
                                         const AvatarBindingConstant* bindings);
void SetFlattenedSkeletonTransformsMainThread(Transform& root, const AvatarBindingConstant* bindings);

// Every skeleton and exposed transform of bindings hears of its own destruction (once per
// constant) and is then set to none.
void RegisterAvatarBindingObjects(AvatarBindingConstant& bindings);
void UnregisterAvatarBindingObjects(AvatarBindingConstant& bindings);
void AvatarBindingCallback(void* userData, void* sender, int eventCode);
void InvalidateAvatarBindingObject(AvatarBindingConstant& bindings, const Object* object);

void RegisterGenericBindingObjects(AnimatorGenericBindingConstant& constant);
void UnregisterGenericBindingObjects(AnimatorGenericBindingConstant& constant);
// The destroyed-object callback (event 2): every curve on the object is unbound; transform slots
// keep their kind.
void GenericBindingCallback(void* userData, void* sender, int eventCode);
} // namespace Animation
} // namespace TavloEngine
