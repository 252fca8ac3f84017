/*
 * Runs a PhysX dynamic actor on behalf of a game object. Settings live in members, which outlast
 * the actor and are what gets stored, and are copied to the actor while there is one. Entering or
 * leaving the scene replaces the actor, so state held only by the actor has to be carried across
 * by RecreateActor. Mass, kinematic state and constraints meet in UpdateMassDistribution, which
 * derives whatever scripts have not set themselves. Poses come in from the transform through
 * FetchPoseFromTransform and TransformChanged, or from callers through the Set and Move methods,
 * where a kinematic body gets a target.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"

// InitializeClass is hooked in here; it ties the transform and animator messages to this type.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Rigidbody, "Rigidbody", "", 54, kClassSealed, &Rigidbody::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
// The range of a body's mass. PhysX takes a mass of 0 as infinite, so a 0 from a script or a
// stored object must not get through.
const float kMinimumMass = 1e-7f;
const float kMaximumMass = 1e9f;
// The bound for each axis of a tensor set by scripts. PhysX takes an inertia of 0 as infinite,
// which ApplyConstraints uses to freeze a rotation axis.
const float kMinimumInertia = 1.1920929e-7f;

float ClampMass(float mass)
{
    // The negated test also sends NaN to the minimum, since a comparison with NaN is false. 0
    // becomes 1e-7, 5 stays 5 and 2e9 becomes 1e9.
    return !(mass > kMinimumMass) ? kMinimumMass : std::min(mass, kMaximumMass);
}

void OnRigidbodyTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnRigidbodyAnimatorMove(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->ApplyRootMotionBuiltin(data.GetData<RootMotionData*>());
}

physx::PxTransform ToPx(const Vector3f& p, const Quaternionf& q)
{
    // The components are copied as they are, without normalising, so the quaternion must already
    // have unit length.
    return physx::PxTransform(physx::PxVec3(p.x, p.y, p.z), physx::PxQuat(q.x, q.y, q.z, q.w));
}

// The actor's shapes, copied so that their colliders may change the actor while they are walked.
std::vector<physx::PxShape*> ShapesOf(const physx::PxRigidActor& actor)
{
    // Sized before the call because getShapes fills no more than the given count. An actor without
    // shapes gives an empty vector.
    std::vector<physx::PxShape*> shapes(actor.getNbShapes());
    actor.getShapes(shapes.data(), uint32_t(shapes.size()));
    return shapes;
}
} // namespace

// A message whose id is below 0 is skipped. Each registration passes the message's own parameter
// type, which has to agree with what the callback asks GetData for: an int for the transform
// message, a RootMotionData pointer for the animator message.
void Rigidbody::InitializeClass()
{
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Rigidbody>(), MessageIdentifier::kTransformChanged,
                                                      &OnRigidbodyTransformChanged,
                                                      MessageIdentifier::kTransformChanged.parameterType);
    if (MessageIdentifier::kAnimatorMoveBuiltin.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Rigidbody>(), MessageIdentifier::kAnimatorMoveBuiltin,
                                                      &OnRigidbodyAnimatorMove,
                                                      MessageIdentifier::kAnimatorMoveBuiltin.parameterType);
}

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode)
{
}

// Frees nothing itself. The actor and the interpolation node are raw pointers, so
// MainThreadCleanup must have run first.
Rigidbody::~Rigidbody() = default;

// ---- life

void Rigidbody::WakeupPxActorIfPossible(physx::PxRigidDynamic* actor)
{
    if (actor != nullptr && actor->getConcreteType() == physx::PxConcreteType::eRIGID_DYNAMIC &&
        (actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) == 0 && actor->getScene() != nullptr &&
        actor->isSleeping())
        actor->wakeUp();
}

// Brings the actor to the wanted state. The first call builds it from the members, a call with the
// other inScene value swaps it through RecreateActor, and a call with the same value returns at
// once, which is why AwakeFromLoad may call it every time. Without the PhysX SDK object no actor
// is made and the settings wait in the members.
void Rigidbody::Create(bool inScene)
{
    physx::PxPhysics* sdk = GetDynamicsSDK();
    if (sdk == nullptr || (m_Actor != nullptr && m_IsInScene == inScene))
        return;
    // A loaded game object without a transform has no pose to simulate from.
    if (GetGameObjectPtr() != nullptr && GetGameObject().QueryComponentTransform() == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const int positionIterations = manager ? manager->GetDefaultSolverIterations() : 6;
    const int velocityIterations = manager ? manager->GetDefaultSolverVelocityIterations() : 1;
    const float sleepThreshold = manager ? manager->GetSleepThreshold() : 0.005f;
    physx::PxRigidDynamic* actor = sdk->createRigidDynamic(physx::PxTransform());
    actor->setSolverIterationCounts(uint32_t(positionIterations), uint32_t(velocityIterations));
    actor->setSleepThreshold(sleepThreshold);
    // Leads from the actor back to this component, as the userData of a shape leads to its
    // Collider.
    actor->userData = this;
    if (m_Actor == nullptr)
    {
        m_IsInScene = inScene;
        m_Actor = actor;
        // A new actor has no shapes to derive an inertia from, so it starts with the unit one.
        // UpdateMassDistribution replaces it once there are solid shapes.
        actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        m_Mass = ClampMass(m_Mass);
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    }
    else
        RecreateActor(*actor, inScene);
    // m_IsInScene already holds the requested state, even when there is no scene to join. Code
    // that depends on the real scene, such as Sleep, therefore asks the actor for getScene().
    if (inScene && GetDynamicsScene() != nullptr)
    {
        GetDynamicsScene()->addActor(*actor);
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesDidChange(int(GetGameObject().GetSupportedMessages()));
    }
    // The node depends on m_IsInScene, which may just have changed.
    UpdateInterpolationNode();
}

// Moving in or out of the scene builds a new actor that takes the old one's motion, solver
// settings and the mass frame the scripts gave it; its colliders join it when they are made again.
void Rigidbody::RecreateActor(physx::PxRigidDynamic& actor, bool inScene)
{
    // Everything wanted from the old actor is read up front, because CleanupInternal releases it
    // and sets m_Actor to null.
    const physx::PxTransform massFrame = m_Actor->getCMassLocalPose();
    const physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
    const physx::PxVec3 v = m_Actor->getLinearVelocity(), w = m_Actor->getAngularVelocity();
    uint32_t positionIterations = 0, velocityIterations = 0;
    m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
    const float sleepThreshold = m_Actor->getSleepThreshold();
    const float maxAngularVelocity = m_Actor->getMaxAngularVelocity();
    const float maxDepenetrationVelocity = m_Actor->getMaxDepenetrationVelocity();
    actor.setGlobalPose(m_Actor->getGlobalPose(), false);
    CleanupInternal(true);
    m_IsInScene = inScene;
    // Must come before the setters below: they work on m_Actor and would do nothing, or only touch
    // members, while it is null.
    m_Actor = &actor;
    // Scripts can override the tensor and the centre of mass separately, so each is restored on
    // its own. This block takes only the orientation of the old mass frame and leaves the position
    // to the next one. A part that is still implicit is derived again from the shapes.
    if (!m_ImplicitTensor)
    {
        actor.setCMassLocalPose(physx::PxTransform(actor.getCMassLocalPose().p, massFrame.q));
        if (inertia.x > kMinimumInertia && inertia.y > kMinimumInertia && inertia.z > kMinimumInertia)
            actor.setMassSpaceInertiaTensor(inertia);
        else
            ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
    }
    if (!m_ImplicitCenterOfMass)
    {
        actor.setCMassLocalPose(physx::PxTransform(massFrame.p, actor.getCMassLocalPose().q));
        // Computes the inertia about the restored centre, which it reads back from the actor, so
        // the pose has to be written first.
        UpdateMassDistribution();
    }
    // The velocities go in while the new actor is still dynamic, since PhysX does not take them on
    // a kinematic one; SetIsKinematic follows further down. Going through the setters also drops
    // the parts along frozen axes.
    SetVelocity(Vector3f(v.x, v.y, v.z));
    SetAngularVelocity(Vector3f(w.x, w.y, w.z));
    // The cap keeps the unsigned count in range for the cast to int. The setter then raises a 0 to
    // 1.
    SetSolverIterations(int(std::min<uint32_t>(positionIterations, 255)));
    SetSolverVelocityIterations(int(std::min<uint32_t>(velocityIterations, 255)));
    actor.setSleepThreshold(sleepThreshold);
    SetIsKinematic(m_IsKinematic);
    // SetIsKinematic returns early for a dynamic body, as a new actor is dynamic already, so the
    // mass has to be applied here in its own right.
    ApplyMass();
    actor.setLinearDamping(m_Drag);
    actor.setAngularDamping(m_AngularDrag);
    actor.setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
    // This limit and the next have no member behind them; copying them from actor to actor is the
    // only way they survive the change.
    actor.setMaxAngularVelocity(maxAngularVelocity);
    actor.setMaxDepenetrationVelocity(maxDepenetrationVelocity);
}

// Keeps the trigger-stay states and the shapes' contact reports in step with the messages the game
// object handles. The first part needs no actor; the second rewrites whatever shapes the actor has
// at this moment.
void Rigidbody::SupportedMessagesDidChange(int mask)
{
    if ((mask & 0x200) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToTriggerStayStatesIfRequired(*this);
    if (m_Actor == nullptr)
        return;
    const uint32_t bits = Collider::ReportBitsForMessages(uint32_t(mask));
    for (physx::PxShape* shape : ShapesOf(*m_Actor))
    {
        physx::PxFilterData data = shape->getSimulationFilterData();
        // The low byte is kept and the upper 24 bits are cleared first, so that a message no
        // longer handled loses its bit. With a word of 0x0305 and report bits of 0x0400 the result
        // is 0x0405.
        data.word0 = (data.word0 & 0xFF) | bits;
        shape->setSimulationFilterData(data);
    }
}

// Makes the enabled colliders on this object and on its descendants again, so that they can settle
// on this body. The walk uses its own stack instead of recursion, so a deep hierarchy costs heap
// and not call stack.
void Rigidbody::RecreateCollidersBelow()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    std::vector<Transform*> pending = {go->QueryComponentTransform()};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (transform == nullptr)
            continue;
        // The children are pushed before the owner is checked, so an object that is skipped does
        // not cut off the branch below it.
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            pending.push_back(&transform->GetChild(i));
        GameObject* owner = transform->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive())
            continue;
        for (int i = 0; i < owner->GetComponentCount(); ++i)
            if (Collider* collider = dynamic_pptr_cast<Collider>(owner->GetComponentPtrAtIndex(i)))
                if (collider->GetEnabled())
                    collider->Create(nullptr);
    }
}

// Makes or removes the node so that it exists exactly while interpolation is wanted, the body is
// in the scene and there is a manager. Calling it again with nothing changed has no effect, so it
// can follow any change to one of the three.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != 0 && m_IsInScene && manager != nullptr)
    {
        if (m_InterpolationNode == nullptr)
        {
            m_InterpolationNode = new RigidbodyInterpolationNode();
            m_InterpolationNode->body = this;
            manager->AddInterpolationNode(*m_InterpolationNode);
        }
        return;
    }
    if (m_InterpolationNode != nullptr)
    {
        // The body owns the node and the manager refers to it, so it is taken off the manager
        // before it is deleted.
        if (manager != nullptr)
            manager->RemoveInterpolationNode(*m_InterpolationNode);
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
    }
}

void Rigidbody::SetInterpolation(int mode)
{
    // Any mode other than 0 counts as interpolating for the node's existence.
    m_Interpolate = uint8_t(mode);
    UpdateInterpolationNode();
}

// Tears the actor down in a fixed order: colliders let go of their shapes, the actor leaves the
// scene, then it is released. With recreateColliders the same colliders are afterwards asked to
// build themselves again for this body. Without an actor it still drops the node and the manager's
// entry.
void Rigidbody::CleanupInternal(bool recreateColliders)
{
    // Collected here because the shapes that lead to the colliders are gone once the actor is
    // released.
    std::vector<Collider*> colliders;
    if (m_Actor != nullptr)
    {
        for (physx::PxShape* shape : ShapesOf(*m_Actor))
            if (Collider* collider = static_cast<Collider*>(shape->userData))
            {
                colliders.push_back(collider);
                collider->Cleanup();
            }
        // A vehicle's wheels are colliders of the vehicles module on this actor.
        if (IVehicles* vehicles = m_Vehicle != nullptr ? GetIVehicles() : nullptr)
            for (int wheel = 0; wheel < 20; ++wheel)
                if (Collider* collider = vehicles->GetColliderForVehicle(m_Vehicle, wheel))
                    collider->Cleanup();
        if (m_IsInScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor);
        m_Actor->release();
        // Set to null before the colliders are made again, so that none of them finds the released
        // actor.
        m_Actor = nullptr;
    }
    if (recreateColliders)
        for (Collider* collider : colliders)
            collider->RecreateCollider(this);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_InterpolationNode != nullptr)
    {
        if (manager != nullptr)
            manager->RemoveInterpolationNode(*m_InterpolationNode);
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
    }
    // The applied copies catch up with the wished values, so that after the teardown only a real
    // change of either setting makes the colliders anew.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    // The manager must not keep an entry for a body that has no actor. AwakeFromLoad puts the body
    // back.
    if (manager != nullptr)
        manager->RemoveBody(*this);
}

// Runs after loading, adding or activating. The order matters: the actor has to exist before
// settings can be pushed to it, the pose is fetched once the kinematic state is settled, and the
// colliders join last, when the actor is ready for them.
void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActive();
    Create(active);
    if (m_Actor == nullptr)
        return;
    // The actor may be older than the members that were just loaded, in which case Create returned
    // early and copied nothing. With bit 0 of the mode set this push is left out.
    if ((int(mode) & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        ApplyMass();
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    // Create skips this when the actor already fits, yet m_Interpolate may have been loaded with a
    // new value.
    UpdateInterpolationNode();
    if (active)
        FetchPoseFromTransform();
    if (!m_IsKinematic)
        ClearPoseFromTransform();
    // A body added or activated takes over the colliders below it.
    if ((int(mode) & kActivateAwakeFromLoad) != 0)
        RecreateCollidersBelow();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        // Taken out first, so that the body is listed once and under its present depth in the
        // hierarchy. A body outside the scene stays unlisted.
        manager->RemoveBody(*this);
        if (m_IsInScene && go != nullptr)
            manager->AddBody(GetTransformDepth(*go->QueryComponentTransform()), *this);
    }
}

// Takes the body out of the simulation but keeps an actor outside the scene, so that velocities,
// limits and the scripted mass frame are still there when it is activated again. When the whole
// game object is going away that rebuild is skipped, and MainThreadCleanup does the rest.
void Rigidbody::Deactivate(DeactivateOperation operation)
{
    Tavlo::Component::Deactivate(operation);
    // The body's shapes leave the scene: their trigger pairs end without an exit.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    if (operation != kWillDestroyGameObjectDeactivate)
        Create(false);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveBody(*this);
}

// The final teardown. Colliders are not made again, since there will be no body for them to join.
void Rigidbody::MainThreadCleanup()
{
    CleanupInternal(false);
    // This loop walks the member itself, so ForgetNonConvexBody must not lead back into
    // RemoveNonConvexMesh, which would erase from the vector during the walk.
    for (MeshCollider* collider : m_NonConvexMeshes)
        collider->ForgetNonConvexBody();
    m_NonConvexMeshes.clear();
    Tavlo::Component::MainThreadCleanup();
}

// Only the lower bound is enforced on loaded data, and a NaN fails the test and gets the minimum
// as well. The upper bound follows in ClampMass when the mass goes to the actor.
void Rigidbody::CheckConsistency()
{
    Tavlo::Component::CheckConsistency();
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

void Rigidbody::Reset()
{
    Tavlo::Component::Reset();
    m_Interpolate = 0;
    // Without an actor there is nothing to push. The applied copies are set along with the wished
    // values, so that a later setter compares against the defaults.
    if (m_Actor == nullptr)
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
        return;
    }
    m_Mass = 1.0f;
    ApplyMass();
    m_AngularDrag = 0.05f;
    m_Actor->setAngularDamping(0.05f);
    m_Drag = 0.0f;
    m_Actor->setLinearDamping(0.0f);
    // The constraints are cleared before the mass is worked out, otherwise the same axes would be
    // frozen again. With an implicit tensor the new distribution gives back the inertia that
    // freezing had set to 0.
    if (m_Constraints != 0)
    {
        WakeupPxActorIfPossible(m_Actor);
        m_Constraints = 0;
        UpdateMassDistribution();
    }
    SetIsKinematic(false);
    // Looks at the old m_UseGravity, so it has to come before the assignment below. A sleeping
    // body would not start to fall just because the flag changed.
    if (!m_UseGravity)
        WakeupPxActorIfPossible(m_Actor);
    m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, false);
    m_UseGravity = true;
    SetCollisionDetectionMode(0);
}

// ---- settings

void Rigidbody::ApplyMass()
{
    m_Mass = ClampMass(m_Mass);
    if (m_Actor == nullptr)
        return;
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
    {
        m_Actor->setMass(m_Mass);
        RefreshVehicle();
    }
}

// Passes the mass on to the vehicle that uses this body as its chassis. It has to follow every
// change of the mass distribution, which is why both ApplyMass and UpdateMassDistribution end in
// it.
void Rigidbody::RefreshVehicle()
{
    if (m_Vehicle == nullptr)
        return;
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->UpdateVehicleSpringCMOffsetsAndMasses(m_Vehicle, m_Mass);
}

void Rigidbody::InvalidateAssociatedVehicle()
{
    // -1 means that the body belongs to no vehicle.
    if (m_VehicleIndex == -1)
        return;
    if (IVehicles* vehicles = GetIVehicles())
        vehicles->InvalidateVehicle(m_VehicleIndex);
}

// A value out of range is clamped and not refused: a mass of 0 leaves the body with 1e-7.
void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    ApplyMass();
}

// The actor's value goes first, because SetDensity changes the mass there without touching m_Mass.
float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    // The member is kept up to date even while there is an actor: it is what gets stored and what
    // the next actor is built from.
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag;
}

// Turning gravity on wakes the body, since a sleeping one would keep hanging where it is. Turning
// it off wakes nothing.
void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        if (use && !m_UseGravity)
            WakeupPxActorIfPossible(m_Actor);
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    // Assigned last, because the test above needs the previous value to see a change from off to
    // on.
    m_UseGravity = use;
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? (m_Actor->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY) == 0 : m_UseGravity;
}

// Registers a non-convex mesh collider that depends on whether this body is kinematic.
// SetIsKinematic makes the listed ones again at each change. The pointers are not owned, and a
// collider is listed once however often it registers.
void Rigidbody::AddNonConvexMesh(MeshCollider& collider)
{
    if (std::find(m_NonConvexMeshes.begin(), m_NonConvexMeshes.end(), &collider) == m_NonConvexMeshes.end())
        m_NonConvexMeshes.push_back(&collider);
}

// Removing a collider that is not listed does nothing.
void Rigidbody::RemoveNonConvexMesh(MeshCollider& collider)
{
    m_NonConvexMeshes.erase(std::remove(m_NonConvexMeshes.begin(), m_NonConvexMeshes.end(), &collider),
                            m_NonConvexMeshes.end());
}

// Switches between simulated and script-driven motion. PhysX does not simulate triangle meshes on
// a dynamic actor, so the non-convex colliders have to be made again around the change. The member
// is set first, because the later steps, UpdateMassDistribution among them, read it and not the
// argument.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
    {
        // A body whose only colliders are refused non-convex meshes has no actor yet: they build it.
        if (kinematic)
            for (MeshCollider* collider : std::vector<MeshCollider*>(m_NonConvexMeshes))
                collider->CreateWithoutIgnoreAttach();
        return;
    }
    // Compares with the actor's own flag and not with m_IsKinematic, which was overwritten above
    // and may also have been loaded ahead of the actor.
    const bool current = (m_Actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    // Re-creating takes a collider off the list and may put it back.
    const std::vector<MeshCollider*> meshes = m_NonConvexMeshes;
    // On the way to dynamic the meshes are dealt with before the flag is cleared, so that the
    // actor never becomes dynamic with a triangle mesh still on it. On the way to kinematic they
    // come after the flag is set, when the actor can take them.
    if (!kinematic && m_IsInScene)
        for (MeshCollider* collider : meshes)
            collider->CreateWithoutIgnoreAttach();
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && m_IsInScene)
        for (MeshCollider* collider : meshes)
            collider->CreateWithoutIgnoreAttach();
    UpdateInterpolationNode();
    // A kinematic actor gets the plain mass only, so on becoming dynamic the centre and the
    // inertia have to be derived from the shapes.
    UpdateMassDistribution();
    // Read back so that the member tells what the actor really took.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) != 0;
    ClearPoseFromTransform();
    if (!kinematic)
        WakeupPxActorIfPossible(m_Actor);
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only if an axis is released. Going from 6 to 2 releases bit 4 and wakes it;
    // going from 6 to 7 only adds a bit and leaves it asleep.
    if ((m_Constraints & ~constraints) != 0)
        WakeupPxActorIfPossible(m_Actor);
    m_Constraints = constraints;
    // Works from a fresh inertia if the tensor is implicit, so that released axes can turn again,
    // and then freezes those that remain.
    if (m_Actor != nullptr)
        UpdateMassDistribution();
}

// Marks the tensor as scripted: from now on UpdateMassDistribution keeps the actor's tensor
// instead of deriving one, until ResetInertiaTensor is called.
void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    // A NaN in any axis fails the comparison too and ends in the error, with the actor's tensor
    // unchanged.
    if (tensor.x > kMinimumInertia && tensor.y > kMinimumInertia && tensor.z > kMinimumInertia)
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(tensor.x, tensor.y, tensor.z));
    else
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    if (m_Actor == nullptr)
        return Vector3f(1.0f, 1.0f, 1.0f);
    const physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
    return Vector3f(inertia.x, inertia.y, inertia.z);
}

// The solid shapes give the centre of mass and the inertia; without any (no shapes, or only
// triggers) the body has its own mass about its origin and the unit inertia.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    UpdateMassDistributionInternal();
    // Kept out of the internal method, which has several early returns, so that the vehicle is
    // told on each of its paths.
    RefreshVehicle();
}

void Rigidbody::UpdateMassDistributionInternal()
{
    // PhysX moves a kinematic actor by its target, so centre and inertia play no part and only the
    // mass is kept right for GetMass.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    // With both parts scripted there is nothing left to derive from the shapes.
    if (!m_ImplicitTensor && !m_ImplicitCenterOfMass)
        return;
    // Triggers have no substance, so one solid shape is needed before the shapes can give a mass
    // frame.
    bool solid = false;
    for (physx::PxShape* shape : ShapesOf(*m_Actor))
        solid = solid || (shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) == 0;
    if (solid)
    {
        // Saved first, because setMassAndUpdateInertia overwrites centre, orientation and inertia
        // in one go, including the parts a script has set.
        const physx::PxTransform massFrame = m_Actor->getCMassLocalPose();
        const physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        // A null centre lets PhysX find it from the shapes, while a scripted centre is passed in
        // and the inertia is taken about it. The final false leaves triggers out of the sum.
        physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass,
                                                       m_ImplicitCenterOfMass ? nullptr : &massFrame.p, false);
        if (!m_ImplicitTensor)
        {
            // Puts back the scripted orientation and tensor but keeps the centre that the call has
            // just settled.
            m_Actor->setCMassLocalPose(physx::PxTransform(m_Actor->getCMassLocalPose().p, massFrame.q));
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
        // Comes last, since freezing a rotation axis means setting its inertia to 0, and the call
        // above has just filled in fresh values.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    if (m_ImplicitCenterOfMass)
        m_Actor->setCMassLocalPose(physx::PxTransform(physx::PxVec3(), m_Actor->getCMassLocalPose().q));
    if (m_ImplicitTensor)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
    }
    else
        m_Actor->setMass(m_Mass);
    if (m_Constraints != 0)
        ApplyConstraints();
}

Vector3f Rigidbody::GetVelocity() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxVec3 v = m_Actor->getLinearVelocity();
    return Vector3f(v.x, v.y, v.z);
}

// Frozen position axes are world axes and lose their part here: (3, 4, 5) with Y frozen becomes
// (3, 0, 5). Without an actor the velocity is dropped, as no member holds it.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    physx::PxVec3 v(velocity.x, velocity.y, velocity.z);
    if (m_Constraints & kFreezePositionX)
        v.x = 0.0f;
    if (m_Constraints & kFreezePositionY)
        v.y = 0.0f;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0.0f;
    // The true lets a non-zero velocity wake a sleeping body.
    m_Actor->setLinearVelocity(v, true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxVec3 w = m_Actor->getAngularVelocity();
    return Vector3f(w.x, w.y, w.z);
}

// Works like SetVelocity, with the rotation bits taking out components of the spin.
void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    physx::PxVec3 w(velocity.x, velocity.y, velocity.z);
    if (m_Constraints & kFreezeRotationX)
        w.x = 0.0f;
    if (m_Constraints & kFreezeRotationY)
        w.y = 0.0f;
    if (m_Constraints & kFreezeRotationZ)
        w.z = 0.0f;
    m_Actor->setAngularVelocity(w, true);
}

// A body without an actor counts as asleep.
bool Rigidbody::IsSleeping() const
{
    return m_Actor == nullptr || m_Actor->isSleeping();
}

void Rigidbody::WakeUp()
{
    WakeupPxActorIfPossible(m_Actor);
}

Vector3f Rigidbody::GetPosition() const
{
    const physx::PxVec3 p = m_Actor != nullptr ? m_Actor->getGlobalPose().p : physx::PxVec3();
    return Vector3f(p.x, p.y, p.z);
}

Quaternionf Rigidbody::GetRotation() const
{
    const physx::PxQuat q = m_Actor != nullptr ? m_Actor->getGlobalPose().q : physx::PxQuat();
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// ---- mass frame, solver and sleep

namespace
{
// The colliders whose shapes hang on the actor.
std::vector<Collider*> CollidersOf(const physx::PxRigidActor& actor)
{
    std::vector<Collider*> colliders;
    for (physx::PxShape* shape : ShapesOf(actor))
        if (Collider* collider = static_cast<Collider*>(shape->userData))
            colliders.push_back(collider);
    return colliders;
}
} // namespace

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the applied value and not with m_CollisionDetection. Loading writes that
    // member directly and AwakeFromLoad then passes it in here, so against the member itself a
    // loaded change would look like none.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor != nullptr)
        for (Collider* collider : CollidersOf(*m_Actor))
            collider->ReCreate();
}

// Uses the same pair of wished and applied values as SetCollisionDetectionMode, and has the
// colliders made again in the same way.
void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Actor != nullptr)
        for (Collider* collider : CollidersOf(*m_Actor))
            collider->ReCreate();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    // Touches the rotation bits only, so frozen position axes stay frozen either way.
    // SetConstraints then handles the waking.
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

// Moves the centre and marks it as scripted. The pose is written before UpdateMassDistribution,
// which reads the centre back from the actor and takes an implicit inertia about it.
void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    m_ImplicitCenterOfMass = false;
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getCMassLocalPose();
    pose.p = physx::PxVec3(center.x, center.y, center.z);
    m_Actor->setCMassLocalPose(pose);
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    const physx::PxVec3 c = m_Actor != nullptr ? m_Actor->getCMassLocalPose().p : physx::PxVec3();
    return Vector3f(c.x, c.y, c.z);
}

// Works without an actor too: the flag is kept and the centre is derived once there are shapes to
// derive it from.
void Rigidbody::ResetCenterOfMass()
{
    m_ImplicitCenterOfMass = true;
    UpdateMassDistribution();
}

// Turns the principal axes but leaves the centre and the inertia values alone, so no new
// distribution is worked out. It also marks the whole tensor as scripted, not just its rotation.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    m_Actor->setCMassLocalPose(pose);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    const physx::PxQuat q = m_Actor != nullptr ? m_Actor->getCMassLocalPose().q : physx::PxQuat();
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void Rigidbody::ResetInertiaTensor()
{
    m_ImplicitTensor = true;
    UpdateMassDistribution();
}

// PhysX multiplies the density by the volume of the solid shapes to get mass, centre and inertia.
// The null leaves the centre to PhysX and the false leaves triggers out.
void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        physx::PxRigidBodyExt::updateMassAndInertia(*m_Actor, density, nullptr, false);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The centre is stored relative to the actor, so it is both rotated and moved by the actor's
    // pose.
    const physx::PxVec3 c = m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p);
    return Vector3f(c.x, c.y, c.z);
}

// PhysX takes both iteration counts in one call, so the velocity count is read and passed back
// unchanged. The accepted range is 1 to 255: 0 becomes 1 and 300 becomes 255.
void Rigidbody::SetSolverIterations(int iterations)
{
    if (m_Actor == nullptr)
        return;
    uint32_t position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(uint32_t(std::clamp(iterations, 1, 255)), velocity);
}

int Rigidbody::GetSolverIterations() const
{
    uint32_t position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int(position);
}

// The counterpart of SetSolverIterations: here the position count is the one passed back
// unchanged.
void Rigidbody::SetSolverVelocityIterations(int iterations)
{
    if (m_Actor == nullptr)
        return;
    uint32_t position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, uint32_t(std::clamp(iterations, 1, 255)));
}

int Rigidbody::GetSolverVelocityIterations() const
{
    uint32_t position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int(velocity);
}

// No member stands behind this value, nor behind the two velocity limits below. Without an actor
// the call has no effect, and the getters then return 0.
void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(threshold);
}

float Rigidbody::GetSleepThreshold() const
{
    return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f;
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(velocity);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 0.0f;
}

void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(velocity);
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f;
}

void Rigidbody::Sleep()
{
    // PhysX does not allow putToSleep on an actor outside a scene, and m_IsInScene alone does not
    // prove that it has one.
    if (m_Actor != nullptr && m_Actor->getScene() != nullptr)
        m_Actor->putToSleep();
}

// ---- transform sync

void Rigidbody::FetchPoseFromTransform()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const physx::PxTransform pose = ToPx(transform.GetPosition(), transform.GetRotation());
    if (m_IsKinematic)
    {
        if (m_IsInScene)
            m_Actor->setKinematicTarget(pose);
        // Bit 0 records that a kinematic body's pose came from its transform.
        m_StateBits |= 1;
    }
    m_Actor->setGlobalPose(pose, true);
}

// Follows a moved transform. Mask bit 1 takes over the position and bit 2 the rotation; both
// together, or bit 8, take the whole pose. A mask with none of these is ignored: 4 changes
// nothing, while 2 turns the actor and leaves it in place.
void Rigidbody::TransformChanged(int mask)
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // While the manager writes poses into transforms, an awake dynamic body keeps its own.
    if (!m_IsKinematic && manager != nullptr && !manager->IsTransformMessageEnabled() && !m_Actor->isSleeping())
        return;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    // Starts from the actor's own pose, so that the part the mask does not name stays as the
    // simulation has it.
    physx::PxTransform pose = m_Actor->getGlobalPose();
    const bool whole = ((mask & 3) == 3) || (mask & 8) != 0;
    if (whole)
        pose = ToPx(transform.GetPosition(), transform.GetRotation());
    else if (mask & 2)
        pose.q = ToPx(Vector3f(0, 0, 0), transform.GetRotation()).q;
    else if (mask & 1)
        pose.p = ToPx(transform.GetPosition(), Quaternionf()).p;
    else
        return;
    if (m_IsKinematic)
    {
        // With bit 32 set a kinematic body is not moved at once but only given the target, so it
        // travels there during the next step.
        if ((mask & 32) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (m_IsInScene)
        {
            physx::PxTransform target = pose;
            // For a partial change the target still pending supplies the other half, so a turn
            // does not undo a move requested earlier. Without a pending target the actor's pose
            // stands in.
            if (!whole && !m_Actor->getKinematicTarget(target))
                target = m_Actor->getGlobalPose();
            if (!whole && (mask & 2))
                target.q = pose.q;
            else if (!whole && (mask & 1))
                target.p = pose.p;
            m_Actor->setKinematicTarget(whole ? pose : target);
        }
        m_StateBits |= 1;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    // Marks for the interpolation that the pose has jumped and was not reached by a step.
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->reset = 1;
}

// Frozen position axes return to where the transform held the centre of mass before the step;
// frozen rotation axes (principal axes of the inertia) get an infinite inertia and lose their turn.
void Rigidbody::ApplyConstraints()
{
    // The transform still holds the pose from before the step, so constraints need both an actor
    // and a game object.
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr ||
        (m_Constraints & (kFreezePosition | kFreezeRotation)) == 0)
        return;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const Vector3f held = transform.GetPosition();
    const physx::PxTransform global = m_Actor->getGlobalPose();
    const physx::PxTransform massFrame = m_Actor->getCMassLocalPose();
    // The centre of mass, not the origin, is what is held. It is found from the transform's pose
    // and the local centre, so a body that turns about an off-centre mass is corrected properly.
    const physx::PxVec3 heldCentre =
        physx::PxVec3(held.x, held.y, held.z) + ToPx(Vector3f(), transform.GetRotation()).q.rotate(massFrame.p);
    physx::PxVec3 centre = global.transform(massFrame.p);
    physx::PxVec3 v = m_Actor->getLinearVelocity();
    const int positionBits[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
    for (int axis = 0; axis < 3; ++axis)
        if (m_Constraints & positionBits[axis])
        {
            // Only frozen axes are put back. If the transform is at y = 1 and the step left the
            // body at y = 0.9, with the centre at its origin, a frozen Y gives 1 again while x and
            // z keep their new values.
            centre[axis] = heldCentre[axis];
            v[axis] = 0.0f;
        }
    // PhysX does not take velocities on a kinematic actor. The false keeps the correction from
    // waking the body.
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(v, false);

    if ((m_Constraints & kFreezeRotation) != 0)
    {
        // Leads from the principal axes to world space. The spin is brought into the principal
        // axes, because the inertia is given along them and the rotation bits are applied there.
        const physx::PxQuat axes = global.q * massFrame.q;
        physx::PxVec3 w = axes.rotateInv(m_Actor->getAngularVelocity());
        physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        const int rotationBits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        // An axis whose inertia is already 0 is passed over. Without that test each call would
        // write the spin again, and the waking setter below could keep the body from going to
        // sleep.
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & rotationBits[axis]) != 0 && inertia[axis] > 0.0f)
            {
                inertia[axis] = 0.0f;
                w[axis] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(axes.rotate(w), true);
        }
    }
    // Goes back from the corrected centre to the actor's origin by taking off the rotated local
    // centre. The rotation stays as it was, and the false again avoids waking the body.
    m_Actor->setGlobalPose(physx::PxTransform(centre - global.q.rotate(massFrame.p), global.q), false);
}

// ---- stored form

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields, so a field cannot be moved
    // without changing the format. m_DetectCollisions is not among them.
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Three one-byte fields come before this point; the alignment fills the gap ahead of the next
    // field.
    transfer.Align();
    // Only the reader that copes with older data has to know the stored version, so the other
    // transfer types do not compile this branch.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Up to version 1 there was a single flag for rotation instead of the constraint bits.
            // A stored true becomes all of kFreezeRotation, and position axes start out free.
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
        }
        else
            transfer.Transfer(m_Constraints, "m_Constraints", TransferMetaFlags(0x400001));
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", TransferMetaFlags(0x400001));
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

// ---- forces

namespace
{
// Turns a script's force mode number into the PhysX one. Numbers without a case of their own, such
// as 0 or 3, count as a plain force.
physx::PxForceMode::Enum KitForceMode(int mode)
{
    switch (mode)
    {
    case 1:
        return physx::PxForceMode::eIMPULSE;
    case 2:
        return physx::PxForceMode::eVELOCITY_CHANGE;
    case 5:
        return physx::PxForceMode::eACCELERATION;
    default:
        return physx::PxForceMode::eFORCE;
    }
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether a push of this vector reaches the actor: in the scene, not all zero, not kinematic. A
// vector that is not finite (a script's NaN, a stored constant force) is dropped like a zero one:
// it would wake the body and, once integrated, leave its pose NaN for good.
bool TakesPush(const physx::PxRigidDynamic* actor, bool inScene, const Vector3f& v)
{
    return actor != nullptr && inScene && !(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) && IsFiniteVector(v) &&
           (actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) == 0;
}

// Rotates only and adds no position, since forces and torques are directions. The actor's rotation
// at the time of the call is used.
Vector3f ToWorld(const physx::PxRigidDynamic& actor, const Vector3f& v)
{
    const physx::PxVec3 world = actor.getGlobalPose().q.rotate(physx::PxVec3(v.x, v.y, v.z));
    return Vector3f(world.x, world.y, world.z);
}
} // namespace

// Velocity changes and accelerations reach the kit as impulses and forces of the stored mass.
physx::PxForceMode::Enum Rigidbody::RewriteForce(physx::PxVec3& vector, int mode) const
{
    const physx::PxForceMode::Enum kitMode = KitForceMode(mode);
    if (kitMode == physx::PxForceMode::eVELOCITY_CHANGE)
    {
        // With a mass of 2, a velocity change of 3 becomes an impulse of 6, which PhysX divides by
        // the mass to get 3 again. The vector is changed in place, so it must be used together
        // with the returned mode.
        vector = vector * m_Mass;
        return physx::PxForceMode::eIMPULSE;
    }
    if (kitMode == physx::PxForceMode::eACCELERATION)
    {
        vector = vector * m_Mass;
        return physx::PxForceMode::eFORCE;
    }
    return kitMode;
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // The caller's vector is tested before the mass is multiplied in. A push that is refused does
    // not wake the body either.
    if (!TakesPush(m_Actor, m_IsInScene, force))
        return;
    physx::PxVec3 vector(force.x, force.y, force.z);
    const physx::PxForceMode::Enum kitMode = RewriteForce(vector, mode);
    m_Actor->addForce(vector, kitMode, true);
}

// Like AddForce, but a force off the centre of mass also adds a torque. The position goes into
// that torque, so it has to be finite as well.
void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!TakesPush(m_Actor, m_IsInScene, force) || !IsFiniteVector(position))
        return;
    physx::PxVec3 vector(force.x, force.y, force.z);
    const physx::PxForceMode::Enum kitMode = RewriteForce(vector, mode);
    physx::PxRigidBodyExt::addForceAtPos(*m_Actor, vector, physx::PxVec3(position.x, position.y, position.z), kitMode,
                                         true);
}

// Finds the nearest point on the world boxes around the shapes, not on the shapes themselves, so
// the result may lie slightly off a slanted or round shape. Triggers take part too. Without an
// actor the point itself comes back at distance 0; without shapes the centre of mass stands in.
void Rigidbody::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const
{
    if (m_Actor == nullptr)
    {
        closest = point;
        sqrDistance = 0.0f;
        return;
    }
    const uint32_t count = m_Actor->getNbShapes();
    if (count == 0)
    {
        closest = GetWorldCenterOfMass();
        sqrDistance = SqrMagnitude(point - closest);
        return;
    }
    // Starts at infinity so that the first box at a finite distance is taken. On a tie the earlier
    // shape wins.
    sqrDistance = std::numeric_limits<float>::infinity();
    std::vector<physx::PxShape*> shapes(count);
    m_Actor->getShapes(shapes.data(), count);
    const physx::PxTransform pose = m_Actor->getGlobalPose();
    for (const physx::PxShape* shape : shapes)
    {
        const physx::PxBounds3 bounds =
            physx::PxGeometryQuery::getWorldBounds(shape->getGeometry(), pose * shape->getLocalPose(), 1.0f);
        const physx::PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
        const physx::PxVec3 extent = (bounds.maximum - bounds.minimum) * 0.5f;
        Vector3f candidate;
        float candidateSqrDistance = 0.0f;
        CalculateClosestPoint(point,
                              AABB(Vector3f(centre.x, centre.y, centre.z), Vector3f(extent.x, extent.y, extent.z)),
                              candidate, candidateSqrDistance);
        if (candidateSqrDistance < sqrDistance)
        {
            sqrDistance = candidateSqrDistance;
            closest = candidate;
        }
    }
}

// Pushes the body away from a point. The strength comes from the distance to the real position,
// the direction from a position lowered by upwardsModifier, so that a positive modifier lifts the
// body without weakening the push.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (m_Actor == nullptr || !m_IsInScene)
        return;
    const Vector3f shifted = position - Vector3f(0.0f, upwardsModifier, 0.0f);
    Vector3f closest;
    float sqrDistance = 0.0f;
    ClosestPointOnBounds(position, closest, sqrDistance);
    if (upwardsModifier != 0.0f || std::isnan(upwardsModifier))
    {
        // The closest point is looked up again for the lowered position, but the distance is
        // thrown away because the falloff must stay with the real one.
        float ignored = 0.0f;
        ClosestPointOnBounds(shifted, closest, ignored);
    }
    // A radius of up to 1e-5 means no falloff at all.
    float falloff = 1.0f;
    if (radius > 1e-5f)
    {
        const float t = std::sqrt(sqrDistance) / radius;
        // Falls off linearly: at radius 10 and distance 4 the factor is 0.6, so a force of 100
        // pushes with 60. From the radius outwards it is 0, and TakesPush drops the zero vector
        // without waking the body.
        falloff = t < 0.0f ? 1.0f : 1.0f - std::min(1.0f, t);
    }
    Vector3f direction = closest - shifted;
    const float length = Magnitude(direction);
    if (length > 1e-5f)
        direction = direction / length;
    else
    {
        // The lowered position coincides with the closest point, so there is no direction between
        // them. The way to the centre of mass is used instead, and straight up if that has no
        // length either.
        direction = GetWorldCenterOfMass() - shifted;
        if (Magnitude(direction) <= 1e-5f)
            direction = Vector3f(0.0f, 1.0f, 0.0f);
    }
    AddForceAtPosition(direction * (falloff * force), closest, mode);
}

// Includes the part that comes from spinning: at a spin of 2 about z, a point 3 units along x from
// the resting centre moves at 6 along y.
Vector3f Rigidbody::GetPointVelocity(const Vector3f& point) const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxVec3 v = physx::PxRigidBodyExt::getVelocityAtPos(*m_Actor, physx::PxVec3(point.x, point.y, point.z));
    return Vector3f(v.x, v.y, v.z);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    return GetPointVelocity(GetPosition() + offset);
}

namespace
{
uint32_t SweepLayerMask(const PhysicsManager& manager, int layer)
{
    // A layer outside the manager's range gets a mask with every bit set except bit 2.
    return layer >= 0 && layer < PhysicsManager::kLayerCount ? manager.GetLayerCollisionMask(layer) : 0xFFFFFFFBu;
}
} // namespace

// Sweeps the body's shapes along the direction, with the collision mask of its own game object's
// layer as the filter. Without a manager the answer is no hit and the record is left untouched.
bool Rigidbody::SweepTest(const Vector3f& direction, float maxDistance, QueryTriggerInteraction interaction,
                          RaycastHit& hit) const
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->SweepRigidbodyTest(m_Actor, direction, maxDistance, hit,
                                       SweepLayerMask(*manager, GetGameObject().GetLayer()), interaction);
}

const std::vector<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float maxDistance,
                                                       QueryTriggerInteraction interaction) const
{
    // Static, because the method returns a reference and an empty local vector would be gone when
    // it returns.
    static const std::vector<RaycastHit> kNone;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return kNone;
    return manager->SweepRigidbodyTestAll(m_Actor, direction, maxDistance,
                                          SweepLayerMask(*manager, GetGameObject().GetLayer()), interaction);
}

// Accepts lengths within 0.01 of 1, which leaves room for rounding: 0.995 passes, 1.02 and the
// all-zero quaternion do not. A refusal is logged, so the callers return without a message of
// their own.
bool Rigidbody::IsSoundRotation(const Quaternionf& q) const
{
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    if (finite && std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f)
        return true;
    ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
    return false;
}

// A kinematic body's target: the one set for the next step, else where it stands.
physx::PxTransform Rigidbody::KinematicTarget() const
{
    physx::PxTransform target;
    // getKinematicTarget gives false for a dynamic actor as well, so the method can be called for
    // either kind. There must be an actor, which the callers check.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    return target;
}

// Places the body at once, without travelling through a step. A kinematic body in the scene has
// its target moved along, as an older one would still name the previous place; a dynamic one tells
// its interpolation node about the jump.
void Rigidbody::Teleport(const physx::PxTransform& pose, const physx::PxTransform& target)
{
    if (m_IsKinematic)
    {
        if (m_IsInScene)
            m_Actor->setKinematicTarget(target);
        ClearPoseFromTransform();
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->reset = 1;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !IsFiniteVector(position))
        return;
    const physx::PxVec3 p(position.x, position.y, position.z);
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = p;
    // A kinematic body keeps the rotation of its pending target, so a MoveRotation made earlier in
    // the same step is not lost. Only the position is replaced in both poses.
    physx::PxTransform target = m_IsKinematic ? KinematicTarget() : pose;
    target.p = p;
    Teleport(pose, target);
}

// The mirror of SetPosition: the rotation is replaced, and the position of a pending target is
// kept.
void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !IsSoundRotation(rotation))
        return;
    const physx::PxQuat q(rotation.x, rotation.y, rotation.z, rotation.w);
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = q;
    physx::PxTransform target = m_IsKinematic ? KinematicTarget() : pose;
    target.q = q;
    Teleport(pose, target);
}

// The common end of the Move methods. A kinematic body gets a target and is moved there by the
// next step, pushing what is in its way; outside the scene it is not moved at all. A dynamic body
// is put at the pose directly.
void Rigidbody::MoveTo(const physx::PxTransform& kinematicTarget, const physx::PxTransform& pose)
{
    if (m_IsKinematic)
    {
        if (m_IsInScene)
        {
            m_Actor->setKinematicTarget(kinematicTarget);
            ClearPoseFromTransform();
        }
        return;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !IsFiniteVector(position))
        return;
    const physx::PxVec3 p(position.x, position.y, position.z);
    // Built on the pending target, so that MovePosition and MoveRotation in the same step add up
    // instead of replacing each other.
    physx::PxTransform target = KinematicTarget();
    target.p = p;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = p;
    MoveTo(target, pose);
}

// Hands over a target only if the actor is kinematic and really in a scene, as PhysX demands;
// otherwise the call has no effect. The two overloads below fill in the missing half of the pose
// and end here.
void Rigidbody::UpdateKinematicTarget(const physx::PxTransform& target)
{
    if (m_Actor != nullptr && m_Actor->getScene() != nullptr && m_IsKinematic && target.isFinite())
        m_Actor->setKinematicTarget(target);
}

void Rigidbody::UpdateKinematicTarget(const physx::PxQuat& rotation)
{
    if (m_Actor == nullptr)
        return;
    // Keeps the position of the pending target, or of the present pose if there is none.
    physx::PxTransform target = KinematicTarget();
    target.q = rotation;
    UpdateKinematicTarget(target);
}

void Rigidbody::UpdateKinematicTarget(const physx::PxVec3& position)
{
    if (m_Actor == nullptr)
        return;
    physx::PxTransform target = KinematicTarget();
    target.p = position;
    UpdateKinematicTarget(target);
}

// An animator's root motion: a kinematic body is put where it takes it; a dynamic one gets the
// animated velocity along its own x and z, and along its own y as far as the gravity weight leaves
// to the animation (gravity itself scaled down by as much), then turns to the target rotation.
void Rigidbody::ApplyRootMotionBuiltin(RootMotionData* motion)
{
    // The flag in the motion data keeps the same motion from being applied twice; it is set at the
    // end on both branches.
    if (motion == nullptr || m_Actor == nullptr || motion->m_DidApply)
        return;
    if (m_Actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC)
    {
        const physx::PxVec3 p = m_Actor->getGlobalPose().p;
        // SetPosition and SetRotation each keep the other's half of the target, so together they
        // give the whole new pose.
        SetPosition(Vector3f(p.x, p.y, p.z) + motion->m_DeltaPosition);
        SetRotation(motion->m_TargetRotation);
    }
    else
    {
        const physx::PxQuat q = m_Actor->getGlobalPose().q;
        const physx::PxVec3 own = q.rotateInv(m_Actor->getLinearVelocity());
        const Vector3f& d = motion->m_DeltaPosition;
        const float inverseDt = TimeManager::CalcInvDeltaTime(GetTimeManager().GetDeltaTime());
        // The displacement of the frame divided by its length gives the animated velocity. It is
        // turned into the body's own axes, because the blend below treats the body's y differently
        // from its x and z.
        const physx::PxVec3 animated = q.rotateInv(physx::PxVec3(d.x, d.y, d.z) * inverseDt);
        const float weight = motion->m_GravityWeight;
        // A weight of 1 keeps the body's own y velocity and 0 takes the animated one. With a
        // weight of 0.25, an animated 2 and an own -4 the result is 0.75 * 2 - 0.25 * 4 = 0.5.
        const physx::PxVec3 blended(animated.x, (1.0f - weight) * animated.y + weight * own.y, animated.z);
        if ((m_Actor->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY) == 0 && m_IsInScene)
            if (const PhysicsManager* manager = GetPhysicsManagerPtr())
            {
                const Vector3f g = manager->GetGravity() * -(1.0f - weight);
                if ((g.x != 0.0f || g.y != 0.0f || g.z != 0.0f) && IsFiniteVector(g))
                    m_Actor->addForce(physx::PxVec3(g.x, g.y, g.z), physx::PxForceMode::eFORCE, true);
            }
        // Turned back to world space before the frozen axes are cleared, because those are world
        // axes. The velocity goes to the actor directly, so the clearing that SetVelocity does has
        // to be done here.
        physx::PxVec3 v = q.rotate(blended);
        if (m_Constraints & kFreezePositionX)
            v.x = 0.0f;
        if (m_Constraints & kFreezePositionY)
            v.y = 0.0f;
        if (m_Constraints & kFreezePositionZ)
            v.z = 0.0f;
        // A motion that is not finite moves nothing rather than reaching the kit.
        if (v.isFinite())
            m_Actor->setLinearVelocity(v, true);
        MoveRotation(motion->m_TargetRotation);
    }
    motion->m_DidApply = true;
}

// Works like MovePosition for the rotation, with the extra demand for unit length, which PhysX
// also makes of its poses.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !IsSoundRotation(rotation))
        return;
    const physx::PxQuat q(rotation.x, rotation.y, rotation.z, rotation.w);
    physx::PxTransform target = KinematicTarget();
    target.q = q;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = q;
    MoveTo(target, pose);
}

// Takes position and rotation together, so no pending target has to be consulted. If either is
// refused, neither is applied.
void Rigidbody::Move(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !IsFiniteVector(position) || !IsSoundRotation(rotation))
        return;
    const physx::PxTransform pose(physx::PxVec3(position.x, position.y, position.z),
                                  physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
    MoveTo(pose, pose);
}

// The actor is tested here because ToWorld needs its pose; the remaining checks are left to
// AddForce, which sees the rotated vector.
void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr)
        AddForce(ToWorld(*m_Actor, force), mode);
}

// The mode goes to PhysX as it is. RewriteForce is not used, since it multiplies by the mass,
// while a torque is resisted by the inertia.
void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (TakesPush(m_Actor, m_IsInScene, torque))
        m_Actor->addTorque(physx::PxVec3(torque.x, torque.y, torque.z), KitForceMode(mode), true);
}

// Turns the torque from the body's axes to world axes and leaves the other checks to AddTorque.
void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr)
        AddTorque(ToWorld(*m_Actor, torque), mode);
}

