/*
 * Keeps file contents in memory in two ways: as one continuous block, borrowed or owned, or as a
 * table of equal blocks in which a null entry is a hole that reads as zeros. Reading, writing and
 * resizing take the store's lock, and the helpers beneath them rely on it being held. Lock hands
 * out a view and keeps the lock, so each successful Lock needs its Unlock. When memory runs out,
 * an operation fails or stores less.
 */
#include "Runtime/Persistence/FileSystem/MemoryFileData.h"

#include <algorithm>
#include <cstring>

namespace
{
// May give null, so the result must be tested. The bytes are not cleared; where zeros matter the
// caller sets them.
void* AllocateBlock(MemLabelIdentifier label, uint64_t size)
{
    return malloc_internal(size_t(size), kDefaultMemoryAlignment, label, kAllocateOptionMayFail, __FILE__, __LINE__);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// SingleBlockMemoryFileData

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelIdentifier label, void* block, uint64_t size,
                                                     bool takeOwnership)
    : MemoryFileData(label)
{
    // A given block counts as contents at once, so length and capacity are both size. Without a
    // block, size only reserves room and the file stays empty.
    if (block != nullptr && size != 0)
    {
        m_Block = static_cast<uint8_t*>(block);
        m_Length = m_Capacity = size;
        m_Borrowed = !takeOwnership;
    }
    else if (block == nullptr && size != 0)
    {
        Reallocate(size);
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (!m_Borrowed && m_Block != nullptr)
        TAVLO_FREE(GetMemoryLabel(), m_Block);
}

// Gives the store a block of its own with this capacity; the length stays. A borrowed block is not
// the store's to resize, so its contents are copied and it is no longer used. On failure nothing
// changes.
bool SingleBlockMemoryFileData::Reallocate(uint64_t capacity)
{
    if (capacity > SIZE_MAX)
        return false;
    void* block = nullptr;
    if (m_Borrowed)
    {
        block = AllocateBlock(GetMemoryLabel(), capacity);
        if (block != nullptr && m_Block != nullptr)
            memcpy(block, m_Block, size_t(std::min(m_Length, capacity)));
    }
    else
    {
        block = realloc_internal(m_Block, size_t(capacity), kDefaultMemoryAlignment, GetMemoryLabel(),
                                 kAllocateOptionMayFail, __FILE__, __LINE__);
    }
    if (block == nullptr)
        return false;
    m_Block = static_cast<uint8_t*>(block);
    m_Capacity = capacity;
    m_Borrowed = false;
    return true;
}

bool SingleBlockMemoryFileData::Lock(void** data)
{
    // Stays held after the return. The view is the live block, so changes made through it change
    // the file. An empty file gives null and still needs its Unlock.
    m_Lock.Lock();
    *data = m_Length != 0 ? m_Block : nullptr;
    return true;
}

void SingleBlockMemoryFileData::Unlock(void*)
{
    m_Lock.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t count, void* buffer)
{
    AutoLock lock(m_Lock);
    if (position >= m_Length)
        return 0;
    const uint64_t n = std::min(count, m_Length - position);
    memcpy(buffer, m_Block + position, size_t(n));
    return n;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t count, const void* source)
{
    AutoLock lock(m_Lock);
    if (count > UINT64_MAX - position)
        count = UINT64_MAX - position;
    uint64_t end = position + count;
    // A write never outgrows a borrowed block: with 16 bytes, 10 at position 10 are cut to 6. An
    // owned one grows to at least twice its capacity, so that repeated small appends seldom move
    // it; if that much cannot be had, just the needed end is tried.
    if (m_Borrowed)
    {
        if (position >= m_Capacity)
            return 0;
        end = std::min(end, m_Capacity);
    }
    else if (end > m_Capacity && !Reallocate(std::max(end, 2 * m_Capacity)) && !Reallocate(end))
    {
        return 0;
    }
    // The gap before a write past the end may hold old bytes: with length 4 and position 10, bytes
    // 4 to 9 are zeroed.
    if (position > m_Length)
        memset(m_Block + m_Length, 0, size_t(position - m_Length));
    const uint64_t n = end - position;
    if (n != 0)
        memcpy(m_Block + position, source, size_t(n));
    m_Length = std::max(m_Length, end);
    return n;
}

bool SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    AutoLock lock(m_Lock);
    // Unlike Write, this may move a borrowed block's contents into memory of the store's own.
    // Shortening leaves the old bytes in place; they are zeroed when the length grows over them
    // again.
    if (length > m_Capacity && !Reallocate(length))
        return false;
    if (length > m_Length)
        memset(m_Block + m_Length, 0, size_t(length - m_Length));
    m_Length = length;
    return true;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    AutoLock lock(m_Lock);
    return m_Length;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    AutoLock lock(m_Lock);
    SingleBlockMemoryFileData* copy = TAVLO_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, m_Length, false);
    // The copy starts empty with room reserved, so Write both fills it and sets its length. A
    // short count means there was no memory, and the copy is dropped.
    if (m_Length != 0 && copy->Write(0, m_Length, m_Block) != m_Length)
    {
        copy->Release();
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// MultiBlocksMemoryFileData

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize != 0 ? blockSize : kDefaultBlockSize)
{
    GrowTable(kDefaultReservedBlocks);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    AdjustBlocksCount(0);
    if (m_Blocks != nullptr)
        TAVLO_FREE(GetMemoryLabel(), m_Blocks);
}

// Entries added to the table are not set here; AdjustBlocksCount makes them null as it brings them
// into use.
bool MultiBlocksMemoryFileData::GrowTable(uint64_t capacity)
{
    void* table = realloc_internal(m_Blocks, size_t(capacity * sizeof(uint8_t*)), kDefaultMemoryAlignment,
                                   GetMemoryLabel(), kAllocateOptionMayFail, __FILE__, __LINE__);
    if (table == nullptr)
        return false;
    m_Blocks = static_cast<uint8_t**>(table);
    m_BlockCapacity = capacity;
    return true;
}

// Growing adds holes, which cost table entries but no blocks; shrinking frees the blocks past
// count. The table is enlarged before anything else changes, so a failure leaves the store as it
// was.
bool MultiBlocksMemoryFileData::AdjustBlocksCount(uint64_t count)
{
    if (count > kMaxBlocks)
        return false;
    if (count > m_BlockCapacity && !GrowTable(std::min(std::max(count, 2 * m_BlockCapacity), kMaxBlocks)) &&
        !GrowTable(count))
        return false;
    for (uint64_t i = count; i < m_BlockCount; ++i)
    {
        if (m_Blocks[i] != nullptr)
            TAVLO_FREE(GetMemoryLabel(), m_Blocks[i]);
    }
    for (uint64_t i = m_BlockCount; i < count; ++i)
        m_Blocks[i] = nullptr;
    m_BlockCount = count;
    return true;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t count, const void* source)
{
    AutoLock lock(m_Lock);
    if (count > UINT64_MAX - position)
        count = UINT64_MAX - position;
    const uint64_t end = position + count;
    const uint64_t needed = end / m_BlockSize + 1;
    if (m_BlockCount < needed && !AdjustBlocksCount(needed))
        return 0;

    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    // Each turn stays inside one block. With blocks of 1000 bytes, 200 bytes at 950 go as 50 into
    // block 0 at offset 950 and 150 into block 1 at offset 0.
    while (done < count)
    {
        const uint64_t at = position + done;
        const size_t index = size_t(at / m_BlockSize);
        const uint64_t offset = at % m_BlockSize;
        const uint64_t n = std::min(count - done, m_BlockSize - offset);
        if (m_Blocks[index] == nullptr)
        {
            // A fresh block reads as zeros around what is written into it, like a hole.
            m_Blocks[index] = static_cast<uint8_t*>(AllocateBlock(GetMemoryLabel(), m_BlockSize));
            if (m_Blocks[index] == nullptr)
                break;
            memset(m_Blocks[index], 0, size_t(m_BlockSize));
        }
        memcpy(m_Blocks[index] + offset, from + done, size_t(n));
        done += n;
    }
    // When a block cannot be had midway, the length covers only what was stored.
    if (done != 0)
        m_Length = std::max(m_Length, position + done);
    return done;
}

// The caller must hold m_Lock. Lock uses this for its copy while it already holds the lock.
uint64_t MultiBlocksMemoryFileData::ReadUnlocked(uint64_t position, uint64_t count, void* buffer) const
{
    if (position >= m_Length)
        return 0;
    const uint64_t wanted = std::min(count, m_Length - position);
    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < wanted)
    {
        const uint64_t at = position + done;
        const uint64_t index = at / m_BlockSize;
        if (index >= m_BlockCount)
            break;
        const uint64_t offset = at % m_BlockSize;
        const uint64_t n = std::min(wanted - done, m_BlockSize - offset);
        if (m_Blocks[size_t(index)] != nullptr)
            memcpy(to + done, m_Blocks[size_t(index)] + offset, size_t(n));
        else
            memset(to + done, 0, size_t(n));
        done += n;
    }
    return done;
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t count, void* buffer)
{
    AutoLock lock(m_Lock);
    return ReadUnlocked(position, count, buffer);
}

bool MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    AutoLock lock(m_Lock);
    // Rounded up: with blocks of 1000 bytes, length 2500 needs 3 and 2000 needs 2. Testing the
    // remainder avoids an addition to length that could overflow.
    const uint64_t blocks = length / m_BlockSize + (length % m_BlockSize != 0 ? 1 : 0);
    if (!AdjustBlocksCount(blocks))
        return false;
    // Bytes past the new end must not come back if the store grows again.
    const uint64_t tail = length % m_BlockSize;
    if (tail != 0 && m_Blocks[blocks - 1] != nullptr)
        memset(m_Blocks[blocks - 1] + tail, 0, size_t(m_BlockSize - tail));
    m_Length = length;
    return true;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    AutoLock lock(m_Lock);
    return m_Length;
}

bool MultiBlocksMemoryFileData::Lock(void** data)
{
    m_Lock.Lock();
    *data = nullptr;
    if (m_Length == 0)
        return true;
    // Contents within one block are shown directly, so changes through the view reach the file. A
    // hole must first become a real block, as there is nothing to point to.
    if (m_Length <= m_BlockSize)
    {
        if (m_Blocks[0] == nullptr)
        {
            m_Blocks[0] = static_cast<uint8_t*>(AllocateBlock(GetMemoryLabel(), m_BlockSize));
            if (m_Blocks[0] == nullptr)
            {
                // No view: the caller will not unlock.
                m_Lock.Unlock();
                return false;
            }
            memset(m_Blocks[0], 0, size_t(m_BlockSize));
        }
        *data = m_Blocks[0];
        return true;
    }
    // Separate blocks are not continuous in memory, so the view is a joined copy; changes to it
    // are not written back.
    void* copy = AllocateBlock(GetMemoryLabel(), m_Length);
    if (copy == nullptr)
    {
        m_Lock.Unlock();
        return false;
    }
    ReadUnlocked(0, m_Length, copy);
    *data = copy;
    return true;
}

void MultiBlocksMemoryFileData::Unlock(void* data)
{
    // data must be the pointer Lock gave. One that is not the first block is the joined copy and
    // is freed. The comparison holds because the store keeps its blocks while the lock is held.
    if (data != nullptr && (m_BlockCount == 0 || data != m_Blocks[0]))
        TAVLO_FREE(GetMemoryLabel(), data);
    m_Lock.Unlock();
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    AutoLock lock(m_Lock);
    // The same block size keeps the indexes equal, so blocks are copied one to one and holes stay
    // holes.
    MultiBlocksMemoryFileData* copy = TAVLO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    if (!copy->AdjustBlocksCount(m_BlockCount))
    {
        copy->Release();
        return nullptr;
    }
    for (uint64_t i = 0; i < m_BlockCount; ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(AllocateBlock(kMemFile, m_BlockSize));
        if (copy->m_Blocks[i] == nullptr)
        {
            // Entries not reached yet are null, so releasing the copy frees just the blocks made
            // so far.
            copy->Release();
            return nullptr;
        }
        memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    copy->m_Length = m_Length;
    return copy;
}
