#pragma once
// OcclusionPortal: an opening of the baked occlusion data (a door) that can be opened and closed
// at run time. The occlusion module binds a portal that the scene's occlusion settings list to its
// gate in the tome (its index); a bound portal sends every change of its state to the renderer
// scene. A portal lets visibility through when it is open, inactive or being deactivated. Main
// thread only.
//
// Stored: its open flag and its box (centre and size, read only by the bake); the gate index is
// not stored, the portal set-up gives it.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"

class OcclusionPortal : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(OcclusionPortal, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 1
    };
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~OcclusionPortal() override { ThreadedCleanup(); }

    bool GetIsOpen() const { return m_Open; }
    void SetIsOpen(bool open);
    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }
    // Open, or without an active game object.
    bool CalculatePortalEnabled() const;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Open, "m_Open");
        transfer.Align();
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Size, "m_Size");
    }

    Vector3f m_Center = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f m_Size = Vector3f(1.0F, 1.0F, 1.0F);

protected:
    void ThreadedCleanup() {}

private:
    bool m_Open = true;
    int m_PortalIndex = -1;
};
