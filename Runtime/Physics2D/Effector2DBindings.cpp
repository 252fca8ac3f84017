// Internal calls of the scripts' 2D effector classes. Getters read the stored values; setters hand
// the value to the effector's own setter, which clamps it. An enumeration from a script outside its
// values is refused with an error and the stored value kept, so that none reaches an update that has
// no case for it. A destroyed or missing effector raises the null-reference exception.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"

namespace
{
// Whether a script's enumeration value is one of the count values; an error names the property.
bool EffectorEnumAccepted(const Effector2D& effector, const char* property, int value, int count)
{
    // The enumerations used below start at 0 and have no gaps, so one half-open range covers each
    // of them: with a count of 3, the values 0, 1 and 2 pass while -1 and 3 are refused. The test
    // is made on the plain int, before the setter's cast, so no enumeration object ever holds a
    // value without a name.
    if (value >= 0 && value < count)
        return true;
    // The message takes the class name from the effector itself and the property name from the
    // macro's stringized argument, so setting forceMode to 7 names both forceMode and the value 7.
    // The instance ID ties the error to that one object. The formatted string is a temporary that
    // lives until the end of the whole call, which is long enough for c_str().
    ErrorStringObject(
        Format("Invalid value %d for the %s of the %s.", value, property, effector.GetClassName()).c_str(),
        effector.GetInstanceID());
    // On false the setter's lambda returns without calling the effector, so a later get still
    // gives the value stored before.
    return false;
}

// Bool results cross as 0 or 1.
template<class T, bool (T::*Getter)() const>
int EffectorFlag(MonoObject* self)
{
    // The getter is a template argument, so each property becomes its own plain function with
    // nothing to capture, which is the form an internal call needs. A pointer to a virtual member
    // still dispatches on the object: the Effector2D entry for RequiresCollider therefore answers
    // with the concrete effector's override.
    return (Binding2DSelf<T>(self).*Getter)() ? 1 : 0;
}
} // namespace

// An enumeration property: refused outside [0, count).
#define EFFECTOR2D_ENUM(klass, name, Enum, count, getter, setter)                                                      \
    {"TavloEngine." #klass "::get_" #name,                                                                             \
     Binding2DIcall(+[](MonoObject* self) -> int { return Binding2DSelf<klass>(self).getter(); })},                    \
    {                                                                                                                  \
        "TavloEngine." #klass "::set_" #name,                                                                          \
            Binding2DIcall(+[](MonoObject* self, int value)                                                            \
                           {                                                                                           \
                               klass& effector = Binding2DSelf<klass>(self);                                           \
                               if (EffectorEnumAccepted(effector, #name, value, count))                                \
                                   effector.setter(Enum(value));                                                       \
                           })                                                                                          \
    }
// A flag property as two table elements, a getter and a setter, joined by the comma between the
// brace pairs. The stringized names build the key: SurfaceEffector2D with useBounce gives
// TavloEngine.SurfaceEffector2D::get_useBounce and the matching set_useBounce. The unary plus
// turns the captureless lambda into a plain function pointer. No range check is needed, as both
// values of a bool are valid.
#define EFFECTOR2D_FLAG(klass, name, getter, setter)                                                                   \
    {"TavloEngine." #klass "::get_" #name, Binding2DIcall(&EffectorFlag<klass, &klass::getter>)},                      \
    {                                                                                                                  \
        "TavloEngine." #klass "::set_" #name,                                                                          \
            Binding2DIcall(+[](MonoObject* self, bool value) { Binding2DSelf<klass>(self).setter(value); })            \
    }

// Mono finds an internal call by its full name, so this has to run before a script first uses one
// of these properties. The compiler cannot compare the names with the script side: a misspelt or
// absent entry shows up only when a script calls that property.
void RegisterEffector2DInternalCalls()
{
    // The table is static, so the names and function pointers in it outlive this call. The counts
    // given to EFFECTOR2D_ENUM are written by hand and belong to the enumerations in Effector2D.h:
    // a third value in EffectorSelection2D needs each 2 here raised to 3, or scripts that set it
    // are refused. The three entries written out with a getter alone ask virtual methods of the
    // effector and have nothing to set.
    static const Binding2DCall kCalls[] = {
        EFFECTOR2D_FLAG(Effector2D, useColliderMask, GetUseColliderMask, SetUseColliderMask),
        BINDING2D_PROPERTY(Effector2D, colliderMask, int, GetColliderMask, SetColliderMask),
        {"TavloEngine.Effector2D::get_requiresCollider",
         Binding2DIcall(&EffectorFlag<Effector2D, &Effector2D::RequiresCollider>)},
        {"TavloEngine.Effector2D::get_designedForTrigger",
         Binding2DIcall(&EffectorFlag<Effector2D, &Effector2D::DesignedForTrigger>)},
        {"TavloEngine.Effector2D::get_designedForNonTrigger",
         Binding2DIcall(&EffectorFlag<Effector2D, &Effector2D::DesignedForNonTrigger>)},

        BINDING2D_PROPERTY(AreaEffector2D, forceAngle, float, GetForceAngle, SetForceAngle),
        EFFECTOR2D_FLAG(AreaEffector2D, useGlobalAngle, GetUseGlobalAngle, SetUseGlobalAngle),
        BINDING2D_PROPERTY(AreaEffector2D, forceMagnitude, float, GetForceMagnitude, SetForceMagnitude),
        BINDING2D_PROPERTY(AreaEffector2D, forceVariation, float, GetForceVariation, SetForceVariation),
        BINDING2D_PROPERTY(AreaEffector2D, drag, float, GetDrag, SetDrag),
        BINDING2D_PROPERTY(AreaEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag),
        EFFECTOR2D_ENUM(AreaEffector2D, forceTarget, EffectorSelection2D, 2, GetForceTarget, SetForceTarget),

        BINDING2D_PROPERTY(BuoyancyEffector2D, surfaceLevel, float, GetSurfaceLevel, SetSurfaceLevel),
        BINDING2D_PROPERTY(BuoyancyEffector2D, density, float, GetDensity, SetDensity),
        BINDING2D_PROPERTY(BuoyancyEffector2D, linearDrag, float, GetLinearDrag, SetLinearDrag),
        BINDING2D_PROPERTY(BuoyancyEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag),
        BINDING2D_PROPERTY(BuoyancyEffector2D, flowAngle, float, GetFlowAngle, SetFlowAngle),
        BINDING2D_PROPERTY(BuoyancyEffector2D, flowMagnitude, float, GetFlowMagnitude, SetFlowMagnitude),
        BINDING2D_PROPERTY(BuoyancyEffector2D, flowVariation, float, GetFlowVariation, SetFlowVariation),

        BINDING2D_PROPERTY(PointEffector2D, forceMagnitude, float, GetForceMagnitude, SetForceMagnitude),
        BINDING2D_PROPERTY(PointEffector2D, forceVariation, float, GetForceVariation, SetForceVariation),
        BINDING2D_PROPERTY(PointEffector2D, distanceScale, float, GetDistanceScale, SetDistanceScale),
        BINDING2D_PROPERTY(PointEffector2D, drag, float, GetDrag, SetDrag),
        BINDING2D_PROPERTY(PointEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag),
        EFFECTOR2D_ENUM(PointEffector2D, forceSource, EffectorSelection2D, 2, GetForceSource, SetForceSource),
        EFFECTOR2D_ENUM(PointEffector2D, forceTarget, EffectorSelection2D, 2, GetForceTarget, SetForceTarget),
        EFFECTOR2D_ENUM(PointEffector2D, forceMode, EffectorForceMode2D, 3, GetForceMode, SetForceMode),

        EFFECTOR2D_FLAG(PlatformEffector2D, useOneWay, GetUseOneWay, SetUseOneWay),
        EFFECTOR2D_FLAG(PlatformEffector2D, useOneWayGrouping, GetUseOneWayGrouping, SetUseOneWayGrouping),
        EFFECTOR2D_FLAG(PlatformEffector2D, useSideFriction, GetUseSideFriction, SetUseSideFriction),
        EFFECTOR2D_FLAG(PlatformEffector2D, useSideBounce, GetUseSideBounce, SetUseSideBounce),
        BINDING2D_PROPERTY(PlatformEffector2D, surfaceArc, float, GetSurfaceArc, SetSurfaceArc),
        BINDING2D_PROPERTY(PlatformEffector2D, sideArc, float, GetSideArc, SetSideArc),
        BINDING2D_PROPERTY(PlatformEffector2D, rotationalOffset, float, GetRotationalOffset, SetRotationalOffset),

        BINDING2D_PROPERTY(SurfaceEffector2D, speed, float, GetSpeed, SetSpeed),
        BINDING2D_PROPERTY(SurfaceEffector2D, speedVariation, float, GetSpeedVariation, SetSpeedVariation),
        BINDING2D_PROPERTY(SurfaceEffector2D, forceScale, float, GetForceScale, SetForceScale),
        EFFECTOR2D_FLAG(SurfaceEffector2D, useContactForce, GetUseContactForce, SetUseContactForce),
        EFFECTOR2D_FLAG(SurfaceEffector2D, useFriction, GetUseFriction, SetUseFriction),
        EFFECTOR2D_FLAG(SurfaceEffector2D, useBounce, GetUseBounce, SetUseBounce),
    };
    // The loop takes its length from the array, so a property added to the table is registered
    // without a change here. The name is the whole key of an entry, so each name may appear once
    // only.
    for (const Binding2DCall& call : kCalls)
        scripting_add_internal_call(call.name, call.function);
}
#undef EFFECTOR2D_ENUM
#undef EFFECTOR2D_FLAG
