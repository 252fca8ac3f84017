/*
 * Turns the stored motions, limits, springs, drives and targets of a six-axis joint into the
 * settings and frames of a PhysX D6 joint. Create makes or reuses the kit joint, writes the
 * settings through SetupD6, lets the base finish and then exchanges the two frames when the bodies
 * are swapped. Setters change the stored field first and then bring a live kit joint up to date:
 * through Rewrite for motions, limits, drives and projection, directly for the targets, and
 * through the frames or a new Create for the axis and body options. Without a live joint the
 * fields simply wait for the next Create. m_FramesSwapped records the state the kit joint's frames
 * are in now, while m_SwapBodies is the wish, so the two can differ until Create runs.
 */
#include "Runtime/Physics/ConfigurableJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Physics/PhysicsManager.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::ConfigurableJoint, "ConfigurableJoint", "Tavlo", 153, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::ConfigurableJoint)

namespace
{
// A drive has no negative strength: spring, damper and force limit are each held between 0 and
// kJointLargestSetting before they can reach the kit.
void ClampDrive(JointDrive& drive)
{
    drive.positionSpring = ClampJointSetting(drive.positionSpring, 0.0f, kJointLargestSetting);
    drive.positionDamper = ClampJointSetting(drive.positionDamper, 0.0f, kJointLargestSetting);
    drive.maximumForce = ClampJointSetting(drive.maximumForce, 0.0f, kJointLargestSetting);
}

// Components are clamped one by one, so a vector with one huge component changes direction; the
// other two keep their values.
Vector3f ClampVector(const Vector3f& v)
{
    return Vector3f(ClampJointSetting(v.x, -kJointLargestSetting, kJointLargestSetting),
                    ClampJointSetting(v.y, -kJointLargestSetting, kJointLargestSetting),
                    ClampJointSetting(v.z, -kJointLargestSetting, kJointLargestSetting));
}

// One bad component condemns the whole rotation; the callers then use the identity instead of
// mending single components.
bool IsFiniteRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The contact distance the kit's limits take: tiny for a bouncing limit, else at least 0.2.
float LimitContactDistance(float bounciness, float contact)
{
    // With no bounce, a contact of 0.5 stays 0.5 and one of 0.05 becomes 0.2; with a bounciness of
    // 0.3 both give 0.00001. The fallbacks SetupD6 passes for an unset contact distance are at
    // most 0.1, so a limit without bounce then gets 0.2.
    return bounciness > 0.0f ? 0.00001f : std::max(0.2f, contact);
}
} // namespace

namespace Tavlo
{
ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode)
{
}

ConfigurableJoint::~ConfigurableJoint() = default;

// Sets the stored fields to those of a new joint, the base's first. m_FramesSwapped is left alone
// because it describes the kit joint's present frames and is no setting; clearing it here would
// make the next Create on a live joint skip putting the frames back.
void ConfigurableJoint::Reset()
{
    Joint::Reset();
    std::fill(std::begin(m_Motions), std::end(m_Motions), int32_t(kFree));
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    std::fill(std::begin(m_Drives), std::end(m_Drives), JointDrive());
    m_ProjectionMode = 0;
    // Projection is off by default (mode 0), yet its tolerances get usable values because SetupD6
    // writes them whatever the mode.
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

// A stored motion that names none of the three frees its axis, as a new joint has it.
static int32_t KnownMotion(int32_t motion)
{
    // The range test relies on the three motions being consecutive, 0 to 2: a stored -1 or 7
    // becomes 2 (free), while 0, 1 and 2 pass unchanged.
    return motion >= ConfigurableJoint::kLocked && motion <= ConfigurableJoint::kFree ? motion
                                                                                       : ConfigurableJoint::kFree;
}

// Brings the stored fields into the ranges the setters enforce. Loaded data does not pass through
// the setters, so a new range has to be added both here and in the matching setter.
void ConfigurableJoint::ClampSettings()
{
    for (int32_t& motion : m_Motions)
        motion = KnownMotion(motion);
    // Stored modes outside their enums act as their first value.
    if (m_RotationDriveMode != 0 && m_RotationDriveMode != 1)
        m_RotationDriveMode = 0;
    if (m_ProjectionMode != 0 && m_ProjectionMode != 1)
        m_ProjectionMode = 0;
    ClampSoftLimit(m_LinearLimit, 0.001f, kJointLargestSetting);
    // Twist limits are signed angles in degrees, unlike the swing limits below, so their range
    // reaches down to -177.
    for (SoftJointLimit* twist : {&m_LowAngularXLimit, &m_HighAngularXLimit})
    {
        twist->limit = ClampJointSetting(twist->limit, -177.0f, 177.0f);
        twist->bounciness = ClampJointSetting(twist->bounciness, 0.0f, 1.0f);
        twist->contactDistance = ClampJointSetting(twist->contactDistance, 0.0f, kJointLargestSetting);
    }
    // The pair must stay ordered, since SetupD6 takes high minus low as the range. Both ends are
    // already clamped here; a low of 40 with a high of 10 becomes 10 and 10, which SetupD6 turns
    // into a locked axis if the motion is limited.
    if (m_LowAngularXLimit.limit > m_HighAngularXLimit.limit)
        m_LowAngularXLimit.limit = m_HighAngularXLimit.limit;
    ClampSoftLimit(m_AngularYLimit, 3.0f, 177.0f);
    ClampSoftLimit(m_AngularZLimit, 3.0f, 177.0f);
    for (SoftJointLimitSpring* spring : {&m_LinearLimitSpring, &m_AngularXLimitSpring, &m_AngularYZLimitSpring})
        ClampLimitSpring(*spring);
    for (JointDrive& drive : m_Drives)
        ClampDrive(drive);
    m_ProjectionDistance = ClampJointSetting(m_ProjectionDistance, 0.0f, kJointLargestSetting);
    m_ProjectionAngle = ClampJointSetting(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampVector(m_TargetPosition);
    m_TargetVelocity = ClampVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampVector(m_TargetAngularVelocity);
    if (!IsFiniteRotation(m_TargetRotation))
        m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// The base's settings are put right first, then the ones this class adds.
void ConfigurableJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    ClampSettings();
}

// Gives the joint's anchor and two perpendicular axes in world space. The game object and its
// transform must exist, as both are dereferenced without a test.
void ConfigurableJoint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    Vector3f a = m_Axis;
    // The test is on the squared length, so an axis shorter than about 0.003 counts as none and x
    // is used; OrthoNormalize could not draw a direction from a zero vector.
    if (SqrMagnitude(a) < 0.00001f)
        a = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f n = m_SecondaryAxis;
    // The first vector keeps its direction and the second is bent to be perpendicular to it, so
    // the primary axis wins when the two settings are not at right angles.
    OrthoNormalize(&a, &n);
    // The anchor is local in both modes; m_ConfiguredInWorldSpace concerns the two directions
    // alone.
    anchor = transform.TransformPoint(m_Anchor);
    axis = m_ConfiguredInWorldSpace ? a : transform.TransformDirection(a);
    normal = m_ConfiguredInWorldSpace ? n : transform.TransformDirection(n);
}

// The exchange is its own inverse: a second call restores the first order. It needs a live m_Joint
// and does not touch m_FramesSwapped, so the caller has to keep that flag true to the frames.
void ConfigurableJoint::ExchangeFrames()
{
    // Actor 0's pose is copied out before it is overwritten, or both actors would end with the
    // same frame.
    const physx::PxTransform pose0 = m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR0, m_Joint->getLocalPose(physx::PxJointActorIndex::eACTOR1));
    m_Joint->setLocalPose(physx::PxJointActorIndex::eACTOR1, pose0);
}

// The frames are set up for the own body at index 0; with swapped bodies each then goes to its
// body. A Create on a joint whose frames are already exchanged first puts them back in set-up
// order, so any number of Creates leaves them exchanged once.
void ConfigurableJoint::Create()
{
    // Has to be read before EnsureKitJoint, after which a joint made just now could not be told
    // from an old one.
    const bool wasLive = IsLive();
    if (!EnsureKitJoint(&physx::PxD6JointCreate))
        return;
    // A new kit joint has never had its frames exchanged, so a flag left from an earlier joint
    // must not cause an exchange.
    if (!wasLive)
        m_FramesSwapped = false;
    SetupD6();
    if (m_FramesSwapped)
        ExchangeFrames();
    // With swapping on, the first Create exchanges once and sets the flag; a second undoes that,
    // clears the flag, finishes and exchanges again. If swapping was turned off in between, the
    // frames stay in set-up order and the flag stays false.
    m_FramesSwapped = false;
    FinalizeCreate(m_SwapBodies);
    // Liveness is asked again because ExchangeFrames dereferences the kit joint after
    // FinalizeCreate has run.
    if (m_SwapBodies && IsLive())
    {
        ExchangeFrames();
        m_FramesSwapped = true;
    }
}

// A frame update works on the frames in set-up order, then exchanges them again.
void ConfigurableJoint::ApplySetupAxesToDesc(int flags)
{
    // The pointer is tested first because GetGameObject() gives a reference, which needs an object
    // behind it.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !IsLive())
        return;
    // The flag decides, not m_SwapBodies, since what counts is how the frames lie now. The two
    // exchanges come in a pair, so the flag still holds afterwards.
    if (m_FramesSwapped)
        ExchangeFrames();
    SetupAxes(flags);
    if (m_FramesSwapped)
        ExchangeFrames();
}

// Writes the motions, limits, drives, targets and projection to the kit joint, which must be live.
// Motions go first and a few are then overridden with locked where a limit leaves no room; the
// stored motions keep their value, so widening the limit later makes the axis limited again.
void ConfigurableJoint::SetupD6()
{
    physx::PxD6Joint& d6 = *D6();
    // The order is that of m_Motions: 0 to 2 are x, y and z, 3 is the twist about the joint's
    // axis, 4 and 5 are the swings. The indices used below and in SetMotion depend on it.
    const physx::PxD6Axis::Enum axes[6] = {physx::PxD6Axis::eX,     physx::PxD6Axis::eY,      physx::PxD6Axis::eZ,
                                           physx::PxD6Axis::eTWIST, physx::PxD6Axis::eSWING1, physx::PxD6Axis::eSWING2};
    // The stored number is cast straight to the kit's enum, so both must number locked, limited
    // and free alike; KnownMotion keeps any other number out of the cast.
    for (int i = 0; i < 6; ++i)
        d6.setMotion(axes[i], physx::PxD6Motion::Enum(KnownMotion(m_Motions[i])));

    // One limit serves the three linear axes. At exactly 0 no limit is written and the limited
    // axes are locked, while free ones stay free.
    if (m_LinearLimit.limit == 0.0f)
    {
        for (int i = 0; i < 3; ++i)
            if (m_Motions[i] == kLimited)
                d6.setMotion(axes[i], physx::PxD6Motion::eLOCKED);
    }
    else
    {
        physx::PxJointLinearLimit limit;
        limit.value = m_LinearLimit.limit;
        limit.restitution = m_LinearLimit.bounciness;
        limit.stiffness = m_LinearLimitSpring.spring;
        limit.damping = m_LinearLimitSpring.damper;
        limit.contactDistance = LimitContactDistance(
            m_LinearLimit.bounciness, m_LinearLimit.contactDistance > 0.0f ? m_LinearLimit.contactDistance : 0.01f);
        d6.setLinearLimit(limit);
    }

    physx::PxJointLimitCone cone;
    // The cone takes both angles at once, so an angle of 0 is filled with a quarter turn
    // (1.5707964 radians) to keep the cone valid for the other axis. If the axis with the 0 is
    // limited, it is locked below.
    cone.yAngle = m_AngularYLimit.limit != 0.0f ? JointRadians(m_AngularYLimit.limit) : 1.5707964f;
    cone.zAngle = m_AngularZLimit.limit != 0.0f ? JointRadians(m_AngularZLimit.limit) : 1.5707964f;
    // The cone has one set of bounce and contact values for both swings, and they come from the Y
    // limit.
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance = LimitContactDistance(m_AngularYLimit.bounciness,
                                                m_AngularYLimit.contactDistance > 0.0f
                                                    ? JointRadians(m_AngularYLimit.contactDistance)
                                                    : std::min(0.1f, 0.49f * std::min(cone.yAngle, cone.zAngle)));
    d6.setSwingLimit(cone);
    if (m_AngularYLimit.limit == 0.0f && m_Motions[4] == kLimited)
        d6.setMotion(physx::PxD6Axis::eSWING1, physx::PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[5] == kLimited)
        d6.setMotion(physx::PxD6Axis::eSWING2, physx::PxD6Motion::eLOCKED);

    const float upper = JointRadians(m_HighAngularXLimit.limit);
    const float lower = JointRadians(m_LowAngularXLimit.limit);
    // Degrees become radians here: limits of -20 and 70 give a range of about 1.571. A set contact
    // distance is capped at that range before LimitContactDistance sees it; 30 degrees passes as
    // about 0.524.
    const float range = upper - lower;
    const float c = JointRadians(m_LowAngularXLimit.contactDistance);
    physx::PxJointAngularLimitPair twist(
        lower, upper,
        LimitContactDistance(m_LowAngularXLimit.bounciness,
                             m_LowAngularXLimit.contactDistance > 0.0f ? std::min(range, c)
                                                                       : std::min(0.1f, 0.49f * range)));
    // As with the cone, one end speaks for the pair: bounce and contact distance are those of the
    // low limit.
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    d6.setTwistLimit(twist);
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[3] == kLimited)
        d6.setMotion(physx::PxD6Axis::eTWIST, physx::PxD6Motion::eLOCKED);

    // The final false makes these force drives, so the masses of the bodies influence how quickly
    // they respond.
    const auto drive = [](const JointDrive& d)
    { return physx::PxD6JointDrive(d.positionSpring, d.positionDamper, d.maximumForce, false); };
    d6.setDrive(physx::PxD6Drive::eX, drive(m_Drives[kXDrive]));
    d6.setDrive(physx::PxD6Drive::eY, drive(m_Drives[kYDrive]));
    d6.setDrive(physx::PxD6Drive::eZ, drive(m_Drives[kZDrive]));
    // The mode picks which angular drives are sent: a single slerp drive for the whole rotation,
    // or one for twist and one shared by both swings.
    if (m_RotationDriveMode != 0)
        d6.setDrive(physx::PxD6Drive::eSLERP, drive(m_Drives[kSlerpDrive]));
    else
    {
        d6.setDrive(physx::PxD6Drive::eTWIST, drive(m_Drives[kAngularXDrive]));
        d6.setDrive(physx::PxD6Drive::eSWING, drive(m_Drives[kAngularYZDrive]));
    }
    // Position and rotation targets form one pose in the kit, which is why the single-target
    // setters read it back before changing their half.
    d6.setDrivePosition(physx::PxTransform(
        physx::PxVec3(m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z),
        physx::PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w)));
    d6.setDriveVelocity(physx::PxVec3(m_TargetVelocity.x, m_TargetVelocity.y, m_TargetVelocity.z),
                        physx::PxVec3(m_TargetAngularVelocity.x, m_TargetAngularVelocity.y, m_TargetAngularVelocity.z));
    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    d6.setConstraintFlag(physx::PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

// Sends the whole set again instead of the one changed value, because settings depend on each
// other: whether an axis is locked follows from its motion together with its limit. The actors are
// woken so that resting bodies respond to the change.
void ConfigurableJoint::Rewrite()
{
    if (!IsLive())
        return;
    SetupD6();
    WakeupActors(m_Joint);
}

// A value outside its enum is refused with an error naming the joint; the setting stays.
bool ConfigurableJoint::CheckMode(int value, int highest, const char* what, const char* meanings, int kept) const
{
    // Legal values run from 0 to highest inclusive, so callers pass the last legal value and not a
    // count: for motions 2 passes and 3 is refused.
    if (value >= 0 && value <= highest)
        return true;
    ErrorStringObject(Format("ConfigurableJoint of '%s': %s %d is not one of %s; it stays %d.", GetName(), what, value,
                             meanings, kept)
                          .c_str(),
                      GetInstanceID());
    return false;
}

// The axis index follows the order of m_Motions. An index outside 0 to 5 is ignored without a
// message, whereas an unknown motion is logged.
void ConfigurableJoint::SetMotion(int axis, int motion)
{
    if (axis < 0 || axis >= 6)
        return;
    if (!CheckMode(motion, kFree, "motion", "0 (locked), 1 (limited) and 2 (free)", m_Motions[axis]))
        return;
    m_Motions[axis] = motion;
    Rewrite();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = limit;
    ClampSoftLimit(m_LinearLimit, 0.001f, kJointLargestSetting);
    Rewrite();
}

// Low may not pass the stored high: with a high of 30, a low of 50 is stored as 30. To move a
// range of -10 to 10 up to 20 to 40, set the high end first; otherwise low stops at 10.
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = limit;
    m_LowAngularXLimit.limit = ClampJointSetting(limit.limit, -177.0f, 177.0f);
    // The high end is clamped again for the comparison, so a stored value beyond 177 cannot lift
    // low out of its range.
    m_LowAngularXLimit.limit =
        std::min(m_LowAngularXLimit.limit, ClampJointSetting(m_HighAngularXLimit.limit, -177.0f, 177.0f));
    m_LowAngularXLimit.bounciness = ClampJointSetting(limit.bounciness, 0.0f, 1.0f);
    m_LowAngularXLimit.contactDistance = ClampJointSetting(limit.contactDistance, 0.0f, kJointLargestSetting);
    Rewrite();
}

// The mirror of the low setter: with a low of 20, a high of 5 is stored as 20. To move a range
// downwards, set the low end first.
void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = limit;
    m_HighAngularXLimit.limit = ClampJointSetting(limit.limit, -177.0f, 177.0f);
    m_HighAngularXLimit.limit =
        std::max(m_HighAngularXLimit.limit, ClampJointSetting(m_LowAngularXLimit.limit, -177.0f, 177.0f));
    m_HighAngularXLimit.bounciness = ClampJointSetting(limit.bounciness, 0.0f, 1.0f);
    m_HighAngularXLimit.contactDistance = ClampJointSetting(limit.contactDistance, 0.0f, kJointLargestSetting);
    Rewrite();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = limit;
    ClampSoftLimit(m_AngularYLimit, 3.0f, 177.0f);
    Rewrite();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = limit;
    ClampSoftLimit(m_AngularZLimit, 3.0f, 177.0f);
    Rewrite();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = spring;
    ClampLimitSpring(m_LinearLimitSpring);
    Rewrite();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = spring;
    ClampLimitSpring(m_AngularXLimitSpring);
    Rewrite();
}

// This spring serves both swing axes, as the kit's cone has a single stiffness and damping.
void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = spring;
    ClampLimitSpring(m_AngularYZLimitSpring);
    Rewrite();
}

void ConfigurableJoint::SetDrive(int drive, const JointDrive& value)
{
    // The index addresses m_Drives directly, so a value outside the array must stop here; it is
    // dropped without a message.
    if (drive < 0 || drive >= kDriveCount)
        return;
    m_Drives[drive] = value;
    ClampDrive(m_Drives[drive]);
    Rewrite();
}

void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    if (!CheckMode(mode, 1, "rotation drive mode", "0 (twist and swing) and 1 (slerp)", m_RotationDriveMode))
        return;
    m_RotationDriveMode = mode;
    Rewrite();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    if (!CheckMode(mode, 1, "projection mode", "0 (none) and 1 (position and rotation)", m_ProjectionMode))
        return;
    m_ProjectionMode = mode;
    Rewrite();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointSetting(distance, 0.0f, kJointLargestSetting);
    Rewrite();
}

// Kept in degrees like the other angles; SetupD6 converts it to radians for the kit.
void ConfigurableJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = ClampJointSetting(angle, 0.0f, 180.0f);
    Rewrite();
}

// Changes the position half of the kit's drive pose and leaves the rotation target as it is,
// without writing the limits and drives again as Rewrite would. A target set before the joint is
// live reaches the kit through SetupD6.
void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampVector(position);
    if (!IsLive())
        return;
    physx::PxTransform target = D6()->getDrivePosition();
    target.p = physx::PxVec3(m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z);
    D6()->setDrivePosition(target);
    WakeupActors(m_Joint);
}

// A rotation with a NaN or infinite component is stored as the identity, so such a value does not
// reach the kit's drive pose.
void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = IsFiniteRotation(rotation) ? rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    if (!IsLive())
        return;
    physx::PxTransform target = D6()->getDrivePosition();
    target.q = physx::PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w);
    D6()->setDrivePosition(target);
    WakeupActors(m_Joint);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampVector(velocity);
    if (!IsLive())
        return;
    // The kit sets both velocities in one call, so the angular one is fetched first and handed
    // back unchanged.
    physx::PxVec3 linear, angular;
    D6()->getDriveVelocity(linear, angular);
    D6()->setDriveVelocity(physx::PxVec3(m_TargetVelocity.x, m_TargetVelocity.y, m_TargetVelocity.z), angular);
    WakeupActors(m_Joint);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampVector(velocity);
    if (!IsLive())
        return;
    // Here the linear velocity is the one handed back unchanged.
    physx::PxVec3 linear, angular;
    D6()->getDriveVelocity(linear, angular);
    D6()->setDriveVelocity(
        linear, physx::PxVec3(m_TargetAngularVelocity.x, m_TargetAngularVelocity.y, m_TargetAngularVelocity.z));
    WakeupActors(m_Joint);
}

// SetupD6 does not read this axis, so Rewrite would not carry the change; the frames are set up
// again instead. The value is stored as given and made perpendicular to the main axis when it is
// used.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    ApplySetupAxesToDesc(1);
}

// The option changes how the axes are read, which SetupD6 does not cover, so the joint goes
// through a full Create.
void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    Create();
}

// Create compares the new wish with the frames' present state, so setting the same value twice
// does not exchange them twice.
void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    Create();
}

// Carries the fields between object and stored data. The name strings are the keys of stored
// records, so renaming one cuts it off from existing data; a new field needs its line here as well
// as a value in Reset.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    JointTransferPre(transfer);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    const char* const motions[6] = {"m_XMotion",        "m_YMotion",        "m_ZMotion",
                                    "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
    // The names follow the index order of m_Motions; reordering one without the other would load
    // motions onto the wrong axes.
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(m_Motions[i], motions[i]);
    if (ReadsLegacyLimits(transfer))
    {
        // A record missing from the old data counts as its Reset value: all zero.
        SoftJointLimit_Tavlo4 linear, lowAngularX, highAngularX, angularY, angularZ;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(lowAngularX, "m_LowAngularXLimit");
        transfer.Transfer(highAngularX, "m_HighAngularXLimit");
        transfer.Transfer(angularY, "m_AngularYLimit");
        transfer.Transfer(angularZ, "m_AngularZLimit");
        // In the old layout spring values come out of the limit records, so a conversion fills a
        // limit and its spring together. The twist pair and the swing pair each end up with one
        // shared spring.
        ConvertLegacyLimit(linear, m_LinearLimitSpring, m_LinearLimit);
        ConvertLegacyLimitPair(lowAngularX, highAngularX, m_AngularXLimitSpring, m_LowAngularXLimit, m_HighAngularXLimit);
        ConvertLegacyLimitPair(angularY, angularZ, m_AngularYZLimitSpring, m_AngularYLimit, m_AngularZLimit);
    }
    else
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    // The drives are stored under separate names and picked by enum value, with other fields
    // between them, so this order need not match that of the array.
    transfer.Transfer(m_Drives[kXDrive], "m_XDrive");
    transfer.Transfer(m_Drives[kYDrive], "m_YDrive");
    transfer.Transfer(m_Drives[kZDrive], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_Drives[kAngularXDrive], "m_AngularXDrive");
    transfer.Transfer(m_Drives[kAngularYZDrive], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[kSlerpDrive], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two bools before this take a byte each, so the stream is brought back to its alignment
    // before the base's closing fields.
    transfer.Align();
    JointTransferPost(transfer);
}
} // namespace Tavlo
