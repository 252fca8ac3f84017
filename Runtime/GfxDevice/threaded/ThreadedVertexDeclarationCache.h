#pragma once
// The threaded clients' vertex declarations: one cache for the process, shared by every client (the
// main one and the graphics-job ones), so that a layout has one declaration whichever client asked.
// A declaration is only the channel description; the render thread asks the real device for the real
// declaration on first use. Each client holds a reference; the last one to go deletes the cache.
//
// Lookups come from the main thread and from graphics-job threads at any time, so the committed map
// may only change while no lookup reads it: TryCommit moves the pending declarations over only when
// no lookup is in flight, and lookups that start meanwhile wait for it. The main client tries once
// per frame; a try that meets a lookup leaves the declarations pending (still found) until the next.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

    // The process's cache with one more reference (made on the first call).
    static ThreadedVertexDeclarationCache* Acquire();
    // Drops one reference; the last deletes the cache and every declaration in it.
    void Release();
    int32_t GetReferenceCount() const;

    VertexDeclaration* GetVertexDecl(const VertexChannelsInfo& info) override;
    // Commits when no lookup is in flight; false (nothing moved) otherwise.
    bool TryCommit();

protected:
    ThreadedVertexDeclarationCache() = default;
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    int32_t m_RefCount = 0; // changed under the cache's creation lock
    // A lookup counts itself in before it reads the committed map and then looks at the flag; a
    // commit raises the flag before it looks at the count. Both sequentially consistent, so either
    // the commit sees the lookup and gives up, or the lookup sees the flag and waits on the lock.
    std::atomic<int32_t> m_Lookups{0};
    std::atomic<bool> m_Committing{false};
    Mutex m_CommitLock;
};
