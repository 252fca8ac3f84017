#pragma once
// BlockMemoryCacheWriter: a write cache over a table of 256-byte memory blocks that it owns. One
// writer serves many streams in a row (each starts again at offset 0): blocks of an earlier, longer
// stream stay allocated until the next completion shrinks the table to what was written. The
// blocks can be read back in place with MemoryCacherReadBlocks. One thread at a time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/CacheReaderBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum : uint32_t
    {
        kBlockSize = 256
    };

    explicit BlockMemoryCacheWriter(MemLabelIdentifier label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Records the length and keeps size / 256 + 1 blocks.
    bool CompleteWriting(size_t size) override;
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint32_t) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const { return size_t(m_FileLength); }

    void ReserveBlocks(size_t count) { m_Blocks.reserve(count); }
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    void ResizeBlocks(size_t count);

    uint64_t m_FileLength = 0;
    int32_t m_LockCount = 0;
    MemLabelIdentifier m_BlockLabel;
    dynamic_array<uint8_t*> m_Blocks;
};
