/*
 * A direct read is checked against the total length and then handed to ReadFileCache with this
 * object as the cache.
 */
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, int32_t length, size_t blockSize)
    : m_Blocks(blocks), m_Length(length > 0 ? size_t(length) : 0), m_BlockSize(blockSize)
{
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    // Subtracting avoids the overflow that position + size could cause.
    if (position > m_Length || m_Length - position < size)
        return false;
    return ReadFileCache(*this, destination, position, size);
}
