#pragma once
// The base of 2D components that act once per fixed step: while enabled and active it is held by
// the fixed behaviour manager, which calls FixedUpdate in the script fixed-update stage, before
// the 2D world steps. Abstract; adds nothing to the stored form. Main thread only.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    TAVLO_DECLARE_OBJECT(PhysicsUpdateBehaviour2D, Behaviour)
public:
    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }

private:
    BehaviourListNode m_FixedUpdateNode;
};
