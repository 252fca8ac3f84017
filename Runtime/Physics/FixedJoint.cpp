/*
 * Makes the kit's fixed joint between the two actors. Create keeps a kit joint that is not broken
 * and only finishes it again; in the other cases it makes a new one, provided the SDK and the
 * component's own actor exist.
 */
#include "Runtime/Physics/FixedJoint.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS(Tavlo::FixedJoint, "FixedJoint", "Tavlo", 138, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Tavlo::FixedJoint)

namespace Tavlo
{
FixedJoint::FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode)
{
}

FixedJoint::~FixedJoint() = default;

void FixedJoint::Reset()
{
    Joint::Reset();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    if (m_Joint != nullptr)
    {
        if (IsBroken())
            Cleanup();
        else
        {
            FinalizeCreate(false);
            return;
        }
    }
    physx::PxPhysics* sdk = GetDynamicsSDK();
    physx::PxRigidActor* own = OwnActor();
    if (sdk == nullptr || own == nullptr)
        return; // without its own body a joint holds nothing
    // A null connected actor ties the joint to the world. The kit can also return null here, and
    // FinalizeCreate still runs then.
    m_Joint = physx::PxFixedJointCreate(*sdk, own, physx::PxTransform(), ConnectedActor(), physx::PxTransform());
    FinalizeCreate(false);
}

// Only the connected body and the thresholds are stored.
template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    // Goes straight to Component's Transfer and so steps over the one of Joint.
    Tavlo::Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    JointTransferPost(transfer);
}
} // namespace Tavlo
