#pragma once
// The identifier of a network view: a level prefix, an identifier and its kind (1 for a view placed
// in a scene, 0 for one allocated at run time). The same layout as the managed value. The
// unassigned identifier is all zero.
#include <cstdint>
#include <string>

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
    // "SceneID: <id> Level Prefix: <prefix>" for a scene identifier, "AllocatedID: <id>" otherwise.
    std::string ToString() const;
    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
};
static_assert(sizeof(NetworkViewID) == 12, "the managed value's layout");

// Hands out allocated view identifiers and keeps a minimum number of them in reserve.
class NetworkViewIDAllocator
{
public:
    NetworkViewID AllocateViewID();
    void SetMinimumViewIDs(int32_t count) { m_MinimumViewIDs = count; }
    int32_t GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    // Whether the identifier was handed out here.
    bool WasAllocatedHere(const NetworkViewID& id) const;

private:
    int32_t m_MinimumViewIDs = 100;
    uint32_t m_Next = 1;
};
