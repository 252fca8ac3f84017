/*
 * Collects written data in equal blocks that come into being when first locked, and joins them
 * into one vector afterwards.
 */
#pragma once
// A writing cacher over memory blocks of a chosen size, for tests and benchmarks.
#include <cstring>
#include <vector>

#include "Runtime/Persistence/CacheReaderBase.h"

class MemoryBlockWriter : public CacheWriterBase
{
public:
    explicit MemoryBlockWriter(size_t blockSize) : m_BlockSize(blockSize) {}

    bool CompleteWriting(size_t size) override
    {
        // The blocks do not record how full they are, so this total is the only mark of where the
        // data ends.
        m_Size = size;
        return true;
    }
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override
    {
        // Creates every block up to the requested one. Growing the outer vector moves the inner
        // ones without moving their buffers, so pointers handed out earlier stay valid.
        while (m_Blocks.size() <= block)
            m_Blocks.emplace_back(m_BlockSize, 0);
        *begin = m_Blocks[block].data();
        *end = *begin + m_BlockSize;
        return true;
    }
    void UnlockCacheBlock(uint32_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "memory"; }

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes;
        bytes.reserve(m_Size);
        for (size_t at = 0; at < m_Size; at += m_BlockSize)
        {
            // With 20 bytes in blocks of 16, the first pass copies 16 and the second 4. Before
            // CompleteWriting the size is 0 and the result is empty.
            const size_t n = std::min(m_BlockSize, m_Size - at);
            bytes.insert(bytes.end(), m_Blocks[at / m_BlockSize].begin(), m_Blocks[at / m_BlockSize].begin() + long(n));
        }
        return bytes;
    }

private:
    size_t m_BlockSize;
    size_t m_Size = 0;
    std::vector<std::vector<uint8_t>> m_Blocks;
};
