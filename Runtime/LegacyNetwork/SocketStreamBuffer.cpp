/*
 * Passes a byte stream from one producer to one consumer through a linked chain of ring blocks.
 * The producer fills the span from WritePtr and commits it with WritePtrUpdate; the consumer does
 * the same with ReadPtr and ReadPtrUpdate, freeing drained blocks. The content count, shared by
 * both sides, limits the producer and decides whether a wait blocks.
 */
#include "Runtime/LegacyNetwork/SocketStreamBuffer.h"

#include <new>

SocketStreamBuffer::SocketStreamBuffer(uint32_t maximumContent, MemLabelIdentifier label)
    : m_MaximumContent(maximumContent), m_Label(label)
{
    m_ReadBlock = m_WriteBlock = NewBlock(kInitialBlockSize);
    m_Data.semaphore.Create();
    m_Space.semaphore.Create();
}

SocketStreamBuffer::~SocketStreamBuffer()
{
    // Blocks already drained are gone, so the chain from the read block on is all that is left to
    // free.
    for (Block* block = m_ReadBlock; block != nullptr;)
    {
        Block* next = block->next.load();
        FreeBlock(block);
        block = next;
    }
    m_Data.semaphore.Destroy();
    m_Space.semaphore.Destroy();
}

SocketStreamBuffer::Block* SocketStreamBuffer::NewBlock(uint32_t size)
{
    Block* block = new (TAVLO_MALLOC(m_Label, sizeof(Block))) Block;
    block->data = static_cast<uint8_t*>(TAVLO_MALLOC(m_Label, size));
    block->size = size;
    m_Capacity.fetch_add(size);
    return block;
}

// Leaves the capacity alone; AdvanceIfDrained subtracts the size before it calls this.
void SocketStreamBuffer::FreeBlock(Block* block)
{
    TAVLO_FREE(m_Label, block->data);
    block->~Block();
    TAVLO_FREE(m_Label, block);
}

void SocketStreamBuffer::GrowIfFull()
{
    Block* block = m_WriteBlock;
    if (block->write.load() - block->read.load() < block->size || m_Content.load() >= m_MaximumContent)
        return;
    // The smallest power of two not below the capacity: the capacity doubles.
    uint32_t size = kInitialBlockSize;
    const uint32_t capacity = m_Capacity.load();
    while (size < capacity && size < (1u << 31))
        size <<= 1;
    // With 1024 bytes of capacity the next block is 1024, then with 2048 it is 2048.
    Block* next = NewBlock(size);
    m_WriteBlock = next;
    // This store must be the last touch of the old block: once the consumer sees a successor, it
    // may drain and free it.
    block->next.store(next);
}

uint8_t* SocketStreamBuffer::WritePtr(uint32_t* contiguous)
{
    // A commit that reached the maximum did not grow; reads from an older block may since have
    // made room while this block is still full.
    GrowIfFull();
    Block* block = m_WriteBlock;
    const uint32_t write = block->write.load();
    // The counters run on without being reduced, and unsigned subtraction survives their wrap. In
    // a 1024-byte block with read 100 and write 1000, 124 bytes are free but the span is 24, up to
    // the block's end.
    const uint32_t free = block->size - (write - block->read.load());
    const uint32_t position = write & (block->size - 1);
    uint32_t span = std::min(free, block->size - position);
    span = std::min(span, m_MaximumContent - std::min(m_MaximumContent, m_Content.load()));
    *contiguous = span;
    return block->data + position;
}

// The count must not exceed the span WritePtr gave, as nothing here checks it.
void SocketStreamBuffer::WritePtrUpdate(uint8_t*, uint32_t count)
{
    m_WriteBlock->write.fetch_add(count);
    m_Content.fetch_add(count);
    GrowIfFull();
    if (!m_Data.signalled.load())
        m_Data.semaphore.Signal();
}

void SocketStreamBuffer::AdvanceIfDrained()
{
    Block* block = m_ReadBlock;
    Block* next = block->next.load();
    // With a successor the producer has left this block: its counters are final.
    if (next == nullptr || block->read.load() != block->write.load())
        return;
    m_Capacity.fetch_sub(block->size);
    m_ReadBlock = next;
    FreeBlock(block);
}

const uint8_t* SocketStreamBuffer::ReadPtr(uint32_t* contiguous)
{
    // The successor may have been appended after the last read drained this block.
    AdvanceIfDrained();
    Block* block = m_ReadBlock;
    const uint32_t read = block->read.load();
    const uint32_t held = block->write.load() - read;
    const uint32_t position = read & (block->size - 1);
    *contiguous = std::min(held, block->size - position);
    return block->data + position;
}

void SocketStreamBuffer::ReadPtrUpdate(const uint8_t*, uint32_t count)
{
    m_ReadBlock->read.fetch_add(count);
    m_Content.fetch_sub(count);
    AdvanceIfDrained();
    if (!m_Space.signalled.load())
        m_Space.semaphore.Signal();
}

void SocketStreamBuffer::Wait(WaitPair& pair, bool (SocketStreamBuffer::*mustWait)() const)
{
    pair.semaphore.Reset();
    // Clearing the flag before testing the condition closes the gap: an earlier commit shows in
    // the content, a later one finds the flag clear and signals.
    if (!pair.neverWait.load())
        pair.signalled.store(false);
    // Released waiters never block: the release may have come between the check of the caller's
    // loop and the reset above.
    if ((this->*mustWait)() && !pair.signalled.load() && !pair.neverWait.load())
        pair.semaphore.WaitForSignal();
    pair.signalled.store(true);
    pair.semaphore.Signal();
}

void SocketStreamBuffer::WaitForData()
{
    Wait(m_Data, &SocketStreamBuffer::NothingHeld);
}

void SocketStreamBuffer::WaitForSpace()
{
    Wait(m_Space, &SocketStreamBuffer::NoSpace);
}

void SocketStreamBuffer::ReleaseWaiters()
{
    for (WaitPair* pair : {&m_Data, &m_Space})
    {
        // Set first and never cleared, so a wait that resets the semaphore after the signal below
        // still sees it and does not block.
        pair->neverWait.store(true);
        pair->signalled.store(true);
        pair->semaphore.Signal();
    }
}
