#pragma once
// CachedReader walks the byte range [position, position + size) of a reading cacher, one locked
// block at a time. A read that leaves the range, or whose data the cacher cannot produce, logs the
// file's corruption message, sets a flag that stays set, and yields zeros. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Persistence/CacheReaderBase.h"

enum ActiveResourceImage
{
    kResourceImageGPU = 0,    // the "resG" companion
    kResourceImageMain = 1,   // the "res" companion
    kResourceImageStream = 2, // not loaded by the player
    kResourceImageCount = 3
};

class ResourceImage;
struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageCount] = {};
};

class CachedReader
{
public:
    void InitRead(CacheReaderBase& cacher, size_t position, size_t size);
    void Read(void* destination, size_t size)
    {
        const ptrdiff_t available = m_CacheEnd - m_Cache;
        if (available >= 0 && size <= size_t(available))
        {
            memcpy(destination, m_Cache, size);
            m_Cache += size;
            return;
        }
        ReadSlow(destination, size);
    }
    // Bytes a Read can take straight from the locked block, without refilling or failing.
    size_t GetCachedBytesAvailable() const { return m_CacheEnd > m_Cache ? size_t(m_CacheEnd - m_Cache) : 0; }
    void Skip(size_t size);
    void SetPosition(size_t position);
    void Align4Read();
    // The slow path of a read of at most one block.
    void UpdateReadCache(void* destination, size_t size);
    // Checks the final position, unlocks the block and returns the position.
    size_t End();

    size_t GetPosition() const { return size_t(m_Cache - m_CacheStart) + size_t(m_Block) * m_CacheSize; }
    bool HasOutOfBoundsError() const { return m_OutOfBoundsError; }
    // Bytes between the position and the end of the range; what a stored count may claim at most.
    size_t GetBytesLeft() const
    {
        const size_t position = GetPosition();
        return position < m_MaximumPosition ? m_MaximumPosition - position : 0;
    }
    // Elements that store no bytes cannot be bounded by the data: a count of them beyond this is
    // taken for damage rather than a real container.
    static constexpr int32_t kMaxCountOfElementsStoringNothing = 65536;
    // The one rule for a stored element count, in every reader: sound when it is not negative and
    // that many elements of at least minimumElementSize bytes fit in the bytes left from where the
    // reader stands, or, for elements that store nothing (size 0), when it is at most
    // kMaxCountOfElementsStoringNothing. Otherwise "[Invalid element count!]" is reported once (see
    // ReportCorruptedData) and the count must be read as 0.
    bool CheckElementCount(int32_t count, size_t minimumElementSize);
    // Stored data the caller found inconsistent (a bad count): one corruption message, flag set.
    void ReportCorruptedData(const char* reason)
    {
        if (!m_OutOfBoundsError)
            ReportCorruption(reason);
        m_OutOfBoundsError = true;
    }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    void InitResourceImages(const ResourceImageGroup& group);
    // Address of byte offset of that image, or null when the image is absent or [offset,
    // offset + size) does not lie inside it.
    const uint8_t* FetchResourceImageData(ActiveResourceImage kind, size_t offset, size_t size);
    std::string GetSerializedFilePathName() const;

private:
    void ReadSlow(void* destination, size_t size);
    void Park(size_t position);
    void OutOfBoundsError(size_t position, size_t size);
    void ReportCorruption(const char* reason);
    bool LockBlock(uint32_t block);
    bool MoveTo(size_t position);

    uint8_t* m_Cache = nullptr;
    uint8_t* m_CacheStart = nullptr;
    uint8_t* m_CacheEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    int32_t m_Block = -1;
    // False while parked on a block boundary after a direct read: m_Block names the position's
    // block, which is locked only when something is read from it.
    bool m_Locked = false;
    size_t m_CacheSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    bool m_OutOfBoundsError = false;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
};

std::string GetNicePath(const CacheReaderBase& cacher);
