// Internal calls of the scripts' 2D joint classes. Getters read the stored values (or the solver's,
// where the joint answers from it); setters hand the value to the joint's own setter, which clamps
// and applies it. A destroyed or missing joint raises the null-reference exception.
#include "Runtime/Physics2D/Physics2DBindings.h"

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
// Gives scripts the wrapper of the body this joint is connected to, or null when none is named, in
// which case the joint holds its own body to the ground. It works from the instance ID stored in
// the joint's PPtr and asks nothing of the solver, so the answer is the same whether or not a
// solver joint exists at the moment.
MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    // Only the ID is taken from the PPtr; the Rigidbody2D it refers to is not resolved here.
    const int id = Binding2DSelf<Joint2D>(self).GetConnectedBody().GetInstanceID();
    // ID 0 means no body was assigned, so it becomes a managed null without a wrapper lookup; any
    // other ID, negative ones included, goes to the lookup.
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

// Turns the managed body into an instance ID and passes it on as a PPtr, so no Rigidbody2D pointer
// is handled at this level. The change must go through SetConnectedBody, not straight into the
// field, because the joint also tracks the ID it last saw in m_PreviousConnectedBody.
void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // The joint is resolved before the body argument is looked at, so a missing joint raises
    // whatever body was passed.
    Joint2D& joint = Binding2DSelf<Joint2D>(self);
    joint.SetConnectedBody(PPtr<Rigidbody2D>(Scripting::GetInstanceIDFor(body)));
}

// Returns the vector through an out pointer instead of by value, so the managed declaration must
// pass a Vector2f by reference as its last argument. The step matters because Box2D derives a
// reaction from an impulse over time: an impulse of 0.2 over a step of 0.02 is a force of 10. A
// step of 0 or 0.00005 is under the joint's 0.0001 threshold and gives (0, 0).
void Joint2D_GetReactionForce(MonoObject* self, float timeStep, Vector2f* out)
{
    // The result is complete in a local before out is written, so a raised exception leaves the
    // caller's vector as it was.
    const Vector2f force = Binding2DSelf<Joint2D>(self).GetReactionForce(timeStep);
    *out = force;
}
} // namespace

// A call given the managed time step.
#define JOINT2D_STEP_CALL(klass, name, function)                                                                       \
    {                                                                                                                  \
        "TavloEngine." #klass "::INTERNAL_CALL_" #name, Binding2DIcall(+[](MonoObject* self, float timeStep) {         \
            return Binding2DSelf<klass>(self).function(timeStep);                                                      \
        })                                                                                                             \
    }

// Must run before a script first uses one of these members, since Mono finds an internal call by
// its name string. Each string has to match the managed namespace, class and method exactly;
// renaming one side alone still compiles and fails only when the script makes the call.
void RegisterJoint2DInternalCalls()
{
    // Binding2DIcall gives functions of different signatures one common type, so the compiler
    // cannot check an entry against its managed declaration; change both together.
    // JOINT2D_STEP_CALL(Joint2D, GetReactionTorque, GetReactionTorque) registers
    // "TavloEngine.Joint2D::INTERNAL_CALL_GetReactionTorque", and its unary plus turns the
    // captureless lambda into a plain function pointer. Reaction force is spelled out because its
    // name has another prefix and it returns through a pointer. Base class entries serve derived
    // joints too: a hinge's breakForce uses the Joint2D one, while distance is listed for both
    // spring and distance joints because the class is part of the name.
    static const Binding2DCall kCalls[] = {
        {"TavloEngine.Joint2D::get_connectedBody", Binding2DIcall(&Joint2D_get_connectedBody)},
        {"TavloEngine.Joint2D::set_connectedBody", Binding2DIcall(&Joint2D_set_connectedBody)},
        BINDING2D_PROPERTY(Joint2D, enableCollision, bool, GetEnableCollision, SetEnableCollision),
        BINDING2D_PROPERTY(Joint2D, breakForce, float, GetBreakForce, SetBreakForce),
        BINDING2D_PROPERTY(Joint2D, breakTorque, float, GetBreakTorque, SetBreakTorque),
        {"TavloEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce", Binding2DIcall(&Joint2D_GetReactionForce)},
        JOINT2D_STEP_CALL(Joint2D, GetReactionTorque, GetReactionTorque),

        BINDING2D_STRUCT(AnchoredJoint2D, anchor, Vector2f, GetAnchor, SetAnchor),
        BINDING2D_STRUCT(AnchoredJoint2D, connectedAnchor, Vector2f, GetConnectedAnchor, SetConnectedAnchor),
        BINDING2D_PROPERTY(AnchoredJoint2D, autoConfigureConnectedAnchor, bool, GetAutoConfigureConnectedAnchor,
                           SetAutoConfigureConnectedAnchor),

        BINDING2D_PROPERTY(SpringJoint2D, autoConfigureDistance, bool, GetAutoConfigureDistance,
                           SetAutoConfigureDistance),
        BINDING2D_PROPERTY(SpringJoint2D, distance, float, GetDistance, SetDistance),
        BINDING2D_PROPERTY(SpringJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio),
        BINDING2D_PROPERTY(SpringJoint2D, frequency, float, GetFrequency, SetFrequency),

        BINDING2D_PROPERTY(DistanceJoint2D, autoConfigureDistance, bool, GetAutoConfigureDistance,
                           SetAutoConfigureDistance),
        BINDING2D_PROPERTY(DistanceJoint2D, distance, float, GetDistance, SetDistance),
        BINDING2D_PROPERTY(DistanceJoint2D, maxDistanceOnly, bool, GetMaxDistanceOnly, SetMaxDistanceOnly),

        BINDING2D_PROPERTY(FrictionJoint2D, maxForce, float, GetMaxForce, SetMaxForce),
        BINDING2D_PROPERTY(FrictionJoint2D, maxTorque, float, GetMaxTorque, SetMaxTorque),

        BINDING2D_PROPERTY(HingeJoint2D, useMotor, bool, GetUseMotor, SetUseMotor),
        BINDING2D_PROPERTY(HingeJoint2D, useLimits, bool, GetUseLimits, SetUseLimits),
        BINDING2D_STRUCT(HingeJoint2D, motor, JointMotor2D, GetMotor, SetMotor),
        BINDING2D_STRUCT(HingeJoint2D, limits, JointAngleLimits2D, GetLimits, SetLimits),
        BINDING2D_GETTER(HingeJoint2D, limitState, int, GetLimitState),
        BINDING2D_GETTER(HingeJoint2D, referenceAngle, float, GetReferenceAngle),
        BINDING2D_GETTER(HingeJoint2D, jointAngle, float, GetJointAngle),
        BINDING2D_GETTER(HingeJoint2D, jointSpeed, float, GetJointSpeed),
        JOINT2D_STEP_CALL(HingeJoint2D, GetMotorTorque, GetMotorTorque),

        BINDING2D_PROPERTY(RelativeJoint2D, maxForce, float, GetMaxForce, SetMaxForce),
        BINDING2D_PROPERTY(RelativeJoint2D, maxTorque, float, GetMaxTorque, SetMaxTorque),
        BINDING2D_PROPERTY(RelativeJoint2D, correctionScale, float, GetCorrectionScale, SetCorrectionScale),
        BINDING2D_PROPERTY(RelativeJoint2D, autoConfigureOffset, bool, GetAutoConfigureOffset, SetAutoConfigureOffset),
        BINDING2D_STRUCT(RelativeJoint2D, linearOffset, Vector2f, GetLinearOffset, SetLinearOffset),
        BINDING2D_PROPERTY(RelativeJoint2D, angularOffset, float, GetAngularOffset, SetAngularOffset),
        {"TavloEngine.RelativeJoint2D::INTERNAL_get_target", Binding2DIcall(+[](MonoObject* self, Vector2f* out) {
             *out = Binding2DSelf<RelativeJoint2D>(self).GetTarget();
         })},

        BINDING2D_PROPERTY(SliderJoint2D, autoConfigureAngle, bool, GetAutoConfigureAngle, SetAutoConfigureAngle),
        BINDING2D_PROPERTY(SliderJoint2D, angle, float, GetAngle, SetAngle),
        BINDING2D_PROPERTY(SliderJoint2D, useMotor, bool, GetUseMotor, SetUseMotor),
        BINDING2D_PROPERTY(SliderJoint2D, useLimits, bool, GetUseLimits, SetUseLimits),
        BINDING2D_STRUCT(SliderJoint2D, motor, JointMotor2D, GetMotor, SetMotor),
        BINDING2D_STRUCT(SliderJoint2D, limits, JointTranslationLimits2D, GetLimits, SetLimits),
        BINDING2D_GETTER(SliderJoint2D, limitState, int, GetLimitState),
        BINDING2D_GETTER(SliderJoint2D, referenceAngle, float, GetReferenceAngle),
        BINDING2D_GETTER(SliderJoint2D, jointTranslation, float, GetJointTranslation),
        BINDING2D_GETTER(SliderJoint2D, jointSpeed, float, GetJointSpeed),
        JOINT2D_STEP_CALL(SliderJoint2D, GetMotorForce, GetMotorForce),

        BINDING2D_STRUCT(TargetJoint2D, anchor, Vector2f, GetAnchor, SetAnchor),
        BINDING2D_STRUCT(TargetJoint2D, target, Vector2f, GetTarget, SetTarget),
        BINDING2D_PROPERTY(TargetJoint2D, autoConfigureTarget, bool, GetAutoConfigureTarget, SetAutoConfigureTarget),
        BINDING2D_PROPERTY(TargetJoint2D, maxForce, float, GetMaxForce, SetMaxForce),
        BINDING2D_PROPERTY(TargetJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio),
        BINDING2D_PROPERTY(TargetJoint2D, frequency, float, GetFrequency, SetFrequency),

        BINDING2D_PROPERTY(FixedJoint2D, dampingRatio, float, GetDampingRatio, SetDampingRatio),
        BINDING2D_PROPERTY(FixedJoint2D, frequency, float, GetFrequency, SetFrequency),
        BINDING2D_GETTER(FixedJoint2D, referenceAngle, float, GetReferenceAngle),

        BINDING2D_STRUCT(WheelJoint2D, suspension, JointSuspension2D, GetSuspension, SetSuspension),
        BINDING2D_PROPERTY(WheelJoint2D, useMotor, bool, GetUseMotor, SetUseMotor),
        BINDING2D_STRUCT(WheelJoint2D, motor, JointMotor2D, GetMotor, SetMotor),
        BINDING2D_GETTER(WheelJoint2D, jointTranslation, float, GetJointTranslation),
        BINDING2D_GETTER(WheelJoint2D, jointSpeed, float, GetJointSpeed),
        JOINT2D_STEP_CALL(WheelJoint2D, GetMotorTorque, GetMotorTorque),
    };
    // Walks the whole table by its own size, so a new binding needs only a new entry above. The
    // order of entries does not matter as long as their names are distinct.
    for (const Binding2DCall& call : kCalls)
        scripting_add_internal_call(call.name, call.function);
}
#undef JOINT2D_STEP_CALL
