#pragma once
// WheelCollider (persistent class 146): a collider without a shape of its own that occupies one
// wheel slot of the vehicle of the rigid body it is attached to (on its game object or the nearest
// ancestor with one). While live it writes the slot's suspension, wheel and tire set-up, places
// the wheel about the body's centre of mass, shares the body's mass over the vehicle's
// suspensions, hands its two friction curves to the tire-force function by address (so the
// collider must not move while live), and passes on drive, brake and steer. A body's vehicle is
// built with its first wheel, rebuilt with one more slot when no slot is free (at most 20) and
// removed with its last wheel. Operations on a wheel that is not live touch nothing. Main thread.
#include <cstdint>

#include "Kits/PhysX/PxVehicle.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"
#include "Runtime/Physics/Vehicles/WheelHit.h"

class WheelCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(WheelCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WheelCollider() override;

    static void InitializeClass();
    static void CleanupClass() {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetRigidbody() const override { return m_AttachedRigidbody; }
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void CreatePhysXObjIfNeeded() override;
    void TransformChanged(int mask) override;

    // Stored values (the setters store, then update a live slot and wake the body).
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    // Held only by the vehicle: lost while the wheel is not live, 0 read back then.
    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    // Degrees, held to [-360, 360]; a NaN or a magnitude below 0.00001 is 0.
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;

    bool IsGrounded() const;
    bool GetGroundHit(WheelHit& hit) const;
    float GetSprungMass() const;
    float GetRpm() const;
    void GetLocalPose(Vector3f& position, Quaternionf& rotation) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    int GetWheelIndex() const { return m_WheelIndex; }
    bool IsLive() const;
    // Places every enabled wheel of the vehicle and shares the mass over them.
    static void UpdateVehicleSpringCMOffsetsAndMasses(physx::PxVehicleWheels* vehicle, float mass);
    void ComputeWheelCentreOfMassOffset();
    void UpdateLayer();

private:
    void FinalizeCreate(const Rigidbody* ignore);
    void AddWheelToRecreatedVehicle(Rigidbody& body);
    void AddWheelToExistingVehicle(Rigidbody& body, physx::PxVehicleWheels& vehicle, uint32_t slot);
    physx::PxVehicleNoDrive* LiveVehicle() const;
    const physx::PxWheelQueryResult* LiveResult() const;
    void WakeUp() const;
    // The derived sizes under the y scale, with the stored values that could poison the vehicle read
    // as their defaults.
    float ScaleY() const;
    float ScaledRadius() const;
    float ScaledSuspensionDistance() const;
    float ScaledForceAppPointDistance() const;
    float WheelMass() const;
    JointSpring VehicleSpring() const;
    void WriteForcePoints(physx::PxVehicleWheelsSimData& sim) const;
    void WriteWheelData(physx::PxVehicleWheelsSimData& sim) const;
    void WriteSuspensionLimits(physx::PxVehicleWheelsSimData& sim) const;

    Vector3f m_Center;
    float m_Radius = 0.5f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 20.0f;
    float m_WheelDampingRate = 0.25f;
    // The tire-force function reads the sideways curve right after the forward one.
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    int32_t m_WheelIndex = -1;
    Rigidbody* m_AttachedRigidbody = nullptr;
};
