// The module's internal-call table: every call registered once, with a function, in the table's
// order; the Physics2D class's, the joints' and the effectors' calls are those scripts declare, in
// their listed order and at their places in the table.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Physics2D/Physics2DBindings.h"

namespace
{
// One class of the expected table. The position of an entry in kListed carries meaning: the second
// test walks the array from a segment's first class to its last and expects the calls at
// consecutive table entries. Moving a class, or a method inside its string, therefore moves the
// expected places of the calls that follow it in the segment.
struct ListedClass
{
    // Compared whole against the segments' firstClass and lastClass, so a renamed class must be
    // renamed there too if it begins or ends a segment.
    const char* klass;
    // One long string built from adjacent literals, which the language joins with nothing between
    // them. A piece that is followed by another must end in a space; without it two names would
    // fuse into one, and the segment's size check would come out one short.
    const char* methods; // separated by spaces
};

// In table order; the components' classes (entries 93 to 198 and 302 to 312) lie between.
const ListedClass kListed[] = {
    {"Physics2D", "get_velocityIterations set_velocityIterations get_positionIterations set_positionIterations "
                  "INTERNAL_get_gravity INTERNAL_set_gravity get_queriesHitTriggers set_queriesHitTriggers "
                  "get_queriesStartInColliders set_queriesStartInColliders get_changeStopsCallbacks "
                  "set_changeStopsCallbacks get_velocityThreshold set_velocityThreshold get_maxLinearCorrection "
                  "set_maxLinearCorrection get_maxAngularCorrection set_maxAngularCorrection "
                  "get_maxTranslationSpeed set_maxTranslationSpeed get_maxRotationSpeed set_maxRotationSpeed "
                  "get_minPenetrationForPenalty set_minPenetrationForPenalty get_baumgarteScale set_baumgarteScale "
                  "get_baumgarteTOIScale set_baumgarteTOIScale get_timeToSleep set_timeToSleep "
                  "get_linearSleepTolerance set_linearSleepTolerance get_angularSleepTolerance "
                  "set_angularSleepTolerance get_alwaysShowColliders set_alwaysShowColliders get_showColliderSleep "
                  "set_showColliderSleep get_showColliderContacts set_showColliderContacts get_showColliderAABB "
                  "set_showColliderAABB get_contactArrowScale set_contactArrowScale "
                  "INTERNAL_get_colliderAwakeColor INTERNAL_set_colliderAwakeColor "
                  "INTERNAL_get_colliderAsleepColor INTERNAL_set_colliderAsleepColor "
                  "INTERNAL_get_colliderContactColor INTERNAL_set_colliderContactColor "
                  "INTERNAL_get_colliderAABBColor INTERNAL_set_colliderAABBColor IgnoreCollision "
                  "GetIgnoreCollision IgnoreLayerCollision GetIgnoreLayerCollision SetLayerCollisionMask "
                  "GetLayerCollisionMask IsTouching IsTouchingLayers INTERNAL_CALL_Internal_Linecast "
                  "INTERNAL_CALL_LinecastAll INTERNAL_CALL_LinecastNonAlloc INTERNAL_CALL_Internal_Raycast "
                  "INTERNAL_CALL_RaycastAll INTERNAL_CALL_RaycastNonAlloc INTERNAL_CALL_Internal_CircleCast "
                  "INTERNAL_CALL_CircleCastAll INTERNAL_CALL_CircleCastNonAlloc INTERNAL_CALL_Internal_BoxCast "
                  "INTERNAL_CALL_BoxCastAll INTERNAL_CALL_BoxCastNonAlloc INTERNAL_CALL_Internal_CapsuleCast "
                  "INTERNAL_CALL_CapsuleCastAll INTERNAL_CALL_CapsuleCastNonAlloc "
                  "INTERNAL_CALL_Internal_GetRayIntersection INTERNAL_CALL_GetRayIntersectionAll "
                  "INTERNAL_CALL_GetRayIntersectionNonAlloc INTERNAL_CALL_OverlapPoint "
                  "INTERNAL_CALL_OverlapPointAll INTERNAL_CALL_OverlapPointNonAlloc INTERNAL_CALL_OverlapCircle "
                  "INTERNAL_CALL_OverlapCircleAll INTERNAL_CALL_OverlapCircleNonAlloc INTERNAL_CALL_OverlapBox "
                  "INTERNAL_CALL_OverlapBoxAll INTERNAL_CALL_OverlapBoxNonAlloc INTERNAL_CALL_OverlapArea "
                  "INTERNAL_CALL_OverlapAreaAll INTERNAL_CALL_OverlapAreaNonAlloc INTERNAL_CALL_OverlapCapsule "
                  "INTERNAL_CALL_OverlapCapsuleAll INTERNAL_CALL_OverlapCapsuleNonAlloc"},
    {"Joint2D", "get_connectedBody set_connectedBody get_enableCollision set_enableCollision get_breakForce "
                "set_breakForce get_breakTorque set_breakTorque Joint2D_CUSTOM_INTERNAL_GetReactionForce "
                "INTERNAL_CALL_GetReactionTorque"},
    {"AnchoredJoint2D",
     "INTERNAL_get_anchor INTERNAL_set_anchor INTERNAL_get_connectedAnchor "
     "INTERNAL_set_connectedAnchor get_autoConfigureConnectedAnchor set_autoConfigureConnectedAnchor"},
    {"SpringJoint2D", "get_autoConfigureDistance set_autoConfigureDistance get_distance set_distance get_dampingRatio "
                      "set_dampingRatio get_frequency set_frequency"},
    {"DistanceJoint2D", "get_autoConfigureDistance set_autoConfigureDistance get_distance set_distance "
                        "get_maxDistanceOnly set_maxDistanceOnly"},
    {"FrictionJoint2D", "get_maxForce set_maxForce get_maxTorque set_maxTorque"},
    {"HingeJoint2D", "get_useMotor set_useMotor get_useLimits set_useLimits INTERNAL_get_motor INTERNAL_set_motor "
                     "INTERNAL_get_limits INTERNAL_set_limits get_limitState get_referenceAngle get_jointAngle "
                     "get_jointSpeed INTERNAL_CALL_GetMotorTorque"},
    {"RelativeJoint2D", "get_maxForce set_maxForce get_maxTorque set_maxTorque get_correctionScale set_correctionScale "
                        "get_autoConfigureOffset set_autoConfigureOffset INTERNAL_get_linearOffset "
                        "INTERNAL_set_linearOffset get_angularOffset set_angularOffset INTERNAL_get_target"},
    {"SliderJoint2D", "get_autoConfigureAngle set_autoConfigureAngle get_angle set_angle get_useMotor set_useMotor "
                      "get_useLimits set_useLimits INTERNAL_get_motor INTERNAL_set_motor INTERNAL_get_limits "
                      "INTERNAL_set_limits get_limitState get_referenceAngle get_jointTranslation get_jointSpeed "
                      "INTERNAL_CALL_GetMotorForce"},
    {"TargetJoint2D", "INTERNAL_get_anchor INTERNAL_set_anchor INTERNAL_get_target INTERNAL_set_target "
                      "get_autoConfigureTarget set_autoConfigureTarget get_maxForce set_maxForce get_dampingRatio "
                      "set_dampingRatio get_frequency set_frequency"},
    {"FixedJoint2D", "get_dampingRatio set_dampingRatio get_frequency set_frequency get_referenceAngle"},
    {"WheelJoint2D", "INTERNAL_get_suspension INTERNAL_set_suspension get_useMotor set_useMotor INTERNAL_get_motor "
                     "INTERNAL_set_motor get_jointTranslation get_jointSpeed INTERNAL_CALL_GetMotorTorque"},
    {"Effector2D", "get_useColliderMask set_useColliderMask get_colliderMask set_colliderMask get_requiresCollider "
                   "get_designedForTrigger get_designedForNonTrigger"},
    {"AreaEffector2D", "get_forceAngle set_forceAngle get_useGlobalAngle set_useGlobalAngle get_forceMagnitude "
                       "set_forceMagnitude get_forceVariation set_forceVariation get_drag set_drag get_angularDrag "
                       "set_angularDrag get_forceTarget set_forceTarget"},
    {"BuoyancyEffector2D",
     "get_surfaceLevel set_surfaceLevel get_density set_density get_linearDrag set_linearDrag "
     "get_angularDrag set_angularDrag get_flowAngle set_flowAngle get_flowMagnitude set_flowMagnitude "
     "get_flowVariation set_flowVariation"},
    {"PointEffector2D", "get_forceMagnitude set_forceMagnitude get_forceVariation set_forceVariation get_distanceScale "
                        "set_distanceScale get_drag set_drag get_angularDrag set_angularDrag get_forceSource "
                        "set_forceSource get_forceTarget set_forceTarget get_forceMode set_forceMode"},
    {"PlatformEffector2D",
     "get_useOneWay set_useOneWay get_useOneWayGrouping set_useOneWayGrouping get_useSideFriction "
     "set_useSideFriction get_useSideBounce set_useSideBounce get_surfaceArc set_surfaceArc "
     "get_sideArc set_sideArc get_rotationalOffset set_rotationalOffset"},
    {"SurfaceEffector2D", "get_speed set_speed get_speedVariation set_speedVariation get_forceScale set_forceScale "
                          "get_useContactForce set_useContactForce get_useFriction set_useFriction get_useBounce "
                          "set_useBounce"},
};

// Builds the full registered names of one class in listed order. For Physics2D the first is
// "TavloEngine.Physics2D::get_velocityIterations"; for FrictionJoint2D the result holds four
// names.
std::vector<std::string> Expand(const ListedClass& listed)
{
    std::vector<std::string> names;
    std::istringstream methods(listed.methods);
    // Extraction skips any run of whitespace and fails at the end of the string, so double or
    // trailing spaces add no empty name.
    for (std::string method; methods >> method;)
        names.push_back(std::string("TavloEngine.") + listed.klass + "::" + method);
    return names;
}

// Both tests read the registered calls through this helper, so a name reported as missing fails
// whichever of them runs. The check is an EXPECT because gtest's ASSERT macros return without a
// value and cannot stand in a function that returns one.
std::vector<CapturedInternalCall> Exported()
{
    std::vector<std::string> missing;
    std::vector<CapturedInternalCall> calls = GatherPhysics2DInternalCalls(&missing);
    // Comparing with an empty vector, rather than testing for emptiness, makes a failure print the
    // missing names themselves.
    EXPECT_EQ(std::vector<std::string>(), missing);
    return calls;
}

// Checks the whole table, the components' classes included, against the exported calls. It knows
// nothing of which class a call belongs to; that is left to the next test.
TEST(Physics2DCallTable, ExportRegistersTheTableInOrderEachOnceWithAFunction)
{
    int count = 0;
    const char* const* table = GetPhysics2DIcallNames(count);
    // The fixed total is the sum of the five runs of entries: 93 for Physics2D, 106 for the
    // components, 103 for the joints, 11 more for the components and 77 for the effectors. Adding
    // or removing a call means changing this number, and the segment bounds below for the entries
    // that shift.
    ASSERT_EQ(390, count);
    const std::vector<CapturedInternalCall> calls = Exported();
    // Fatal on purpose: the loop indexes calls up to count, so a shorter list would be read past
    // its end.
    ASSERT_EQ(size_t(count), calls.size());
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(table[i], calls[size_t(i)].name) << i;
        EXPECT_NE(nullptr, calls[size_t(i)].function) << calls[size_t(i)].name;
        // insert gives false in second when the name is already in the set, so a repeat is
        // reported at its later position.
        EXPECT_TRUE(seen.insert(calls[size_t(i)].name).second) << calls[size_t(i)].name;
    }
}

// Checks the three runs of entries that kListed describes. The entries between them, 93 to 198 and
// 302 to 312, are skipped here and are covered by the table comparison above alone.
TEST(Physics2DCallTable, PhysicsJointAndEffectorCallsStandAtTheirPlaces)
{
    const std::vector<CapturedInternalCall> calls = Exported();
    struct Segment
    {
        // Both bounds are inclusive, which is why the size check adds one: the joints' run from
        // 199 to 301 holds 103 calls.
        size_t first, last; // the table's entries
        const char* firstClass;
        const char* lastClass;
    } segments[] = {{0, 92, "Physics2D", "Physics2D"},
                    {199, 301, "Joint2D", "WheelJoint2D"},
                    {313, 389, "Effector2D", "SurfaceEffector2D"}};
    for (const Segment& segment : segments)
    {
        // Adds the segment's first class to the failure messages in this pass, as the size checks
        // below do not name the segment on their own.
        SCOPED_TRACE(segment.firstClass);
        std::vector<std::string> expected;
        // Turns true at the segment's first class and stays true until the loop is left, so the
        // classes in between need not be named in the segment.
        bool inside = false;
        for (const ListedClass& listed : kListed)
        {
            inside = inside || std::string(listed.klass) == segment.firstClass;
            if (!inside)
                continue;
            for (const std::string& name : Expand(listed))
                expected.push_back(name);
            // Tested after the names are appended, so the last class is included. This also makes
            // a segment of a single class work: Physics2D is both first and last, gets its 93
            // names, and ends the loop in the same pass.
            if (std::string(listed.klass) == segment.lastClass)
                break;
        }
        // A method missing from a list, or one too many, stops here with two counts. Otherwise the
        // comparison below would report a mismatch for the entries after the slip.
        ASSERT_EQ(segment.last - segment.first + 1, expected.size());
        // Guards the indexing that follows: the effectors' last entry is 389, so at least 390
        // calls are needed.
        ASSERT_GT(calls.size(), segment.last);
        // The index within the segment is shifted by its first entry: the joints' expected[0] is
        // held against calls[199]. The sum is also printed, so a failure shows the place in the
        // whole table.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i], calls[segment.first + i].name) << segment.first + i;
    }
}
} // namespace
