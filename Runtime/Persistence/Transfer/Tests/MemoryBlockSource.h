/*
 * Copies a byte vector into separately allocated blocks of equal size and puts a
 * MemoryCacherReadBlocks over them.
 */
#pragma once
// Test bytes cut into blocks of a small size, so that values read through them cross block ends.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Persistence/MemoryCacherReadBlocks.h"

class MemoryBlockSource
{
public:
    explicit MemoryBlockSource(const std::vector<uint8_t>& bytes, size_t blockSize = 16)
    {
        // An empty input still gets one zeroed block. blockSize must not be 0, or the position
        // would never advance.
        for (size_t at = 0; at < bytes.size() || m_Storage.empty(); at += blockSize)
        {
            m_Storage.emplace_back(blockSize, 0);
            // The last block may be partly filled: 20 bytes in blocks of 16 leave 4 bytes and 12
            // zeros in the second.
            if (at < bytes.size())
                memcpy(m_Storage.back().data(), bytes.data() + at, std::min(blockSize, bytes.size() - at));
        }
        for (std::vector<uint8_t>& block : m_Storage)
            m_Blocks.push_back(block.data());
        m_Cacher = std::make_unique<MemoryCacherReadBlocks>(m_Blocks.data(), int32_t(bytes.size()), blockSize);
    }

    MemoryCacherReadBlocks& Cacher() { return *m_Cacher; }

private:
    std::vector<std::vector<uint8_t>> m_Storage;
    std::vector<uint8_t*> m_Blocks;
    // Declared last, so it is destroyed before the blocks it was built on.
    std::unique_ptr<MemoryCacherReadBlocks> m_Cacher;
};
