/*
 * Hands a stream writer heap blocks by index, adding blocks when one past the end of the table is
 * locked and freeing the surplus on completion.
 */
#include "Runtime/Persistence/BlockMemoryCacheWriter.h"

#include "Runtime/Core/Memory/MemoryMacros.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelIdentifier label) : m_BlockLabel(label), m_Blocks(label)
{
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
    m_Blocks.clear_dealloc();
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_FileLength = size;
    // A length of 100 keeps 1 block and 512 keeps 3; even length 0 keeps one.
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

bool BlockMemoryCacheWriter::LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end)
{
    if (size_t(block) + 1 > m_Blocks.size())
        ResizeBlocks(size_t(block) + 1);
    *begin = m_Blocks[block];
    *end = *begin + kBlockSize;
    ++m_LockCount;
    return true;
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    // Surplus blocks are freed before the table shrinks and forgets their pointers.
    for (size_t i = count; i < m_Blocks.size(); ++i)
        TAVLO_FREE(m_BlockLabel, m_Blocks[i]);
    const size_t old = m_Blocks.size();
    // Capacity at least doubles, so locking blocks one after another rarely moves the table.
    if (count > m_Blocks.capacity())
        m_Blocks.reserve(count > 2 * m_Blocks.capacity() ? count : 2 * m_Blocks.capacity());
    m_Blocks.resize_initialized(count, nullptr);
    for (size_t i = old; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(m_BlockLabel, kBlockSize, 16));
}
