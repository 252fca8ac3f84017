// Internal calls of the scripts' 2D joint classes. Getters read the stored values (or the solver's,
// where the joint answers from it); setters hand the value to the joint's own setter, which clamps
// and applies it. A destroyed or missing joint raises the null-reference exception.
#include "Runtime/Physics2D/Physics2DBindings.h"

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
// The wrapper's class may stand for another native class (a script's own component): the class is
// tested, not assumed.
template<class T>
T& JointSelf(MonoObject* self)
{
    T* joint = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (joint == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *joint;
}

struct JointCall
{
    const char* name;
    const void* function;
};

template<class Function>
const void* JointIcall(Function function)
{
    return reinterpret_cast<const void*>(function);
}

MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    const int id = JointSelf<Joint2D>(self).GetConnectedBody().GetInstanceID();
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
{
    Joint2D& joint = JointSelf<Joint2D>(self);
    joint.SetConnectedBody(PPtr<Rigidbody2D>(Scripting::GetInstanceIDFor(body)));
}

void Joint2D_GetReactionForce(MonoObject* self, float timeStep, Vector2f* out)
{
    const Vector2f force = JointSelf<Joint2D>(self).GetReactionForce(timeStep);
    *out = force;
}
} // namespace

// A property of type T read by getter and written by setter on klass.
#define JOINT2D_PROPERTY(klass, name, T, getter, setter)                                                               \
    {"TavloEngine." #klass "::get_" #name,                                                                             \
     JointIcall(+[](MonoObject* self) -> T { return JointSelf<klass>(self).getter(); })},                              \
    {                                                                                                                  \
        "TavloEngine." #klass "::set_" #name,                                                                          \
            JointIcall(+[](MonoObject* self, T value) { JointSelf<klass>(self).setter(value); })                       \
    }
#define JOINT2D_GETTER(klass, name, T, getter)                                                                         \
    {                                                                                                                  \
        "TavloEngine." #klass "::get_" #name,                                                                          \
            JointIcall(+[](MonoObject* self) -> T { return JointSelf<klass>(self).getter(); })                         \
    }
// A value struct (or vector) crossing by reference.
#define JOINT2D_STRUCT(klass, name, T, getter, setter)                                                                 \
    {"TavloEngine." #klass "::INTERNAL_get_" #name,                                                                    \
     JointIcall(+[](MonoObject* self, T* out) { *out = JointSelf<klass>(self).getter(); })},                           \
    {                                                                                                                  \
        "TavloEngine." #klass "::INTERNAL_set_" #name,                                                                 \
            JointIcall(+[](MonoObject* self, const T* value) { JointSelf<klass>(self).setter(*value); })               \
    }
// A call given the managed time step.
#define JOINT2D_STEP_CALL(klass, name, function)                                                                       \
    {                                                                                                                  \
        "TavloEngine." #klass "::INTERNAL_CALL_" #name,                                                                \
            JointIcall(+[](MonoObject* self, float timeStep) { return JointSelf<klass>(self).function(timeStep); })    \
    }

void RegisterJoint2DInternalCalls()
{
    static const JointCall kCalls[] = {
        {"TavloEngine.Joint2D::get_connectedBody", JointIcall(&Joint2D_get_connectedBody)},
        {"TavloEngine.Joint2D::set_connectedBody", JointIcall(&Joint2D_set_connectedBody)},
        JOINT2D_PROPERTY(Joint2D, enableCollision, bool, GetEnableCollision, SetEnableCollision),
        JOINT2D_PROPERTY(Joint2D, breakForce, float, GetBreakForce, SetBreakForce),
        JOINT2D_PROPERTY(Joint2D, breakTorque, float, GetBreakTorque, SetBreakTorque),
        {"TavloEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce", JointIcall(&Joint2D_GetReactionForce)},
        JOINT2D_STEP_CALL(Joint2D, GetReactionTorque, GetReactionTorque),

        JOINT2D_STRUCT(AnchoredJoint2D, anchor, Vector2f, GetAnchor, SetAnchor),
        JOINT2D_STRUCT(AnchoredJoint2D, connectedAnchor, Vector2f, GetConnectedAnchor, SetConnectedAnchor),
        JOINT2D_PROPERTY(AnchoredJoint2D, autoConfigureConnectedAnchor, bool, GetAutoConfigureConnectedAnchor,
                         SetAutoConfigureConnectedAnchor),

        JOINT2D_PROPERTY(SpringJoint2D, autoConfigureDistance, bool, GetAutoConfigureDistance,
                         SetAutoConfigureDistance),
        JOINT2D_PROPERTY(SpringJoint2D, distance, float, GetDistance, SetDistance),
        JOINT2D_PROPERTY(SpringJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio),
        JOINT2D_PROPERTY(SpringJoint2D, frequency, float, GetFrequency, SetFrequency),

        JOINT2D_PROPERTY(DistanceJoint2D, autoConfigureDistance, bool, GetAutoConfigureDistance,
                         SetAutoConfigureDistance),
        JOINT2D_PROPERTY(DistanceJoint2D, distance, float, GetDistance, SetDistance),
        JOINT2D_PROPERTY(DistanceJoint2D, maxDistanceOnly, bool, GetMaxDistanceOnly, SetMaxDistanceOnly),

        JOINT2D_PROPERTY(FrictionJoint2D, maxForce, float, GetMaxForce, SetMaxForce),
        JOINT2D_PROPERTY(FrictionJoint2D, maxTorque, float, GetMaxTorque, SetMaxTorque),

        JOINT2D_PROPERTY(HingeJoint2D, useMotor, bool, GetUseMotor, SetUseMotor),
        JOINT2D_PROPERTY(HingeJoint2D, useLimits, bool, GetUseLimits, SetUseLimits),
        JOINT2D_STRUCT(HingeJoint2D, motor, JointMotor2D, GetMotor, SetMotor),
        JOINT2D_STRUCT(HingeJoint2D, limits, JointAngleLimits2D, GetLimits, SetLimits),
        JOINT2D_GETTER(HingeJoint2D, limitState, int, GetLimitState),
        JOINT2D_GETTER(HingeJoint2D, referenceAngle, float, GetReferenceAngle),
        JOINT2D_GETTER(HingeJoint2D, jointAngle, float, GetJointAngle),
        JOINT2D_GETTER(HingeJoint2D, jointSpeed, float, GetJointSpeed),
        JOINT2D_STEP_CALL(HingeJoint2D, GetMotorTorque, GetMotorTorque),

        JOINT2D_PROPERTY(RelativeJoint2D, maxForce, float, GetMaxForce, SetMaxForce),
        JOINT2D_PROPERTY(RelativeJoint2D, maxTorque, float, GetMaxTorque, SetMaxTorque),
        JOINT2D_PROPERTY(RelativeJoint2D, correctionScale, float, GetCorrectionScale, SetCorrectionScale),
        JOINT2D_PROPERTY(RelativeJoint2D, autoConfigureOffset, bool, GetAutoConfigureOffset, SetAutoConfigureOffset),
        JOINT2D_STRUCT(RelativeJoint2D, linearOffset, Vector2f, GetLinearOffset, SetLinearOffset),
        JOINT2D_PROPERTY(RelativeJoint2D, angularOffset, float, GetAngularOffset, SetAngularOffset),
        {"TavloEngine.RelativeJoint2D::INTERNAL_get_target",
         JointIcall(+[](MonoObject* self, Vector2f* out) { *out = JointSelf<RelativeJoint2D>(self).GetTarget(); })},

        JOINT2D_PROPERTY(SliderJoint2D, autoConfigureAngle, bool, GetAutoConfigureAngle, SetAutoConfigureAngle),
        JOINT2D_PROPERTY(SliderJoint2D, angle, float, GetAngle, SetAngle),
        JOINT2D_PROPERTY(SliderJoint2D, useMotor, bool, GetUseMotor, SetUseMotor),
        JOINT2D_PROPERTY(SliderJoint2D, useLimits, bool, GetUseLimits, SetUseLimits),
        JOINT2D_STRUCT(SliderJoint2D, motor, JointMotor2D, GetMotor, SetMotor),
        JOINT2D_STRUCT(SliderJoint2D, limits, JointTranslationLimits2D, GetLimits, SetLimits),
        JOINT2D_GETTER(SliderJoint2D, limitState, int, GetLimitState),
        JOINT2D_GETTER(SliderJoint2D, referenceAngle, float, GetReferenceAngle),
        JOINT2D_GETTER(SliderJoint2D, jointTranslation, float, GetJointTranslation),
        JOINT2D_GETTER(SliderJoint2D, jointSpeed, float, GetJointSpeed),
        JOINT2D_STEP_CALL(SliderJoint2D, GetMotorForce, GetMotorForce),

        JOINT2D_STRUCT(TargetJoint2D, anchor, Vector2f, GetAnchor, SetAnchor),
        JOINT2D_STRUCT(TargetJoint2D, target, Vector2f, GetTarget, SetTarget),
        JOINT2D_PROPERTY(TargetJoint2D, autoConfigureTarget, bool, GetAutoConfigureTarget, SetAutoConfigureTarget),
        JOINT2D_PROPERTY(TargetJoint2D, maxForce, float, GetMaxForce, SetMaxForce),
        JOINT2D_PROPERTY(TargetJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio),
        JOINT2D_PROPERTY(TargetJoint2D, frequency, float, GetFrequency, SetFrequency),

        JOINT2D_PROPERTY(FixedJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio),
        JOINT2D_PROPERTY(FixedJoint2D, frequency, float, GetFrequency, SetFrequency),
        JOINT2D_GETTER(FixedJoint2D, referenceAngle, float, GetReferenceAngle),

        JOINT2D_STRUCT(WheelJoint2D, suspension, JointSuspension2D, GetSuspension, SetSuspension),
        JOINT2D_PROPERTY(WheelJoint2D, useMotor, bool, GetUseMotor, SetUseMotor),
        JOINT2D_STRUCT(WheelJoint2D, motor, JointMotor2D, GetMotor, SetMotor),
        JOINT2D_GETTER(WheelJoint2D, jointTranslation, float, GetJointTranslation),
        JOINT2D_GETTER(WheelJoint2D, jointSpeed, float, GetJointSpeed),
        JOINT2D_STEP_CALL(WheelJoint2D, GetMotorTorque, GetMotorTorque),
    };
    for (const JointCall& call : kCalls)
        scripting_add_internal_call(call.name, call.function);
}
#undef JOINT2D_PROPERTY
#undef JOINT2D_GETTER
#undef JOINT2D_STRUCT
#undef JOINT2D_STEP_CALL
