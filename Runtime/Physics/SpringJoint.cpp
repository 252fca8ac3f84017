/*
 * Builds and updates a kit distance joint from five stored settings. The setters and
 * CheckConsistency() clamp the values, and Create() uploads all of them to the kit joint. From
 * then on each setter passes its own change to the joint while IsLive() holds; otherwise the
 * stored value waits for Create(). Both distances go through ApplyDistances(), because the kit
 * takes them as an ordered pair.
 */
#include "Runtime/Physics/SpringJoint.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics/PhysicsManager.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::SpringJoint, "SpringJoint", "Tavlo", 145, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::SpringJoint)

namespace
{
// Held to [low, the largest float but one]; not a number gives low.
float ClampSpringSetting(float value, float low)
{
    return ClampJointSetting(value, low, kJointLargestSetting);
}
} // namespace

namespace Tavlo
{
SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode)
{
}

SpringJoint::~SpringJoint() = default;

void SpringJoint::Reset()
{
    Joint::Reset();
    // These assignments change the stored fields alone; they do not touch a live kit joint.
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Tolerance = 0.025f;
}

// Transfer() stores values unclamped, so this brings the fields back into the ranges the setters
// keep: a spring of -5 becomes 0, a tolerance of 0 becomes 1e-20.
void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Spring = ClampSpringSetting(m_Spring, 0.0f);
    m_Damper = ClampSpringSetting(m_Damper, 0.0f);
    m_MinDistance = ClampSpringSetting(m_MinDistance, 0.0f);
    m_MaxDistance = ClampSpringSetting(m_MaxDistance, 0.0f);
    m_Tolerance = ClampSpringSetting(m_Tolerance, 1e-20f);
}

void SpringJoint::ApplyDistances()
{
    // Sorting happens on upload and the fields stay as set, so the two setters can be called in
    // either order. From 0 and 0, SetMinDistance(5) uploads 0 to 5, and SetMaxDistance(8) then
    // uploads 5 to 8.
    physx::PxDistanceJoint& joint = *Distance();
    joint.setMinDistance(std::min(m_MinDistance, m_MaxDistance));
    joint.setMaxDistance(std::max(m_MinDistance, m_MaxDistance));
}

void SpringJoint::Create()
{
    if (!EnsureKitJoint(&physx::PxDistanceJointCreate))
        return;
    physx::PxDistanceJoint& joint = *Distance();
    joint.setStiffness(m_Spring);
    joint.setDamping(m_Damper);
    joint.setTolerance(m_Tolerance);
    ApplyDistances();
    // The flags are added to those the joint already has. Without the minimum flag the kit ignores
    // the lower distance; without the spring flag it ignores stiffness and damping and holds the
    // limit rigidly.
    joint.setDistanceJointFlags(uint16_t(joint.getDistanceJointFlags() |
                                         physx::PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                                         physx::PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                         physx::PxDistanceJointFlag::eSPRING_ENABLED));
    FinalizeCreate(false);
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampSpringSetting(spring, 0.0f);
    if (IsLive())
        Distance()->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampSpringSetting(damper, 0.0f);
    if (IsLive())
        Distance()->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampSpringSetting(distance, 0.0f);
    if (IsLive())
        ApplyDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampSpringSetting(distance, 0.0f);
    if (IsLive())
        ApplyDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    // The lower bound is just above zero, so the tolerance stays positive.
    m_Tolerance = ClampSpringSetting(tolerance, 1e-20f);
    if (IsLive())
        Distance()->setTolerance(m_Tolerance);
}

// The base's fields without the axis, the spring's, then the thresholds and switches.
template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    JointTransferPreNoAxis(transfer);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    JointTransferPost(transfer);
}
} // namespace Tavlo
