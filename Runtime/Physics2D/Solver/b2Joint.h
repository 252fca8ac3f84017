#pragma once
// The joint base: definition, edges in both bodies' joint lists and the three solver steps the
// island calls. The wheel, distance and revolute joints are built so far; Create makes nothing for
// the other codes.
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
