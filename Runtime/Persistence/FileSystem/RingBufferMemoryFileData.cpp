/*
 * Moves fixed-size blocks in a cycle: GetNewWriteBlock supplies one, Write fills it,
 * QueueWriteBlock hands it to the reader, Read copies out of it and ConsumeReadBytes returns it to
 * the free list. m_QueueLock guards the queued blocks and their byte count, m_FreeLock guards the
 * free list and the allocation count, and no method holds both at once. A side that finds nothing
 * to take sleeps on its semaphore and checks again after waking, unless its no-wait flag is set.
 * The current write block and its offset have no lock, so they rely on there being one writer
 * thread.
 */
#include "Runtime/Persistence/FileSystem/RingBufferMemoryFileData.h"

#include <algorithm>
#include <cstring>

RingBufferMemoryFileData::RingBufferMemoryFileData(MemLabelIdentifier label) : MemoryFileData(label)
{
    m_QueuedBlocks.reserve(4);
    m_FreeBlocks.reserve(4);
    m_FreeBlockSemaphore.Create();
    m_DataSemaphore.Create();
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    // The shutdown flags keep a later SetBlocking(true) from clearing the no-wait flags again.
    m_WriterShutDown = true;
    m_ReaderShutDown = true;
    m_WriterNoWait = true;
    m_ReaderNoWait = true;
    m_FreeBlockSemaphore.Signal();
    m_DataSemaphore.Signal();

    const MemLabelIdentifier label = GetMemoryLabel();
    // A block is the current one, queued or free, and never two of these, so the three steps free
    // each block once.
    if (m_CurrentWriteBlock != nullptr)
        TAVLO_FREE(label, m_CurrentWriteBlock);
    for (uint8_t* block : m_QueuedBlocks)
        TAVLO_FREE(label, block);
    for (uint8_t* block : m_FreeBlocks)
        TAVLO_FREE(label, block);
    m_FreeBlockSemaphore.Destroy();
    m_DataSemaphore.Destroy();
}

void RingBufferMemoryFileData::SetBlockSize(uint64_t size)
{
    AutoLock lock(m_FreeLock);
    // Read and ConsumeReadBytes turn positions into block indexes by dividing by or adding
    // m_BlockSize, so the size must not change once blocks exist. Zero is ignored because it would
    // divide by zero.
    if (m_AllocatedBlocks == 0 && size != 0)
        m_BlockSize = size;
}

void RingBufferMemoryFileData::SetMaxAllocatedBlocksCount(uint64_t count)
{
    AutoLock lock(m_FreeLock);
    m_MaxAllocatedBlocks = std::max(m_MaxAllocatedBlocks, count);
}

uint64_t RingBufferMemoryFileData::GetAllocatedBlocksCount()
{
    AutoLock lock(m_FreeLock);
    return m_AllocatedBlocks;
}

void RingBufferMemoryFileData::SetBlocking(bool blocking)
{
    if (blocking)
    {
        m_FreeBlockSemaphore.Reset();
        if (!m_WriterShutDown)
            m_WriterNoWait = false;
        m_DataSemaphore.Reset();
        if (!m_ReaderShutDown)
            m_ReaderNoWait = false;
    }
    else
    {
        // The flag is set before the signal: a woken thread loops, finds nothing, and must then
        // see the flag to return instead of sleeping again.
        m_WriterNoWait = true;
        m_FreeBlockSemaphore.Signal();
        m_ReaderNoWait = true;
        m_DataSemaphore.Signal();
    }
}

// Prefers a recycled block, then a new allocation, then waiting. Returns null when the allocation
// fails or when the writer may not wait.
uint8_t* RingBufferMemoryFileData::GetNewWriteBlock()
{
    for (;;)
    {
        m_FreeLock.Lock();
        if (!m_FreeBlocks.empty())
        {
            uint8_t* block = m_FreeBlocks.back();
            m_FreeBlocks.pop_back();
            m_FreeLock.Unlock();
            return block;
        }
        // The current write block counts too: with growth off and the defaults, 4 blocks of 32768
        // bytes hold at most 131072 bytes. The test and the increment share one lock hold, and a
        // failed allocation is not counted.
        if (m_Growable.load(std::memory_order_relaxed) || m_AllocatedBlocks < m_MaxAllocatedBlocks)
        {
            uint8_t* block = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(GetMemoryLabel(), m_BlockSize, 16));
            if (block != nullptr)
                ++m_AllocatedBlocks;
            m_FreeLock.Unlock();
            return block;
        }
        m_FreeLock.Unlock();
        if (m_WriterNoWait)
            return nullptr;
        m_FreeBlockSemaphore.WaitForSignal();
    }
}

void RingBufferMemoryFileData::QueueWriteBlock(uint64_t filled)
{
    {
        AutoLock lock(m_QueueLock);
        // The block and its byte count change under one lock, so the reader never sees one without
        // the other.
        m_QueuedBlocks.push_back(m_CurrentWriteBlock);
        m_QueuedBytes += filled;
    }
    m_CurrentWriteBlock = nullptr;
    m_WriteOffset = 0;
    if (!m_ReaderNoWait)
        m_DataSemaphore.Signal();
}

uint64_t RingBufferMemoryFileData::Write(uint64_t, uint64_t count, const void* source)
{
    if (m_WriteDone)
        return 0;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < count)
    {
        if (m_CurrentWriteBlock == nullptr)
        {
            m_CurrentWriteBlock = GetNewWriteBlock();
            m_WriteOffset = 0;
            if (m_CurrentWriteBlock == nullptr)
                break;
        }
        // With 32768-byte blocks, a write of 40000 bytes into an empty buffer fills and queues one
        // block, then leaves 7232 bytes in the next. The result is short only if no block could be
        // had.
        const uint64_t n = std::min(m_BlockSize - m_WriteOffset, count - done);
        memcpy(m_CurrentWriteBlock + m_WriteOffset, from + done, size_t(n));
        m_WriteOffset += n;
        done += n;
        if (m_WriteOffset == m_BlockSize)
            QueueWriteBlock(m_BlockSize);
    }
    return done;
}

void RingBufferMemoryFileData::NotifyWriteDone()
{
    if (m_CurrentWriteBlock != nullptr && m_WriteOffset != 0)
    {
        QueueWriteBlock(m_WriteOffset);
    }
    else if (m_CurrentWriteBlock != nullptr)
    {
        // An empty block goes back to the free list rather than into the stream.
        AutoLock lock(m_FreeLock);
        m_FreeBlocks.push_back(m_CurrentWriteBlock);
        m_CurrentWriteBlock = nullptr;
    }
    m_WriteDone = true;
    if (!m_ReaderNoWait)
        m_DataSemaphore.Signal();
}

uint64_t RingBufferMemoryFileData::Read(uint64_t position, uint64_t count, void* buffer)
{
    const uint64_t consumed = m_Consumed.load(std::memory_order_relaxed);
    if (position < consumed || count == 0)
        return 0;
    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count)
    {
        // With 32768 bytes consumed, position 70000 gives relative 37232, which is index 1 and
        // offset 4464 in the queue.
        const uint64_t relative = position + done - consumed;
        bool copied = false;
        {
            AutoLock lock(m_QueueLock);
            const uint64_t index = relative / m_BlockSize;
            if (index < m_QueuedBlocks.size() && m_QueuedBytes > relative)
            {
                const uint64_t offset = relative % m_BlockSize;
                // The middle limit matters for a last block that NotifyWriteDone queued partly
                // filled: bytes beyond m_QueuedBytes were not written.
                const uint64_t n = std::min({count - done, m_QueuedBytes - relative, m_BlockSize - offset});
                memcpy(to + done, m_QueuedBlocks[size_t(index)] + offset, size_t(n));
                done += n;
                copied = true;
            }
        }
        if (copied)
            continue;
        if (m_ReaderNoWait)
            break;
        m_DataSemaphore.WaitForSignal();
    }
    return done;
}

void RingBufferMemoryFileData::ConsumeReadBytes(uint64_t position)
{
    uint64_t consumed = m_Consumed.load(std::memory_order_relaxed);
    // A block goes only when the position has reached its end. From consumed 0, position 70000
    // releases two blocks and sets consumed to 65536; the third ends at 98304 and stays.
    if (consumed + m_BlockSize > position)
        return;
    std::vector<uint8_t*> removed;
    {
        AutoLock lock(m_QueueLock);
        size_t count = 0;
        while (count < m_QueuedBlocks.size() && consumed + m_BlockSize <= position)
        {
            removed.push_back(m_QueuedBlocks[count]);
            ++count;
            consumed += m_BlockSize;
            // The minimum keeps the unsigned count from wrapping when the block was only partly
            // filled.
            m_QueuedBytes -= std::min(m_QueuedBytes, m_BlockSize);
        }
        m_QueuedBlocks.erase(m_QueuedBlocks.begin(), m_QueuedBlocks.begin() + ptrdiff_t(count));
        // Stored under m_QueueLock so that Size adds a consumed count and a queued count that
        // belong together.
        m_Consumed.store(consumed, std::memory_order_relaxed);
    }
    if (removed.empty())
        return;
    {
        AutoLock lock(m_FreeLock);
        m_FreeBlocks.insert(m_FreeBlocks.end(), removed.begin(), removed.end());
    }
    if (!m_WriterNoWait)
        m_FreeBlockSemaphore.Signal();
}

uint64_t RingBufferMemoryFileData::Size()
{
    AutoLock lock(m_QueueLock);
    return m_Consumed.load(std::memory_order_relaxed) + m_QueuedBytes;
}

bool RingBufferMemoryFileData::Lock(void** data)
{
    *data = nullptr;
    return false;
}
