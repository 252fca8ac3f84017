/*
 * Registers the PreloadData class and implements its identifier listing and its stored form.
 */
#include "Runtime/Player/PreloadData.h"

#include <type_traits>

#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(PreloadData, "PreloadData", "", 150, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

PreloadData::PreloadData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray)
{
}

PreloadData::~PreloadData()
{
    ThreadedCleanup();
}

void PreloadData::GetInstanceIDArray(dynamic_array<int>& instanceIDs) const
{
    // Replaces whatever the caller's array held; the loop writes every element, so none needs
    // initializing.
    instanceIDs.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        instanceIDs[i] = m_Assets[i].GetInstanceID();
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    // Dependencies are names, not object references, so the remapper has nothing to change there.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        transfer.Transfer(m_Dependencies, "m_Dependencies");
}
