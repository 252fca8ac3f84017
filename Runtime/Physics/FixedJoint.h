#pragma once
// Tavlo::FixedJoint (persistent class 138): welds its body to the connected body (or the world) in
// the placement the two have when its frames are set up. Anchor, axis and connected anchor are not
// stored, so the frames always come from their defaults. Main thread.
#include "Runtime/Physics/Joint.h"

namespace Tavlo
{
class FixedJoint : public Joint
{
    TAVLO_DECLARE_OBJECT(FixedJoint, Joint)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~FixedJoint() override;

    void Reset() override;
    void Create() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
} // namespace Tavlo
