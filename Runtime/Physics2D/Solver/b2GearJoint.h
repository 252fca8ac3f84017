#pragma once
// A gear joint: couples the coordinates of two revolute or prismatic joints (an angle or a
// translation each) so that coordinate 1 + ratio x coordinate 2 keeps the value it had when the gear
// was made. Its bodies are the second bodies of the two joints, each turning against its joint's
// first body. Any joint that is not revolute is read as prismatic.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2GearJointDef : b2JointDef
{
    b2GearJointDef() { type = e_gearJoint; }

    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    float ratio = 1.0f;
};

class b2GearJoint : public b2Joint
{
public:
    explicit b2GearJoint(const b2GearJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Always true: the gear's error never holds back the island's position iterations.
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Joint* GetJoint1() { return m_joint1; }
    b2Joint* GetJoint2() { return m_joint2; }
    // The constant taken at construction stays: a new ratio shifts the rest configuration.
    void SetRatio(float ratio) { m_ratio = ratio; }
    float GetRatio() const { return m_ratio; }

private:
    // One side's joint read at construction: its anchors, reference angle and axis (zero for a
    // revolute joint), and its coordinate as the bodies stand.
    struct Side
    {
        b2Vec2 localAnchorFixed, localAnchorMoving, localAxis;
        float referenceAngle;
    };
    static Side ReadSide(b2Joint* joint, b2JointType type, float& coordinate);
    // The impulse on the four bodies' velocities: A and B gain what C and D lose.
    void ApplyToVelocities(const b2SolverData& data, float impulse) const;

    b2Joint* m_joint1;
    b2Joint* m_joint2;
    b2JointType m_typeA, m_typeB;
    b2Body* m_bodyC;
    b2Body* m_bodyD;
    b2Vec2 m_localAnchorA, m_localAnchorB, m_localAnchorC, m_localAnchorD;
    b2Vec2 m_localAxisC, m_localAxisD;
    float m_referenceAngleA, m_referenceAngleB;
    float m_constant;
    float m_ratio;
    float m_impulse = 0.0f;

    // Solver temporaries.
    int32_t m_indexA = 0, m_indexB = 0, m_indexC = 0, m_indexD = 0;
    b2Vec2 m_lcA, m_lcB, m_lcC, m_lcD;
    float m_mA = 0.0f, m_mB = 0.0f, m_mC = 0.0f, m_mD = 0.0f;
    float m_iA = 0.0f, m_iB = 0.0f, m_iC = 0.0f, m_iD = 0.0f;
    b2Vec2 m_JvAC = b2Vec2(0.0f, 0.0f), m_JvBD = b2Vec2(0.0f, 0.0f);
    float m_JwA = 0.0f, m_JwB = 0.0f, m_JwC = 0.0f, m_JwD = 0.0f;
    float m_mass = 0.0f;
};
