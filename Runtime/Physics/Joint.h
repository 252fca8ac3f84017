#pragma once
// Tavlo::Joint (persistent class 57, abstract): ties the Rigidbody of its game object to the
// connected body, or to the world when there is none, through a kit joint that a concrete joint
// makes. It turns anchor and axis into the two local joint frames (x along the axis, y along the
// normal), applies the break thresholds, collision and preprocessing switches, and releases the
// kit joint when deactivated or destroyed. A joint the kit broke only stores its settings until the
// next Create makes it anew. Main thread.
//
// Also the small records that the concrete joints store: limits, springs, motors.
#include <type_traits>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Rigidbody;
class Transform;

struct JointLimits
{
    static const char* GetTypeString() { return "JointLimits"; }
    float min = 0.0f, max = 0.0f, bounciness = 0.0f, bounceMinVelocity = 0.2f, contactDistance = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct JointSpring
{
    static const char* GetTypeString() { return "JointSpring"; }
    float spring = 0.0f, damper = 0.0f, targetPosition = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
        transfer.Transfer(targetPosition, "targetPosition");
    }
};

struct JointMotor
{
    static const char* GetTypeString() { return "JointMotor"; }
    float targetVelocity = 0.0f, force = 0.0f;
    int32_t freeSpin = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SoftJointLimit
{
    static const char* GetTypeString() { return "SoftJointLimit"; }
    float limit = 0.0f, bounciness = 0.0f, contactDistance = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(contactDistance, "contactDistance");
    }
};

struct SoftJointLimitSpring
{
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    float spring = 0.0f, damper = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

// Stored with version 3; one of version 1 had no force limit: it reads as the largest float.
struct JointDrive
{
    static const char* GetTypeString() { return "JointDrive"; }
    float positionSpring = 0.0f, positionDamper = 0.0f, maximumForce = 3.4028235e38f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
        if (transfer.IsReading() && transfer.IsOldVersion(1))
            maximumForce = 3.4028235e38f;
    }
};

// A limit as old data (its owner's version 1) keeps it, with a spring of its own; only ever read.
struct SoftJointLimit_Tavlo4
{
    static const char* GetTypeString() { return "SoftJointLimit_Tavlo4"; }
    float limit = 0.0f, bounciness = 0.0f, spring = 0.0f, damper = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

// Two old limits (first read first) as one spring (the stronger spring and damper of the two, the
// first's when equal) and two limits without contact distance; one old limit as its spring and
// limit.
void ConvertLegacyLimitPair(const SoftJointLimit_Tavlo4& first, const SoftJointLimit_Tavlo4& second,
                            SoftJointLimitSpring& spring, SoftJointLimit& firstLimit, SoftJointLimit& secondLimit);
void ConvertLegacyLimit(const SoftJointLimit_Tavlo4& old, SoftJointLimitSpring& spring, SoftJointLimit& limit);

class SafeBinaryRead;
// Whether the transfer reads an owner of version 1, whose limits are old records.
template<class TransferFunction>
bool ReadsLegacyLimits(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        return transfer.IsOldVersion(1);
    else
        return false;
}

// The setting ranges of the joints: the float one step below the largest bounds their settings.
constexpr float kJointLargestSetting = 3.4028233e38f;
// The value held to [low, high]; not a number gives low.
float ClampJointSetting(float value, float low, float high);
// Degrees as the kit's radians (value / 360 * 2 * pi in single precision).
float JointRadians(float degrees);
// A limit of 0 stays 0 and any other is held to [low, high]; bounciness to [0, 1], the contact
// distance to [0, the largest setting].
void ClampSoftLimit(SoftJointLimit& limit, float low, float high);
// Spring and damper held to [0, the largest setting].
void ClampLimitSpring(SoftJointLimitSpring& spring);

// The largest finite float for +infinity and above (the kit takes no infinities).
float ToNovodexInfinity(float value);

namespace Tavlo
{
class Joint : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Joint, Tavlo::Component)
public:
    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;

    // Frame inputs update a live joint's frames in place.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    // The world anchor and the frame's x (axis) and y (normal) directions.
    virtual void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes or updates the kit joint.
    virtual void Create() = 0;
    virtual void ApplySetupAxesToDesc(int flags);

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    physx::PxJoint* GetKitJoint() const { return m_Joint; }
    bool IsBroken() const;

    // A body of the joint's own game object is refused with an error; Create runs in any case.
    void SetConnectedBody(PPtr<Rigidbody> body);
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void SetEnablePreprocessing(bool value);
    // The force and torque the joint applied in the last step; zero without a kit joint.
    void GetCurrentForces(Vector3f& force, Vector3f& torque) const;
    // Writes the kit joint's frames: 1 their rotations, 2 their positions, 3 both.
    void SetupAxes(int flags);
    // The connected anchor in world space (with autoConfigure, first taken from the anchor).
    Vector3f CalculateGlobalConnectedAnchor(bool autoConfigure);
    void Cleanup();
    static void WakeupActors(physx::PxJoint* joint);

    template<class TransferFunction>
    void JointTransferPre(TransferFunction& transfer);
    template<class TransferFunction>
    void JointTransferPost(TransferFunction& transfer);
    // The fields before a concrete joint's own, for joints that store no axis.
    template<class TransferFunction>
    void JointTransferPreNoAxis(TransferFunction& transfer);

protected:
    // The common start of a Create: a broken kit joint is released and, when there is none, one is
    // made by create between the own actor and the connected one (or the world) at identity
    // frames. False when none can be had (no SDK, no own body, or the kit refuses the pair).
    template<class KitJoint>
    bool EnsureKitJoint(KitJoint* (*create)(physx::PxPhysics&, physx::PxRigidActor*, const physx::PxTransform&,
                                            physx::PxRigidActor*, const physx::PxTransform&));
    // Releases a broken kit joint; true when a kit joint is to be made, with the SDK and the own
    // actor (false as well when neither can be had: without its own body a joint holds nothing).
    bool NeedsKitJoint(physx::PxPhysics*& sdk, physx::PxRigidActor*& own);
    // The common end of every Create: thresholds, flags, the actors and the pending frames.
    void FinalizeCreate(bool swapBodies);
    Rigidbody* OwnBody() const;
    Rigidbody* ConnectedBody() const;
    // The actors a new kit joint starts from: the own body's (made when missing) and the
    // connected body's, or null.
    physx::PxRigidActor* OwnActor() const;
    physx::PxRigidActor* ConnectedActor() const;
    bool IsLive() const { return m_Joint != nullptr && !IsBroken(); }

    physx::PxJoint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    bool m_SetupAxesPending = true;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;
};
} // namespace Tavlo

// The unit rotation whose x axis is d and y axis n (unit and perpendicular).
Quaternionf JointFrameRotation(const Vector3f& d, const Vector3f& n);

template<class TransferFunction>
void Tavlo::Joint::JointTransferPre(TransferFunction& transfer)
{
    Tavlo::Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

template<class TransferFunction>
void Tavlo::Joint::JointTransferPost(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

template<class TransferFunction>
void Tavlo::Joint::JointTransferPreNoAxis(TransferFunction& transfer)
{
    Tavlo::Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

template<class KitJoint>
bool Tavlo::Joint::EnsureKitJoint(KitJoint* (*create)(physx::PxPhysics&, physx::PxRigidActor*,
                                                      const physx::PxTransform&, physx::PxRigidActor*,
                                                      const physx::PxTransform&))
{
    physx::PxPhysics* sdk = nullptr;
    physx::PxRigidActor* own = nullptr;
    if (!NeedsKitJoint(sdk, own))
        return m_Joint != nullptr;
    m_Joint = create(*sdk, own, physx::PxTransform(), ConnectedActor(), physx::PxTransform());
    return m_Joint != nullptr;
}
