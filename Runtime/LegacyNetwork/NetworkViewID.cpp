/*
 * Converts view identifiers to and from a compact bit form, and hands out new ones from numbered
 * batches. Write and Read must agree on the header bits and on the field order, since the header
 * alone tells Read which widths follow. The allocator is reset with Clear, then fed batch numbers
 * through its server or client path. Those same numbers later let FindOwner work back from an
 * identifier to a player by division.
 */
#include "Runtime/LegacyNetwork/NetworkViewID.h"

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"

namespace
{
// A field's low bytes first, each most significant bit first, then its remaining high bits.
void WriteField(BitstreamPacker& stream, uint32_t value, int bits)
{
    // With 14 bits, 300 (0x12C) goes out as the byte 0x2C, then the six bits 000001.
    int shift = 0;
    for (; bits - shift >= 8; shift += 8)
        stream.WriteBits((value >> shift) & 0xFFu, 8);
    if (bits > shift)
        stream.WriteBits((value >> shift) & ((1u << (bits - shift)) - 1u), bits - shift);
}

// Reports no short stream, so Read checks the remaining bits before calling it.
uint32_t ReadField(BitstreamPacker& stream, int bits)
{
    uint32_t value = 0;
    int shift = 0;
    for (; bits - shift >= 8; shift += 8)
    {
        uint32_t byte = 0;
        stream.ReadBits(byte, 8);
        value |= byte << shift;
    }
    if (bits > shift)
    {
        uint32_t rest = 0;
        stream.ReadBits(rest, bits - shift);
        value |= rest << shift;
    }
    return value;
}
} // namespace

bool NetworkViewID::FitsCompactForm() const
{
    if (m_Type == kSceneID)
        return m_ID <= 16383 && m_LevelPrefix <= 32767;
    // The level prefix is not tested because Write leaves it out for allocated identifiers.
    return m_ID <= 536870911u;
}

bool NetworkViewID::Write(BitstreamPacker& stream) const
{
    if (!FitsCompactForm())
        return false;
    if (m_Type == kSceneID)
    {
        if (m_ID <= 1023 && m_LevelPrefix <= 15)
        {
            // First bit 0 selects 16 bits, second bit 0 the scene kind; 2 + 4 + 10 fills them
            // exactly.
            stream.WriteBits(0, 2);
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
            return true;
        }
        // Identifier 1024 or prefix 16 is the first to need this form: 3 + 15 + 14 bits.
        stream.WriteBits(4, 3); // 1, 0, 0
        WriteField(stream, m_LevelPrefix, 15);
        WriteField(stream, m_ID, 14);
        return true;
    }
    if (m_ID <= 16383)
    {
        stream.WriteBits(1, 2); // 0, 1
        WriteField(stream, m_ID, 14);
        return true;
    }
    stream.WriteBits(5, 3); // 1, 0, 1
    WriteField(stream, m_ID, 29);
    return true;
}

bool NetworkViewID::Read(BitstreamPacker& stream)
{
    *this = NetworkViewID();
    if (stream.GetRemainingBits() < 16)
        return false;
    uint32_t bit = 0;
    stream.ReadBits(bit, 1);
    int length = 16;
    if (bit != 0)
    {
        stream.ReadBits(bit, 1);
        length = bit == 0 ? 32 : 64;
        // Two header bits are already consumed, hence the subtraction; the kind bit is still to
        // come.
        if (stream.GetRemainingBits() < size_t(length - 2))
            return false;
    }
    stream.ReadBits(bit, 1);
    const bool allocated = bit != 0;
    m_Type = allocated ? kAllocatedID : kSceneID;
    if (length == 16 && allocated)
        m_ID = ReadField(stream, 14);
    else if (length == 16)
    {
        m_LevelPrefix = ReadField(stream, 4);
        m_ID = ReadField(stream, 10);
    }
    else if (length == 32 && allocated)
        m_ID = ReadField(stream, 29);
    else if (length == 32)
    {
        m_LevelPrefix = ReadField(stream, 15);
        m_ID = ReadField(stream, 14);
    }
    // The 64-bit form is reserved: nothing of it is read.
    return true;
}

std::string NetworkViewID::ToString() const
{
    if (m_Type == kSceneID)
        return Format("SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    return Format("AllocatedID: %u", m_ID);
}

void NetworkViewIDAllocator::Clear(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayer, int32_t ownPlayer)
{
    // At least 1, because the size is a divisor in FindOwner and ShouldRequestMoreBatches.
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
    // Kept after the batch is used up, so FindOwner still recognises its identifiers. The pending
    // request count is left alone here.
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
    // The erase invalidates the batch reference, so the number is taken out first.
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
    // Rounds up: with a minimum of 100 and batches of 50, a total of 50 asks for 1 and a total of
    // 49 for 2.
    return int32_t((m_MinimumViewIDs - 1 - total) / m_BatchSize + 1);
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.m_Type == NetworkViewID::kSceneID)
        return m_ServerPlayer;
    // With batches of 50, identifier 120 falls in batch 2.
    const uint32_t batch = id.m_ID / uint32_t(m_BatchSize);
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (uint32_t received : m_ReceivedBatches)
        if (received == batch)
            return m_OwnPlayer;
    // A client cannot tell which other player holds a batch, so any batch it was not given counts
    // as the server's.
    return m_ServerPlayer;
}
