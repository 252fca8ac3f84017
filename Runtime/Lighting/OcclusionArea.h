#pragma once
// OcclusionArea: a box (centre and size in the game object's space) that marks where the baked
// occlusion data has view cells. Changing it tells the occlusion culling nothing; it is read only
// when the data is baked. Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"

class OcclusionArea : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(OcclusionArea, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~OcclusionArea() override { ThreadedCleanup(); }

    // Size (1, 1, 1), centred, a view volume.
    void Reset() override;

    // Half the box's size under the transform's lossy world scale, per axis and positive.
    Vector3f GetGlobalExtents() const;
    // The box's centre in world space.
    Vector3f GetGlobalCenter() const;

    // Stored: the component, "m_Size", "m_Center", "m_IsViewVolume" (aligned after it).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
        transfer.Align();
    }

    Vector3f m_Center = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f m_Size = Vector3f(1.0F, 1.0F, 1.0F);
    bool m_IsViewVolume = true;

protected:
    void ThreadedCleanup() {}
};
