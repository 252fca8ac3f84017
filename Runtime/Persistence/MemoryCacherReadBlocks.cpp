#include "Runtime/Persistence/MemoryCacherReadBlocks.h"

#include <algorithm>

namespace
{
uint8_t s_Empty[4];
}

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, size_t blockSize)
    : m_Blocks(blocks), m_Length(length > 0 ? size_t(length) : 0), m_BlockSize(blockSize)
{
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    if (position > m_Length || m_Length - position < size)
        return false;
    return ReadFileCache(*this, destination, position, size);
}

bool MemoryCacherReadBlocks::LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end)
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
