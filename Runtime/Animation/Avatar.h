#pragma once
// Avatar (persistent class 90): the skeleton and humanoid description an Animator retargets with.
//
// Least real so far: the stored constant is not read (a loaded avatar holds its name only), so
// every Animator evaluates without a skeleton or a human. Main thread.
#include "Runtime/Objects/NamedObject.h"

class Avatar : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Avatar, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~Avatar() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}
};
