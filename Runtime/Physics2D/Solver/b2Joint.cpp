#include "Runtime/Physics2D/Solver/b2Joint.h"

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"

#include <new>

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

void b2Joint::Dump()
{
    b2Log("// Dump is not supported for this joint type.\n");
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    switch (def->type)
    {
    case e_wheelJoint:
    {
        void* memory = allocator->Allocate(int32_t(sizeof(b2WheelJoint)));
        return memory != nullptr ? new (memory) b2WheelJoint(static_cast<const b2WheelJointDef*>(def)) : nullptr;
    }
    case e_distanceJoint:
    {
        void* memory = allocator->Allocate(int32_t(sizeof(b2DistanceJoint)));
        return memory != nullptr ? new (memory) b2DistanceJoint(static_cast<const b2DistanceJointDef*>(def)) : nullptr;
    }
    case e_revoluteJoint:
    {
        void* memory = allocator->Allocate(int32_t(sizeof(b2RevoluteJoint)));
        return memory != nullptr ? new (memory) b2RevoluteJoint(static_cast<const b2RevoluteJointDef*>(def)) : nullptr;
    }
    default:
        return nullptr; // the other joint classes are not built yet
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    const b2JointType type = joint->m_type;
    joint->~b2Joint();
    if (type == e_wheelJoint)
        allocator->Free(joint, int32_t(sizeof(b2WheelJoint)));
    else if (type == e_distanceJoint)
        allocator->Free(joint, int32_t(sizeof(b2DistanceJoint)));
    else if (type == e_revoluteJoint)
        allocator->Free(joint, int32_t(sizeof(b2RevoluteJoint)));
}
