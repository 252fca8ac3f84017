#pragma once
// LightProbeGroup (persistent class 220): marks a game object as a source of light probes. In the
// player it carries no data (the probes live in the scene's light probes asset); enabled groups
// only form the process-wide list that the real-time GI runtime walks, in the order they were
// enabled. Stored as a Behaviour. Main thread only.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

class LightProbeGroup : public Behaviour
{
    TAVLO_DECLARE_OBJECT(LightProbeGroup, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    ~LightProbeGroup() override { ThreadedCleanup(); }

    // Enabling moves the group to the end of the list; disabling takes it out.
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    ListNode<LightProbeGroup> m_Node;
};

using LightProbeGroupList = ListNode<LightProbeGroup>::List;
// Every enabled group on an active game object, in the order they were enabled.
LightProbeGroupList& GetLightProbeGroups();
