#include "Runtime/LegacyNetwork/NetworkViewID.h"

#include "Runtime/Core/Strings/StringFormat.h"

std::string NetworkViewID::ToString() const
{
    if (m_Type == kSceneID)
        return Format("SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    return Format("AllocatedID: %u", m_ID);
}

void NetworkViewIDAllocator::Clear(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayer, int32_t ownPlayer)
{
    m_BatchSize = batchSize > 0 ? batchSize : 1;
    m_MinimumViewIDs = minimumViewIDs;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableBatches.clear();
    m_PendingBatchRequests = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int32_t player)
{
    m_BatchOwners.push_back(player);
    return uint32_t(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::FeedAvailableBatchOnServer(uint32_t batch)
{
    if (batch == 0)
        m_AvailableBatches.push_back({1, m_BatchSize - 1});
    else
        m_AvailableBatches.push_back({batch * uint32_t(m_BatchSize), m_BatchSize});
}

void NetworkViewIDAllocator::FeedAvailableBatchOnClient(uint32_t batch)
{
    m_ReceivedBatches.push_back(batch);
    m_AvailableBatches.push_back({batch * uint32_t(m_BatchSize), m_BatchSize});
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    NetworkViewID id;
    if (m_AvailableBatches.empty())
        return id;
    AvailableBatch& batch = m_AvailableBatches.front();
    id.m_ID = batch.first++;
    if (--batch.count <= 0)
        m_AvailableBatches.erase(m_AvailableBatches.begin());
    return id;
}

int32_t NetworkViewIDAllocator::ShouldRequestMoreBatches() const
{
    int64_t total = int64_t(m_PendingBatchRequests) * m_BatchSize;
    for (const AvailableBatch& batch : m_AvailableBatches)
        total += batch.count;
    if (total >= m_MinimumViewIDs)
        return 0;
    return int32_t((m_MinimumViewIDs - 1 - total) / m_BatchSize + 1);
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.m_Type == NetworkViewID::kSceneID)
        return m_ServerPlayer;
    const uint32_t batch = id.m_ID / uint32_t(m_BatchSize);
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (uint32_t received : m_ReceivedBatches)
        if (received == batch)
            return m_OwnPlayer;
    return m_ServerPlayer;
}
