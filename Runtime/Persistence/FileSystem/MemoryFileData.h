#pragma once
// Block stores behind memory files. A store is shared by reference count (nodes of the memory file
// system, open memory files, the archive converter); Clone is the only way to an independent copy.
// Single- and multi-block stores serialise every operation on their own lock, so any thread may
// use them; Lock keeps that lock until Unlock so the view stays stable. Bytes that were never
// written (holes, growth by SetLength, gaps before a write past the end) read as zeros.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"

class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemLabelIdentifier label) : ThreadSharedObject(label) {}

    // A contiguous view of the whole contents (null when empty); hold it until Unlock.
    virtual bool Lock(void** data) = 0;
    virtual void Unlock(void* data) = 0;
    // Bytes copied; callers pass a position below Size.
    virtual uint64_t Read(uint64_t position, uint64_t count, void* buffer) = 0;
    // Bytes accepted; 0 when the store cannot hold the end or get memory for it.
    virtual uint64_t Write(uint64_t position, uint64_t count, const void* source) = 0;
    // False (store unchanged) when it cannot hold that length or get memory for it.
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // A new store with reference count 1, or null when the store cannot be copied.
    virtual MemoryFileData* Clone() = 0;
};

// One contiguous block, owned or borrowed. A borrowed block is never freed nor grown in place:
// writes are clipped at its end.
class SingleBlockMemoryFileData final : public MemoryFileData
{
public:
    // A block with a non-zero size is used in place (borrowed unless takeOwnership); no block and a
    // non-zero size reserves that capacity; otherwise the store starts empty.
    SingleBlockMemoryFileData(MemLabelIdentifier label, void* block, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t count, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t count, const void* source) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    bool Reallocate(uint64_t capacity);

    uint8_t* m_Block = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Capacity = 0;
    bool m_Borrowed = false;
    Mutex m_Lock;
};

// A table of fixed-size blocks that grows without moving existing data; a missing block is a hole.
// The table counts its entries in 32 bits: an end beyond that many blocks is refused.
class MultiBlocksMemoryFileData final : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;
    static constexpr uint64_t kDefaultReservedBlocks = 64;
    static constexpr uint64_t kMaxBlocks = UINT32_MAX;

    MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize = kDefaultBlockSize);
    ~MultiBlocksMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t count, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t count, const void* source) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }

private:
    // Frees the blocks at count and above; new entries are holes. False (table unchanged) when
    // the count is beyond kMaxBlocks or the table cannot grow.
    bool AdjustBlocksCount(uint64_t count);
    bool GrowTable(uint64_t capacity);
    uint64_t ReadUnlocked(uint64_t position, uint64_t count, void* buffer) const;

    uint64_t m_BlockSize;
    // Grown by hand with allocations that may fail: a table that cannot grow refuses the write.
    uint8_t** m_Blocks = nullptr;
    uint64_t m_BlockCount = 0;
    uint64_t m_BlockCapacity = 0;
    uint64_t m_Length = 0;
    Mutex m_Lock;
};
