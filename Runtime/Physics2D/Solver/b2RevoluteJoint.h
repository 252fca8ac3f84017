#pragma once
// A revolute (hinge) joint: the anchors of two bodies held at one point, the bodies free to turn
// about it, with an optional motor (a speed reached with at most the maximum torque) and optional
// limits on the relative angle. Least real for now: the limits are solved after the point, not in
// one block with it.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2RevoluteJointDef : b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }
    // Anchors from one world point; the reference angle is the bodies' angle now.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Body B's angle relative to body A's, less the reference angle.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }
    float GetReferenceAngle() const { return m_referenceAngle; }

private:
    b2Vec2 m_localAnchorA, m_localAnchorB;
    float m_referenceAngle;
    bool m_enableLimit, m_enableMotor;
    float m_lowerAngle, m_upperAngle, m_motorSpeed, m_maxMotorTorque;
    b2Vec2 m_impulse = b2Vec2(0.0f, 0.0f);
    float m_motorImpulse = 0.0f, m_lowerImpulse = 0.0f, m_upperImpulse = 0.0f;

    // Solver temporaries.
    int32_t m_indexA = 0, m_indexB = 0;
    b2Vec2 m_rA, m_rB, m_localCenterA, m_localCenterB;
    float m_invMassA = 0.0f, m_invMassB = 0.0f, m_invIA = 0.0f, m_invIB = 0.0f;
    float m_axialMass = 0.0f, m_angle = 0.0f;
};
