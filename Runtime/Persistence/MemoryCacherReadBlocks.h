#pragma once
// Serves data already in memory as an array of equally sized blocks.
#include <algorithm>

#include "Runtime/Persistence/CacheReaderBase.h"

// Its block lock is inline: a reader inlined where the cacher is visible locks without a call (the
// compiler checks the type and takes the inline body).
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, size_t blockSize);

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override
    {
        const size_t start = size_t(block) * m_BlockSize;
        if (start >= m_Length)
        {
            *begin = *end = s_Empty;
            return true;
        }
        *begin = m_Blocks[block];
        *end = *begin + std::min(m_BlockSize, m_Length - start);
        return true;
    }
    void UnlockCacheBlock(uint32_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks ? m_Blocks[0] : nullptr; }

private:
    static inline uint8_t s_Empty[4] = {};
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
