#pragma once
// The identifier of a network view: a level prefix, an identifier and its kind (1 for a view placed
// in a scene, 0 for one allocated at run time). The same layout as the managed value. The
// unassigned identifier is all zero.
#include <cstdint>
#include <string>
#include <vector>

class BitstreamPacker;

struct NetworkViewID
{
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    int32_t m_Type = 0;

    enum
    {
        kAllocatedID = 0,
        kSceneID = 1
    };

    static NetworkViewID GetUnassignedViewID() { return NetworkViewID(); }
    // Each sets the kind and number with prefix 0; the prefix alone is replaced by the level's.
    void SetSceneID(uint32_t id) { *this = NetworkViewID{0, id, kSceneID}; }
    void SetAllocatedID(uint32_t id) { *this = NetworkViewID{0, id, kAllocatedID}; }
    void ReplaceLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    // The stored form keeps the identifier and its kind; the level prefix is the running game's.
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }
    // "SceneID: <id> Level Prefix: <prefix>" for a scene identifier, "AllocatedID: <id>" otherwise.
    std::string ToString() const;
    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
    // By number, then level prefix, then kind, each unsigned: views sort by number across levels.
    bool operator<(const NetworkViewID& other) const
    {
        if (m_ID != other.m_ID)
            return m_ID < other.m_ID;
        if (m_LevelPrefix != other.m_LevelPrefix)
            return m_LevelPrefix < other.m_LevelPrefix;
        return uint32_t(m_Type) < uint32_t(other.m_Type);
    }

    // The compact wire form, 16 or 32 bits: a scene identifier up to 1023 with a prefix up to 15 and
    // an allocated one up to 16383 take 16 bits; a scene identifier up to 16383 with a prefix up to
    // 32767 and an allocated one up to 2^29 - 1 take 32. Write appends nothing (false) for another.
    bool FitsCompactForm() const;
    bool Write(BitstreamPacker& stream) const;
    // False (the value all zero) when the stream is too short for the form its first bits announce.
    bool Read(BitstreamPacker& stream);
};
static_assert(sizeof(NetworkViewID) == 12, "the managed value's layout");

// Hands out allocated view identifiers from batches of consecutive numbers, each batch owned by one
// player: batch n covers n × batch size … (n + 1) × batch size − 1. The server records every batch's
// owner; a client knows only the batches it was given (which is how it tells that it is a client).
class NetworkViewIDAllocator
{
public:
    void Clear(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayer, int32_t ownPlayer);
    // Records the player as the owner of a new batch and returns the batch's number.
    uint32_t AllocateBatch(int32_t player);
    // Batch 0 starts at 1 on the server, so that 0 is never handed out.
    void FeedAvailableBatchOnServer(uint32_t batch);
    void FeedAvailableBatchOnClient(uint32_t batch);
    // The next identifier of the first available batch; the unassigned identifier when none is left.
    NetworkViewID AllocateViewID();
    // How many batches must be asked for to keep the minimum in reserve (pending requests count).
    int32_t ShouldRequestMoreBatches() const;
    // The player owning the identifier: scene identifiers the server's; -1 for an unknown batch.
    int32_t FindOwner(const NetworkViewID& id) const;

    void SetMinimumViewIDs(int32_t count) { m_MinimumViewIDs = count; }
    int32_t GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    int32_t GetBatchSize() const { return m_BatchSize; }
    size_t GetBatchCount() const { return m_BatchOwners.size(); }
    void AddPendingBatchRequests(int32_t count) { m_PendingBatchRequests += count; }
    int32_t GetPendingBatchRequests() const { return m_PendingBatchRequests; }

private:
    struct AvailableBatch
    {
        uint32_t first;
        int32_t count;
    };
    std::vector<int32_t> m_BatchOwners;
    std::vector<uint32_t> m_ReceivedBatches;
    std::vector<AvailableBatch> m_AvailableBatches;
    int32_t m_BatchSize = 50;
    int32_t m_MinimumViewIDs = 100;
    int32_t m_PendingBatchRequests = 0;
    int32_t m_OwnPlayer = -1;
    int32_t m_ServerPlayer = 0;
};
