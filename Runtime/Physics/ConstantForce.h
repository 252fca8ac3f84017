#pragma once
// ConstantForce (persistent class 75): pushes the Rigidbody of its game object in every fixed step
// with one world force, one body-space force (at the centre of mass), one world torque and one
// body-space torque, all as plain forces. While enabled and active it is held by the fixed
// behaviour manager, so it runs with the scripts' FixedUpdate, before the physics step. Without a
// body it logs an error in each step. Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

class ConstantForce : public Behaviour
{
    TAVLO_DECLARE_OBJECT(ConstantForce, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce() override;

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Stored as given; the body drops a zero or non-finite vector.
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& force) { m_Force = force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};
