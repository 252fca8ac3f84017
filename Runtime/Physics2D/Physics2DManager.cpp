/*
 * Runs the 2D physics world inside the player loop: one world and one ground body live in a global
 * state, and two loop slots call the manager at the fixed step and once per frame. FixedUpdate
 * steps the solver, writes the body poses back to transforms from the shallowest depth list to the
 * deepest, then runs effectors, joint breaks and collision reports. DynamicUpdate places
 * interpolated bodies between steps, working from cached copies that change counters prove
 * current, and falls back to InterpolateLive when a listener alters something midway. The contact
 * filter answers the solver from collider, effector, layer and ignored-pair rules.
 * InitializePhysicsManager2D must run first; without it the accessors return null and the slots
 * are not installed.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// World and ground body are created together and dropped together, so outside CreateWorld and
// DestroyWorld either both are set or both are null. The manager pointer is borrowed: nothing here
// deletes it.
struct Physics2DState
{
    IPhysics2D* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;

    // Needs the manager set beforehand, because the contact listener and filter are members of the
    // manager and the world only gets their addresses. The ground body is static and counts as a
    // body, so a world nobody uses has a body count of 1.
    void CreateWorld(const Vector2f& gravity)
    {
        world = new b2World(b2Vec2(gravity.x, gravity.y));
        world->m_bodiesOwnedByComponents = true;
        if (manager != nullptr)
        {
            Physics2DManager& owner = *static_cast<Physics2DManager*>(manager);
            world->SetContactListener(&owner.GetCollisionListener());
            world->SetContactFilter(&owner.GetContactFilter());
        }
        b2BodyDef ground;
        ground.type = b2_staticBody;
        ground.awake = false;
        groundBody = world->CreateBody(&ground);
    }
    // Components hold raw pointers into the world, so they are told to drop them while the body,
    // fixture and joint lists can still be walked; deleting the world first would leave these
    // loops nothing valid to read.
    void DestroyWorld()
    {
        // Colliders still holding fixtures of this world forget them; their records go too.
        if (world != nullptr)
            for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
                for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
                    if (fixture->GetUserData() != nullptr)
                        static_cast<Collider2D*>(fixture->GetUserData())->ForgetFixtures();
        // So do joint components holding its joints.
        if (world != nullptr)
            for (b2Joint* joint = world->GetJointList(); joint != nullptr; joint = joint->GetNext())
                if (joint->m_userData != nullptr)
                    static_cast<Joint2D*>(joint->m_userData)->ForgetSolverJoint();
        if (manager != nullptr)
            static_cast<Physics2DManager*>(manager)->GetCollisionListener().Clear();
        // The ground body was created here and not by a component, so it is also destroyed here,
        // before its world goes.
        if (world != nullptr && groundBody != nullptr)
            world->DestroyBody(groundBody);
        delete world;
        // Cleared so that the accessors return null instead of a freed world, and so that a second
        // call finds nothing to do on the solver side.
        world = nullptr;
        groundBody = nullptr;
    }
    // Replaces the world only while it is unused, since bodies and joints are not carried over to
    // the new one.
    void RecreateWorld()
    {
        // One body is allowed for the ground body itself; a count of 2 means a component has
        // already made one.
        if (world == nullptr || world->GetBodyCount() > 1 || world->GetJointCount() > 0)
            return;
        // Even alone, the ground body may carry fixtures or joints that others point to, and those
        // would be lost with the world.
        if (groundBody != nullptr && (groundBody->GetFixtureList() != nullptr || groundBody->GetJointList() != nullptr))
            return;
        DestroyWorld();
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        // Earth gravity stands in while there are no settings, the same value
        // InitializePhysicsManager2D starts with.
        CreateWorld(settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f));
    }
};

// Null before InitializePhysicsManager2D and after CleanupPhysicsManager2D; code that can run
// outside that span has to test it.
Physics2DState* g_Physics2DState = nullptr;

// Plain function, because the player loop stores a bare function pointer. It looks the manager up
// on each call and does nothing in a frame where the world is not playing.
void Physics2DFixedUpdateSlot()
{
    if (g_Physics2DState != nullptr && g_Physics2DState->manager != nullptr && IsWorldPlayingThisFrame())
        g_Physics2DState->manager->FixedUpdate();
}

void Physics2DUpdateSlot()
{
    if (g_Physics2DState != nullptr && g_Physics2DState->manager != nullptr && IsWorldPlayingThisFrame())
        g_Physics2DState->manager->DynamicUpdate();
}

// Switches the transform-changed message for the whole Rigidbody2D class, not for one body, so
// whoever turns it off must turn it on again on each way out. A negative message id is skipped.
void SetRigidbodyTransformMessage(bool enabled)
{
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    if (messageID >= 0)
        MessageHandler::Get().SetClassHandlesMessage(TypeOf<Rigidbody2D>()->GetRuntimeTypeIndex(), messageID, enabled);
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}
} // namespace

// A second call while the state exists changes nothing, so the world is not made twice.
void InitializePhysicsManager2D()
{
    if (g_Physics2DState != nullptr)
        return;
    g_Physics2DState = TAVLO_NEW(Physics2DState, kMemPhysics);
    // Set before CreateWorld, which takes the listener and the filter from the manager; the other
    // way round the world would run without them.
    g_Physics2DState->manager = GetIPhysics2D();
    // The settings may not be loaded yet: their gravity reaches the world when they are.
    g_Physics2DState->CreateWorld(Vector2f(0.0f, -9.81f));
    gPlayerLoopCallbacks.FixedUpdatePhysics2DFixedUpdate = &Physics2DFixedUpdateSlot;
    gPlayerLoopCallbacks.PreUpdatePhysics2DUpdate = &Physics2DUpdateSlot;
}

void CleanupPhysicsManager2D()
{
    if (g_Physics2DState == nullptr)
        return;
    // The slots would otherwise point at a state that is gone.
    if (gPlayerLoopCallbacks.FixedUpdatePhysics2DFixedUpdate == &Physics2DFixedUpdateSlot)
        gPlayerLoopCallbacks.FixedUpdatePhysics2DFixedUpdate = nullptr;
    // Cleared only if it still holds this function: a callback that someone else installed
    // meanwhile is left alone.
    if (gPlayerLoopCallbacks.PreUpdatePhysics2DUpdate == &Physics2DUpdateSlot)
        gPlayerLoopCallbacks.PreUpdatePhysics2DUpdate = nullptr;
    // The manager is still set at this point because DestroyWorld clears the collision listener
    // through it.
    g_Physics2DState->DestroyWorld();
    g_Physics2DState->manager = nullptr;
    TAVLO_DELETE(g_Physics2DState, kMemPhysics);
    g_Physics2DState = nullptr;
}

void RecreatePhysicsWorld2D()
{
    if (g_Physics2DState != nullptr)
        g_Physics2DState->RecreateWorld();
}

b2World* GetPhysicsWorld2D()
{
    return g_Physics2DState != nullptr ? g_Physics2DState->world : nullptr;
}

b2Body* GetPhysicsGroundBody2D()
{
    return g_Physics2DState != nullptr ? g_Physics2DState->groundBody : nullptr;
}

Physics2DManager* GetPhysicsManager2D()
{
    return g_Physics2DState != nullptr ? static_cast<Physics2DManager*>(g_Physics2DState->manager) : nullptr;
}

// Gives the turn about z in radians, between -pi and pi. A quaternion and its negation are the
// same rotation, so w is made non-negative first: z = 0.7071, w = -0.7071 becomes z = -0.7071, w =
// 0.7071 and yields -pi/2 instead of 3pi/2.
float QuaternionToAngle2D(const Quaternionf& rotation)
{
    Quaternionf q = rotation;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    return 2.0f * std::atan2(q.z, q.w);
}

namespace
{
// Inline where the fixed step plans the rotations of all its awake bodies.
__attribute__((always_inline)) inline Quaternionf TurnToAngle2D(const Quaternionf& current, float angle)
{
    Quaternionf q = current;
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    // Half angles, because a quaternion stores the sine and cosine of half the turn.
    const float sa = std::sin(angle * 0.5f), ca = std::cos(angle * 0.5f);
    // The current twist h = atan2(z, w), as its sine and cosine; none (h = 0) when both are 0.
    const float r = std::sqrt(q.z * q.z + q.w * q.w);
    const float sh = r > 0.0f ? q.z / r : 0.0f, ch = r > 0.0f ? q.w / r : 1.0f;
    // The turn about z by angle - 2h, on the left: it replaces the twist and keeps the tilt.
    const float dz = sa * ch - ca * sh;
    // Together dz and dw are the sine and cosine of angle/2 - h by the difference formulas, so no
    // arc tangent is needed. If the current twist is already 90 degrees and angle is pi/2, dz is 0
    // and dw is 1, and the rotation comes back unchanged.
    const float dw = ca * ch + sa * sh;
    // The product (0, 0, dz, dw) * q written out with its zero terms left out. From the identity
    // it gives (0, 0, sa, ca), a pure turn about z.
    return Quaternionf(dw * q.x - dz * q.y, dw * q.y + dz * q.x, dw * q.z + dz * q.w, dw * q.w - dz * q.z);
}

// Compares bytes, not values: 0 and -0 count as different and a NaN equals itself. For a cached
// result this is the strict choice, as a false mismatch costs only a recomputation.
bool SameBits(const Quaternionf& a, const Quaternionf& b)
{
    return std::memcmp(&a, &b, sizeof(Quaternionf)) == 0;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

// The callable form of TurnToAngle2D, for code that does not need it inlined.
Quaternionf RotationWithAngle2D(const Quaternionf& current, float angle)
{
    return TurnToAngle2D(current, angle);
}

Physics2DManager::Physics2DManager()
    : m_ColliderTypes(kMemPhysics), m_PlannedRotations(kMemPhysics2D), m_IgnoreCollisions(32),
      m_InterpolationRecords(kMemPhysics2D), m_InterpolationPoses(kMemPhysics2D), m_InterpolationCurrents(kMemPhysics2D)
{
    // These are the collider classes whose transform-changed message SetTransformMessageEnabled
    // switches; a class left out of the list keeps its message on during write-back and
    // interpolation.
    for (const Tavlo::Type* type : {TypeOf<BoxCollider2D>(), TypeOf<CircleCollider2D>(), TypeOf<CapsuleCollider2D>()})
        m_ColliderTypes.push_back(type);
    // The table marks free and erased slots with these two keys. Both must be set before the first
    // insert or erase, and no real pair may equal either of them.
    m_IgnoreCollisions.set_empty_key(ColliderPair2D());
    m_IgnoreCollisions.set_deleted_key(ColliderPair2D::Deleted());
}

// The lists link nodes that belong to the bodies, so they are let go before the list heads
// disappear.
Physics2DManager::~Physics2DManager()
{
    for (RigidbodyList& list : m_RigidbodyUpdates)
        list.Release();
    m_InterpolationUpdates.Release();
}

// Sorts bodies into lists by transform depth so that parents are written back before their
// children. Depths past the end share the last list: with kDepthLists lists, depth kDepthLists + 2
// goes to index kDepthLists - 1. A body without a transform goes to list 0.
void Physics2DManager::AddRigidbodyUpdates(Rigidbody2D& body)
{
    Transform* transform = body.GetGameObject().QueryComponentTransform();
    const int depth = transform != nullptr ? std::min(GetTransformDepth(*transform), int(kDepthLists) - 1) : 0;
    m_RigidbodyUpdates[depth].Append(body.GetUpdateNode());
    // Makes the next fixed step rebuild the interpolation list, which is the only place where
    // bodies join it.
    m_RigidbodyUpdatesChanged = true;
}

// Takes the body out of the interpolation list at once as well. A frame pass may come before the
// next fixed step, and UpdateInterpolationRecords notices the loss by the shorter list.
void Physics2DManager::RemoveRigidbodyUpdates(Rigidbody2D& body)
{
    body.GetUpdateNode().RemoveFromList();
    body.GetMovementState().node.RemoveFromList();
    m_RigidbodyUpdatesChanged = true;
}

void Physics2DManager::SetTransformMessageEnabled(bool enabled)
{
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    // Types that have no runtime index yet are passed over, as is the whole loop while the message
    // has no id; the flag below records the request in either case.
    if (messageID >= 0)
        for (const Tavlo::Type* type : m_ColliderTypes)
            if (type->GetRuntimeTypeIndex() != RTTI::DefaultTypeIndex)
                MessageHandler::Get().SetClassHandlesMessage(type->GetRuntimeTypeIndex(), messageID, enabled);
    m_TransformMessageEnabled = enabled;
}

// The order matters: interpolation states are prepared, the world steps, transforms receive the
// result, and only then do effectors, joint breaks and collision reports run, so their receivers
// see transforms that match the solver.
void Physics2DManager::FixedUpdate()
{
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr)
        return;
    const float dt = GetTimeManager().GetFixedDeltaTime();

    // Marks the frame pass's cached copies as outdated before the walk below edits the states they
    // were taken from.
    RigidbodyMovementState2D::NoteChange();
    m_InterpolationUpdates.Walk(
        [](RigidbodyMovementState2D* state)
        {
            if (!state->owner->GetSimulated())
                return;
            // The list is rebuilt only when bodies come or go, so a member may have had its
            // interpolation switched off since. This runs before the step, because WriteBack will
            // overwrite the step pose these states still hold.
            if (state->owner->GetInterpolation() != Rigidbody2D::kNoInterpolation)
                state->SetInterpolationState();
            else
                state->ResetInterpolationState(false);
        });

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings the solver runs 8 velocity and 3 position iterations.
    world->Step(dt, settings != nullptr ? settings->GetVelocityIterations() : 8,
                settings != nullptr ? settings->GetPositionIterations() : 3);

    // The writes below bring transforms to where the solver already has the bodies, so colliders
    // are not told. The Rigidbody2D message stays on here, unlike in DynamicUpdate; WriteBack
    // marks its own writes instead.
    SetTransformMessageEnabled(false);
    const bool rebuild = m_RigidbodyUpdatesChanged;
    if (rebuild)
    {
        // Emptied before the walk below appends the members again. That walk goes by depth, so the
        // frame pass also handles parents before children.
        m_InterpolationUpdates.Release();
        m_InterpolationRecordsValid = false;
    }
    // Done in one pass before any transform is written. The results lie in walk order, so the
    // single cursor below is enough to match them to bodies.
    PlanRootRotations();
    const PlannedRotation2D* plan = m_PlannedRotations.begin();
    const PlannedRotation2D* const planEnd = m_PlannedRotations.end();
    constexpr ptrdiff_t kWriteAhead = 4;
    // Shallow lists first: writing a parent carries its children along, and each child's own world
    // pose then has the last word.
    for (int depth = 0; depth < kDepthLists; ++depth)
    {
        m_RigidbodyUpdates[depth].Walk(
            [&](Rigidbody2D* body)
            {
                if (!body->GetSimulated())
                    return;
                // Most bodies have no move pending: the flags are read here, not behind two calls.
                RigidbodyMovementState2D& moves = body->m_MovementState;
                if (moves.m_LinearMovePending)
                    moves.ResetLinearMoveState();
                if (moves.m_AngularMovePending)
                    moves.ResetAngularMoveState();
                if (rebuild && body->GetInterpolation() != Rigidbody2D::kNoInterpolation)
                    m_InterpolationUpdates.Append(moves.node);
                const b2Body* solverBody = body->GetBody();
                // A sleeping body has not moved and keeps its transform. A static body below the
                // first list is written even so, because its parent may just have carried the
                // transform away from the solver's pose.
                if (solverBody != nullptr &&
                    (solverBody->IsAwake() || (depth > 0 && body->GetBodyType() == Rigidbody2D::kStatic)))
                {
                    // The plans follow the first list's order; a body that joined or left since
                    // finds none and works its rotation out itself.
                    const bool planned = plan != planEnd && plan->body == body;
                    // The writes between two bodies' reads are long enough to have pushed the
                    // next transforms' memory out: it is asked for a few turns ahead.
                    if (planned && planEnd - plan > kWriteAhead)
                    {
                        // In range because more than four plans remain: with exactly five left,
                        // plan[4] is the last one.
                        const PlannedRotation2D& ahead = plan[kWriteAhead];
                        __builtin_prefetch(ahead.components);
                        __builtin_prefetch(ahead.solverBody);
                        __builtin_prefetch(ahead.hierarchy);
                        __builtin_prefetch(ahead.pose);
                    }
                    WriteBack(*body, planned ? plan : nullptr);
                    if (planned)
                        ++plan;
                }
            });
    }
    m_RigidbodyUpdatesChanged = false;
    SetTransformMessageEnabled(true);
    // Forces given here act in the next step; drag changes the velocities at once.
    m_EffectorUpdates.Walk(
        [dt](Effector2D* effector)
        {
            // Effectors without contacts are skipped, so their callback can count on at least one.
            if (!effector->GetContacts().empty())
                effector->ContactUpdateCallback(dt);
        });
    UpdateJointBreaks(dt);
    // Added to the restrictions already in force and put back afterwards. Callbacks from the
    // report may therefore not destroy objects on the spot while the listener is still going
    // through its records.
    const ExecutionRestrictions previous =
        SetExecutionRestrictions(GetExecutionRestrictions() | kDisableImmediateDestruction);
    m_CollisionListener.ReportCollisions();
    SetExecutionRestrictions(previous);
}

void Physics2DManager::AddEffectorUpdates(Effector2D* effector)
{
    // Uses the list node the effector hands out, so it can leave later without a search through
    // the list.
    m_EffectorUpdates.Append(effector->GetUpdateNode());
}

void Physics2DManager::RemoveEffectorUpdates(Effector2D* effector)
{
    effector->GetUpdateNode().RemoveFromList();
}

void Physics2DManager::AddJointBreakLimitUpdates(Joint2D* joint)
{
    m_JointBreakLimitUpdates.Append(joint->GetBreakLimitNode());
}

void Physics2DManager::RemoveJointBreakLimitUpdates(Joint2D* joint)
{
    joint->GetBreakLimitNode().RemoveFromList();
}

void Physics2DManager::UpdateJointBreaks(float dt)
{
    // A step too short to measure, or a joint without its solver joint, reports no reaction (a step that
    // is not a number still divides, as a single joint's query does); the others share one divide.
    const bool measured = !(dt < 0.0001f);
    // Turns the solver's impulses into forces: a step of 0.02 s gives a factor of 50. The 0 for an
    // unmeasured step is not used, since no solver joint is queried then.
    const float inverseStep = measured ? 1.0f / dt : 0.0f;
    m_JointBreakLimitUpdates.Walk(
        [measured, inverseStep](Joint2D* joint)
        {
            // A null here stands for both cases without a reading; the reaction then counts as 0,
            // which does not exceed a limit of 0 or more.
            const b2Joint* solverJoint = measured ? joint->GetSolverJoint() : nullptr;
            const float force = joint->GetBreakForce();
            const float torque = joint->GetBreakTorque();
            const float infinity = std::numeric_limits<float>::infinity();
            // The signed torque: a large one the other way does not break the joint.
            const auto pulls = [&]
            {
                const b2Vec2 reaction =
                    solverJoint != nullptr ? solverJoint->GetReactionForce(inverseStep) : b2Vec2(0.0f, 0.0f);
                return Magnitude(Vector2f(reaction.x, reaction.y)) > force;
            };
            const auto twists = [&]
            { return (solverJoint != nullptr ? solverJoint->GetReactionTorque(inverseStep) : 0.0f) > torque; };
            // An infinite limit means that side cannot break, and its reaction is not even
            // queried. With a force limit of 100, a reaction of (60, 90) has a length of about 108
            // and breaks the joint.
            const bool breaks = (force != infinity && pulls()) || (torque != infinity && twists());
            if (!breaks || joint->GetGameObjectPtr() == nullptr)
                return;
            // Read before the message goes out, because the joint pointer must not be used
            // afterwards; only the id is looked up again.
            const int id = joint->GetInstanceID();
            const ExecutionRestrictions previous = SetExecutionRestrictions(kDisableImmediateDestruction);
            MessageData data;
            data.SetData<Object*>(joint, TypeOf<Joint2D>());
            joint->GetGameObject().SendMessageAny(MessageIdentifier::kJointBreak2D, data);
            SetExecutionRestrictions(previous);
            // A receiver may have destroyed it already.
            Object* still = id != 0 ? Object::IDToPointer(id) : nullptr;
            // A joint that has lost its game object is left alone, just as it was before the
            // message.
            if (still != nullptr && static_cast<Joint2D*>(still)->GetGameObjectPtr() != nullptr)
                DestroyObjectHighLevel(still, true);
        });
}

// Clears both places that remember a collider by pointer, the listener's records and the ignored
// pairs, so neither refers to it later.
void Physics2DManager::DestroyColliderCollisions(const Collider2D* collider)
{
    m_CollisionListener.DestroyColliderCollisions(collider);
    DestroyColliderIgnoreCollisions(collider);
}

// Keeps the hash table and the per-collider index in step: a pair is in both or in neither. Null
// colliders and a collider paired with itself are not accepted.
void Physics2DManager::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    // The key has to come out the same for (a, b) and (b, a), because ShouldCollide asks with the
    // fixtures in whatever order the solver passes them.
    const ColliderPair2D key = ColliderPair2D::Of(a, b);
    if (ignore)
    {
        // Only a pair that is new to the table goes into the index; ignoring the same pair twice
        // must not list it twice. Lifting a pair that was not ignored returns before any contact
        // is touched.
        if (m_IgnoreCollisions.insert(std::make_pair(key, 1u)).second)
            m_IgnoredPairIndex.AddPair(key);
    }
    else if (m_IgnoreCollisions.erase(key) == 0)
        return;
    else
        m_IgnoredPairIndex.RemovePair(key);
    // Existing contacts were decided under the old rule, so both colliders have theirs judged
    // again.
    key.first->RecalculateContacts();
    key.second->RecalculateContacts();
}

bool Physics2DManager::GetIgnoreCollision(Collider2D* a, Collider2D* b) const
{
    return a != nullptr && b != nullptr && a != b &&
           m_IgnoreCollisions.find(ColliderPair2D::Of(a, b)) != m_IgnoreCollisions.end();
}

void Physics2DManager::DestroyColliderIgnoreCollisions(const Collider2D* collider)
{
    // The pairs are copied out first because RemovePair changes the very index they are read from.
    // Contacts are not recalculated here, unlike in IgnoreCollision.
    dynamic_array<ColliderPair2D> pairs(kMemTempAlloc);
    m_IgnoredPairIndex.PairsOf(collider, pairs);
    for (const ColliderPair2D& pair : pairs)
        if (m_IgnoreCollisions.erase(pair) != 0)
            m_IgnoredPairIndex.RemovePair(pair);
}

uint32_t Physics2DManager::GetLayerCollisionMask(int layer) const
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // With no settings all 32 bits are set, so each layer collides with each other one.
    return settings != nullptr ? settings->GetLayerCollisionMask(layer) : 0xFFFFFFFFu;
}

// The first rule that refuses a pair ends the check: enabled state, body types, effector mask or
// layers, then the ignored pairs. A fixture without a collider passes the collider rules and is
// held back only by the body types.
bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* a = static_cast<Collider2D*>(fixtureA->GetUserData());
    Collider2D* b = static_cast<Collider2D*>(fixtureB->GetUserData());
    if ((a != nullptr && !a->GetEnabled()) || (b != nullptr && !b->GetEnabled()))
        return false;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    // Two bodies that are not dynamic normally make no contact. The exceptions are a kinematic
    // body with full kinematic contacts or a sensor on either side: plain static against plain
    // kinematic is refused, but the same pair with one sensor goes on to the next rules.
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        auto fullKinematic = [](b2Body* body)
        {
            const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->GetUserData());
            return body->GetType() == b2_kinematicBody && owner != nullptr && owner->GetUseFullKinematicContacts();
        };
        if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }
    // An effector's collider mask takes the layer matrix's place for its colliders' pairs.
    const auto masked = [](const Collider2D* collider)
    {
        return collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() != nullptr &&
               collider->GetEffector()->GetUseColliderMask();
    };
    if (masked(a) || masked(b))
    {
        if (!Effector2D::CheckEffectorColliderMask(a, b))
            return false;
    }
    else if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
             settings != nullptr && a != nullptr && b != nullptr && a->GetGameObjectPtr() != nullptr &&
             b->GetGameObjectPtr() != nullptr &&
             settings->GetIgnoreLayerCollision(int(a->GetGameObject().GetLayer()), int(b->GetGameObject().GetLayer())))
        return false;
    // Without two different colliders there is no pair that could have been ignored.
    if (a == b || a == nullptr || b == nullptr)
        return true;
    const Physics2DManager* manager = GetPhysicsManager2D();
    return manager == nullptr || !manager->GetIgnoreCollision(a, b);
}

// Prepares rotations for awake root bodies only: a child's world rotation depends on a parent that
// has not been written yet, so WriteBack has to work that out later.
void Physics2DManager::PlanRootRotations()
{
    m_PlannedRotations.resize_uninitialized(0);
    m_RigidbodyUpdates[0].Walk(
        [this](Rigidbody2D* body)
        {
            const b2Body* solverBody = body->GetBody();
            // Close to the conditions FixedUpdate writes under. A body with a non-finite angle
            // gets no plan because WriteBack repairs its state first and the angle changes.
            if (!body->GetSimulated() || solverBody == nullptr || !solverBody->IsAwake() ||
                !IsFinite(solverBody->GetAngle()))
                return;
            const Transform* transform = body->GetGameObject().QueryComponentTransform();
            if (transform == nullptr)
                return;
            const TransformAccess access = transform->GetTransformAccess();
            // Asks the hierarchy itself whether there is a parent, since only a root's local
            // rotation is also its world rotation.
            if (access.hierarchy->parentIndices[access.index] != -1)
                return;
            const Quaternionf& current = access.hierarchy->localTransforms[access.index].localRotation;
            const float angle = solverBody->GetAngle();
            // The angle and the current rotation are stored beside the result so that WriteBack
            // can tell whether the plan still applies. The trailing pointers serve only for
            // fetching memory ahead.
            m_PlannedRotations.push_back({body, angle, current, TurnToAngle2D(current, angle),
                                          body->GetGameObject().GetComponentContainer().data(), solverBody,
                                          access.hierarchy, &access.hierarchy->localTransforms[access.index]});
        });
}

// Copies the solver's x, y and angle into the transform and keeps its z and tilt: origin (3, 4) on
// a transform at z = 7 gives (3, 4, 7). The body needs a solver body and a transform.
void Physics2DManager::WriteBack(Rigidbody2D& body, const PlannedRotation2D* plan)
{
    b2Body* solverBody = body.GetBody();
    // A NaN or infinity must not reach the transform, where children would inherit it. Angle and
    // position are read only after this correction, so they show the repaired values.
    if (!IsFinite(solverBody->GetAngle()) || !IsFinite(solverBody->GetPosition().x) ||
        !IsFinite(solverBody->GetPosition().y))
        body.CorrectBodyState();
    const float angle = solverBody->GetAngle();
    const b2Vec2 origin = solverBody->GetPosition();
    Transform& transform = *body.GetGameObject().QueryComponentTransform();
    // The depth and the tilt are kept. A root's world pose is its local one, read from its slot;
    // anything else walks up the hierarchy once for both.
    const TransformAccess access = transform.GetTransformAccess();
    const bool root = access.index == 0 || access.hierarchy->parentIndices[access.index] == -1;
    Vector3f current;
    Quaternionf currentRotation;
    // For a root the position is not read at all; the setter further down returns the z it kept.
    if (root)
        currentRotation = access.hierarchy->localTransforms[access.index].localRotation;
    else
        transform.GetPositionAndRotation(current, currentRotation);
    // The plan holds only if neither of its inputs changed a single bit since. A listener of an
    // earlier write may have turned this transform, and then the rotation is worked out anew.
    const Quaternionf rotation =
        plan != nullptr && SameBits(plan->angle, angle) && SameBits(plan->current, currentRotation)
            ? plan->rotation
            : TurnToAngle2D(currentRotation, angle);

    RigidbodyMovementState2D& state = body.m_MovementState;
    RigidbodyMovementState2D::NoteChange();
    // Raised before the write and lowered after it, so that the body's change handler does not
    // take the solver's own pose for a move made from outside.
    state.m_WritingTransform = true;
    float z;
    // The body's own handler ignores its write: the object is sent the message only for others.
    if (root)
        z = transform.SetPositionXYAndRotationBy(body, origin.x, origin.y, rotation);
    else
    {
        z = current.z;
        transform.SetPositionAndRotation(Vector3f(origin.x, origin.y, z), rotation);
    }
    const Vector3f position(origin.x, origin.y, z);
    // Right after a step the shown pose and the step pose are the same; the frame pass later moves
    // only the current one and blends towards the step one.
    state.m_CurrentPosition = state.m_StepPosition = position;
    state.m_CurrentRotation = state.m_StepRotation = rotation;
    state.m_WritingTransform = false;
}

// Keeps an array that mirrors the interpolation list in order, so the passes can index it and look
// ahead. It is remade when the fixed step has invalidated it, when the list has shrunk, or when
// the count of cleaned-up transforms has moved, as the records hold raw transform pointers.
void Physics2DManager::UpdateInterpolationRecords()
{
    // Members only join the list when the fixed step rebuilds it; one that left makes it shorter.
    const uint32_t cleanups = Transform::GetCleanupCount();
    if (m_InterpolationRecordsValid && m_InterpolationRecords.size() == m_InterpolationUpdates.size() &&
        m_InterpolationRecordsCleanupCount == cleanups)
        return;
    m_InterpolationRecords.resize_uninitialized(0);
    m_InterpolationUpdates.Walk(
        [this](RigidbodyMovementState2D* state)
        {
            GameObject* go = state->owner->GetGameObjectPtr();
            // A body without a game object still gets a record with a null transform, which keeps
            // the array the same length as the list; InterpolationMoves turns it down.
            m_InterpolationRecords.push_back({state, go != nullptr ? go->QueryComponentTransform() : nullptr});
        });
    m_InterpolationRecordsCleanupCount = cleanups;
    m_InterpolationRecordsValid = true;
    // The cached poses match the records by index, so new records make them useless.
    m_InterpolationPosesValid = false;
}

// The pose for one frame, without z, which the transform keeps. When PlanLivePose sets write to
// false, position and rotation are left unset and must not be read.
struct Physics2DManager::PlannedPose2D
{
    Vector2f position;
    Quaternionf rotation;
    bool write;
};

namespace
{
// Tells whether the frame pass may move the body at all. The tests run from the cheapest guard on,
// and a true result also promises a non-null transform and solver body to the callers.
bool InterpolationMoves(const RigidbodyMovementState2D& state, const Transform* transform)
{
    const Rigidbody2D& body = *state.owner;
    return transform != nullptr && body.GetSimulated() && state.m_InterpolationReady && body.GetBody() != nullptr &&
           body.GetBody()->IsAwake();
}
} // namespace

// Works a pose out from the body's present state instead of the copies. t is the clamped share of
// the step; elapsed is the raw time since the step, so extrapolation can run past one step.
void Physics2DManager::PlanLivePose(const InterpolationRecord2D& record, float t, float elapsed, PlannedPose2D& plan)
{
    const RigidbodyMovementState2D& state = *record.state;
    const Rigidbody2D& body = *state.owner;
    plan.write = InterpolationMoves(state, record.transform);
    if (!plan.write)
        return;
    if (body.m_Interpolate == Rigidbody2D::kInterpolate)
    {
        // A straight blend from the previous step to the latest one: from x = 2 to x = 4 at t =
        // 0.25 gives 2.5. The body is thus shown up to one fixed step late.
        const Vector3f position = state.m_PreviousPosition * (1.0f - t) + state.m_StepPosition * t;
        plan.position = Vector2f(position.x, position.y);
        plan.rotation = Slerp(state.m_PreviousRotation, state.m_StepRotation, t);
    }
    else if (body.m_Interpolate == Rigidbody2D::kExtrapolate)
    {
        const Vector2f v = body.GetVelocity();
        // Runs on from the step pose: x = 4 at speed 10, 0.01 s after the step, gives 4.1.
        // Starting from the step pose and not the current one keeps the frames from adding up.
        plan.position = Vector2f(state.m_StepPosition.x + v.x * elapsed, state.m_StepPosition.y + v.y * elapsed);
        // The step rotation turned on about z by the angular velocity over the elapsed time.
        const float omega = body.m_Body->GetAngularVelocity();
        // A body that hardly spins keeps its step rotation and is spared the trigonometry.
        plan.rotation = std::fabs(omega) <= 1e-6f
                            ? state.m_StepRotation
                            : RotationWithAngle2D(state.m_StepRotation,
                                                  QuaternionToAngle2D(state.m_StepRotation) + omega * elapsed);
    }
    else
        plan.write = false;
}

// True while nothing the copies were taken from has changed: the same records, no transform
// cleaned up, no state change noted, and no body falling asleep or waking, which would alter its
// mode.
bool Physics2DManager::InterpolationPosesCurrent() const
{
    return m_InterpolationPosesValid && m_InterpolationRecordsValid &&
           m_InterpolationRecords.size() == m_InterpolationUpdates.size() &&
           Transform::GetCleanupCount() == m_InterpolationRecordsCleanupCount &&
           RigidbodyMovementState2D::GetChangeCount() == m_InterpolationPosesChanges &&
           b2_awakeChanges == m_InterpolationPosesAwakeChanges;
}

// Copies what a blend needs into two arrays parallel to the records, so that frames between two
// steps need not visit the scattered states and bodies.
void Physics2DManager::UpdateInterpolationPoses()
{
    const size_t count = m_InterpolationRecords.size();
    m_InterpolationPoses.resize_uninitialized(count);
    m_InterpolationCurrents.resize_uninitialized(count);
    constexpr size_t kAhead = 8, kNearest = 4;
    bool readLive = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            __builtin_prefetch(m_InterpolationRecords[i + kAhead].state);
        // Follows pointers out of a state that was itself asked for four records earlier, which is
        // why this distance has to be the smaller one.
        if (i + kNearest < count)
            __builtin_prefetch(m_InterpolationRecords[i + kNearest].state->owner->m_Body);
        const InterpolationRecord2D& record = m_InterpolationRecords[i];
        const RigidbodyMovementState2D& state = *record.state;
        const Rigidbody2D& body = *state.owner;
        InterpolationPose2D& pose = m_InterpolationPoses[i];
        InterpolationCurrent2D& current = m_InterpolationCurrents[i];
        pose.state = record.state;
        pose.previousPosition = Vector2f(state.m_PreviousPosition.x, state.m_PreviousPosition.y);
        pose.stepPosition = Vector2f(state.m_StepPosition.x, state.m_StepPosition.y);
        pose.previousRotation = state.m_PreviousRotation;
        pose.stepRotation = state.m_StepRotation;
        current.transform = record.transform;
        current.z = state.m_CurrentPosition.z;
        // The mode is settled once here and holds until the poses are rebuilt. Extrapolated bodies
        // are marked to be read live, because their pose depends on the solver's velocity at the
        // time of the frame.
        current.mode = !InterpolationMoves(state, record.transform)      ? kPoseNotWritten
                       : body.m_Interpolate == Rigidbody2D::kInterpolate ? kPoseBlended
                       : body.m_Interpolate == Rigidbody2D::kExtrapolate ? kPoseReadLive
                                                                         : kPoseNotWritten;
        readLive |= current.mode == kPoseReadLive;
    }
    m_InterpolationPosesReadLive = readLive;
    // Taken together with the copies; InterpolationPosesCurrent compares against these counts
    // later.
    m_InterpolationPosesChanges = RigidbodyMovementState2D::GetChangeCount();
    m_InterpolationPosesAwakeChanges = b2_awakeChanges;
    m_InterpolationPosesValid = true;
    // The current position and rotation were not filled in above, so the next pass may not reuse
    // them until it has stored its own.
    m_InterpolationStoredValid = false;
}

// Returns the index in the remade records where the pass goes on. If A, B and C of A to E were
// handled and B and D are gone, the new records are A, C, E; A and C match, and the result is 2,
// which is E.
size_t Physics2DManager::ResumeInterpolation(size_t handledCount)
{
    // Between fixed steps the list only loses members and keeps its order: the pass goes on after
    // those of the records handled so far that are still there (the next one may be gone).
    std::vector<const RigidbodyMovementState2D*> handled;
    // Copied before the records are overwritten. The pointers are only compared, as some of the
    // states may no longer exist.
    handled.reserve(handledCount);
    for (size_t k = 0; k < handledCount; ++k)
        handled.push_back(m_InterpolationRecords[k].state);
    m_InterpolationRecordsValid = false;
    UpdateInterpolationRecords();
    size_t first = 0;
    for (size_t k = 0; k < handled.size() && first < m_InterpolationRecords.size(); ++k)
        if (m_InterpolationRecords[first].state == handled[k])
            ++first;
    return first;
}

void Physics2DManager::InterpolateLive(size_t first, float t, float elapsed)
{
    // The records lie in one array, the states, solver bodies and transforms they lead to apart:
    // each is asked for a few records before its turn. The poses of a run of records are worked out
    // first, each apart from the others (their divides and square roots overlap), then written in
    // order. Should another class's handler of a write destroy a body or a transform, the records
    // are made again and the pass goes on after the bodies already handled, the poses of the next
    // run worked out again.
    m_InterpolationPosesValid = false;
    // The distances must fall from wave to wave, since each one reads through memory the one
    // before asked for. 70 records make runs of 32, 32 and 6.
    constexpr size_t kRun = 32, kAhead = 12, kNearer = 8, kNearest = 4;
    PlannedPose2D planned[kRun];
    size_t count = m_InterpolationRecords.size();
    while (first < count)
    {
        const size_t end = std::min(count, first + kRun);
        for (size_t i = first; i < end; ++i)
        {
            // Each record's memory is asked for in three waves, each wave reading what the one before
            // brought: the state and the transform, then the owner and the transform's hierarchy,
            // then the solver body and the transform's slot.
            if (i + kAhead < count)
            {
                const InterpolationRecord2D& ahead = m_InterpolationRecords[i + kAhead];
                __builtin_prefetch(ahead.state);
                __builtin_prefetch(ahead.transform);
            }
            if (i + kNearer < count)
            {
                const InterpolationRecord2D& ahead = m_InterpolationRecords[i + kNearer];
                __builtin_prefetch(&ahead.state->owner->m_Simulated);
                if (ahead.transform != nullptr)
                    __builtin_prefetch(ahead.transform->GetTransformAccess().hierarchy);
            }
            if (i + kNearest < count)
            {
                const InterpolationRecord2D& ahead = m_InterpolationRecords[i + kNearest];
                __builtin_prefetch(ahead.state->owner->m_Body);
                if (ahead.transform != nullptr)
                {
                    const TransformAccess access = ahead.transform->GetTransformAccess();
                    __builtin_prefetch(&access.hierarchy->localTransforms[access.index]);
                    __builtin_prefetch(&access.hierarchy->parentIndices[access.index]);
                }
            }
            PlanLivePose(m_InterpolationRecords[i], t, elapsed, planned[i - first]);
        }
        size_t i = first;
        for (; i < end; ++i)
        {
            // Tested before each write: the previous write's listeners may have removed a body or
            // destroyed a transform, and then record i can point to something that is gone.
            if (m_InterpolationRecords.size() != m_InterpolationUpdates.size() ||
                Transform::GetCleanupCount() != m_InterpolationRecordsCleanupCount)
                break;
            // An earlier write's listener may have stopped or teleported this body.
            const PlannedPose2D& plan = planned[i - first];
            const InterpolationRecord2D& record = m_InterpolationRecords[i];
            // Asks the live state once more, because the plan was made before the earlier writes
            // of this run.
            if (!plan.write || !InterpolationMoves(*record.state, record.transform))
                continue;
            RigidbodyMovementState2D& state = *record.state;
            Transform& transform = *record.transform;
            state.m_WritingTransform = true;
            const float z = transform.SetPositionXYAndRotation(plan.position.x, plan.position.y, plan.rotation);
            state.m_CurrentPosition = Vector3f(plan.position.x, plan.position.y, z);
            state.m_CurrentRotation = plan.rotation;
            state.m_WritingTransform = false;
        }
        if (i == end)
        {
            first = end;
            continue;
        }
        // Some records went away in mid-run. The remaining plans are dropped, and the loop starts
        // a new run at the first record not yet handled, with the new, smaller count.
        first = ResumeInterpolation(i);
        count = m_InterpolationRecords.size();
    }
}

// Shows interpolated bodies at the frame's time without touching the solver. Both message switches
// are turned off at the start and must be turned on again at both exits below.
void Physics2DManager::DynamicUpdate()
{
    if (m_InterpolationUpdates.empty())
        return;
    // The bodies' and colliders' messages are off for the pass.
    SetTransformMessageEnabled(false);
    SetRigidbodyTransformMessage(false);
    // Records come first, because the poses are built from them by index.
    UpdateInterpolationRecords();
    if (!InterpolationPosesCurrent())
        UpdateInterpolationPoses();

    const TimeManager& time = GetTimeManager();
    const float fixedDelta = time.GetFixedDeltaTime();
    const float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
    // The share of the step that has passed: 0.005 s into a 0.02 s step gives 0.25, and 0.03 s is
    // held at 1. A fixed step of 0 gives 1, which shows the latest step pose.
    const float t = std::clamp(fixedDelta > 0.0f ? elapsed / fixedDelta : 1.0f, 0.0f, 1.0f);

    // The copies hold what the bodies hold while nothing changes them; a write whose listener
    // changes anything hands the rest of the pass to the bodies themselves. The bodies' flag of
    // writing their transform is only read by their own change handler, off for the pass.
    constexpr size_t kRun = 32;
    PlannedPose2D plans[kRun];
    const size_t count = m_InterpolationPoses.size();
    uint32_t timeBits;
    memcpy(&timeBits, &t, sizeof(t));
    // True when the last complete pass ran at exactly this t and the poses have not been rebuilt
    // since, for example when t stays held at 1 over several frames.
    const bool sameStored = m_InterpolationStoredValid && m_InterpolationStoredTime == timeBits;
    // At the last pass's time a blended record's pose is the one that pass worked out.
    const bool planning = !sameStored || m_InterpolationPosesReadLive;
    uint32_t messages = GetTransformChangedMessageCount();
    for (size_t first = 0; first < count;)
    {
        const size_t end = std::min(count, first + kRun);
        for (size_t i = first; i < end && planning; ++i)
        {
            // The pass reads the records, and through them the transforms, in order: asking for the
            // transforms' memory ahead measured slower than leaving it to the hardware.
            const InterpolationPose2D& pose = m_InterpolationPoses[i];
            PlannedPose2D& plan = plans[i - first];
            const uint32_t mode = m_InterpolationCurrents[i].mode;
            // Blended plans leave the write flag unset; only the live ones fill it, and only they
            // are asked for it below.
            if (mode == kPoseBlended && !sameStored)
            {
                plan.position = pose.previousPosition * (1.0f - t) + pose.stepPosition * t;
                plan.rotation = Slerp(pose.previousRotation, pose.stepRotation, t);
            }
            else if (mode == kPoseReadLive)
                PlanLivePose(m_InterpolationRecords[i], t, elapsed, plan);
        }
        for (size_t i = first; i < end; ++i)
        {
            // Only a receiver of a write's message can change what the copies stand for.
            if (GetTransformChangedMessageCount() != messages)
            {
                messages = GetTransformChangedMessageCount();
                if (!InterpolationPosesCurrent())
                {
                    // If the records are intact the pass can go on at i. If a member or a
                    // transform is gone, the indices have shifted and the place has to be found
                    // again.
                    const bool sameRecords = m_InterpolationRecords.size() == m_InterpolationUpdates.size() &&
                                             Transform::GetCleanupCount() == m_InterpolationRecordsCleanupCount;
                    // Takes over from the first record not yet written; the plans already made for
                    // this run are thrown away.
                    InterpolateLive(sameRecords ? i : ResumeInterpolation(i), t, elapsed);
                    SetRigidbodyTransformMessage(true);
                    SetTransformMessageEnabled(true);
                    return;
                }
            }
            const PlannedPose2D& plan = plans[i - first];
            InterpolationCurrent2D& current = m_InterpolationCurrents[i];
            if (current.mode == kPoseNotWritten || (current.mode == kPoseReadLive && !plan.write))
                continue;
            const InterpolationPose2D& pose = m_InterpolationPoses[i];
            const bool remembered = sameStored && current.mode == kPoseBlended;
            const Vector2f xy = remembered ? current.position : plan.position;
            const Quaternionf rotation = remembered ? current.rotation : plan.rotation;
            const float z = current.transform->SetPositionXYAndRotation(xy.x, xy.y, rotation);
            // A remembered pose is still written to the transform, but the stored copies change
            // only if the returned z differs, say because something moved the object in depth.
            if (!remembered || memcmp(&current.z, &z, sizeof(float)) != 0)
            {
                current.z = z;
                current.position = xy;
                current.rotation = rotation;
                pose.state->m_CurrentPosition = Vector3f(xy.x, xy.y, z);
                pose.state->m_CurrentRotation = rotation;
            }
        }
        first = end;
    }
    // Reached only by a pass that wrote its records to the end, so the blended entries all hold
    // the pose for this time.
    m_InterpolationStoredValid = true;
    m_InterpolationStoredTime = timeBits;

    SetRigidbodyTransformMessage(true);
    SetTransformMessageEnabled(true);
}

MonoObject* Physics2DManager::ConvertCollision2DToScripting(Collision2D* collision)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::ConvertCollision2DToScripting(collision);
}

Vector2f Physics2DManager::GetRigidBodyVelocity(const Rigidbody2D& body) const
{
    return body.GetVelocity();
}

bool Physics2DManager::IsRigidBodyKinematic(const Rigidbody2D& body) const
{
    return body.GetUseFullKinematicContacts();
}
