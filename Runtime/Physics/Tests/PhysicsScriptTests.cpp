// The scripts' 3D physics calls: the table's order entry by entry, and scripts driving the settings,
// the queries, a body, the materials and a terrain collider through the managed runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Tests/Support/LogCapture.h"

// Checks the scripts' native call table against a hand-kept list, then runs managed scenario
// methods against a live physics scene. The table test stands apart from the fixture: it compares
// names, order and registrations. The fixture puts in whichever managers and modules are absent,
// makes one game object, and hands that object's wrapper to a scenario through Run. A scenario
// reports what it saw as one line of text, so a test is mostly an exact string comparison, and
// some tests also compare the errors logged meanwhile. The last test calls the hit-record
// conversion directly from native code.
void InitializeModule_Physics();
void CleanupModule_Physics();

namespace
{
// One script class with its calls, so that the class name is written once for the whole group. The
// table test flattens these groups into full names; the order of groups and of methods within them
// both count.
struct ClassCalls
{
    // Bare class name; the test puts "TavloEngine." in front of it.
    const char* klass;
    // Method names in table order. A call added to the table has to be inserted here at the same
    // position, or the comparison by index fails.
    std::vector<const char*> methods;
};

// The table in its order, class by class.
const ClassCalls kDynamicsCalls[] = {
    {"Physics",
     {
         "INTERNAL_get_gravity",
         "INTERNAL_set_gravity",
         "get_minPenetrationForPenalty",
         "set_minPenetrationForPenalty",
         "get_defaultContactOffset",
         "set_defaultContactOffset",
         "get_bounceThreshold",
         "set_bounceThreshold",
         "get_sleepVelocity",
         "set_sleepVelocity",
         "get_sleepAngularVelocity",
         "set_sleepAngularVelocity",
         "get_maxAngularVelocity",
         "set_maxAngularVelocity",
         "get_defaultSolverIterations",
         "set_defaultSolverIterations",
         "get_defaultSolverVelocityIterations",
         "set_defaultSolverVelocityIterations",
         "get_sleepThreshold",
         "set_sleepThreshold",
         "get_queriesHitTriggers",
         "set_queriesHitTriggers",
         "get_queriesHitBackfaces",
         "set_queriesHitBackfaces",
         "INTERNAL_CALL_RaycastAll",
         "INTERNAL_CALL_RaycastNonAlloc",
         "INTERNAL_CALL_OverlapSphere",
         "INTERNAL_CALL_OverlapSphereNonAlloc",
         "INTERNAL_CALL_OverlapCapsule",
         "INTERNAL_CALL_OverlapCapsuleNonAlloc",
         "INTERNAL_CALL_CapsuleCastAll",
         "INTERNAL_CALL_CapsuleCastNonAlloc",
         "INTERNAL_CALL_CheckSphere",
         "INTERNAL_CALL_CheckCapsule",
         "INTERNAL_CALL_CheckBox",
         "INTERNAL_CALL_OverlapBox",
         "INTERNAL_CALL_OverlapBoxNonAlloc",
         "INTERNAL_CALL_BoxCastAll",
         "INTERNAL_CALL_BoxCastNonAlloc",
         "INTERNAL_CALL_Internal_BoxCast",
         "get_penetrationPenaltyForce",
         "set_penetrationPenaltyForce",
         "IgnoreCollision",
         "IgnoreLayerCollision",
         "GetIgnoreLayerCollision",
         "INTERNAL_CALL_Internal_Raycast",
         "INTERNAL_CALL_Internal_CapsuleCast",
         "INTERNAL_CALL_Internal_RaycastTest",
     }},
    {"ContactPoint",
     {
         "ColliderFromInstanceId",
     }},
    {"Rigidbody",
     {
         "INTERNAL_get_velocity",
         "INTERNAL_set_velocity",
         "INTERNAL_get_angularVelocity",
         "INTERNAL_set_angularVelocity",
         "get_drag",
         "set_drag",
         "get_angularDrag",
         "set_angularDrag",
         "get_mass",
         "set_mass",
         "INTERNAL_CALL_SetDensity",
         "get_useGravity",
         "set_useGravity",
         "get_maxDepenetrationVelocity",
         "set_maxDepenetrationVelocity",
         "get_isKinematic",
         "set_isKinematic",
         "get_freezeRotation",
         "set_freezeRotation",
         "get_constraints",
         "set_constraints",
         "get_collisionDetectionMode",
         "set_collisionDetectionMode",
         "INTERNAL_CALL_AddForce",
         "INTERNAL_CALL_AddRelativeForce",
         "INTERNAL_CALL_AddTorque",
         "INTERNAL_CALL_AddRelativeTorque",
         "INTERNAL_CALL_AddForceAtPosition",
         "INTERNAL_CALL_AddExplosionForce",
         "INTERNAL_CALL_ClosestPointOnBounds",
         "INTERNAL_CALL_GetRelativePointVelocity",
         "INTERNAL_CALL_GetPointVelocity",
         "INTERNAL_get_centerOfMass",
         "INTERNAL_set_centerOfMass",
         "INTERNAL_get_worldCenterOfMass",
         "INTERNAL_get_inertiaTensorRotation",
         "INTERNAL_set_inertiaTensorRotation",
         "INTERNAL_get_inertiaTensor",
         "INTERNAL_set_inertiaTensor",
         "get_detectCollisions",
         "set_detectCollisions",
         "get_useConeFriction",
         "set_useConeFriction",
         "INTERNAL_get_position",
         "INTERNAL_set_position",
         "INTERNAL_get_rotation",
         "INTERNAL_set_rotation",
         "INTERNAL_CALL_MovePosition",
         "INTERNAL_CALL_MoveRotation",
         "get_interpolation",
         "set_interpolation",
         "INTERNAL_CALL_Sleep",
         "INTERNAL_CALL_IsSleeping",
         "INTERNAL_CALL_WakeUp",
         "INTERNAL_CALL_ResetCenterOfMass",
         "INTERNAL_CALL_ResetInertiaTensor",
         "get_solverIterations",
         "set_solverIterations",
         "get_solverVelocityIterations",
         "set_solverVelocityIterations",
         "get_sleepVelocity",
         "set_sleepVelocity",
         "get_sleepAngularVelocity",
         "set_sleepAngularVelocity",
         "get_sleepThreshold",
         "set_sleepThreshold",
         "get_maxAngularVelocity",
         "set_maxAngularVelocity",
         "INTERNAL_CALL_SweepTest",
         "INTERNAL_CALL_SweepTestAll",
     }},
    {"ConstantForce",
     {
         "INTERNAL_get_force",
         "INTERNAL_set_force",
         "INTERNAL_get_relativeForce",
         "INTERNAL_set_relativeForce",
         "INTERNAL_get_torque",
         "INTERNAL_set_torque",
         "INTERNAL_get_relativeTorque",
         "INTERNAL_set_relativeTorque",
     }},
    {"RaycastHit",
     {
         "INTERNAL_CALL_CalculateRaycastTexCoord",
     }},
    {"Joint",
     {
         "get_connectedBody",
         "set_connectedBody",
         "INTERNAL_get_axis",
         "INTERNAL_set_axis",
         "INTERNAL_get_anchor",
         "INTERNAL_set_anchor",
         "INTERNAL_get_connectedAnchor",
         "INTERNAL_set_connectedAnchor",
         "get_autoConfigureConnectedAnchor",
         "set_autoConfigureConnectedAnchor",
         "get_breakForce",
         "set_breakForce",
         "get_breakTorque",
         "set_breakTorque",
         "get_enableCollision",
         "set_enableCollision",
         "get_enablePreprocessing",
         "set_enablePreprocessing",
         "INTERNAL_get_currentForce",
         "INTERNAL_get_currentTorque",
     }},
    {"HingeJoint",
     {
         "INTERNAL_get_motor",
         "INTERNAL_set_motor",
         "INTERNAL_get_limits",
         "INTERNAL_set_limits",
         "INTERNAL_get_spring",
         "INTERNAL_set_spring",
         "get_useMotor",
         "set_useMotor",
         "get_useLimits",
         "set_useLimits",
         "get_useSpring",
         "set_useSpring",
         "get_velocity",
         "get_angle",
     }},
    {"SpringJoint",
     {
         "get_spring",
         "set_spring",
         "get_damper",
         "set_damper",
         "get_minDistance",
         "set_minDistance",
         "get_maxDistance",
         "set_maxDistance",
         "get_tolerance",
         "set_tolerance",
     }},
    {"CharacterJoint",
     {
         "INTERNAL_get_swingAxis",        "INTERNAL_set_swingAxis",        "INTERNAL_get_twistLimitSpring",
         "INTERNAL_set_twistLimitSpring", "INTERNAL_get_swingLimitSpring", "INTERNAL_set_swingLimitSpring",
         "INTERNAL_get_lowTwistLimit",    "INTERNAL_set_lowTwistLimit",    "INTERNAL_get_highTwistLimit",
         "INTERNAL_set_highTwistLimit",   "INTERNAL_get_swing1Limit",      "INTERNAL_set_swing1Limit",
         "INTERNAL_get_swing2Limit",      "INTERNAL_set_swing2Limit",      "get_enableProjection",
         "set_enableProjection",          "get_projectionDistance",        "set_projectionDistance",
         "get_projectionAngle",           "set_projectionAngle",
     }},
    {"ConfigurableJoint",
     {
         "INTERNAL_get_secondaryAxis",
         "INTERNAL_set_secondaryAxis",
         "get_xMotion",
         "set_xMotion",
         "get_yMotion",
         "set_yMotion",
         "get_zMotion",
         "set_zMotion",
         "get_angularXMotion",
         "set_angularXMotion",
         "get_angularYMotion",
         "set_angularYMotion",
         "get_angularZMotion",
         "set_angularZMotion",
         "INTERNAL_get_linearLimitSpring",
         "INTERNAL_set_linearLimitSpring",
         "INTERNAL_get_angularXLimitSpring",
         "INTERNAL_set_angularXLimitSpring",
         "INTERNAL_get_angularYZLimitSpring",
         "INTERNAL_set_angularYZLimitSpring",
         "INTERNAL_get_linearLimit",
         "INTERNAL_set_linearLimit",
         "INTERNAL_get_lowAngularXLimit",
         "INTERNAL_set_lowAngularXLimit",
         "INTERNAL_get_highAngularXLimit",
         "INTERNAL_set_highAngularXLimit",
         "INTERNAL_get_angularYLimit",
         "INTERNAL_set_angularYLimit",
         "INTERNAL_get_angularZLimit",
         "INTERNAL_set_angularZLimit",
         "INTERNAL_get_targetPosition",
         "INTERNAL_set_targetPosition",
         "INTERNAL_get_targetVelocity",
         "INTERNAL_set_targetVelocity",
         "INTERNAL_get_xDrive",
         "INTERNAL_set_xDrive",
         "INTERNAL_get_yDrive",
         "INTERNAL_set_yDrive",
         "INTERNAL_get_zDrive",
         "INTERNAL_set_zDrive",
         "INTERNAL_get_targetRotation",
         "INTERNAL_set_targetRotation",
         "INTERNAL_get_targetAngularVelocity",
         "INTERNAL_set_targetAngularVelocity",
         "get_rotationDriveMode",
         "set_rotationDriveMode",
         "INTERNAL_get_angularXDrive",
         "INTERNAL_set_angularXDrive",
         "INTERNAL_get_angularYZDrive",
         "INTERNAL_set_angularYZDrive",
         "INTERNAL_get_slerpDrive",
         "INTERNAL_set_slerpDrive",
         "get_projectionMode",
         "set_projectionMode",
         "get_projectionDistance",
         "set_projectionDistance",
         "get_projectionAngle",
         "set_projectionAngle",
         "get_configuredInWorldSpace",
         "set_configuredInWorldSpace",
         "get_swapBodies",
         "set_swapBodies",
     }},
    {"Collider",
     {
         "get_enabled",
         "set_enabled",
         "get_attachedRigidbody",
         "get_isTrigger",
         "set_isTrigger",
         "get_contactOffset",
         "set_contactOffset",
         "get_material",
         "set_material",
         "INTERNAL_CALL_ClosestPointOnBounds",
         "get_sharedMaterial",
         "set_sharedMaterial",
         "INTERNAL_get_bounds",
         "INTERNAL_CALL_Internal_Raycast",
     }},
    {"BoxCollider",
     {
         "INTERNAL_get_center",
         "INTERNAL_set_center",
         "INTERNAL_get_size",
         "INTERNAL_set_size",
     }},
    {"SphereCollider",
     {
         "INTERNAL_get_center",
         "INTERNAL_set_center",
         "get_radius",
         "set_radius",
     }},
    {"MeshCollider",
     {
         "get_sharedMesh",
         "set_sharedMesh",
         "get_convex",
         "set_convex",
         "get_inflateMesh",
         "set_inflateMesh",
         "get_skinWidth",
         "set_skinWidth",
     }},
    {"CapsuleCollider",
     {
         "INTERNAL_get_center",
         "INTERNAL_set_center",
         "get_radius",
         "set_radius",
         "get_height",
         "set_height",
         "get_direction",
         "set_direction",
     }},
    {"PhysicMaterial",
     {
         "Internal_CreateDynamicsMaterial",
         "get_dynamicFriction",
         "set_dynamicFriction",
         "get_staticFriction",
         "set_staticFriction",
         "get_bounciness",
         "set_bounciness",
         "get_dynamicFriction2",
         "set_dynamicFriction2",
         "get_staticFriction2",
         "set_staticFriction2",
         "get_frictionCombine",
         "set_frictionCombine",
         "get_bounceCombine",
         "set_bounceCombine",
     }},
    {"CharacterController",
     {
         "INTERNAL_CALL_SimpleMove",
         "INTERNAL_CALL_Move",
         "get_isGrounded",
         "INTERNAL_get_velocity",
         "get_collisionFlags",
         "get_radius",
         "set_radius",
         "get_height",
         "set_height",
         "INTERNAL_get_center",
         "INTERNAL_set_center",
         "get_slopeLimit",
         "set_slopeLimit",
         "get_stepOffset",
         "set_stepOffset",
         "get_skinWidth",
         "set_skinWidth",
         "get_detectCollisions",
         "set_detectCollisions",
         "get_enableOverlapRecovery",
         "set_enableOverlapRecovery",
     }},
};

// Two things are held to the same list: the array of names, and the registrations that the export
// function really makes. Either could drift from the other, so both are compared entry by entry.
TEST(DynamicsCallTable, TheTableListsEveryCallInItsOrderAndRegistersEachOnce)
{
    // Flattens the groups in order. Physics has 48 methods and fills indices 0 to 47, so the
    // single ContactPoint method lands at index 48 as
    // "TavloEngine.ContactPoint::ColliderFromInstanceId".
    std::vector<std::string> expected;
    for (const ClassCalls& klass : kDynamicsCalls)
        for (const char* method : klass.methods)
            expected.push_back(std::string("TavloEngine.") + klass.klass + "::" + method);
    // Has to be fatal: the loop below indexes the names by the length of the expected list, and a
    // list longer than the table would read beyond its end.
    ASSERT_EQ(expected.size(), kDynamicsIcallCount);
    const char* const* names = GetDynamicsIcallNames();
    // A null name is swapped for "(null)" because comparing a std::string with a null char pointer
    // is undefined. Mismatches don't stop the loop, so one run shows all the entries that are out
    // of place.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], names[i] != nullptr ? names[i] : "(null)") << "entry " << i;
    // The array has one slot more than the count, holding a null that ends the list for readers
    // that walk it without the count.
    EXPECT_EQ(names[kDynamicsIcallCount], nullptr);

    // Filled through the pointer handed over on the next line, so it has to outlive the capture.
    std::vector<CapturedInternalCall> calls;
    SetInternalCallCapture(&calls);
    ExportDynamicsBindings();
    // Ends the capture before any assertion. A failing ASSERT returns from the test and destroys
    // the vector, which would leave the capture pointing at freed memory.
    SetInternalCallCapture(nullptr);
    // Equal length together with equal names at each index means one registration per call: a
    // duplicate would either lengthen the list or push another name out of its place.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].name, expected[i]);
        // A name can be registered in the right place and still have no function behind it; the
        // name is printed to show which one.
        EXPECT_NE(calls[i].function, nullptr) << calls[i].name;
    }
}

// The managed runtime over the engine the program's environment brought up (classes registered once),
// with a tag manager and a delayed-call manager in the context and the world playing. A scenario is a
// static method of the fixture's script class that returns what it saw.
class PhysicsScriptTest : public ManagedRuntimeTest
{
protected:
    // Brings up what the scenarios need, from the managed runtime to the game object. The steps
    // that look for an existing manager first let tests run one after another in the same program
    // without replacing what is already installed.
    void SetUp() override
    {
        ManagedRuntimeTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before going on with a runtime that didn't start.
        if (HasFatalFailure())
            return;
        // Added only when the context has none. TearDown doesn't take it out, so a later test that
        // finds it there skips this block.
        if (GetManagerPtrFromContext(ManagerContext::kTagManager) == nullptr)
        {
            Object* tags = Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            // Reset comes before the object is put in the context, so whoever looks it up there
            // gets it already reset.
            tags->Reset();
            SetManagerPtrInContext(ManagerContext::kTagManager, tags);
        }
        // Same rule as for the tag manager: an existing one is kept, and TearDown leaves a new one
        // in place.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
            SetManagerPtrInContext(
                ManagerContext::kDelayedCallManager,
                Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetIsWorldPlaying(true);
        ManagerContextInitializeClasses();
        // Runs after the two managers above are in the context, so they already count as present
        // when the missing ones are filled in.
        CreateMissingGlobalGameManagers();
        // Without the manager or its scene the scenarios have nothing to act on. A failure here
        // ends SetUp with the game object still null, and googletest still calls TearDown, which
        // checks for that.
        ASSERT_NE(GetPhysicsManagerPtr(), nullptr);
        ASSERT_NE(GetDynamicsScene(), nullptr);
        if (GetITerrainManager() == nullptr)
        {
            // The member is set only on this path, so it also records that the fixture has to
            // delete the manager. One installed by somebody else is left alone.
            m_OwnTerrainManager = new TerrainManager();
            SetITerrainManager(m_OwnTerrainManager);
        }
        if (GetIPhysics() == nullptr)
        {
            // Started only if no physics interface is installed. The flag makes TearDown clean up
            // the module just in the case where this fixture started it.
            InitializeModule_Physics();
            m_OwnPhysics = true;
        }
        // The null ends the list of component names. The name "Scripted" isn't arbitrary: the
        // joint test expects it inside its error messages.
        m_GameObject = &CreateGameObject("Scripted", "Transform", nullptr);
    }
    // Undoes SetUp in an order that matters. The game object goes first, while the terrain and
    // physics interfaces are still installed, because a scenario may have left colliders, a body
    // or joints on it. Each step tests its own member, so this also works after a SetUp that
    // stopped halfway.
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        if (m_OwnTerrainManager != nullptr)
        {
            // The global pointer is cleared before the delete, so it never refers to a freed
            // manager.
            SetITerrainManager(nullptr);
            delete m_OwnTerrainManager;
        }
        if (m_OwnPhysics)
            CleanupModule_Physics();
    }
    // Calls the named static method with the game object's wrapper as its one argument and returns
    // its text. An exception that escapes the scenario is recorded as a failure, and a null result
    // becomes an empty string, so the caller's comparison fails as well instead of crashing.
    std::string Run(const char* scenario)
    {
        ScriptingInvocation invocation(FixtureClass("Physics3DScriptsScenario"), scenario);
        invocation.AddObject(Scripting::ScriptingWrapperFor(m_GameObject));
        MonoObject* exception = nullptr;
        MonoString* result = invocation.Invoke<MonoString*>(&exception);
        // EXPECT rather than ASSERT, since googletest's fatal assertions can't be used in a
        // function that returns a value. Exceptions a scenario means to provoke must therefore be
        // caught in the script and written into its text.
        EXPECT_EQ(nullptr, exception) << scenario;
        return result != nullptr ? MonoStringToCpp(result) : std::string();
    }
    // Picks out the error lines in the order they were logged, so comparing the result checks
    // their number and sequence too. Other kinds of log line are passed over.
    static std::vector<std::string> Errors(const LogCapture& log)
    {
        std::vector<std::string> errors;
        for (const LogCapture::Line& line : log.Lines())
            if (line.type == kLogTypeError)
                errors.push_back(line.text.substr(0, line.text.find('\n')));
        return errors;
    }

    // Stays null until the last step of SetUp, which is how TearDown knows whether there is an
    // object to destroy.
    GameObject* m_GameObject = nullptr;
    // Owned by the fixture; null when a terrain manager was already installed.
    TerrainManager* m_OwnTerrainManager = nullptr;
    // True only when SetUp started the physics module itself.
    bool m_OwnPhysics = false;
};

TEST_F(PhysicsScriptTest, OlderSettingsReadZeroAndTheOthersReachTheManager)
{
    // The comparison is exact, so a changed number format or a different order of the parts fails
    // it just as a wrong value does. The five older settings have to read 0, while the rest come
    // back as numbers that aren't zero.
    EXPECT_EQ("older 0 0 0 0 0;backfaces True;triggers False;solver 9 3 bounce 3.5 offset 0.02 sleep 0.01;"
              "gravity (0 -2 0);",
              Run("Settings"));
}

TEST_F(PhysicsScriptTest, QueriesGuardTheirDirectionAndKeepToTheCallersArrays)
{
    // A direction of zero length has to give no hits, seen in "all zero 0" and "nonalloc zero 0".
    // The non-allocating query reports how many hits it wrote, here 1, with the collider named
    // Near.
    EXPECT_EQ("first True;zero False True;all zero 0;all short 2 14;nonalloc 1 Near;nonalloc zero 0;"
              "overlap 2 True True;box cast True Near;sphere cast False;collider True Far 9.5;",
              Run("Queries"));
}

TEST_F(PhysicsScriptTest, ABodysCallsRefuseModesOutsideTheirEnumerations)
{
    // A force mode, interpolation or detection mode outside its enumeration reached the body unchecked.
    LogCapture log;
    // The destroyed part names a NullReferenceException that the scenario caught itself; had it
    // escaped, Run would have recorded a failure.
    EXPECT_EQ("kept 12 0 0 False;solver 11 frozen 112;modes 1 0;"
              "constant (1 2 3) (0 0.5 0) (0 0 0);destroyed System.NullReferenceException '';sweep none none;",
              Run("Body"));
    // The -1 shows that negative modes are refused as well as ones that are too large. A message
    // logged twice would make the list longer and fail the comparison.
    EXPECT_EQ((std::vector<std::string>{"7 is not a valid ForceMode", "3 is not a valid ForceMode",
                                        "5 is not a valid RigidbodyInterpolation",
                                        "-1 is not a valid CollisionDetectionMode"}),
              Errors(log));
}

TEST_F(PhysicsScriptTest, AColliderGetsItsOwnMaterialInstanceOnce)
{
    // A combine mode outside its enumeration silently became "average" instead of being refused.
    LogCapture log;
    // The collider's own copy is named after its source with " (Instance)" added: Default becomes
    // "Default (Instance)", and Rubber becomes "Rubber (Instance)" and keeps its 0.8.
    EXPECT_EQ("default Default (Instance) True True;made Rubber 0.8 Minimum;shared True;"
              "instance Rubber (Instance) 0.8 True True;older 0 0;"
              "destroyed none System.NullReferenceException '';",
              Run("Materials"));
    // Exactly one error is expected, for the value 9; the other steps of the scenario must log
    // none.
    EXPECT_EQ((std::vector<std::string>{"9 is not a valid PhysicMaterialCombine"}), Errors(log));
}

TEST_F(PhysicsScriptTest, ATerrainColliderMadeByAScriptIsHitWithTextureCoordinates)
{
    // Errors in the log aren't examined here; the returned text and the absence of an escaping
    // exception are the whole check.
    EXPECT_EQ("hit True True 5 uv 0.25 0.25;data True;released False;destroyed System.NullReferenceException '';",
              Run("Terrain"));
}
TEST_F(PhysicsScriptTest, JointModesOutsideTheirEnumerationsAreRefusedAndSpringSettingsAreHeldToTheirRanges)
{
    // The joint itself refuses modes outside their enumerations, once each, keeping the old value.
    LogCapture log;
    // The first part matches the errors below: motion 7 is refused and stays 1, printed as
    // Limited; drive mode 5 stays 1, printed as Slerp; projection mode -2 stays 0, printed as
    // None.
    EXPECT_EQ("configurable Limited Slerp None;forces (0 0 0) (0 0 0);spring 10 0.2 0.025 0 0;"
              "stored 5 3 0 1E-20;destroyed System.NullReferenceException '';",
              Run("Joints"));
    // Three messages, though there are more literals than that: neighbouring literals join into
    // one string, and only a comma starts the next element.
    EXPECT_EQ(
        (std::vector<std::string>{
            "ConfigurableJoint of 'Scripted': motion 7 is not one of 0 (locked), 1 (limited) and 2 (free); it stays 1.",
            "ConfigurableJoint of 'Scripted': rotation drive mode 5 is not one of 0 (twist and swing) and 1 (slerp); "
            "it "
            "stays 1.",
            "ConfigurableJoint of 'Scripted': projection mode -2 is not one of 0 (none) and 1 (position and rotation); "
            "it stays 0."}),
        Errors(log));
}

// A hit record handed to scripts whole carries, in its collider slot, the collider's wrapper (the
// one the collider keeps, naming it); the rest of the record and a record without a collider stay
// as they were.
TEST_F(PhysicsScriptTest, AHitHandedToScriptsWholeCarriesItsCollidersWrapper)
{
    auto* box = static_cast<BoxCollider*>(AddComponent(*m_GameObject, "BoxCollider"));
    // A null from AddComponent stays null through the cast, so this catches a component that
    // couldn't be added before its address is used.
    ASSERT_NE(box, nullptr);
    // The fields get values different from one another, so a conversion that wrote over a
    // neighbouring field would show. The fractions used are exact in binary, which lets the checks
    // below compare with plain equality.
    RaycastHit hit;
    hit.point = Vector3f(1, 2, 3);
    hit.normal = Vector3f(0, 1, 0);
    hit.faceIndex = 7;
    hit.distance = 4.5f;
    hit.textureCoord = Vector2f(0.25f, 0.5f);
    hit.collider = box;
    // Works in place: afterwards the collider slot holds a managed object's address although its
    // declared type is still a collider pointer, so it must not be dereferenced as one.
    ConvertRayCastHitColliderToScripting(&hit);
    MonoObject* wrapper = nullptr;
    // Copies the slot's bytes, since reading it as another pointer type through a cast would break
    // the aliasing rules.
    memcpy(&wrapper, &hit.collider, sizeof(wrapper));
    ASSERT_NE(wrapper, nullptr);
    // Proves that the slot was rewritten and doesn't still hold the native pointer.
    EXPECT_NE(static_cast<void*>(wrapper), static_cast<void*>(box));
    // Asking again for the collider's wrapper gives the same object, so the conversion used the
    // one the collider keeps and didn't make a second.
    EXPECT_EQ(wrapper, Scripting::ScriptingWrapperFor(box));
    // The way back: the wrapper carries the instance ID of the collider it stands for.
    EXPECT_EQ(Scripting::GetInstanceIDFor(wrapper), box->GetInstanceID());
    EXPECT_EQ(hit.point, Vector3f(1, 2, 3));
    EXPECT_EQ(hit.normal, Vector3f(0, 1, 0));
    EXPECT_EQ(hit.faceIndex, 7);
    EXPECT_EQ(hit.distance, 4.5f);
    EXPECT_EQ(hit.textureCoord, Vector2f(0.25f, 0.5f));

    // The collider is left at its default here. The conversion must leave the slot null instead of
    // making a wrapper for nothing, and must not disturb the distance.
    RaycastHit none;
    none.distance = 2.0f;
    ConvertRayCastHitColliderToScripting(&none);
    EXPECT_EQ(none.collider, nullptr);
    EXPECT_EQ(none.distance, 2.0f);
    // A null record has to be accepted and ignored. There is no value to compare, so the check is
    // that the call returns.
    ConvertRayCastHitColliderToScripting(nullptr);
}
} // namespace
