// The kit's joints: their actors, frames, break thresholds and flags. The scene builds each
// joint's constraint for its steps (PxScene.cpp).
#include <algorithm>
#include <cmath>

#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
// Enters the joint in the physics object's list as a plain pointer to this address, which the
// destructor takes out again. The frames are stored as given; the create functions have passed
// them through SoundPair before they get here.
PxJoint::PxJoint(PxPhysics& physics, PxJointConcreteType::Enum type, PxRigidActor* actor0, const PxTransform& frame0,
                 PxRigidActor* actor1, const PxTransform& frame1)
    : m_Physics(physics), m_Type(type), m_Actors{actor0, actor1}, m_LocalPoses{frame0, frame1}
{
    // The back pointer lets code that holds only the constraint reach its joint through
    // getExternalReference.
    m_Constraint.m_Joint = this;
    m_Physics.m_Joints.push_back(this);
    Edited();
}

// Uses m_Physics, so the physics object must outlive its joints. The count goes up here too, since
// a joint that disappears changes the set-up as much as an edited one.
PxJoint::~PxJoint()
{
    auto& joints = m_Physics.m_Joints;
    joints.erase(std::remove(joints.begin(), joints.end(), this), joints.end());
    Edited();
}

void PxJoint::Edited()
{
    ++m_Physics.m_JointEdits;
}

// The joint must come from a create function, which makes it with new; the pointer is dead after
// this call.
void PxJoint::release()
{
    delete this;
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    // Two nulls pass this test, since only a real actor given twice is refused. On refusal the
    // joint keeps its former pair.
    if (actor0 != nullptr && actor0 == actor1)
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxJoint::setActors: actors must be different");
        return;
    }
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    Edited();
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxJoint::setLocalPose: transform is invalid");
        return;
    }
    // The rotation is brought to unit length, so a caller may pass a slightly drifted quaternion.
    // The actor value is used directly as the index, 0 or 1.
    m_LocalPoses[actor] = PxTransform(pose.p, pose.q.getNormalized());
    Edited();
}

void PxJoint::setBreakForce(float force, float torque)
{
    // NaN is refused because every comparison with it is false, so no force could ever count as
    // above it. Infinity passes.
    if (std::isnan(force) || std::isnan(torque))
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxJoint::setBreakForce: invalid float");
        return;
    }
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    // Only the solver breaks a joint.
    if (flag == PxConstraintFlag::eBROKEN)
        return;
    // ePROJECTION is 6, two bits, which are set or cleared together: flags 14 with ePROJECTION
    // cleared leave 8, eCOLLISION_ENABLED.
    m_Constraint.m_Flags = value ? uint16_t(m_Constraint.m_Flags | flag) : uint16_t(m_Constraint.m_Flags & ~flag);
    Edited();
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    // No Edited() here or in the distance joint's setters, because joints of these kinds are set
    // up anew for every step.
    m_RevoluteFlags = value ? uint16_t(m_RevoluteFlags | flag) : uint16_t(m_RevoluteFlags & ~flag);
}

// Zero passes; a negative value, infinity or NaN is reported and the calling setter then keeps its
// old value. The reported line is the one in here, so the text in what is what tells the setters
// apart.
bool PxDistanceJoint::Valid(float value, const char* what) const
{
    if (std::isfinite(value) && value >= 0.0f)
        return true;
    m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, what);
    return false;
}

void PxDistanceJoint::setMinDistance(float distance)
{
    if (Valid(distance, "PxDistanceJoint::setMinDistance: invalid parameter"))
        m_MinDistance = distance;
}

void PxDistanceJoint::setMaxDistance(float distance)
{
    if (Valid(distance, "PxDistanceJoint::setMaxDistance: invalid parameter"))
        m_MaxDistance = distance;
}

void PxDistanceJoint::setTolerance(float tolerance)
{
    if (Valid(tolerance, "PxDistanceJoint::setTolerance: invalid parameter"))
        m_Tolerance = tolerance;
}

void PxDistanceJoint::setStiffness(float stiffness)
{
    if (Valid(stiffness, "PxDistanceJoint::setStiffness: invalid parameter"))
        m_Stiffness = stiffness;
}

void PxDistanceJoint::setDamping(float damping)
{
    if (Valid(damping, "PxDistanceJoint::setDamping: invalid parameter"))
        m_Damping = damping;
}

void PxDistanceJoint::setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value)
{
    // The flags start as 2, the maximum alone: enabling the minimum gives 6, and then disabling
    // the maximum leaves 4.
    m_DistanceFlags = value ? uint16_t(m_DistanceFlags | flag) : uint16_t(m_DistanceFlags & ~flag);
}

namespace
{
// Shared gate of the four create functions; it reports the error itself, so they just return null.
bool SoundPair(PxPhysics& physics, PxRigidActor* actor0, PxRigidActor* actor1, const PxTransform& frame0,
               const PxTransform& frame1)
{
    // Null counts as not dynamic, so a joint between the world and the world is refused, while the
    // world and one dynamic actor pass.
    const auto dynamic = [](const PxRigidActor* actor)
    { return actor != nullptr && actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC; };
    if ((actor0 != nullptr && actor0 == actor1) || !(dynamic(actor0) || dynamic(actor1)) || !frame0.isFinite() ||
        !frame1.isFinite())
    {
        physics.getFoundation().error(
            PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
            "PxJointCreate: the actors must differ, one of them dynamic, and the frames valid");
        return false;
    }
    return true;
}
} // namespace

PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1)
{
    if (!SoundPair(physics, actor0, actor1, frame0, frame1))
        return nullptr;
    return new PxFixedJoint(physics, PxJointConcreteType::eFIXED, actor0, frame0, actor1, frame1);
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    if (!SoundPair(physics, actor0, actor1, frame0, frame1))
        return nullptr;
    // Starts with no flags set, so the hinge turns freely until a limit or drive is enabled.
    return new PxRevoluteJoint(physics, PxJointConcreteType::eREVOLUTE, actor0, frame0, actor1, frame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1)
{
    if (!SoundPair(physics, actor0, actor1, frame0, frame1))
        return nullptr;
    // All six axes start locked, so until setMotion frees some it holds the frames like a fixed
    // joint.
    return new PxD6Joint(physics, PxJointConcreteType::eD6, actor0, frame0, actor1, frame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    if (!SoundPair(physics, actor0, actor1, frame0, frame1))
        return nullptr;
    // Starts with a maximum distance of 0 enabled and a tolerance of 0.025, so it pulls the frame
    // origins together until setMaxDistance is called.
    return new PxDistanceJoint(physics, PxJointConcreteType::eDISTANCE, actor0, frame0, actor1, frame1);
}
} // namespace physx
