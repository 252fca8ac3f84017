#pragma once
// Tree (persistent class 193): the component of a tree prefab placed by a terrain. Only its
// registration so far: a stored Tree loads as a plain component.
#include "Runtime/Objects/Component.h"

class Tree : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Tree, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~Tree() override { ThreadedCleanup(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}
};
