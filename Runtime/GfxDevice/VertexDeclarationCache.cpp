/*
 * Finds or creates one declaration per layout, looking first in the committed map and then, under
 * the mutex, in the pending one. Commit merges the second into the first, and Clear destroys what
 * both hold.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

// Destroys no declarations: the derived part, with its DestroyVertexDeclaration, is already gone
// by now, so a derived class calls Clear in its own destructor.
VertexDeclarationCache::~VertexDeclarationCache() = default;

VertexDeclarationCache::Key VertexDeclarationCache::MakeKey(const VertexChannelsInfo& info)
{
    Key key;
    memcpy(key.data(), reinterpret_cast<const unsigned char*>(&info), kChannelsInfoSize);
    return key;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& info)
{
    const Key key = MakeKey(info);
    // Only Commit and Clear change the committed map, and never while lookups run.
    const Map::const_iterator committed = m_Committed.find(key);
    if (committed != m_Committed.end())
        return committed->second;
    AutoLock lock(m_PendingMutex);
    const Map::const_iterator pending = m_Pending.find(key);
    if (pending != m_Pending.end())
        return pending->second;
    // Created with the lock held, so two threads asking for one new layout cannot both make it.
    VertexDeclaration* declaration = CreateVertexDeclaration(info);
    m_Pending.emplace(key, declaration);
    return declaration;
}

void VertexDeclarationCache::Commit()
{
    AutoLock lock(m_PendingMutex);
    for (const Map::value_type& entry : m_Pending)
        m_Committed.insert(entry);
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    Commit();
    for (const Map::value_type& entry : m_Committed)
        DestroyVertexDeclaration(entry.second);
    m_Committed.clear();
}

size_t VertexDeclarationCache::GetPendingCount()
{
    AutoLock lock(m_PendingMutex);
    return m_Pending.size();
}
