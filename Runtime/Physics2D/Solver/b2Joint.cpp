#include "Runtime/Physics2D/Solver/b2Joint.h"

#include "Runtime/Physics2D/Solver/b2Settings.h"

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

b2Joint* b2Joint::Create(const b2JointDef*, b2BlockAllocator*)
{
    return nullptr;
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator*)
{
    // No class has a block size yet: the destructor runs and no block is returned.
    joint->~b2Joint();
}
