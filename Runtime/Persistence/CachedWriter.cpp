/*
 * Copies a stream into a cacher's blocks, keeping one locked and moving to the next as soon as it
 * is full. A write that does not fit is cut into pieces that each touch at most two blocks. A
 * failed lock is remembered in m_Failed and turns the result of CompleteWriting false. The writer
 * must be initialised first, since each step goes through its cacher.
 */
#include "Runtime/Persistence/CachedWriter.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// The pointers rest here after a failed lock: start equals end, so there is no room and nothing is
// copied in.
uint8_t s_NoTarget[4];
}

void CachedWriter::InitActiveWriter(ActiveWriter& writer, CacheWriterBase& cacher)
{
    writer.cacher = &cacher;
    writer.block = 0;
    if (!cacher.LockCacheBlock(0, &writer.cacheStart, &writer.cacheEnd))
        writer.cacheStart = writer.cacheEnd = s_NoTarget;
    writer.cache = writer.cacheStart;
}

bool CachedWriter::LockBlock(int32_t block)
{
    m_Writer.cacher->UnlockCacheBlock(uint32_t(m_Writer.block));
    m_Writer.block = block;
    if (!m_Writer.cacher->LockCacheBlock(uint32_t(block), &m_Writer.cacheStart, &m_Writer.cacheEnd))
    {
        if (!m_Failed)
            ErrorString(("Could not write to '" + m_Writer.cacher->GetPathName() + "'").c_str());
        // Stays set even if a later block locks, because the bytes meant for this one are lost.
        m_Failed = true;
        m_Writer.cache = m_Writer.cacheStart = m_Writer.cacheEnd = s_NoTarget;
        return false;
    }
    return true;
}

void CachedWriter::WriteSlow(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = m_Writer.cacher->GetCacheSize();
    // The first piece fills the current block, so every later one is a whole block copied to a
    // block's start: cut at the source's block size instead, each copy would start at the offset
    // where the first write left off, misaligned in every block.
    const size_t room = m_Writer.cache < m_Writer.cacheEnd ? size_t(m_Writer.cacheEnd - m_Writer.cache) : 0;
    size_t piece = std::min(size, room != 0 ? room : blockSize);
    // With 8-byte blocks, 3 bytes of room and 20 to write, the pieces are 3, 8, 8 and 1.
    while (size > 0)
    {
        UpdateWriteCache(in, piece);
        in += piece;
        size -= piece;
        piece = std::min(size, blockSize);
    }
}

void CachedWriter::UpdateWriteCache(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = m_Writer.cacher->GetCacheSize();
    const size_t position = GetPosition();
    const size_t room = m_Writer.cache < m_Writer.cacheEnd ? size_t(m_Writer.cacheEnd - m_Writer.cache) : 0;
    const size_t first = std::min(size, room);
    memcpy(m_Writer.cache, in, first);
    m_Writer.cache += first;
    // Block size 8, position 6, size 5: 2 bytes fit, next is 11, so block 1 is locked, the cursor
    // lands at 3 and the other 3 bytes go just before it. A piece ending on the boundary also
    // moves on, with no rest.
    const size_t next = position + size;
    const int32_t block = int32_t(next / blockSize);
    if (block != m_Writer.block)
    {
        if (!LockBlock(block))
            return;
        m_Writer.cache = m_Writer.cacheStart + (next - size_t(block) * blockSize);
        const size_t rest = size - first;
        if (rest > size_t(m_Writer.cache - m_Writer.cacheStart))
        {
            m_Failed = true;
            return;
        }
        memcpy(m_Writer.cache - rest, in + first, rest);
    }
}

void CachedWriter::Align4Write()
{
    static const uint8_t zero = 0;
    while (size_t(m_Writer.cache - m_Writer.cacheStart) % 4 != 0)
        Write(&zero, 1);
}

void CachedWriter::SetPosition(size_t position)
{
    const size_t blockSize = m_Writer.cacher->GetCacheSize();
    const int32_t block = int32_t(position / blockSize);
    if (block != m_Writer.block && !LockBlock(block))
        return;
    m_Writer.cache = m_Writer.cacheStart + (position - size_t(block) * blockSize);
}

bool CachedWriter::CompleteWriting()
{
    const size_t position = GetPosition();
    m_Writer.cacher->UnlockCacheBlock(uint32_t(m_Writer.block));
    // The cacher is completed even after a failure, since its call is evaluated first.
    return m_Writer.cacher->CompleteWriting(position) && !m_Failed;
}
