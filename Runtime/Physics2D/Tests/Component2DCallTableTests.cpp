// The internal calls of the scripts' 2D components: every managed name of the bodies', colliders',
// materials' and constant forces' calls is registered by the module once, with a function.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Physics2D/Physics2DBindings.h"

namespace
{
// Checks a table of managed method names against what the module's registration functions really
// register. The test captures the registrations into a list, counts them by full name, then walks
// the table and expects a count of exactly 1 for each class and method pair. Table and
// registration are tied only by these strings, so a call renamed, dropped or added on one side has
// to be changed on the other as well. The total at the end guards the table's own length.
struct ClassCalls
{
    // The bare class name; the test puts the namespace in front of it. It keeps apart methods that
    // share a name, such as IsTouching, which both Rigidbody2D and Collider2D list.
    const char* klass;
    // Names exactly as registered, with prefixes such as INTERNAL_get_ or INTERNAL_CALL_ kept,
    // since they are compared as whole strings.
    std::vector<const char*> methods;
};

// By class, in the order of the managed classes' declarations.
const ClassCalls kComponentCalls[] = {
    {"Rigidbody2D",
     {
         "INTERNAL_get_position",
         "INTERNAL_set_position",
         "get_rotation",
         "set_rotation",
         "INTERNAL_CALL_MovePosition",
         "INTERNAL_CALL_MoveRotation",
         "INTERNAL_get_velocity",
         "INTERNAL_set_velocity",
         "get_angularVelocity",
         "set_angularVelocity",
         "get_useAutoMass",
         "set_useAutoMass",
         "get_mass",
         "set_mass",
         "get_sharedMaterial",
         "set_sharedMaterial",
         "INTERNAL_get_centerOfMass",
         "INTERNAL_set_centerOfMass",
         "INTERNAL_get_worldCenterOfMass",
         "get_inertia",
         "set_inertia",
         "get_drag",
         "set_drag",
         "get_angularDrag",
         "set_angularDrag",
         "get_gravityScale",
         "set_gravityScale",
         "get_bodyType",
         "set_bodyType",
         "SetDragBehaviour",
         "get_useFullKinematicContacts",
         "set_useFullKinematicContacts",
         "get_fixedAngle",
         "set_fixedAngle",
         "get_freezeRotation",
         "set_freezeRotation",
         "get_constraints",
         "set_constraints",
         "IsSleeping",
         "IsAwake",
         "Sleep",
         "WakeUp",
         "get_simulated",
         "set_simulated",
         "get_interpolation",
         "set_interpolation",
         "get_sleepMode",
         "set_sleepMode",
         "get_collisionDetectionMode",
         "set_collisionDetectionMode",
         "IsTouching",
         "IsTouchingLayers",
         "INTERNAL_CALL_OverlapPoint",
         "INTERNAL_CALL_Cast",
         "INTERNAL_CALL_AddForce",
         "INTERNAL_CALL_AddRelativeForce",
         "INTERNAL_CALL_AddForceAtPosition",
         "AddTorque",
         "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",
         "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint",
         "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",
         "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",
         "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",
         "INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity",
     }},
    {"Collider2D",
     {
         "get_density",
         "set_density",
         "get_isTrigger",
         "set_isTrigger",
         "get_usedByEffector",
         "set_usedByEffector",
         "INTERNAL_get_offset",
         "INTERNAL_set_offset",
         "get_attachedRigidbody",
         "get_shapeCount",
         "INTERNAL_get_bounds",
         "get_errorState",
         "get_sharedMaterial",
         "set_sharedMaterial",
         "get_friction",
         "get_bounciness",
         "IsTouching",
         "IsTouchingLayers",
         "INTERNAL_CALL_OverlapPoint",
         "INTERNAL_CALL_Raycast",
         "INTERNAL_CALL_Cast",
     }},
    {"CircleCollider2D",
     {
         "get_radius",
         "set_radius",
     }},
    {"BoxCollider2D",
     {
         "INTERNAL_get_size",
         "INTERNAL_set_size",
     }},
    {"EdgeCollider2D",
     {
         "Reset",
         "get_edgeCount",
         "get_pointCount",
         "get_points",
         "set_points",
     }},
    {"CapsuleCollider2D",
     {
         "INTERNAL_get_size",
         "INTERNAL_set_size",
         "get_direction",
         "set_direction",
     }},
    {"PolygonCollider2D",
     {
         "get_points",
         "set_points",
         "GetPath",
         "SetPath",
         "get_pathCount",
         "set_pathCount",
         "GetTotalPointCount",
         "INTERNAL_CALL_CreatePrimitive",
     }},
    {"PhysicsMaterial2D",
     {
         "Internal_Create",
         "get_bounciness",
         "set_bounciness",
         "get_friction",
         "set_friction",
     }},
    {"ConstantForce2D",
     {
         "INTERNAL_get_force",
         "INTERNAL_set_force",
         "INTERNAL_get_relativeForce",
         "INTERNAL_set_relativeForce",
         "get_torque",
         "set_torque",
     }},
};

// The check runs from the table to the registrations: a captured call that the table doesn't list
// is not reported as extra, though its function must still be non-null.
TEST(Component2DCallTable, EveryComponentCallIsRegisteredOnceWithAFunction)
{
    // Declared before the capture starts because the capture is given this vector's address.
    std::vector<CapturedInternalCall> calls;
    // Must come before the four registration functions, as only calls registered while the capture
    // is set land in the vector.
    SetInternalCallCapture(&calls);
    RegisterPhysics2DInternalCalls();
    RegisterJoint2DInternalCalls();
    RegisterComponent2DInternalCalls();
    RegisterOutlineCollider2DInternalCalls();
    // Ends the capture before the vector is read and before it goes out of scope, so that no later
    // registration writes through a pointer to a dead local.
    SetInternalCallCapture(nullptr);
    // Counts rather than a set of names, so that a call registered twice shows up as 2 instead of
    // passing unnoticed.
    std::map<std::string, int> registered;
    for (const CapturedInternalCall& call : calls)
    {
        ++registered[call.name];
        // Streaming the name tells which registration has no function; as an EXPECT it lets the
        // loop go on and report the others too.
        EXPECT_NE(nullptr, call.function) << call.name;
    }
    // Counts rows of the table, not registrations, so a row deleted from the table by accident
    // fails the final check even though the remaining names all match.
    size_t expected = 0;
    for (const ClassCalls& klass : kComponentCalls)
    {
        for (const char* method : klass.methods)
        {
            // For example, klass "Rigidbody2D" and method "get_mass" give
            // "TavloEngine.Rigidbody2D::get_mass".
            const std::string name = std::string("TavloEngine.") + klass.klass + "::" + method;
            // Indexing the map adds a missing name with the count 0, so an unregistered call fails
            // as 0 against 1.
            EXPECT_EQ(1, registered[name]) << name;
            ++expected;
        }
    }
    // Entries 93 to 198 and 302 to 312 of the 2D table.
    EXPECT_EQ(106u + 11u, expected);
}
} // namespace
