// Internal calls of the scripts' 2D components (Rigidbody2D, Collider2D and its box, circle and
// capsule shapes, PhysicsMaterial2D) and of the Physics2D class's settings, layer and touching
// calls. Getters read the stored values; setters hand the value unchanged to the component's (or
// the settings') own setter, which clamps and applies it.
#include "Runtime/Physics2D/Physics2DBindings.h"

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"

namespace
{
// An object argument: null when missing, destroyed or not a collider.
Collider2D* ColliderArgument(MonoObject* wrapper)
{
    // The wrapper yields its native object and the cast checks the type, so a script object of
    // another kind ends as null instead of being read as a collider.
    return dynamic_pptr_cast<Collider2D>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
}

MonoObject* WrapperOf(const Object* object)
{
    // The wrapper is reached through the object's instance identifier, not its address. A null
    // object gives a null reference, which is how getters report a missing material or body.
    return object != nullptr ? Scripting::GetScriptingWrapperForInstanceID(object->GetInstanceID()) : nullptr;
}

// Bool results cross as 0 or 1 whatever the native bool's bytes.
template<class T>
int Rigidbody2D_IsSleeping(MonoObject* self)
{
    // Also serves as the base of IsAwake, whose table entry calls it and swaps the answer: 0
    // becomes 1 and 1 becomes 0. The two calls therefore cannot disagree about one body.
    return Binding2DSelf<T>(self).IsSleeping() ? 1 : 0;
}

// The struct result goes through a pointer to the caller's storage instead of the return value,
// the convention the other struct getters in the table share.
void Rigidbody2D_get_position(MonoObject* self, Vector2f* out)
{
    *out = Binding2DSelf<Rigidbody2D>(self).GetPosition();
}

// A point transform: the input by reference, the output written to the caller's struct.
template<Vector2f (Rigidbody2D::*Transform)(const Vector2f&) const>
void Rigidbody2D_PointCall(MonoObject* self, const Vector2f* in, Vector2f* out)
{
    *out = (Binding2DSelf<Rigidbody2D>(self).*Transform)(*in);
}

// The settings of the game; a game without them answers the type's default and ignores the write.
template<class T, T (Physics2DSettings::*Getter)() const>
T SettingsGet()
{
    // The settings are looked up on each call and not cached, so the answer comes from whichever
    // settings object is current.
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // For the types used in the table T() is 0, 0.0f or false. Without settings,
    // velocityIterations therefore reads 0 and queriesHitTriggers reads false.
    return settings != nullptr ? (settings->*Getter)() : T();
}

// The setter is a template argument, so each property gets a plain function of its own, as the
// call table needs. T must match the setter's parameter type exactly, or the member pointer does
// not fit.
template<class T, void (Physics2DSettings::*Setter)(T)>
void SettingsSet(T value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*Setter)(value);
}

// The struct counterpart of SettingsGet, for getters that return a reference. The value is copied
// into the caller's struct, so scripts do not hold a reference into the settings.
template<class T, const T& (Physics2DSettings::*Getter)() const>
void SettingsGetStruct(T* out)
{
    // The output is written in both cases; a caller's struct is not left with its earlier contents
    // when there are no settings.
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *out = settings != nullptr ? (settings->*Getter)() : T();
}

// Takes the address of the caller's struct and passes the value on by reference. The pointer is
// read only when settings exist.
template<class T, void (Physics2DSettings::*Setter)(const T&)>
void SettingsSetStruct(const T* value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        (settings->*Setter)(*value);
}

// Both arguments are resolved to colliders only if there is a physics manager. A null from
// ColliderArgument is passed on as null; this function does not test for it, unlike the touching
// calls below.
void Physics2D_IgnoreCollision(MonoObject* a, MonoObject* b, bool ignore)
{
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->IgnoreCollision(ColliderArgument(a), ColliderArgument(b), ignore);
}

int Physics2D_GetIgnoreCollision(MonoObject* a, MonoObject* b)
{
    const Physics2DManager* manager = GetPhysicsManager2D();
    // The && binds tighter than the conditional, so the manager is tested before it is asked.
    // Without one the answer is 0, meaning the pair is not ignored.
    return manager != nullptr && manager->GetIgnoreCollision(ColliderArgument(a), ColliderArgument(b)) ? 1 : 0;
}

// The layer rule is kept by the settings, while the rule for a single pair of colliders goes to
// the manager. Both layer numbers are handed over as given.
void Physics2D_IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->IgnoreLayerCollision(layer1, layer2, ignore);
}

int Physics2D_GetIgnoreLayerCollision(int layer1, int layer2)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings the answer is 0: no pair of layers is reported as ignored.
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2) ? 1 : 0;
}

void Physics2D_SetLayerCollisionMask(int layer, int mask)
{
    // Scripts pass the mask as a signed integer. The cast keeps its bits, so -1 arrives as
    // 0xFFFFFFFF with all 32 layers set.
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetLayerCollisionMask(layer, uint32_t(mask));
}

int Physics2D_GetLayerCollisionMask(int layer)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // The reverse of the setter's cast: a stored 0xFFFFFFFF is read back as -1, so a mask survives
    // the round trip bit for bit. Without settings the mask reads 0, with no layer set.
    return settings != nullptr ? int(settings->GetLayerCollisionMask(layer)) : 0;
}

int Physics2D_IsTouching(MonoObject* a, MonoObject* b)
{
    const Physics2DManager* manager = GetPhysicsManager2D();
    const Collider2D* first = ColliderArgument(a);
    const Collider2D* second = ColliderArgument(b);
    // All three pointers have to be there before the manager is asked. A missing or destroyed
    // collider therefore answers 0 instead of failing.
    return manager != nullptr && first != nullptr && second != nullptr && manager->IsTouching(first, second) ? 1 : 0;
}

// The managed constructor's hook: a new material, reset to its defaults and awake, named and bound
// to the wrapper.
void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    // The static cast relies on the type handed to Produce being the same class; change the two
    // together.
    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // If no object could be made, the wrapper is left unconnected and the function ends without
    // reporting anything.
    if (material == nullptr)
        return;
    SmartResetObject(*material);
    // Set after the reset, so the reset cannot replace it. The converted string is a temporary
    // that lives until the end of this statement, which covers the SetName call but no later use
    // of its c_str pointer.
    material->SetName(MonoStringToCpp(name).c_str());
    // Connected last, when the material has been reset and named, so a script reaching it through
    // the wrapper finds it complete.
    Scripting::ConnectScriptingWrapperToObject(self, material);
}

// The mask goes to the manager as the signed value scripts pass. As in IsTouching, a null collider
// or an absent manager answers 0.
int Physics2D_IsTouchingLayers(MonoObject* collider, int layerMask)
{
    const Physics2DManager* manager = GetPhysicsManager2D();
    const Collider2D* self = ColliderArgument(collider);
    return manager != nullptr && self != nullptr && manager->IsTouchingLayers(self, layerMask) ? 1 : 0;
}
} // namespace

// Expands to two table rows, the getter's and the setter's, with a comma between them but none at
// the end, so a use reads like one element of the list. For velocityIterations the names are
// TavloEngine.Physics2D::get_velocityIterations and TavloEngine.Physics2D::set_velocityIterations.
// The first argument is the managed name, and changing it changes the name that is registered.
#define SETTINGS2D_PROPERTY(name, T, getter, setter)                                                                   \
    {"TavloEngine.Physics2D::get_" #name, Binding2DIcall(&SettingsGet<T, &Physics2DSettings::getter>)},                \
    {                                                                                                                  \
        "TavloEngine.Physics2D::set_" #name, Binding2DIcall(&SettingsSet<T, &Physics2DSettings::setter>)               \
    }
// The same pair of rows for values that cross by pointer, under the INTERNAL_get_ and
// INTERNAL_set_ names. Use it when the settings' getter returns a const reference and the setter
// takes one; the simpler macro's member pointer types would not match.
#define SETTINGS2D_STRUCT(name, T, getter, setter)                                                                     \
    {"TavloEngine.Physics2D::INTERNAL_get_" #name, Binding2DIcall(&SettingsGetStruct<T, &Physics2DSettings::getter>)}, \
    {                                                                                                                  \
        "TavloEngine.Physics2D::INTERNAL_set_" #name,                                                                  \
            Binding2DIcall(&SettingsSetStruct<T, &Physics2DSettings::setter>)                                          \
    }
// Makes one row for a transform that takes one point or vector and returns another. GetPoint is
// registered as TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint. The
// member must be const and have the signature Rigidbody2D_PointCall expects, otherwise the row
// does not compile.
#define RIGIDBODY2D_POINT_CALL(name, function)                                                                         \
    {                                                                                                                  \
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_" #name,                                   \
            Binding2DIcall(&Rigidbody2D_PointCall<&Rigidbody2D::function>)                                             \
    }

// Builds the table of names and functions and hands each row to the scripting runtime. Mono finds
// an internal call by its full name, so each string has to match the managed class and method
// exactly; a misspelt name compiles here and shows only when a script makes the call.
void RegisterComponent2DInternalCalls()
{
    // The table is built once, on the first call, and stays for the life of the program. The +
    // before a lambda turns it into a plain function pointer, which is possible only because the
    // lambdas capture nothing. Parameter types must agree with the managed declaration, since the
    // name alone ties the two. The rows fixedAngle and freezeRotation share one getter and setter,
    // so they are two names for a single state.
    static const Binding2DCall kCalls[] = {
        {"TavloEngine.Rigidbody2D::INTERNAL_get_position", Binding2DIcall(&Rigidbody2D_get_position)},
        {"TavloEngine.Rigidbody2D::INTERNAL_set_position", Binding2DIcall(+[](MonoObject* self, const Vector2f* value) {
             // Structs arrive by address, so the vector is read through the pointer and the body's
             // setter gets the value itself.
             Binding2DSelf<Rigidbody2D>(self).SetPosition(*value);
         })},
        BINDING2D_PROPERTY(Rigidbody2D, rotation, float, GetRotation, SetRotation),
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_MovePosition",
         Binding2DIcall(+[](MonoObject* self, const Vector2f* target)
                        { Binding2DSelf<Rigidbody2D>(self).MovePosition(*target); })},
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_MoveRotation",
         Binding2DIcall(+[](MonoObject* self, float angle) { Binding2DSelf<Rigidbody2D>(self).MoveRotation(angle); })},
        BINDING2D_STRUCT(Rigidbody2D, velocity, Vector2f, GetVelocity, SetVelocity),
        BINDING2D_PROPERTY(Rigidbody2D, angularVelocity, float, GetAngularVelocity, SetAngularVelocity),
        BINDING2D_PROPERTY(Rigidbody2D, useAutoMass, bool, GetUseAutoMass, SetUseAutoMass),
        BINDING2D_PROPERTY(Rigidbody2D, mass, float, GetMass, SetMass),
        {"TavloEngine.Rigidbody2D::get_sharedMaterial",
         Binding2DIcall(+[](MonoObject* self) { return WrapperOf(Binding2DSelf<Rigidbody2D>(self).GetMaterial()); })},
        {"TavloEngine.Rigidbody2D::set_sharedMaterial", Binding2DIcall(+[](MonoObject* self, MonoObject* material) {
             // The material is handed over as an instance identifier inside a PPtr, not as a
             // native pointer, so the body refers to it by identity and the reference is resolved
             // when it is needed.
             Binding2DSelf<Rigidbody2D>(self).SetMaterial(
                 PPtr<PhysicsMaterial2D>(Scripting::GetInstanceIDFor(material)));
         })},
        BINDING2D_STRUCT(Rigidbody2D, centerOfMass, Vector2f, GetCenterOfMass, SetCenterOfMass),
        {"TavloEngine.Rigidbody2D::INTERNAL_get_worldCenterOfMass",
         Binding2DIcall(+[](MonoObject* self, Vector2f* out)
                        { *out = Binding2DSelf<Rigidbody2D>(self).GetWorldCenterOfMass(); })},
        BINDING2D_PROPERTY(Rigidbody2D, inertia, float, GetInertia, SetInertia),
        BINDING2D_PROPERTY(Rigidbody2D, drag, float, GetDrag, SetDrag),
        BINDING2D_PROPERTY(Rigidbody2D, angularDrag, float, GetAngularDrag, SetAngularDrag),
        BINDING2D_PROPERTY(Rigidbody2D, gravityScale, float, GetGravityScale, SetGravityScale),
        {"TavloEngine.Rigidbody2D::get_bodyType",
         Binding2DIcall(+[](MonoObject* self) { return int(Binding2DSelf<Rigidbody2D>(self).GetBodyType()); })},
        {"TavloEngine.Rigidbody2D::set_bodyType", Binding2DIcall(+[](MonoObject* self, int type) {
             // Enums cross as plain integers. The cast does not check the number, so whatever the
             // script sent reaches SetBodyType, and the same holds for the other mode setters in
             // this table.
             Binding2DSelf<Rigidbody2D>(self).SetBodyType(Rigidbody2D::BodyType(type));
         })},
        {"TavloEngine.Rigidbody2D::SetDragBehaviour", Binding2DIcall(+[](MonoObject* self, bool dragging) {
             Binding2DSelf<Rigidbody2D>(self).SetDragBehaviour(dragging);
         })},
        BINDING2D_PROPERTY(Rigidbody2D, useFullKinematicContacts, bool, GetUseFullKinematicContacts,
                           SetUseFullKinematicContacts),
        BINDING2D_PROPERTY(Rigidbody2D, fixedAngle, bool, GetFreezeRotation, SetFreezeRotation),
        BINDING2D_PROPERTY(Rigidbody2D, freezeRotation, bool, GetFreezeRotation, SetFreezeRotation),
        BINDING2D_PROPERTY(Rigidbody2D, constraints, int, GetConstraints, SetConstraints),
        {"TavloEngine.Rigidbody2D::IsSleeping", Binding2DIcall(&Rigidbody2D_IsSleeping<Rigidbody2D>)},
        {"TavloEngine.Rigidbody2D::IsAwake",
         Binding2DIcall(+[](MonoObject* self) { return Rigidbody2D_IsSleeping<Rigidbody2D>(self) == 0 ? 1 : 0; })},
        {"TavloEngine.Rigidbody2D::Sleep",
         Binding2DIcall(+[](MonoObject* self) { Binding2DSelf<Rigidbody2D>(self).SetSleeping(true); })},
        {"TavloEngine.Rigidbody2D::WakeUp",
         Binding2DIcall(+[](MonoObject* self) { Binding2DSelf<Rigidbody2D>(self).SetSleeping(false); })},
        BINDING2D_PROPERTY(Rigidbody2D, simulated, bool, GetSimulated, SetSimulated),
        {"TavloEngine.Rigidbody2D::get_interpolation",
         Binding2DIcall(+[](MonoObject* self) { return int(Binding2DSelf<Rigidbody2D>(self).GetInterpolation()); })},
        {"TavloEngine.Rigidbody2D::set_interpolation", Binding2DIcall(+[](MonoObject* self, int mode) {
             // The managed enum's numbers must equal the native ones, because no mapping stands
             // between them; renumbering one side alone would silently select another mode.
             Binding2DSelf<Rigidbody2D>(self).SetInterpolation(Rigidbody2D::Interpolation(mode));
         })},
        {"TavloEngine.Rigidbody2D::get_sleepMode",
         Binding2DIcall(+[](MonoObject* self) { return int(Binding2DSelf<Rigidbody2D>(self).GetSleepMode()); })},
        {"TavloEngine.Rigidbody2D::set_sleepMode", Binding2DIcall(+[](MonoObject* self, int mode) {
             Binding2DSelf<Rigidbody2D>(self).SetSleepMode(Rigidbody2D::SleepMode(mode));
         })},
        {"TavloEngine.Rigidbody2D::get_collisionDetectionMode", Binding2DIcall(+[](MonoObject* self) {
             // Converted to int explicitly so that the managed side receives a full integer
             // whatever the native enum's underlying type.
             return int(Binding2DSelf<Rigidbody2D>(self).GetCollisionDetectionMode());
         })},
        {"TavloEngine.Rigidbody2D::set_collisionDetectionMode", Binding2DIcall(+[](MonoObject* self, int mode) {
             Binding2DSelf<Rigidbody2D>(self).SetCollisionDetectionMode(Rigidbody2D::CollisionDetectionMode(mode));
         })},
        {"TavloEngine.Rigidbody2D::IsTouching", Binding2DIcall(+[](MonoObject* self, MonoObject* other) {
             // Asks the body, not a single collider of it. The other collider may resolve to null
             // and is then passed on as null.
             return Binding2DSelf<Rigidbody2D>(self).IsTouching(ColliderArgument(other)) ? 1 : 0;
         })},
        {"TavloEngine.Rigidbody2D::IsTouchingLayers", Binding2DIcall(+[](MonoObject* self, int layerMask) {
             return Binding2DSelf<Rigidbody2D>(self).IsTouchingLayers(layerMask) ? 1 : 0;
         })},
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_OverlapPoint",
         Binding2DIcall(+[](MonoObject* self, const Vector2f* point)
                        { return Binding2DSelf<Rigidbody2D>(self).OverlapPoint(*point) ? 1 : 0; })},
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_AddForce",
         Binding2DIcall(+[](MonoObject* self, const Vector2f* force, int mode)
                        { Binding2DSelf<Rigidbody2D>(self).AddForce(*force, Rigidbody2D::ForceMode(mode)); })},
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_AddRelativeForce",
         Binding2DIcall(+[](MonoObject* self, const Vector2f* force, int mode)
                        { Binding2DSelf<Rigidbody2D>(self).AddRelativeForce(*force, Rigidbody2D::ForceMode(mode)); })},
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_AddForceAtPosition",
         Binding2DIcall(+[](MonoObject* self, const Vector2f* force, const Vector2f* position, int mode) {
             // Force and position are both read through pointers, while the mode comes by value.
             // The order of the parameters is part of the contract with the managed declaration.
             Binding2DSelf<Rigidbody2D>(self).AddForceAtPosition(*force, *position, Rigidbody2D::ForceMode(mode));
         })},
        {"TavloEngine.Rigidbody2D::AddTorque", Binding2DIcall(+[](MonoObject* self, float torque, int mode) {
             // In two dimensions a torque is a single number, so it crosses by value where the
             // force calls take a vector by address.
             Binding2DSelf<Rigidbody2D>(self).AddTorque(torque, Rigidbody2D::ForceMode(mode));
         })},
        RIGIDBODY2D_POINT_CALL(GetPoint, GetPoint),
        RIGIDBODY2D_POINT_CALL(GetRelativePoint, GetRelativePoint),
        RIGIDBODY2D_POINT_CALL(GetVector, GetVector),
        RIGIDBODY2D_POINT_CALL(GetRelativeVector, GetRelativeVector),
        RIGIDBODY2D_POINT_CALL(GetPointVelocity, GetPointVelocity),
        RIGIDBODY2D_POINT_CALL(GetRelativePointVelocity, GetRelativePointVelocity),

        BINDING2D_PROPERTY(Collider2D, density, float, GetDensity, SetDensity),
        BINDING2D_PROPERTY(Collider2D, isTrigger, bool, GetIsTrigger, SetIsTrigger),
        BINDING2D_PROPERTY(Collider2D, usedByEffector, bool, GetUsedByEffector, SetUsedByEffector),
        BINDING2D_STRUCT(Collider2D, offset, Vector2f, GetOffset, SetOffset),
        {"TavloEngine.Collider2D::get_attachedRigidbody", Binding2DIcall(+[](MonoObject* self) {
             // A collider may have no body, and WrapperOf then answers a null reference to the
             // script.
             return WrapperOf(Binding2DSelf<Collider2D>(self).GetAttachedRigidbody(true));
         })},
        BINDING2D_GETTER(Collider2D, shapeCount, int, GetShapeCount),
        {"TavloEngine.Collider2D::INTERNAL_get_bounds",
         Binding2DIcall(+[](MonoObject* self, AABB* out) { *out = Binding2DSelf<Collider2D>(self).GetBounds(); })},
        BINDING2D_GETTER(Collider2D, errorState, int, GetErrorState),
        {"TavloEngine.Collider2D::get_sharedMaterial", Binding2DIcall(+[](MonoObject* self) {
             // The collider's getter returns a PPtr, which has to be resolved to an object before
             // it can be wrapped; the body's getter above gives WrapperOf its result directly. A
             // reference that resolves to nothing reads as null.
             return WrapperOf(Binding2DSelf<Collider2D>(self).GetMaterial().GetPtr());
         })},
        {"TavloEngine.Collider2D::set_sharedMaterial", Binding2DIcall(+[](MonoObject* self, MonoObject* material) {
             // Stored by identity, like the body's material. The friction and bounciness rows
             // below have no setters: on a collider they can only be read, and the writable pair
             // belongs to PhysicsMaterial2D.
             Binding2DSelf<Collider2D>(self).SetMaterial(
                 PPtr<PhysicsMaterial2D>(Scripting::GetInstanceIDFor(material)));
         })},
        BINDING2D_GETTER(Collider2D, friction, float, GetFriction),
        BINDING2D_GETTER(Collider2D, bounciness, float, GetBounciness),
        {"TavloEngine.Collider2D::IsTouching", Binding2DIcall(+[](MonoObject* self, MonoObject* other) {
             // The instance form of the touching test: it goes through the collider's own method,
             // whereas Physics2D.IsTouching takes both colliders as arguments and asks the
             // manager.
             return Binding2DSelf<Collider2D>(self).IsTouching(ColliderArgument(other)) ? 1 : 0;
         })},
        {"TavloEngine.Collider2D::IsTouchingLayers", Binding2DIcall(+[](MonoObject* self, int layerMask) {
             // Turned into 0 or 1 explicitly, as in the other yes-or-no calls written out in this
             // table.
             return Binding2DSelf<Collider2D>(self).IsTouchingLayers(layerMask) ? 1 : 0;
         })},
        {"TavloEngine.Collider2D::INTERNAL_CALL_OverlapPoint",
         Binding2DIcall(+[](MonoObject* self, const Vector2f* point)
                        { return Binding2DSelf<Collider2D>(self).OverlapPoint(*point) ? 1 : 0; })},

        BINDING2D_PROPERTY(CircleCollider2D, radius, float, GetRadius, SetRadius),
        BINDING2D_STRUCT(BoxCollider2D, size, Vector2f, GetSize, SetSize),
        BINDING2D_STRUCT(CapsuleCollider2D, size, Vector2f, GetSize, SetSize),
        {"TavloEngine.CapsuleCollider2D::get_direction",
         Binding2DIcall(+[](MonoObject* self) { return int(Binding2DSelf<CapsuleCollider2D>(self).GetDirection()); })},
        {"TavloEngine.CapsuleCollider2D::set_direction", Binding2DIcall(+[](MonoObject* self, int direction) {
             // The direction follows the same rule as the body's modes: an unchecked cast from the
             // managed number, with getter and setter using the same numbering.
             Binding2DSelf<CapsuleCollider2D>(self).SetDirection(CapsuleCollider2D::CapsuleDirection(direction));
         })},

        {"TavloEngine.PhysicsMaterial2D::Internal_Create", Binding2DIcall(&PhysicsMaterial2D_Internal_Create)},
        BINDING2D_PROPERTY(PhysicsMaterial2D, friction, float, GetFriction, SetFriction),
        BINDING2D_PROPERTY(PhysicsMaterial2D, bounciness, float, GetBounciness, SetBounciness),

        SETTINGS2D_PROPERTY(velocityIterations, int, GetVelocityIterations, SetVelocityIterations),
        SETTINGS2D_PROPERTY(positionIterations, int, GetPositionIterations, SetPositionIterations),
        SETTINGS2D_STRUCT(gravity, Vector2f, GetGravity, SetGravity),
        SETTINGS2D_PROPERTY(queriesHitTriggers, bool, GetQueriesHitTriggers, SetQueriesHitTriggers),
        SETTINGS2D_PROPERTY(queriesStartInColliders, bool, GetQueriesStartInColliders, SetQueriesStartInColliders),
        SETTINGS2D_PROPERTY(changeStopsCallbacks, bool, GetChangeStopsCallbacks, SetChangeStopsCallbacks),
        SETTINGS2D_PROPERTY(velocityThreshold, float, GetVelocityThreshold, SetVelocityThreshold),
        SETTINGS2D_PROPERTY(maxLinearCorrection, float, GetMaxLinearCorrection, SetMaxLinearCorrection),
        SETTINGS2D_PROPERTY(maxAngularCorrection, float, GetMaxAngularCorrection, SetMaxAngularCorrection),
        SETTINGS2D_PROPERTY(maxTranslationSpeed, float, GetMaxTranslationSpeed, SetMaxTranslationSpeed),
        SETTINGS2D_PROPERTY(maxRotationSpeed, float, GetMaxRotationSpeed, SetMaxRotationSpeed),
        SETTINGS2D_PROPERTY(minPenetrationForPenalty, float, GetMinPenetrationForPenalty, SetMinPenetrationForPenalty),
        SETTINGS2D_PROPERTY(baumgarteScale, float, GetBaumgarteScale, SetBaumgarteScale),
        SETTINGS2D_PROPERTY(baumgarteTOIScale, float, GetBaumgarteTOIScale, SetBaumgarteTOIScale),
        SETTINGS2D_PROPERTY(timeToSleep, float, GetTimeToSleep, SetTimeToSleep),
        SETTINGS2D_PROPERTY(linearSleepTolerance, float, GetLinearSleepTolerance, SetLinearSleepTolerance),
        SETTINGS2D_PROPERTY(angularSleepTolerance, float, GetAngularSleepTolerance, SetAngularSleepTolerance),
        SETTINGS2D_PROPERTY(alwaysShowColliders, bool, GetAlwaysShowColliders, SetAlwaysShowColliders),
        SETTINGS2D_PROPERTY(showColliderSleep, bool, GetShowColliderSleep, SetShowColliderSleep),
        SETTINGS2D_PROPERTY(showColliderContacts, bool, GetShowColliderContacts, SetShowColliderContacts),
        SETTINGS2D_PROPERTY(showColliderAABB, bool, GetShowColliderAABB, SetShowColliderAABB),
        SETTINGS2D_PROPERTY(contactArrowScale, float, GetContactArrowScale, SetContactArrowScale),
        SETTINGS2D_STRUCT(colliderAwakeColor, ColorRGBAf, GetColliderAwakeColor, SetColliderAwakeColor),
        SETTINGS2D_STRUCT(colliderAsleepColor, ColorRGBAf, GetColliderAsleepColor, SetColliderAsleepColor),
        SETTINGS2D_STRUCT(colliderContactColor, ColorRGBAf, GetColliderContactColor, SetColliderContactColor),
        SETTINGS2D_STRUCT(colliderAABBColor, ColorRGBAf, GetColliderAABBColor, SetColliderAABBColor),
        {"TavloEngine.Physics2D::IgnoreCollision", Binding2DIcall(&Physics2D_IgnoreCollision)},
        {"TavloEngine.Physics2D::GetIgnoreCollision", Binding2DIcall(&Physics2D_GetIgnoreCollision)},
        {"TavloEngine.Physics2D::IgnoreLayerCollision", Binding2DIcall(&Physics2D_IgnoreLayerCollision)},
        {"TavloEngine.Physics2D::GetIgnoreLayerCollision", Binding2DIcall(&Physics2D_GetIgnoreLayerCollision)},
        {"TavloEngine.Physics2D::SetLayerCollisionMask", Binding2DIcall(&Physics2D_SetLayerCollisionMask)},
        {"TavloEngine.Physics2D::GetLayerCollisionMask", Binding2DIcall(&Physics2D_GetLayerCollisionMask)},
        {"TavloEngine.Physics2D::IsTouching", Binding2DIcall(&Physics2D_IsTouching)},
        {"TavloEngine.Physics2D::IsTouchingLayers", Binding2DIcall(&Physics2D_IsTouchingLayers)},
    };
    // Runs over the whole table, so a new call needs only a new row. The names are string literals
    // and stay valid after this function returns.
    for (const Binding2DCall& call : kCalls)
        scripting_add_internal_call(call.name, call.function);
}
#undef SETTINGS2D_PROPERTY
#undef SETTINGS2D_STRUCT
#undef RIGIDBODY2D_POINT_CALL
