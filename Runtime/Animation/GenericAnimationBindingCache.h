#pragma once
// Resolving clip bindings on a hierarchy: component, script and custom-handler targets.
//
// Least real so far: nothing resolves yet; every binding stays unbound.
#include "Runtime/Animation/AnimationBinding.h"

class Transform;

namespace TavloEngine
{
namespace Animation
{
// A float curve's target on the transform found at the binding's path: the bound value's type
// identifier, or -1 when it cannot be bound (the curve is left as it was).
int BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
// The same for an object-reference curve.
int BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
} // namespace Animation
} // namespace TavloEngine
