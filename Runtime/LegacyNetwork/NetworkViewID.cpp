#include "Runtime/LegacyNetwork/NetworkViewID.h"

#include "Runtime/Core/Strings/StringFormat.h"

std::string NetworkViewID::ToString() const
{
    if (m_Type == kSceneID)
        return Format("SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    return Format("AllocatedID: %u", m_ID);
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    NetworkViewID id;
    id.m_Type = NetworkViewID::kAllocatedID;
    id.m_ID = m_Next++;
    return id;
}

bool NetworkViewIDAllocator::WasAllocatedHere(const NetworkViewID& id) const
{
    return id.m_Type == NetworkViewID::kAllocatedID && id.m_ID != 0 && id.m_ID < m_Next;
}
