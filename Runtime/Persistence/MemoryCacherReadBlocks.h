#pragma once
// Serves data already in memory as an array of equally sized blocks.
#include "Runtime/Persistence/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, size_t blockSize);

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint32_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
