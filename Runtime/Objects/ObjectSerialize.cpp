#include "Runtime/Objects/ObjectSerialize.h"

void GenerateTypeTree(Object& object, TypeTree& tree, TransferInstructionFlags flags)
{
    tree = TypeTree(kMemTypeTree);
    const Tavlo::Type* type = object.GetType();
    const int size = type != nullptr && type->size > 0 ? type->size : 0;
    GenerateTypeTreeTransfer transfer(tree, flags, &object, size);
    object.VirtualRedirectTransfer(transfer);
}
