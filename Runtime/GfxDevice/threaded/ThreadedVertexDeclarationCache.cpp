/*
 * Shares one reference-counted cache of vertex declarations and lets lookups run without a lock
 * unless a commit is being tried. Acquire and Release count the users under a process-wide mutex,
 * while GetVertexDecl and TryCommit keep apart through a counter, a flag and m_CommitLock. The
 * stored objects are ThreadedVertexDeclaration instances behind VertexDeclaration pointers, so
 * they must be cast back before use.
 */
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"

namespace
{
// Clients are made and destroyed on several threads (graphics-job clients among them): the process's
// cache and its count change under one lock.
Mutex& CacheLock()
{
    // Built on first use, so it is ready however early a client is made.
    static Mutex lock;
    return lock;
}
ThreadedVertexDeclarationCache* g_Cache = nullptr;
} // namespace

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache()
{
    // Called here because in the base destructor a virtual call would no longer reach this class's
    // DestroyVertexDeclaration.
    Clear();
}

ThreadedVertexDeclarationCache* ThreadedVertexDeclarationCache::Acquire()
{
    AutoLock lock(CacheLock());
    if (g_Cache == nullptr)
        g_Cache = TAVLO_NEW(ThreadedVertexDeclarationCache, kMemGfxThread)();
    ++g_Cache->m_RefCount;
    return g_Cache;
}

void ThreadedVertexDeclarationCache::Release()
{
    ThreadedVertexDeclarationCache* last = nullptr;
    {
        AutoLock lock(CacheLock());
        if (--m_RefCount == 0)
        {
            last = this;
            // Cleared under the lock, so a concurrent Acquire makes a new cache instead of
            // reviving this one; the delete itself can then run outside the lock.
            if (g_Cache == this)
                g_Cache = nullptr;
        }
    }
    if (last != nullptr)
        TAVLO_DELETE(last, kMemGfxThread);
}

int32_t ThreadedVertexDeclarationCache::GetReferenceCount() const
{
    AutoLock lock(CacheLock());
    return m_RefCount;
}

VertexDeclaration* ThreadedVertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& info)
{
    m_Lookups.fetch_add(1, std::memory_order_seq_cst);
    if (!m_Committing.load(std::memory_order_seq_cst))
    {
        VertexDeclaration* declaration = VertexDeclarationCache::GetVertexDecl(info);
        m_Lookups.fetch_sub(1, std::memory_order_seq_cst);
        return declaration;
    }
    // Counted out before waiting: from here the lock keeps this lookup and a commit apart, so it
    // need not make a commit give up.
    m_Lookups.fetch_sub(1, std::memory_order_seq_cst);
    // A commit is being tried: read once it is over.
    AutoLock lock(m_CommitLock);
    return VertexDeclarationCache::GetVertexDecl(info);
}

bool ThreadedVertexDeclarationCache::TryCommit()
{
    AutoLock lock(m_CommitLock);
    m_Committing.store(true, std::memory_order_seq_cst);
    const bool quiet = m_Lookups.load(std::memory_order_seq_cst) == 0;
    if (quiet)
        Commit();
    m_Committing.store(false, std::memory_order_seq_cst);
    return quiet;
}

VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsInfo& info)
{
    ThreadedVertexDeclaration* declaration = TAVLO_NEW(ThreadedVertexDeclaration, kMemGfxThread)();
    declaration->channels = info;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // The real declaration belongs to the real device's own cache.
    ThreadedVertexDeclaration* threaded = reinterpret_cast<ThreadedVertexDeclaration*>(declaration);
    if (threaded != nullptr)
        TAVLO_DELETE(threaded, kMemGfxThread);
}
