/*
 * Backs the cached writer with a byte array that grows as blocks are locked and is cut to the
 * written length by CompleteWriting.
 */
#include "Runtime/Persistence/MemoryCacheWriter.h"

#include <algorithm>
#include <cstring>

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    if (size > m_Bytes.size())
        return false;
    m_Bytes.resize_uninitialized(size);
    if (m_Bytes.capacity() > size && m_Bytes.owns_data())
    {
        dynamic_array<uint8_t> trimmed(m_Bytes.get_memory_label());
        if (size != 0 && trimmed.reserve(size))
        {
            trimmed.resize_uninitialized(size);
            memcpy(trimmed.data(), m_Bytes.data(), size);
        }
        // If the reserve failed, trimmed is still empty and the array keeps its spare capacity;
        // the bytes are right either way.
        if (size == 0 || trimmed.size() == size)
            m_Bytes.swap(trimmed);
    }
    return true;
}

bool MemoryCacheWriter::LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end)
{
    // The block's end must stay a positive 32-bit position.
    const uint64_t blockEnd = (uint64_t(block) + 1) * kCacheSize;
    if (blockEnd > uint64_t(INT32_MAX))
        return false;
    const size_t size = std::max(m_Bytes.size(), size_t(blockEnd));
    // Growth may move the array, so pointers from an earlier lock must not be used after this.
    if (size > m_Bytes.capacity() && !m_Bytes.reserve(std::max(m_Bytes.capacity() * 2, size)))
        return false;
    m_Bytes.resize_uninitialized(size);
    *begin = m_Bytes.data() + size_t(block) * kCacheSize;
    *end = *begin + kCacheSize;
    ++m_LockCount;
    return true;
}
