/*
 * Builds and destroys joints in a block allocator, and writes them out as definition text. Create
 * picks the class from the definition's type code, and Destroy uses the type stored in the joint
 * to find the block size to give back, so both switches must cover the same classes. The dumper's
 * constructor, field calls and End must run in that order, because each emits the next part of one
 * piece of code.
 */
#include "Runtime/Physics2D/Solver/b2Joint.h"

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"

#include <new>

// The type is kept because Destroy depends on it. List links and edges start out null; the
// constructor does not attach the joint to its bodies.
b2Joint::b2Joint(const b2JointDef* def)
{
    m_type = def->type;
    m_prev = nullptr;
    m_next = nullptr;
    m_bodyA = def->bodyA;
    m_bodyB = def->bodyB;
    m_index = 0;
    m_collideConnected = def->collideConnected;
    m_islandFlag = false;
    m_userData = def->userData;
    m_edgeA = {nullptr, nullptr, nullptr, nullptr};
    m_edgeB = {nullptr, nullptr, nullptr, nullptr};
}

// Both local anchors come from the same world point, so the joint starts without a gap at the
// bodies' current transforms. With unrotated bodies at (2, 0) and (4, 1), the anchor (3, 1)
// becomes (1, 1) and (-1, 0).
void b2SetBodiesAndAnchors(b2JointDef& def, b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, b2Vec2& localAnchorA,
                           b2Vec2& localAnchorB)
{
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    localAnchorA = b2MulT(bodyA->GetTransform(), anchor);
    localAnchorB = b2MulT(bodyB->GetTransform(), anchor);
}

void b2Joint::Dump()
{
    // The message is itself a source comment, so the dumped text around it stays usable.
    b2Log("// Dump is not supported for this joint type.\n");
}

// The bodies' island indices serve as their dump numbers, so they must be assigned before this
// runs. b2Island::Add overwrites the same field, which makes the numbers good for one dump only.
b2JointDumper::b2JointDumper(const b2Joint& joint, const char* definition) : m_joint(joint)
{
    b2Log("  %s jd;\n", definition);
    b2Log("  jd.bodyA = bodies[%d];\n", joint.m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", joint.m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", int(joint.m_collideConnected));
}

void b2JointDumper::Vector(const char* name, const b2Vec2& value) const
{
    // The f after the exponent belongs to the output: 0.5 is written as 5.000000000000000e-01f, a
    // float literal. Fifteen decimals are enough to restore a float exactly.
    b2Log("  jd.%s.Set(%.15lef, %.15lef);\n", name, double(value.x), double(value.y));
}

void b2JointDumper::Float(const char* name, float value) const
{
    b2Log("  jd.%s = %.15lef;\n", name, double(value));
}

void b2JointDumper::Bool(const char* name, bool value) const
{
    b2Log("  jd.%s = bool(%d);\n", name, int(value));
}

void b2JointDumper::End() const
{
    // Has to come last, since the creation line reads the fields assigned to jd above it.
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_joint.m_index);
}

namespace
{
// The cast is unchecked: def must really be a Def, which holds when its type code was set by the
// matching definition struct. If the allocator returns null, nothing is constructed and the caller
// gets null.
template<class Joint, class Def>
b2Joint* Make(const b2JointDef* def, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(int32_t(sizeof(Joint)));
    return memory != nullptr ? new (memory) Joint(static_cast<const Def*>(def)) : nullptr;
}

// The block size of a type code's class; 0 for a code without one.
int32_t JointSize(b2JointType type)
{
    // These sizes must match what Make allocated for the same code. A class added to Create needs
    // its case here as well, or Destroy would not return its block.
    switch (type)
    {
    case e_revoluteJoint:
        return int32_t(sizeof(b2RevoluteJoint));
    case e_prismaticJoint:
        return int32_t(sizeof(b2PrismaticJoint));
    case e_distanceJoint:
        return int32_t(sizeof(b2DistanceJoint));
    case e_pulleyJoint:
        return int32_t(sizeof(b2PulleyJoint));
    case e_mouseJoint:
        return int32_t(sizeof(b2MouseJoint));
    case e_gearJoint:
        return int32_t(sizeof(b2GearJoint));
    case e_wheelJoint:
        return int32_t(sizeof(b2WheelJoint));
    case e_weldJoint:
        return int32_t(sizeof(b2WeldJoint));
    case e_frictionJoint:
        return int32_t(sizeof(b2FrictionJoint));
    case e_ropeJoint:
        return int32_t(sizeof(b2RopeJoint));
    case e_motorJoint:
        return int32_t(sizeof(b2MotorJoint));
    default:
        return 0;
    }
}
} // namespace

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    switch (def->type)
    {
    case e_revoluteJoint:
        return Make<b2RevoluteJoint, b2RevoluteJointDef>(def, allocator);
    case e_prismaticJoint:
        return Make<b2PrismaticJoint, b2PrismaticJointDef>(def, allocator);
    case e_distanceJoint:
        return Make<b2DistanceJoint, b2DistanceJointDef>(def, allocator);
    case e_pulleyJoint:
        return Make<b2PulleyJoint, b2PulleyJointDef>(def, allocator);
    case e_mouseJoint:
        return Make<b2MouseJoint, b2MouseJointDef>(def, allocator);
    case e_gearJoint:
    {
        // A gear reads both its joints at construction: without them there is nothing to couple.
        const b2GearJointDef* gear = static_cast<const b2GearJointDef*>(def);
        if (gear->joint1 == nullptr || gear->joint2 == nullptr)
            return nullptr;
        return Make<b2GearJoint, b2GearJointDef>(def, allocator);
    }
    case e_wheelJoint:
        return Make<b2WheelJoint, b2WheelJointDef>(def, allocator);
    case e_weldJoint:
        return Make<b2WeldJoint, b2WeldJointDef>(def, allocator);
    case e_frictionJoint:
        return Make<b2FrictionJoint, b2FrictionJointDef>(def, allocator);
    case e_ropeJoint:
        return Make<b2RopeJoint, b2RopeJointDef>(def, allocator);
    case e_motorJoint:
        return Make<b2MotorJoint, b2MotorJointDef>(def, allocator);
    default:
        return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    // Read before the destructor runs, because the joint's fields may not be used afterwards. The
    // joint must not be null, and it is not unlinked from any list here.
    const int32_t size = JointSize(joint->m_type);
    joint->~b2Joint();
    if (size > 0)
        allocator->Free(joint, size);
}
