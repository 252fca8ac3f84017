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
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~OcclusionArea() override { ThreadedCleanup(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    Vector3f m_Center = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f m_Size = Vector3f(1.0F, 1.0F, 1.0F);

protected:
    void ThreadedCleanup() {}
};
