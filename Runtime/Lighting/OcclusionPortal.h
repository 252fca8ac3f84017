#pragma once
// OcclusionPortal: an opening of the baked occlusion data (a door) that can be opened and closed
// at run time. A portal that the scene's culling data lists has its index there; opening it, or
// deactivating its game object, enables the portal in the scene's culling. Main thread only.
//
// Least real so far: no baked culling data lists portals, so the index stays -1 and SetIsOpen
// only stores the flag.
#include "Runtime/Objects/Component.h"

class OcclusionPortal : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(OcclusionPortal, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~OcclusionPortal() override { ThreadedCleanup(); }

    bool GetIsOpen() const { return m_Open; }
    void SetIsOpen(bool open);
    int GetPortalIndex() const { return m_PortalIndex; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    bool m_Open = true;
    int m_PortalIndex = -1;
};
