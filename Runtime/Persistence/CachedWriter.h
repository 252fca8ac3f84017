#pragma once
// CachedWriter writes a stream into a block-oriented writing cacher, one locked block at a time.
// One thread at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Persistence/CacheReaderBase.h"

class CachedWriter
{
public:
    struct ActiveWriter
    {
        uint8_t* cache = nullptr;
        uint8_t* cacheStart = nullptr;
        uint8_t* cacheEnd = nullptr;
        int32_t block = -1;
        CacheWriterBase* cacher = nullptr;
        size_t GetPosition() const
        {
            return size_t(cache - cacheStart) + size_t(block) * cacher->GetCacheSize();
        }
    };

    void InitWrite(CacheWriterBase& cacher) { InitActiveWriter(m_Writer, cacher); }
    static void InitActiveWriter(ActiveWriter& writer, CacheWriterBase& cacher);

    void Write(const void* source, size_t size)
    {
        // Strictly before the end: a write that fills the block moves on to the next one.
        if (m_Writer.cache < m_Writer.cacheEnd && size < size_t(m_Writer.cacheEnd - m_Writer.cache))
        {
            memcpy(m_Writer.cache, source, size);
            m_Writer.cache += size;
            return;
        }
        WriteSlow(source, size);
    }
    // The unwritten bytes of the locked block: a caller may fill up to GetWritableBytesAvailable()
    // of them in place, then Advance past what it filled.
    uint8_t* GetWritableBytes() const { return m_Writer.cache; }
    size_t GetWritableBytesAvailable() const
    {
        return m_Writer.cache < m_Writer.cacheEnd ? size_t(m_Writer.cacheEnd - m_Writer.cache) : 0;
    }
    void Advance(size_t size) { m_Writer.cache += size; }
    void Align4Write();
    size_t GetPosition() const { return m_Writer.GetPosition(); }
    void SetPosition(size_t position);
    // The slow path of a write of at most one block.
    void UpdateWriteCache(const void* source, size_t size);
    // Unlocks the block and finishes the cacher's data at the current position.
    bool CompleteWriting();
    // False once a block could not be locked; the data written since is lost.
    bool HasFailed() const { return m_Failed; }

private:
    void WriteSlow(const void* source, size_t size);
    bool LockBlock(int32_t block);

    ActiveWriter m_Writer;
    bool m_Failed = false;
};
