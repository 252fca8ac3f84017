/*
 * Runs a hinge on one of two kit joints: a D6 joint when UseSpringInternal asks for it, otherwise
 * a revolute joint. Setters store their values first and then write them to a live kit joint; if a
 * switch needs the other form, the kit joint is released and rebuilt from the stored values.
 * Settings are in degrees and the kit works in radians of the opposite sign, so limits, motor
 * speed and spring target are negated on the way. Angle and velocity are computed from the poses
 * and velocities of the actors, not read from the kit joint.
 */
#include "Runtime/Physics/HingeJoint.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::HingeJoint, "HingeJoint", "Tavlo", 59, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::HingeJoint)

// Older data kept a bounce per limit: the larger one is the limits' bounciness.
template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(bounciness, "bounciness");
    // LastFieldWasRead speaks of the field just transferred, so this test must stay directly after
    // bounciness. A stored minBounce of 0.2 and maxBounce of 0.5 give a bounciness of 0.5.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (!transfer.LastFieldWasRead())
        {
            float minBounce = 0.0f, maxBounce = 0.0f;
            transfer.Transfer(minBounce, "minBounce");
            transfer.Transfer(maxBounce, "maxBounce");
            bounciness = maxBounce > minBounce ? maxBounce : minBounce;
        }
    transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
    transfer.Transfer(contactDistance, "contactDistance");
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity");
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", TransferMetaFlags(256));
}

namespace
{
const float kHingeLargest = 3.4028233e38f; // one step below the largest float
const float kHingeDegreesToRadians = 2.0f * 3.14159265358979f / 360.0f;

// Not a number is held at the low end, as every joint setting.
float ClampHinge(float value, float low, float high)
{
    return ClampJointSetting(value, low, high);
}

// Degrees of the engine's sign to the kit's radians.
float HingeToKitRadians(float degrees)
{
    // 90 degrees become about -1.571 radians.
    return -degrees / 360.0f * 2.0f * 3.14159265358979f;
}
} // namespace

namespace Tavlo
{
HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode)
{
}

HingeJoint::~HingeJoint() = default;

void HingeJoint::ClampSettings()
{
    m_Motor.targetVelocity = ClampHinge(m_Motor.targetVelocity, -kHingeLargest, kHingeLargest);
    m_Motor.force = ClampHinge(m_Motor.force, 0.0f, kHingeLargest);
    m_Limits.min = ClampHinge(m_Limits.min, -kHingeLargest, kHingeLargest);
    m_Limits.max = ClampHinge(m_Limits.max, -kHingeLargest, kHingeLargest);
    // Limits given the wrong way round are exchanged: min 30 and max -10 become -10 and 30. The
    // clamps come first because a comparison with not a number is false and would skip the
    // exchange.
    if (m_Limits.min > m_Limits.max)
        std::swap(m_Limits.min, m_Limits.max);
    m_Limits.bounciness = ClampHinge(m_Limits.bounciness, 0.0f, kHingeLargest);
    m_Limits.bounceMinVelocity = ClampHinge(m_Limits.bounceMinVelocity, 0.0f, kHingeLargest);
    m_Limits.contactDistance = ClampHinge(m_Limits.contactDistance, 0.0f, kHingeLargest);
    m_Spring.spring = ClampHinge(m_Spring.spring, 0.0f, kHingeLargest);
    m_Spring.damper = ClampHinge(m_Spring.damper, 0.0f, kHingeLargest);
    m_Spring.targetPosition = ClampHinge(m_Spring.targetPosition, -180.0f, 180.0f);
}

void HingeJoint::CheckConsistency()
{
    // Transfer stores what it reads unclamped; the ranges are enforced here.
    Joint::CheckConsistency();
    ClampSettings();
}

void HingeJoint::GetClampedLimits(float& lower, float& upper) const
{
    // The change of sign also exchanges the ends, so the kit's lower bound comes from max and its
    // upper from min. Min -30 and max 90 give about -1.571 and 0.524. Both ends are held within
    // 177 degrees of zero, and 3.089233 is 177 degrees in radians.
    const auto r = [](float a) { return a > 177.0f ? -3.089233f : std::min(177.0f, -a) / 360.0f * 2.0f * 3.14159265358979f; };
    lower = r(m_Limits.max);
    upper = r(m_Limits.min);
}

void HingeJoint::WriteJointLimits()
{
    float lower = 0.0f, upper = 0.0f;
    GetClampedLimits(lower, upper);
    const float range = upper - lower;
    const float c = m_Limits.contactDistance * kHingeDegreesToRadians;
    // A given contact distance is cut to the width of the limits: 30 degrees is about 0.524
    // radians, but a range of 0.4 leaves 0.4.
    const float c1 = c < 0.0f ? 0.0f : std::min(range, c);
    const float v = m_Limits.contactDistance > 0.0f ? c1 : std::min(0.1f, 0.49f * range);
    physx::PxJointAngularLimitPair pair(lower, upper, m_Limits.bounciness > 0.0f ? 0.00001f : std::max(0.2f, v));
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    if (IsD6())
    {
        // Equal bounds lock the twist. This also happens when both limits lie beyond the 177
        // degree hold: 178 and 180 end as the same bound. The motion is set here without a look at
        // m_UseLimits, so a caller with limits switched off must run WriteUseLimits afterwards.
        D6()->setMotion(physx::PxD6Axis::eTWIST, lower != upper ? physx::PxD6Motion::eLIMITED : physx::PxD6Motion::eLOCKED);
        D6()->setTwistLimit(pair);
    }
    else
        Revolute()->setLimit(pair);
    WakeupActors(m_Joint);
}

void HingeJoint::WriteUseLimits()
{
    // The revolute joint has a flag for its limit, while the D6 joint expresses the same switch
    // through the motion of its twist axis.
    if (!IsD6())
    {
        Revolute()->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
        return;
    }
    float lower = 0.0f, upper = 0.0f;
    GetClampedLimits(lower, upper);
    D6()->setMotion(physx::PxD6Axis::eTWIST, !m_UseLimits   ? physx::PxD6Motion::eFREE
                                             : lower != upper ? physx::PxD6Motion::eLIMITED
                                                              : physx::PxD6Motion::eLOCKED);
}

void HingeJoint::WriteJointMotor()
{
    // The D6 form takes no motor settings; they stay in m_Motor and are written when a revolute
    // joint is made.
    if (IsD6())
        return;
    physx::PxRevoluteJoint& revolute = *Revolute();
    revolute.setDriveVelocity(HingeToKitRadians(m_Motor.targetVelocity));
    revolute.setDriveForceLimit(m_Motor.force);
    revolute.setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeupActors(m_Joint);
}

void HingeJoint::WriteUseMotor()
{
    if (IsD6())
        return;
    Revolute()->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_ENABLED, m_UseMotor);
    WakeupActors(m_Joint);
}

// The twist drive towards the spring's target (the engine's sign), or none.
void HingeJoint::WriteJointSpring()
{
    if (!IsD6())
        return;
    const float largest = 3.4028235e38f;
    if (UseSpringInternal())
    {
        D6()->setDrive(physx::PxD6Drive::eTWIST, physx::PxD6JointDrive(m_Spring.spring, m_Spring.damper, largest));
        // Half the target angle, negated, as a quaternion about x needs it: a target of 90 gives h
        // of about -0.785, so x is -0.707 and w is 0.707, a turn of -90 degrees about the twist
        // axis.
        const float h = m_Spring.targetPosition / 360.0f * 2.0f * 3.14159265358979f * -0.5f;
        D6()->setDrivePosition(physx::PxTransform(physx::PxVec3(), physx::PxQuat(std::sin(h), 0.0f, 0.0f, std::cos(h))));
    }
    else
        D6()->setDrive(physx::PxD6Drive::eTWIST, physx::PxD6JointDrive(0.0f, 0.0f, largest));
    WakeupActors(m_Joint);
}

void HingeJoint::ReleaseAndCreateJoint()
{
    physx::PxPhysics* sdk = GetDynamicsSDK();
    if (sdk == nullptr)
        return;
    physx::PxTransform frames[2];
    physx::PxRigidActor* before[2] = {nullptr, nullptr};
    if (m_Joint != nullptr)
    {
        // Frames and actors must be read before the release, which destroys the kit joint.
        frames[0] = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
        frames[1] = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1);
        m_Joint->getActors(before[0], before[1]);
        m_Joint->release();
        m_Joint = nullptr;
    }
    physx::PxRigidActor* own = OwnActor();
    physx::PxRigidActor* connected = ConnectedActor();
    // The old joint is already released here, so m_Joint stays null and callers have to test it.
    if (own == nullptr)
        return; // without its own body a joint holds nothing
    if (UseSpringInternal())
    {
        physx::PxD6Joint* d6 = physx::PxD6JointCreate(*sdk, own, physx::PxTransform(), connected, physx::PxTransform());
        m_Joint = d6;
        // A new D6 joint has all its axes locked; opening the twist alone is what makes it a
        // hinge.
        if (d6 != nullptr)
            d6->setMotion(physx::PxD6Axis::eTWIST, m_UseLimits ? physx::PxD6Motion::eLIMITED : physx::PxD6Motion::eFREE);
    }
    else
        m_Joint = physx::PxRevoluteJointCreate(*sdk, own, physx::PxTransform(), connected, physx::PxTransform());
    if (m_Joint == nullptr)
        return;
    // The saved frames belong to the old pair of actors. With another pair, or on a first
    // creation, the axes are marked to be set up anew.
    if (own != before[0] || connected != before[1])
        m_SetupAxesPending = true;
    // The settings, then the old frames.
    WriteUseLimits();
    if (m_UseLimits)
        WriteJointLimits();
    WriteJointSpring();
    // The drive flag is off in a new revolute joint, so only the switched-on case needs writing.
    if (m_UseMotor && !IsD6())
        Revolute()->setRevoluteJointFlag(physx::PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    WriteJointMotor();
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, frames[0]);
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, frames[1]);
    WakeupActors(m_Joint);
}

physx::PxQuat HingeJoint::ConnectedRotation() const
{
    const physx::PxRigidActor* actor = ConnectedActor();
    return actor != nullptr ? actor->getGlobalPose().q : physx::PxQuat();
}

// The other form, with the common end of a creation too, so that the new kit joint keeps the
// thresholds, switches and the way back to this component that a break report needs.
void HingeJoint::ReplaceJoint()
{
    ReleaseAndCreateJoint();
    FinalizeCreate(false);
}

void HingeJoint::Create()
{
    // An existing kit joint is rebuilt even if it is intact, with its frames carried over.
    ReleaseAndCreateJoint();
    FinalizeCreate(false);
    if (m_Joint == nullptr)
        return;
    const physx::PxRigidActor* own = OwnBody() != nullptr ? OwnBody()->GetActor() : nullptr;
    const physx::PxQuat q0 = own != nullptr ? own->getGlobalPose().q : physx::PxQuat();
    // The rotation between the bodies at this moment becomes the zero of GetAngle. ReplaceJoint
    // leaves it alone, so the measured angle does not jump when a spring or motor switch changes
    // the form.
    const physx::PxQuat reference = ConnectedRotation() * q0.getConjugate();
    m_ReferenceRotation = Quaternionf(reference.x, reference.y, reference.z, reference.w);
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    // ClampSettings touches motor and spring as well; they are put back so that this call changes
    // the limits alone.
    const JointMotor motor = m_Motor;
    const JointSpring spring = m_Spring;
    m_Limits = limits;
    ClampSettings();
    m_Motor = motor;
    m_Spring = spring;
    if (!IsLive())
        return;
    // The order matters for the D6 form: WriteJointLimits sets the twist to limited or locked, and
    // WriteUseLimits then frees it again if limits are off.
    WriteJointLimits();
    WriteUseLimits();
    WakeupActors(m_Joint);
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (!IsLive())
        return;
    // A kit joint made without limits has never had the stored ones.
    if (use)
        WriteJointLimits();
    WriteUseLimits();
    WakeupActors(m_Joint);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor.targetVelocity = ClampHinge(motor.targetVelocity, -kHingeLargest, kHingeLargest);
    m_Motor.force = ClampHinge(motor.force, 0.0f, kHingeLargest);
    m_Motor.freeSpin = motor.freeSpin;
    if (IsLive())
        WriteJointMotor();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (!IsLive())
        return;
    // The test must follow the store above, because both it and a rebuild work from the stored
    // switches.
    if (FormSupportsState())
        WriteUseMotor();
    else
        ReplaceJoint();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring.spring = ClampHinge(spring.spring, 0.0f, kHingeLargest);
    m_Spring.damper = ClampHinge(spring.damper, 0.0f, kHingeLargest);
    m_Spring.targetPosition = ClampHinge(spring.targetPosition, -180.0f, 180.0f);
    // On a revolute joint this writes nothing; the stored spring takes effect once a D6 joint is
    // made.
    if (IsLive())
        WriteJointSpring();
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    if (!IsLive())
        return;
    if (FormSupportsState())
        WriteJointSpring();
    else
        ReplaceJoint();
}

float HingeJoint::GetAngle() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const physx::PxRigidActor* own = OwnBody() != nullptr ? OwnBody()->GetActor() : nullptr;
    const physx::PxQuat q0 = own != nullptr ? own->getGlobalPose().q : physx::PxQuat();
    const physx::PxQuat reference(m_ReferenceRotation.x, m_ReferenceRotation.y, m_ReferenceRotation.z,
                                  m_ReferenceRotation.w);
    // The turn of the own body since Create, relative to the connected one, in world space. Right
    // after Create the product cancels to no rotation, so the angle is 0.
    const physx::PxQuat s = q0 * ConnectedRotation().getConjugate() * reference;
    const float sq = s.x * s.x + s.y * s.y + s.z * s.z;
    float angle = 0.0f;
    physx::PxVec3 axis(1.0f, 0.0f, 0.0f);
    // Below this length the vector part has no usable direction; the angle stays 0.
    if (sq >= 1e-16f)
    {
        const float length = std::sqrt(sq);
        axis = physx::PxVec3(s.x, s.y, s.z) * (1.0f / length);
        // The arctangent gives half the angle, between 0 and 180 degrees, so the doubled value
        // runs from 0 to 360.
        angle = std::fabs(s.w) < 1e-8f ? 180.0f : 2.0f * std::atan2(length, s.w) * 180.0f / 3.14159265358979f;
    }
    const physx::PxVec3 w = q0.rotate(physx::PxVec3(m_Axis.x, m_Axis.y, m_Axis.z));
    // A rotation axis pointing against the hinge axis means a turn the other way. Turned by -30
    // degrees, the body yields 30 about the opposite axis, then 330 here, and -30 after the wrap
    // below. Results lie above -180 and up to 180.
    if (axis.dot(w) < 0.0f)
        angle = 360.0f - angle;
    return angle > 180.0f ? angle - 360.0f : angle;
}

float HingeJoint::GetVelocity() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const physx::PxRigidDynamic* own = OwnBody() != nullptr ? OwnBody()->GetActor() : nullptr;
    if (own == nullptr)
        return 0.0f;
    physx::PxVec3 w1;
    if (const physx::PxRigidActor* connected = ConnectedActor())
        if (connected->getConcreteType() == physx::PxConcreteType::eRIGID_DYNAMIC)
            w1 = static_cast<const physx::PxRigidDynamic*>(connected)->getAngularVelocity();
    const physx::PxVec3 axis = own->getGlobalPose().q.rotate(physx::PxVec3(m_Axis.x, m_Axis.y, m_Axis.z));
    // Only the part of the relative spin along the hinge axis counts. With the bodies turning
    // about it at 3 and 1 radians per second, the result is about 114.6 degrees per second. The
    // sign follows m_Axis, as in GetAngle, not the kit's.
    return (own->getAngularVelocity() - w1).dot(axis) * 180.0f / 3.14159265358979f;
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout. Align after each switch brings the following
    // structure to an aligned position.
    JointTransferPre(transfer);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    JointTransferPost(transfer);
}
} // namespace Tavlo
