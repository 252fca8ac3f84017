#pragma once
// Tavlo::SpringJoint (persistent class 145): ties its body to the connected body (or the world) by
// a spring between the anchors that acts only while their distance lies outside [minimum, maximum]
// by more than the tolerance, through a kit distance joint. It stores no axis. Setters store the
// clamped value and update a live kit joint. Main thread.
#include "Runtime/Physics/Joint.h"

namespace Tavlo
{
class SpringJoint : public Joint
{
    TAVLO_DECLARE_OBJECT(SpringJoint, Joint)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpringJoint() override;

    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Spring, damper and the distances are held to [0, the largest float but one], the tolerance
    // to [1e-20, the same].
    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetTolerance(float tolerance);
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    physx::PxDistanceJoint* Distance() const { return static_cast<physx::PxDistanceJoint*>(m_Joint); }
    // The distances in their order, whichever way round they are stored.
    void ApplyDistances();

    float m_Spring = 10.0f;
    float m_Damper = 0.2f;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Tolerance = 0.025f;
};
} // namespace Tavlo
