/*
 * Turns stored twist and swing settings in degrees into a PhysX six-axis joint that works in
 * radians. Create makes the kit joint and replays the stored limits and springs through the same
 * setters that later changes use, so clamping and conversion happen in one place. Each limit
 * setter stores a clamped value first; with a live joint it then reads back the kit's limit
 * struct, changes its own part and writes it again, because one twist pair holds both twist ends
 * and one cone holds both swings. Transfer moves the same fields to and from storage and converts
 * old records on the way.
 */
#include "Runtime/Physics/CharacterJoint.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Physics/PhysicsManager.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::CharacterJoint, "CharacterJoint", "Tavlo", 144, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::CharacterJoint)

namespace
{
// CheckConsistency and both twist setters share this range, so loaded and scripted values end up
// within the same bounds.
void ClampTwist(SoftJointLimit& limit)
{
    ClampSoftLimit(limit, -177.0f, 177.0f);
}
} // namespace

namespace Tavlo
{
CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode)
{
}

CharacterJoint::~CharacterJoint() = default;

void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = m_SwingLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_Swing1Limit = m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    // The member initialisers leave both projection settings at 0, so these values come from Reset
    // alone.
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    ClampTwist(m_LowTwistLimit);
    ClampTwist(m_HighTwistLimit);
    // An inverted range is closed by lowering the low end: low 50 with high 30 becomes 30 to 30, a
    // range the twist setters lock. This has to follow the two clamps, which may change either
    // end.
    if (m_LowTwistLimit.limit > m_HighTwistLimit.limit)
        m_LowTwistLimit.limit = m_HighTwistLimit.limit;
    ClampSoftLimit(m_Swing1Limit, 3.0f, 177.0f);
    ClampSoftLimit(m_Swing2Limit, 3.0f, 177.0f);
    ClampLimitSpring(m_TwistLimitSpring);
    ClampLimitSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampJointSetting(m_ProjectionDistance, 0.0f, kJointLargestSetting);
    m_ProjectionAngle = ClampJointSetting(m_ProjectionAngle, 0.0f, 180.0f);
}

void CharacterJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    // The squared length is tested, so an axis shorter than about 0.0032 counts as zero and x
    // replaces it; normalising so short a vector gives no dependable direction.
    Vector3f a = m_Axis;
    if (SqrMagnitude(a) < 0.00001f)
        a = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f n = m_SwingAxis;
    // Works on local copies, so the stored axes keep the values they were given even when they are
    // not square to each other.
    OrthoNormalize(&a, &n);
    anchor = transform.TransformPoint(m_Anchor);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

void CharacterJoint::Create()
{
    // Without a kit joint nothing is configured, but the settings stay in the fields for a later
    // Create.
    if (!EnsureKitJoint(&physx::PxD6JointCreate))
        return;
    physx::PxD6Joint& d6 = *D6();
    d6.setMotion(physx::PxD6Axis::eX, physx::PxD6Motion::eLOCKED);
    d6.setMotion(physx::PxD6Axis::eY, physx::PxD6Motion::eLOCKED);
    d6.setMotion(physx::PxD6Axis::eZ, physx::PxD6Motion::eLOCKED);
    d6.setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    d6.setMotion(physx::PxD6Axis::eSWING1, physx::PxD6Motion::eLIMITED);
    d6.setMotion(physx::PxD6Axis::eSWING2, physx::PxD6Motion::eLIMITED);
    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    d6.setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // Each setter reads the kit's struct back, so the high limit keeps the lower end just written.
    // The springs come last because SetTwistLimitSpring derives the contact distance from the
    // finished range.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    FinalizeCreate(false);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    ApplySetupAxesToDesc(1);
}

// Tiny for a bouncing pair; else at least 0.2: the limit's own (radians) or a share of the range.
float CharacterJoint::TwistContactDistance(float contact, const physx::PxJointAngularLimitPair& pair)
{
    if (pair.restitution > 0.0f)
        return 0.00001f;
    // The share of the range is capped at 0.1, so a limit without a contact distance of its own
    // ends at the 0.2 floor. A contact distance of 20 degrees gives 0.349, while 5 degrees (0.087)
    // is raised to 0.2.
    const float v = contact > 0.0f ? JointRadians(contact) : std::min(0.1f, 0.49f * (pair.upper - pair.lower));
    return std::max(0.2f, v);
}

// The low limit cannot push the high one, so the order of calls matters when the whole range
// moves. Going from -20..70 to 80..120, setting low first stores 70 and ends at 70..120; setting
// high first gives 80..120.
void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    // The other end is compared through a clamped copy, so a stored value outside the range cannot
    // widen this one, and the stored high limit itself is left unchanged.
    SoftJointLimit high = m_HighTwistLimit;
    ClampTwist(high);
    m_LowTwistLimit = limit;
    ClampTwist(m_LowTwistLimit);
    m_LowTwistLimit.limit = std::min(m_LowTwistLimit.limit, high.limit);
    if (!IsLive())
        return;
    physx::PxD6Joint& d6 = *D6();
    physx::PxJointAngularLimitPair pair = d6.getTwistLimit();
    pair.restitution = m_LowTwistLimit.bounciness;
    pair.lower = JointRadians(m_LowTwistLimit.limit);
    pair.contactDistance = TwistContactDistance(m_LowTwistLimit.contactDistance, pair);
    // An earlier call with equal ends may have locked the twist, so it is made limited again
    // before the new pair is judged.
    d6.setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    d6.setTwistLimit(pair);
    // Exact comparison works because equal degrees go through the same conversion and give the
    // same float.
    if (pair.upper == pair.lower)
        d6.setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLOCKED);
}

// Mirror of SetLowTwistLimit: a high limit below the low one is raised to it, so -40 against a low
// of -20 is stored as -20. The pair has a single bounciness and contact distance, so the end set
// last decides both.
void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    SoftJointLimit low = m_LowTwistLimit;
    ClampTwist(low);
    m_HighTwistLimit = limit;
    ClampTwist(m_HighTwistLimit);
    m_HighTwistLimit.limit = std::max(m_HighTwistLimit.limit, low.limit);
    if (!IsLive())
        return;
    physx::PxD6Joint& d6 = *D6();
    physx::PxJointAngularLimitPair pair = d6.getTwistLimit();
    pair.restitution = m_HighTwistLimit.bounciness;
    pair.upper = JointRadians(m_HighTwistLimit.limit);
    pair.contactDistance = TwistContactDistance(m_HighTwistLimit.contactDistance, pair);
    d6.setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLIMITED);
    d6.setTwistLimit(pair);
    if (pair.upper == pair.lower)
        d6.setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLOCKED);
}

// One angle of the cone (y for the first swing, z for the second); a limit of 0 locks its swing.
void CharacterJoint::ApplySwingLimit(const SoftJointLimit& limit, bool first)
{
    if (!IsLive())
        return;
    physx::PxD6Joint& d6 = *D6();
    physx::PxJointLimitCone cone = d6.getSwingLimit();
    cone.restitution = limit.bounciness;
    // The kit's cone needs angles above 0, so a swing limit of 0 writes a quarter turn here and
    // the swing is locked through its motion instead.
    const float angle = limit.limit != 0.0f ? JointRadians(limit.limit) : 1.5707964f;
    (first ? cone.yAngle : cone.zAngle) = angle;
    // The same rule as TwistContactDistance, with the narrower of the two cone angles as the
    // range; a contact distance of 30 degrees gives 0.524. The cone stores one value, so the swing
    // set last decides it.
    if (limit.bounciness > 0.0f)
        cone.contactDistance = 0.00001f;
    else
        cone.contactDistance = std::max(0.2f, limit.contactDistance > 0.0f
                                                  ? JointRadians(limit.contactDistance)
                                                  : std::min(0.1f, 0.49f * std::min(cone.yAngle, cone.zAngle)));
    const physx::PxD6Axis::Enum axis = first ? physx::PxD6Axis::eSWING1 : physx::PxD6Axis::eSWING2;
    // Set to limited first so that a swing locked by an earlier 0 can move again.
    d6.setMotion(axis, physx::PxD6Motion::eLIMITED);
    d6.setSwingLimit(cone);
    if (limit.limit == 0.0f)
        d6.setMotion(axis, physx::PxD6Motion::eLOCKED);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = limit;
    ClampSoftLimit(m_Swing1Limit, 3.0f, 177.0f);
    ApplySwingLimit(m_Swing1Limit, true);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = limit;
    ClampSoftLimit(m_Swing2Limit, 3.0f, 177.0f);
    ApplySwingLimit(m_Swing2Limit, false);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = spring;
    ClampLimitSpring(m_TwistLimitSpring);
    if (!IsLive())
        return;
    physx::PxD6Joint& d6 = *D6();
    physx::PxJointAngularLimitPair pair = d6.getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // Setting the spring also rewrites the pair's contact distance, taken here from the low limit.
    pair.contactDistance = TwistContactDistance(m_LowTwistLimit.contactDistance, pair);
    d6.setTwistLimit(pair);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = spring;
    ClampLimitSpring(m_SwingLimitSpring);
    if (!IsLive())
        return;
    physx::PxD6Joint& d6 = *D6();
    physx::PxJointLimitCone cone = d6.getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6.setSwingLimit(cone);
}

void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (IsLive())
        m_Joint->setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, value);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointSetting(distance, 0.0f, 3.4028235e38f);
    if (IsLive())
        D6()->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = ClampJointSetting(angle, 0.0f, 180.0f);
    if (IsLive())
        D6()->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}

// Version 1 kept its limits as old records with a spring each: the twist pair gives the twist
// spring and limits, the swing pair the swing spring and limits.
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    // The order of the transfers and the Align after the bool define the stored layout, so a moved
    // or added field changes what older data means.
    transfer.SetVersion(2);
    JointTransferPre(transfer);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    if (ReadsLegacyLimits(transfer))
    {
        // A record missing from the old data counts as its Reset limit without spring.
        SoftJointLimit_Tavlo4 lowTwist{-20.0f, 0.0f, 0.0f, 0.0f}, highTwist{70.0f, 0.0f, 0.0f, 0.0f};
        SoftJointLimit_Tavlo4 swing1{40.0f, 0.0f, 0.0f, 0.0f}, swing2{40.0f, 0.0f, 0.0f, 0.0f};
        transfer.Transfer(lowTwist, "m_LowTwistLimit");
        transfer.Transfer(highTwist, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        // Converted only after both records of a pair are read, since the two old springs end up
        // in one shared spring.
        ConvertLegacyLimitPair(lowTwist, highTwist, m_TwistLimitSpring, m_LowTwistLimit, m_HighTwistLimit);
        ConvertLegacyLimitPair(swing1, swing2, m_SwingLimitSpring, m_Swing1Limit, m_Swing2Limit);
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    JointTransferPost(transfer);
}
} // namespace Tavlo
