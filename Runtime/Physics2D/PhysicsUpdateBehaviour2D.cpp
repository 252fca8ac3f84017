/*
 * Links the behaviour's one list node into the fixed behaviour manager and takes it out again,
 * coping with a manager that does not exist.
 */
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

TAVLO_IMPLEMENT_CLASS(PhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D", "", 246, kClassAbstract);

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D()
{
    // A node still linked when its owner dies would leave the list pointing into freed memory.
    m_FixedUpdateNode.RemoveFromList();
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, -1);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
    else
        m_FixedUpdateNode.RemoveFromList();
}
