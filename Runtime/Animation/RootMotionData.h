#pragma once
// What an Animator offers the body components on its object as root motion ("OnAnimatorMoveBuiltin"):
// the move of this update, the rotation to take, how much the motion's own vertical part replaces
// gravity, and whether a receiver applied it already.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

struct RootMotionData
{
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf::identity();
    float m_GravityWeight = 0.0f;
    bool m_DidApply = false;
};
