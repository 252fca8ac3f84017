#pragma once
// The base of a backend's cache of vertex declarations, keyed by vertex channel layout. Lookups may
// come from several threads at once and read the committed map without a lock; what they create
// goes to a pending map under a mutex. The owner calls Commit (and Clear) where no other thread
// looks anything up, once per frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// The mesh layer's description of a vertex layout: 32 bytes, compared byte by byte.
struct VertexChannelsInfo;
class VertexDeclaration;

class VertexDeclarationCache
{
public:
    static constexpr size_t kChannelsInfoSize = 32;

    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The committed declaration, else the pending one, else a new one (kept pending).
    virtual VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& info);

    // Moves every pending entry into the committed map (an entry there already stays).
    void Commit();
    // Commits, then destroys every declaration and empties the cache.
    void Clear();

    size_t GetCommittedCount() const { return m_Committed.size(); }
    size_t GetPendingCount();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    using Key = std::array<uint8_t, kChannelsInfoSize>;
    using Map = std::map<Key, VertexDeclaration*, std::less<Key>,
                         stl_allocator<std::pair<const Key, VertexDeclaration*>, kMemVertexData>>;
    static Key MakeKey(const VertexChannelsInfo& info);

    Map m_Committed;
    Map m_Pending;
    Mutex m_PendingMutex;
};
