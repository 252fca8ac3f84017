// Joint and HingeJoint internal calls, the configurable joint's motions and drives among the templates.
#include "Runtime/Physics/PhysicsBindingsInternal.h"

namespace physicsbindings
{
Tavlo::Joint& JointOf(MonoObject* self)
{
    return Resolve<Tavlo::Joint>(self);
}

Tavlo::HingeJoint& Hinge(MonoObject* self)
{
    return Resolve<Tavlo::HingeJoint>(self);
}
MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<Rigidbody*>(JointOf(self).GetConnectedBody()));
}
// Null, or a body whose native object is gone, connects to the world.
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    Tavlo::Joint& joint = JointOf(self);
    Object* native = body != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(body) : nullptr;
    Rigidbody* rigidbody = native != nullptr && native->Is<Rigidbody>() ? static_cast<Rigidbody*>(native) : nullptr;
    joint.SetConnectedBody(PPtr<Rigidbody>(rigidbody));
}
void Joint_get_axis(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetAxis();
}
void Joint_set_axis(MonoObject* self, const Vector3f* value)
{
    JointOf(self).SetAxis(*value);
}
void Joint_get_anchor(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetAnchor();
}
void Joint_set_anchor(MonoObject* self, const Vector3f* value)
{
    JointOf(self).SetAnchor(*value);
}
void Joint_get_connectedAnchor(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetConnectedAnchor();
}
void Joint_set_connectedAnchor(MonoObject* self, const Vector3f* value)
{
    JointOf(self).SetConnectedAnchor(*value);
}
bool Joint_get_autoConfigureConnectedAnchor(MonoObject* self)
{
    return JointOf(self).GetAutoConfigureConnectedAnchor();
}
void Joint_set_autoConfigureConnectedAnchor(MonoObject* self, bool value)
{
    JointOf(self).SetAutoConfigureConnectedAnchor(value);
}
float Joint_get_breakForce(MonoObject* self)
{
    return JointOf(self).GetBreakForce();
}
void Joint_set_breakForce(MonoObject* self, float value)
{
    JointOf(self).SetBreakForce(value);
}
float Joint_get_breakTorque(MonoObject* self)
{
    return JointOf(self).GetBreakTorque();
}
void Joint_set_breakTorque(MonoObject* self, float value)
{
    JointOf(self).SetBreakTorque(value);
}
bool Joint_get_enableCollision(MonoObject* self)
{
    return JointOf(self).GetEnableCollision();
}
void Joint_set_enableCollision(MonoObject* self, bool value)
{
    JointOf(self).SetEnableCollision(value);
}
bool Joint_get_enablePreprocessing(MonoObject* self)
{
    return JointOf(self).GetEnablePreprocessing();
}
void Joint_set_enablePreprocessing(MonoObject* self, bool value)
{
    JointOf(self).SetEnablePreprocessing(value);
}
void HingeJoint_get_motor(MonoObject* self, JointMotor* value)
{
    *value = Hinge(self).GetMotor();
}
void HingeJoint_set_motor(MonoObject* self, const JointMotor* value)
{
    Hinge(self).SetMotor(*value);
}
void HingeJoint_get_limits(MonoObject* self, JointLimits* value)
{
    *value = Hinge(self).GetLimits();
}
void HingeJoint_set_limits(MonoObject* self, const JointLimits* value)
{
    Hinge(self).SetLimits(*value);
}
void HingeJoint_get_spring(MonoObject* self, JointSpring* value)
{
    *value = Hinge(self).GetSpring();
}
void HingeJoint_set_spring(MonoObject* self, const JointSpring* value)
{
    Hinge(self).SetSpring(*value);
}
bool HingeJoint_get_useMotor(MonoObject* self)
{
    return Hinge(self).GetUseMotor();
}
void HingeJoint_set_useMotor(MonoObject* self, bool value)
{
    Hinge(self).SetUseMotor(value);
}
bool HingeJoint_get_useLimits(MonoObject* self)
{
    return Hinge(self).GetUseLimits();
}
void HingeJoint_set_useLimits(MonoObject* self, bool value)
{
    Hinge(self).SetUseLimits(value);
}
bool HingeJoint_get_useSpring(MonoObject* self)
{
    return Hinge(self).GetUseSpring();
}
void HingeJoint_set_useSpring(MonoObject* self, bool value)
{
    Hinge(self).SetUseSpring(value);
}
float HingeJoint_get_velocity(MonoObject* self)
{
    return Hinge(self).GetVelocity();
}
float HingeJoint_get_angle(MonoObject* self)
{
    return Hinge(self).GetAngle();
}

// ---- Joint forces, halves of one query.
void Joint_get_currentForce(MonoObject* self, Vector3f* value)
{
    Vector3f torque;
    JointOf(self).GetCurrentForces(*value, torque);
}
void Joint_get_currentTorque(MonoObject* self, Vector3f* value)
{
    Vector3f force;
    JointOf(self).GetCurrentForces(force, *value);
}

} // namespace physicsbindings
