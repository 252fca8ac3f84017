#pragma once
// A revolute (hinge) joint: the anchors of two bodies held at one point, the bodies free to turn
// about it, with an optional motor (a speed reached with at most the maximum torque) and optional
// limits on the relative angle, solved in one block with the point while a limit is active.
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

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Body B's angle relative to body A's, less the reference angle.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    bool IsMotorEnabled() const { return m_enableMotor; }
    bool IsLimitEnabled() const { return m_enableLimit; }
    float GetLowerLimit() const { return m_lowerAngle; }
    float GetUpperLimit() const { return m_upperAngle; }
    float GetMotorSpeed() const { return m_motorSpeed; }
    b2LimitState GetLimitState() const { return m_limitState; }
    // The motor setters always wake both bodies; the limit setters only on a change, dropping the
    // limit impulse.
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);

private:
    void WakeBodies();

    b2Vec2 m_localAnchorA, m_localAnchorB;
    b2Vec3 m_impulse;
    float m_motorImpulse = 0.0f;
    bool m_enableMotor;
    float m_maxMotorTorque, m_motorSpeed;
    bool m_enableLimit;
    float m_referenceAngle, m_lowerAngle, m_upperAngle;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f), m_rB = b2Vec2(0.0f, 0.0f);
    b2Mat33 m_mass;
    float m_motorMass = 0.0f;
    b2LimitState m_limitState = e_inactiveLimit;
};
