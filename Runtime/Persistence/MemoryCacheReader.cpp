#include "Runtime/Persistence/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

namespace
{
// What an empty block points at when the array has no storage.
uint8_t s_Empty[1];
} // namespace

bool MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    if (position > m_Bytes.size() || size > m_Bytes.size() - position)
        return false;
    if (size != 0)
        memcpy(destination, m_Bytes.data() + position, size);
    return true;
}

bool MemoryCacheReader::LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end)
{
    const size_t start = size_t(block) * kCacheSize;
    uint8_t* data = const_cast<uint8_t*>(m_Bytes.data());
    if (start >= m_Bytes.size())
    {
        // Past the data: an empty block, so a read of nothing at the end succeeds.
        *begin = *end = data != nullptr ? data + m_Bytes.size() : s_Empty;
    }
    else
    {
        *begin = data + start;
        *end = *begin + std::min<size_t>(kCacheSize, m_Bytes.size() - start);
    }
    ++m_LockCount;
    return true;
}
