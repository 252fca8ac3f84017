#pragma once
// The joint base: definition, edges in both bodies' joint lists and the three solver steps the
// island calls. Create makes the class of each type code 1..11 (a gear only over two joints) and
// nothing for any other code.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2TimeStep.h"

class b2BlockAllocator;

enum b2JointType
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

// The limit a rope, revolute or prismatic joint stands at.
enum b2LimitState
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

// What a joint's InitVelocityConstraints copies of its two bodies for the island's solve.
struct b2JointBodies
{
    void Load(const b2Body* bodyA, const b2Body* bodyB)
    {
        indexA = bodyA->m_islandIndex;
        indexB = bodyB->m_islandIndex;
        localCenterA = bodyA->m_sweep.localCenter;
        localCenterB = bodyB->m_sweep.localCenter;
        invMassA = bodyA->m_invMass;
        invMassB = bodyB->m_invMass;
        invIA = bodyA->m_invI;
        invIB = bodyB->m_invI;
    }
    // The point constraint's 2 x 2 mass for the lever arms.
    b2Mat22 PointMass(const b2Vec2& rA, const b2Vec2& rB) const
    {
        b2Mat22 K;
        K.ex.x = invMassA + invMassB + invIA * rA.y * rA.y + invIB * rB.y * rB.y;
        K.ex.y = -invIA * rA.x * rA.y - invIB * rB.x * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = invMassA + invMassB + invIA * rA.x * rA.x + invIB * rB.x * rB.x;
        return K;
    }
    // An impulse P at the lever arms and an angular impulse L: A loses what B gains.
    void Apply(b2Vec2& vA, float& wA, b2Vec2& vB, float& wB, const b2Vec2& rA, const b2Vec2& rB, const b2Vec2& P,
               float L) const
    {
        vA -= invMassA * P;
        wA -= invIA * (b2Cross(rA, P) + L);
        vB += invMassB * P;
        wB += invIB * (b2Cross(rB, P) + L);
    }
    // A linear impulse P with separate angular parts on A and B (lever terms already applied).
    void ApplyLevered(b2Vec2& vA, float& wA, b2Vec2& vB, float& wB, const b2Vec2& P, float LA, float LB) const
    {
        vA -= invMassA * P;
        wA -= invIA * LA;
        vB += invMassB * P;
        wB += invIB * LB;
    }
    // The bodies' entries in the island's velocity and position arrays.
    void ReadVelocities(const b2SolverData& data, b2Vec2& vA, float& wA, b2Vec2& vB, float& wB) const
    {
        vA = data.velocities[indexA].v;
        wA = data.velocities[indexA].w;
        vB = data.velocities[indexB].v;
        wB = data.velocities[indexB].w;
    }
    void WriteVelocities(const b2SolverData& data, const b2Vec2& vA, float wA, const b2Vec2& vB, float wB) const
    {
        data.velocities[indexA].v = vA;
        data.velocities[indexA].w = wA;
        data.velocities[indexB].v = vB;
        data.velocities[indexB].w = wB;
    }
    void ReadPositions(const b2SolverData& data, b2Vec2& cA, float& aA, b2Vec2& cB, float& aB) const
    {
        cA = data.positions[indexA].c;
        aA = data.positions[indexA].a;
        cB = data.positions[indexB].c;
        aB = data.positions[indexB].a;
    }
    void WritePositions(const b2SolverData& data, const b2Vec2& cA, float aA, const b2Vec2& cB, float aB) const
    {
        data.positions[indexA].c = cA;
        data.positions[indexA].a = aA;
        data.positions[indexB].c = cB;
        data.positions[indexB].a = aB;
    }
    int32_t indexA = 0, indexB = 0;
    b2Vec2 localCenterA = b2Vec2(0.0f, 0.0f), localCenterB = b2Vec2(0.0f, 0.0f);
    float invMassA = 0.0f, invMassB = 0.0f, invIA = 0.0f, invIB = 0.0f;
};

// Adds impulse to an accumulated one kept within [-maxImpulse, maxImpulse]; returns the change.
inline float b2ClampImpulse(float& accumulated, float impulse, float maxImpulse)
{
    const float old = accumulated;
    accumulated = b2Clamp(accumulated + impulse, -maxImpulse, maxImpulse);
    return accumulated - old;
}

// Inverted if non-zero.
inline float b2InvertNonZero(float x)
{
    return x != 0.0f ? 1.0f / x : 0.0f;
}
// Inverted if positive, else 0.
inline float b2InvertPositive(float x)
{
    return x > 0.0f ? 1.0f / x : 0.0f;
}

// Writes a joint as definition text through b2Log: the definition's declaration, its bodies by
// their dump numbers and the collision flag at construction, the class's own fields one line each,
// then End's creation line.
class b2JointDumper
{
public:
    b2JointDumper(const class b2Joint& joint, const char* definition);
    void Vector(const char* name, const b2Vec2& value) const;
    void Float(const char* name, float value) const;
    void Bool(const char* name, bool value) const;
    void End() const;

private:
    const b2Joint& m_joint;
};

struct b2JointDef;
// A definition's bodies, and both local anchors at one world point.
void b2SetBodiesAndAnchors(b2JointDef& def, b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, b2Vec2& localAnchorA,
                           b2Vec2& localAnchorB);

struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

class b2Joint
{
public:
    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    bool GetCollideConnected() const { return m_collideConnected; }
    bool IsActive() const { return m_bodyA->IsActive() && m_bodyB->IsActive(); }

    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    virtual void Dump();
    virtual void ShiftOrigin(const b2Vec2&) {}
    virtual ~b2Joint() {}
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the position error is within tolerance.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    // Null for a type code without a class.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    b2JointType m_type;
    b2Joint* m_prev;
    b2Joint* m_next;
    b2JointEdge m_edgeA;
    b2JointEdge m_edgeB;
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    int32_t m_index;
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;

protected:
    explicit b2Joint(const b2JointDef* def);
};
