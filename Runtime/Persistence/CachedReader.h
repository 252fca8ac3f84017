#pragma once
// CachedReader walks the byte range [position, position + size) of a reading cacher, one locked
// block at a time. A read that leaves the range, or whose data the cacher cannot produce, logs the
// file's corruption message, sets a flag that stays set, and yields zeros; from then on, as after
// stored data reported damaged (ReportCorruptedData), every read yields zeros. One thread at a time.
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
    // Inline, as are End and the steps they take: an out-of-line call would be handed the reader's
    // address (see OnCopy).
    __attribute__((always_inline)) void InitRead(CacheReaderBase& cacher, size_t position, size_t size)
    {
        m_Cacher = &cacher;
        m_CacheSize = cacher.GetCacheSize();
        // A cacher's data does not change while it is read.
        m_FileLength = cacher.GetFileLength();
        m_MinimumPosition = position;
        m_MaximumPosition = position + size;
        m_Block = -1;
        m_Locked = false;
        const uint32_t block = BlockOf(position);
        const bool locked = LockBlock(block);
        OutOfBoundsError(position, 0);
        if (locked && !m_OutOfBoundsError)
            m_Cache = m_CacheStart + (position - size_t(block) * m_CacheSize);
    }
    // Read and Skip are always inline, so that a field's size reaches FitsInBlock as a constant.
    __attribute__((always_inline)) void Read(void* destination, size_t size)
    {
        if (FitsInBlock(size)) [[likely]]
        {
            memcpy(destination, m_Cache, size);
            m_Cache += size;
            return;
        }
        OnCopy([&](CachedReader& reader) { reader.ReadSlow(destination, size); });
    }
    // The next size bytes in place when they lie in the locked block (the cursor then stands past
    // them); null, the cursor unmoved, when they do not: one bounds check for a run of fields.
    __attribute__((always_inline)) const uint8_t* TakeInBlock(size_t size)
    {
        if (!FitsInBlock(size)) [[unlikely]]
            return nullptr;
        const uint8_t* taken = m_Cache;
        m_Cache += size;
        return taken;
    }
    // The next size bytes in place, the cursor unmoved, when they lie in the locked block and the
    // cursor stands on a 4-byte boundary of it (so alignment points inside them fall where reading
    // field by field puts them); null otherwise.
    __attribute__((always_inline)) const uint8_t* PeekAlignedInBlock(size_t size) const
    {
        if (!FitsInBlock(size) || (uintptr_t(m_Cache) - uintptr_t(m_CacheStart)) % 4 != 0) [[unlikely]]
            return nullptr;
        return m_Cache;
    }
    // Bytes a Read can take straight from the locked block, without refilling or failing.
    size_t GetCachedBytesAvailable() const { return m_CacheEnd > m_Cache ? size_t(m_CacheEnd - m_Cache) : 0; }
    // Those bytes in place, for a caller that copies them out itself and then Skips past them.
    const uint8_t* GetCachedBytes() const { return m_Cache; }
    __attribute__((always_inline)) void Skip(size_t size)
    {
        if (FitsInBlock(size)) [[likely]]
        {
            m_Cache += size;
            return;
        }
        OnCopy([&](CachedReader& reader) { reader.SkipSlow(size); });
    }
    void SetPosition(size_t position)
    {
        // Within the locked block and the range: only the cursor moves.
        const size_t blockStart = size_t(m_Block) * m_CacheSize;
        if (m_Locked && !m_OutOfBoundsError && position >= blockStart && position - blockStart < m_CacheSize &&
            position >= m_MinimumPosition && position <= m_MaximumPosition && position <= m_FileLength)
        {
            m_Cache = m_CacheStart + (position - blockStart);
            return;
        }
        OnCopy([&](CachedReader& reader) { reader.SetPositionHere(position); });
    }
    void Align4Read()
    {
        const size_t offset = size_t(m_Cache - m_CacheStart);
        m_Cache += (4 - offset % 4) % 4;
    }
    // The slow path of a read of at most one block.
    void UpdateReadCache(void* destination, size_t size)
    {
        OnCopy([&](CachedReader& reader) { reader.UpdateReadCacheHere(destination, size); });
    }
    // Checks the final position, unlocks the block and returns the position.
    __attribute__((always_inline)) size_t End()
    {
        const size_t position = GetPosition();
        OutOfBoundsError(position, 0);
        if (m_Locked)
            m_Cacher->UnlockCacheBlock(uint32_t(m_Block));
        m_Block = -1;
        m_Locked = false;
        m_Cache = m_CacheStart = m_CacheEnd = s_NoData;
        return position;
    }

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
    __attribute__((always_inline)) bool CheckElementCount(int32_t count, size_t minimumElementSize)
    {
        // Every block ends at the range's end, so elements that fit in the locked block fit in the
        // range: the usual count is settled by one multiplication and a compare, without the
        // position (a multiplication of its own) or a division.
        size_t needed = 0;
        if (count >= 0 && minimumElementSize != 0 &&
            !__builtin_mul_overflow(size_t(count), minimumElementSize, &needed)) [[likely]]
        {
            const ptrdiff_t available = m_CacheEnd - m_Cache;
            if (available >= 0 && needed <= size_t(available)) [[likely]]
                return true;
            if (needed <= GetBytesLeft())
                return true;
        }
        else if (count >= 0 && minimumElementSize == 0 && count <= kMaxCountOfElementsStoringNothing)
            return true;
        ReportCorruptedData("[Invalid element count!]");
        return false;
    }
    // Stored data the caller found inconsistent (a bad count): one corruption message, and the
    // read stops there (see StopReading).
    void ReportCorruptedData(const char* reason)
    {
        if (!m_OutOfBoundsError)
            ReportCorruption(m_Cacher, reason);
        StopReading();
    }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    void InitResourceImages(const ResourceImageGroup& group)
    {
        for (int i = 0; i < kResourceImageCount; ++i)
            m_ResourceImages[i] = group.resourceImages[i];
    }
    // Address of byte offset of that image, or null when the image is absent or [offset,
    // offset + size) does not lie inside it.
    const uint8_t* FetchResourceImageData(ActiveResourceImage kind, size_t offset, size_t size) const
    {
        const ResourceImage* image = (kind >= 0 && kind < kResourceImageCount) ? m_ResourceImages[kind] : nullptr;
        return FetchResourceImage(image, m_Cacher, offset, size);
    }
    std::string GetSerializedFilePathName() const { return m_Cacher ? m_Cacher->GetPathName() : std::string(); }
    // No memory for what a sound count asks: the read stops as after damage, with no corruption
    // message (the owner of the record says what it lost).
    void StopForLackOfMemory() { StopReading(); }

private:
    // Sets the flag and ends the fast path: every later read yields zeros and no move leaves the
    // cursor, so no field that follows damage takes its value from the stored bytes (a refused
    // array's elements lie just after its count). The cursor keeps its place for the consumed size.
    void StopReading()
    {
        m_OutOfBoundsError = true;
        m_CacheEnd = m_Cache;
    }

    // Whether size bytes from the cursor lie inside the locked block (the cursor may stand past the
    // block's end after an alignment). A field's size known where the read is inlined is compared
    // as the cursor's address plus that size: one instruction less per field, and no sum of a small
    // constant and an address can wrap.
    __attribute__((always_inline)) bool FitsInBlock(size_t size) const
    {
        if (__builtin_constant_p(size) && size <= 64)
            return uintptr_t(m_Cache) + size <= uintptr_t(m_CacheEnd);
        const ptrdiff_t available = m_CacheEnd - m_Cache;
        return available >= 0 && size <= size_t(available);
    }

    // Every step that is not inline runs on a copy of the reader, which then takes the reader's
    // place: the reader's own address never reaches code the compiler cannot see. A transfer inlined
    // where the reader is declared then keeps the cursor and the block end in registers; were the
    // address to escape, every field stored could overwrite them, and each field would wait on
    // their reload from memory.
    template<class Step>
    __attribute__((always_inline)) void OnCopy(Step step)
    {
        CachedReader copy(*this);
        step(copy);
        *this = copy;
    }

    // The block holding position: a shift for the usual power-of-two block sizes (a division is
    // tens of cycles, paid by every object read).
    __attribute__((always_inline)) uint32_t BlockOf(size_t position) const
    {
        const size_t size = m_CacheSize;
        if (size != 0 && (size & (size - 1)) == 0) [[likely]]
            return uint32_t(position >> __builtin_ctzll(size));
        return uint32_t(position / size);
    }

    void ReadSlow(void* destination, size_t size);
    void SkipSlow(size_t size);
    void SetPositionHere(size_t position);
    void UpdateReadCacheHere(void* destination, size_t size);
    void Park(size_t position);
    bool MoveTo(size_t position);

    // A range [position, position + size) leaving the file or the object: one corruption message
    // per bound it breaks, and the flag set. Nothing once the flag is set.
    void OutOfBoundsError(size_t position, size_t size)
    {
        if (m_OutOfBoundsError)
            return;
        const size_t end = position + size;
        const int broken = int(end > m_FileLength) + int(end > m_MaximumPosition) + int(position < m_MinimumPosition);
        if (broken != 0) [[unlikely]]
        {
            for (int i = 0; i < broken; ++i)
                ReportCorruption(m_Cacher, "[Position out of bounds!]");
            StopReading();
        }
    }
    __attribute__((always_inline)) bool LockBlock(uint32_t block)
    {
        if (m_Locked)
            m_Cacher->UnlockCacheBlock(uint32_t(m_Block));
        m_Block = int32_t(block);
        m_Locked = true;
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        if (!m_Cacher->LockCacheBlock(block, &begin, &end) || begin == nullptr || end < begin) [[unlikely]]
        {
            // A failed read is damage, not data.
            m_CacheStart = m_CacheEnd = m_Cache = s_NoData;
            if (!m_OutOfBoundsError)
                ReportCorruption(m_Cacher, "[Read failed!]");
            StopReading();
            return false;
        }
        // Every block ends at the range's end, so the fast path never reads past it.
        const size_t blockStart = size_t(block) * m_CacheSize;
        const size_t usable = m_MaximumPosition > blockStart ? m_MaximumPosition - blockStart : 0;
        if (size_t(end - begin) > usable)
            end = begin + usable;
        m_CacheStart = m_Cache = begin;
        m_CacheEnd = end;
        return true;
    }
    static void ReportCorruption(const CacheReaderBase* cacher, const char* reason);
    static const uint8_t* FetchResourceImage(const ResourceImage* image, const CacheReaderBase* cacher, size_t offset,
                                             size_t size);

    uint8_t* m_Cache = nullptr;
    uint8_t* m_CacheStart = nullptr;
    uint8_t* m_CacheEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    int32_t m_Block = -1;
    // False while parked on a block boundary after a direct read: m_Block names the position's
    // block, which is locked only when something is read from it.
    bool m_Locked = false;
    bool m_OutOfBoundsError = false;
    size_t m_CacheSize = 0;
    size_t m_FileLength = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};

    // Where the pointers rest while no block data is available, so the fast path always fails safely.
    static uint8_t s_NoData[4];
    static uint8_t s_Parked[4];
};

std::string GetNicePath(const CacheReaderBase& cacher);
