#pragma once
// The stored forms of GameObject (version 5) and Tavlo::Component, over every transfer kind.
// Included by GameObject.h; not meant to be included on its own.
#include <cstdint>
#include <utility>

#include "Runtime/Objects/ConstantStringSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

namespace GameObjectTransferDetail
{
// A strong link: the referenced objects are part of this one.
const TransferMetaFlags kStrongReferenceFlags =
    TransferMetaFlags(uint32_t(kMetaStrongReference) | uint32_t(kHideInEditorMetaFlag));
} // namespace GameObjectTransferDetail

template<class TransferFunction>
void GameObject::ComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(component, "component");
    bool resolved = transfer.IsReading();
    if constexpr (PPtrDetail::IsRemapTransfer<TransferFunction>)
        resolved = transfer.IsReadingPPtr();
    if (resolved)
    {
        typeIndex = component != nullptr ? component->GetCachedTypeIndex() : 0;
        serial = NextSerial();
    }
}

template<>
struct MinimumStreamedSize<GameObject::ComponentPair>
{
    static constexpr size_t value = 12;
};

template<class TransferFunction>
void Tavlo::Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.HasFlags(kTransferCloning))
        return;
    // Stored as the plain reference; a read sets the reference underneath the remembered identifier.
    transfer.Transfer(static_cast<ImmediatePtr<GameObject>&>(m_GameObject), "m_GameObject",
                      GameObjectTransferDetail::kStrongReferenceFlags);
    m_GameObject.RememberLinkedInstanceID();
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    using namespace GameObjectTransferDetail;
    Super::Transfer(transfer);
    transfer.SetVersion(kGameObjectVersion);
    // Only a type-tree driven reader sees old layouts: (old class number, reference) pairs, where
    // references to components that no longer exist are dropped, whatever the cloning flag.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(4))
    {
        dynamic_array<std::pair<int32_t, ImmediatePtr<Tavlo::Component>>> oldPairs(kMemTempAlloc);
        transfer.Transfer(oldPairs, "m_Component", kStrongReferenceFlags);
        m_Component.clear();
        for (auto& pair : oldPairs)
        {
            if (Tavlo::Component* component = pair.second)
                m_Component.push_back(
                    ComponentPair{component->GetCachedTypeIndex(), ComponentPair::NextSerial(), component});
        }
    }
    else if (!transfer.HasFlags(kTransferCloning))
        transfer.Transfer(m_Component, "m_Component", kStrongReferenceFlags);
    if (transfer.IsReading())
        BumpMessageVersion();
    // After a bad count the rest is not read.
    if (TransferReadFailed(transfer))
        return;
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    bool active = m_IsActive != 0;
    transfer.Transfer(active, "m_IsActive");
    if (transfer.IsReading())
    {
        m_IsActive = active ? 1 : 0;
        if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
            m_IsActive = 1;
    }
}
