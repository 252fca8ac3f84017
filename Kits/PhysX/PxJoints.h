#pragma once
// Joints: the constraint, the joint base, fixed, revolute, D6 and distance joints and their creation.
#include "Kits/PhysX/PxScene.h"

namespace physx
{
// Joints. A joint ties actor 0 to actor 1 (either may be null: the world) at a frame in each
// actor's space (in world space for the world); its constraint holds the frames together in every
// step of the scene its actors are in, with the solver's force measured each step. A force or
// torque above the break thresholds breaks it: it constrains no more, carries the broken flag and
// is reported once through the event callback's onConstraintBreak in fetchResults. An actor
// released while a joint names it leaves the joint on the world.
struct PxJointActorIndex
{
    enum Enum
    {
        eACTOR0,
        eACTOR1
    };
};

struct PxJointConcreteType
{
    enum Enum : uint16_t
    {
        eDISTANCE = 257,
        eREVOLUTE = 258,
        eFIXED = 260,
        eD6 = 261,
    };
};

struct PxConstraintFlag
{
    enum Enum : uint16_t
    {
        eBROKEN = 1,
        ePROJECTION = 6,
        eCOLLISION_ENABLED = 8,
        eVISUALIZATION = 32,
        eDISABLE_PREPROCESSING = 256,
    };
};

class PxJoint;
class PxConstraint
{
public:
    // The linear force and the torque the constraint applied in the last step.
    void getForce(PxVec3& linear, PxVec3& angular) const
    {
        linear = m_Force;
        angular = m_Torque;
    }
    uint16_t getFlags() const { return m_Flags; }
    void setMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
    float getMinResponseThreshold() const { return m_MinResponseThreshold; }
    PxJoint* getExternalReference() const { return m_Joint; }

private:
    friend class PxJoint;
    friend struct SceneWorld;
    PxJoint* m_Joint = nullptr;
    PxVec3 m_Force;
    PxVec3 m_Torque;
    uint16_t m_Flags = 0;
    float m_MinResponseThreshold = 0.0f;
};

class PxJoint
{
public:
    virtual ~PxJoint();
    PxJointConcreteType::Enum getConcreteType() const { return m_Type; }
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
    {
        actor0 = m_Actors[0];
        actor1 = m_Actors[1];
    }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const { return m_LocalPoses[actor]; }
    // Thresholds above which the joint breaks (the largest float: never).
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const
    {
        force = m_BreakForce;
        torque = m_BreakTorque;
    }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    uint16_t getConstraintFlags() const { return m_Constraint.m_Flags; }
    PxConstraint* getConstraint() { return &m_Constraint; }
    const PxConstraint* getConstraint() const { return &m_Constraint; }
    void release();
    void* userData = nullptr;

protected:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend struct SceneWorld;
    PxJoint(PxPhysics& physics, PxJointConcreteType::Enum type, PxRigidActor* actor0, const PxTransform& frame0,
            PxRigidActor* actor1, const PxTransform& frame1);
    // Counts an edit of what a scene's joint set-up reads (PxPhysics::m_JointEdits): the actors, frames
    // and flags here, a six-axis joint's motions, limits and drives. What the scene reads afresh after
    // every step (break thresholds, projection tolerances) and the joints it sets up every step
    // (revolute, fixed, distance) need not count.
    void Edited();

    PxPhysics& m_Physics;
    PxJointConcreteType::Enum m_Type;
    PxRigidActor* m_Actors[2];
    PxTransform m_LocalPoses[2];
    float m_BreakForce = 3.4028235e38f;
    float m_BreakTorque = 3.4028235e38f;
    PxConstraint m_Constraint;
};

// Both frames held together in position and rotation.
class PxFixedJoint : public PxJoint
{
private:
    friend PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                            const PxTransform&);
    using PxJoint::PxJoint;
};

struct PxJointAngularLimitPair
{
    float lower = -1.5707964f;
    float upper = 1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float contact = 0.01f)
        : lower(lowerLimit), upper(upperLimit), contactDistance(contact)
    {
    }
};

struct PxRevoluteJointFlag
{
    enum Enum : uint16_t
    {
        eLIMIT_ENABLED = 1,
        eDRIVE_ENABLED = 2,
        eDRIVE_FREESPIN = 4,
    };
};

// The frames share their origin and x axis: actor 1 turns about it relative to actor 0, within a
// limit of the twist angle when enabled, driven towards a velocity up to a force limit when the
// drive is enabled.
class PxRevoluteJoint : public PxJoint
{
public:
    void setLimit(const PxJointAngularLimitPair& limit) { m_Limit = limit; }
    PxJointAngularLimitPair getLimit() const { return m_Limit; }
    void setDriveVelocity(float velocity) { m_DriveVelocity = velocity; }
    float getDriveVelocity() const { return m_DriveVelocity; }
    void setDriveForceLimit(float limit) { m_DriveForceLimit = limit; }
    float getDriveForceLimit() const { return m_DriveForceLimit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    uint16_t getRevoluteJointFlags() const { return m_RevoluteFlags; }

private:
    friend PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                                  const PxTransform&);
    friend struct SceneWorld;
    using PxJoint::PxJoint;
    PxJointAngularLimitPair m_Limit;
    float m_DriveVelocity = 0.0f;
    float m_DriveForceLimit = 3.4028235e38f;
    uint16_t m_RevoluteFlags = 0;
};

// Six degrees of freedom: each linear axis of actor 1's frame against actor 0's and each angle
// (twist about x, swing about y and z) locked, limited or free; drives pull actor 1's frame towards
// the drive position and velocity with a stiffness and damping up to a force limit.
struct PxD6Axis
{
    enum Enum
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6
    };
};

struct PxD6Motion
{
    enum Enum
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2
    };
};

struct PxD6Drive
{
    enum Enum
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6
    };
};

struct PxJointLinearLimit
{
    float value = 3.4028235e38f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

struct PxJointLimitCone
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

struct PxD6JointDrive
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
    bool isAcceleration = false;
    PxD6JointDrive() = default;
    PxD6JointDrive(float driveStiffness, float driveDamping, float driveForceLimit, bool acceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit), isAcceleration(acceleration)
    {
    }
};

class PxD6Joint : public PxJoint
{
public:
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
    {
        m_Motions[axis] = motion;
        Edited();
    }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return m_Motions[axis]; }
    void setLinearLimit(const PxJointLinearLimit& limit)
    {
        m_LinearLimit = limit;
        Edited();
    }
    PxJointLinearLimit getLinearLimit() const { return m_LinearLimit; }
    void setTwistLimit(const PxJointAngularLimitPair& limit)
    {
        m_TwistLimit = limit;
        Edited();
    }
    PxJointAngularLimitPair getTwistLimit() const { return m_TwistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit)
    {
        m_SwingLimit = limit;
        Edited();
    }
    PxJointLimitCone getSwingLimit() const { return m_SwingLimit; }
    void setDrive(PxD6Drive::Enum drive, const PxD6JointDrive& value)
    {
        m_Drives[drive] = value;
        Edited();
    }
    PxD6JointDrive getDrive(PxD6Drive::Enum drive) const { return m_Drives[drive]; }
    void setDrivePosition(const PxTransform& pose)
    {
        m_DrivePosition = pose;
        Edited();
    }
    PxTransform getDrivePosition() const { return m_DrivePosition; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
    {
        m_DriveLinearVelocity = linear;
        m_DriveAngularVelocity = angular;
        Edited();
    }
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const
    {
        linear = m_DriveLinearVelocity;
        angular = m_DriveAngularVelocity;
    }
    void setProjectionLinearTolerance(float tolerance) { m_ProjectionLinearTolerance = tolerance; }
    float getProjectionLinearTolerance() const { return m_ProjectionLinearTolerance; }
    void setProjectionAngularTolerance(float tolerance) { m_ProjectionAngularTolerance = tolerance; }
    float getProjectionAngularTolerance() const { return m_ProjectionAngularTolerance; }

private:
    friend PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*, const PxTransform&);
    friend struct SceneWorld;
    using PxJoint::PxJoint;
    PxD6Motion::Enum m_Motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                    PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit m_LinearLimit;
    PxJointAngularLimitPair m_TwistLimit;
    PxJointLimitCone m_SwingLimit;
    PxD6JointDrive m_Drives[PxD6Drive::eCOUNT];
    PxTransform m_DrivePosition;
    PxVec3 m_DriveLinearVelocity;
    PxVec3 m_DriveAngularVelocity;
    float m_ProjectionLinearTolerance = 1e10f;
    float m_ProjectionAngularTolerance = 3.14159265f;
};

struct PxDistanceJointFlag
{
    enum Enum : uint16_t
    {
        eMAX_DISTANCE_ENABLED = 2,
        eMIN_DISTANCE_ENABLED = 4,
        eSPRING_ENABLED = 8,
    };
};

// Keeps the distance between the frames' origins within [minimum, maximum] where those bounds are
// enabled; it acts once the distance leaves the range by more than the tolerance. With the spring
// enabled a spring of the stiffness and damping pulls it back towards the range's nearer end,
// else it is pulled back as hard as the step allows. Invalid values (negative, not finite) are
// refused with an error.
class PxDistanceJoint : public PxJoint
{
public:
    void setMinDistance(float distance);
    float getMinDistance() const { return m_MinDistance; }
    void setMaxDistance(float distance);
    float getMaxDistance() const { return m_MaxDistance; }
    void setTolerance(float tolerance);
    float getTolerance() const { return m_Tolerance; }
    void setStiffness(float stiffness);
    float getStiffness() const { return m_Stiffness; }
    void setDamping(float damping);
    float getDamping() const { return m_Damping; }
    void setDistanceJointFlags(uint16_t flags) { m_DistanceFlags = flags; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    uint16_t getDistanceJointFlags() const { return m_DistanceFlags; }

private:
    friend PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                                  const PxTransform&);
    friend struct SceneWorld;
    using PxJoint::PxJoint;
    bool Valid(float value, const char* what) const;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Tolerance = 0.025f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    uint16_t m_DistanceFlags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

// Null (with an error) for a pair of one actor twice, or of two actors of no dynamic one.
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);
} // namespace physx
