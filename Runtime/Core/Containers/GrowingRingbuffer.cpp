#include "Runtime/Core/Containers/GrowingRingbuffer.h"

#include <algorithm>
#include <cstring>

namespace
{
uint32_t NextPowerOfTwo(uint32_t value)
{
    if (value <= 1)
        return 1;
    if (value > 0x80000000u)
        return 0x80000000u; // the largest block a 32-bit size can describe
    uint32_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}
} // namespace

GrowingRingbuffer::GrowingRingbuffer(MemLabelIdentifier label, uint32_t blockSize, uint32_t maxSize)
    : m_MaxSize(maxSize), m_BlockSize(blockSize), m_Label(label)
{
    Block* first = CreateBlock(NextPowerOfTwo(blockSize));
    m_Head = first;
    m_Tail = first;
    m_Capacity.store(first->size, std::memory_order_release);
}

GrowingRingbuffer::~GrowingRingbuffer()
{
    FreeAllBlocks();
}

GrowingRingbuffer::Block* GrowingRingbuffer::CreateBlock(uint32_t size)
{
    Block* block = TAVLO_NEW(Block, m_Label)();
    block->data = static_cast<uint8_t*>(TAVLO_MALLOC(m_Label, size));
    block->ownsData = true;
    block->label = m_Label;
    block->size = size;
    block->read.store(0, std::memory_order_relaxed);
    block->write.store(0, std::memory_order_relaxed);
    block->next.store(nullptr, std::memory_order_relaxed);
    return block;
}

void GrowingRingbuffer::DestroyBlock(Block* block)
{
    if (block->ownsData)
        TAVLO_FREE(block->label, block->data);
    TAVLO_DELETE(block, m_Label);
}

void GrowingRingbuffer::FreeAllBlocks()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        DestroyBlock(block);
        block = next;
    }
    m_Head = nullptr;
    m_Tail = nullptr;
    m_Capacity.store(0, std::memory_order_release);
    m_Written.store(0, std::memory_order_release);
    m_Consumed.store(0, std::memory_order_release);
    m_SeenRead = 0;
    m_SeenConsumed = 0;
    m_SeenWrite = 0;
}

void GrowingRingbuffer::AppendBlock()
{
    Block* block = CreateBlock(NextPowerOfTwo(m_Capacity.load(std::memory_order_acquire)));
    m_Capacity.fetch_add(block->size, std::memory_order_acq_rel);
    // The link publishes every byte and position the writer left in the old tail.
    m_Tail->next.store(block, std::memory_order_release);
    m_Tail = block;
    m_SeenRead = 0;
}

bool GrowingRingbuffer::WriteOnCurrentPositions(const void* data, uint32_t size)
{
    if (m_Tail == nullptr || size == 0)
        return false;
    for (;;)
    {
        Block& tail = *m_Tail;
        const uint32_t write = tail.write.load(std::memory_order_relaxed);
        const uint32_t written = m_Written.load(std::memory_order_relaxed);
        const uint32_t offset = write & (tail.size - 1);
        m_SeenRead = tail.read.load(std::memory_order_acquire);
        m_SeenConsumed = m_Consumed.load(std::memory_order_acquire);
        const uint32_t free = tail.size - (write - m_SeenRead);
        const uint32_t contiguous = std::min(tail.size - offset, free);
        const uint32_t used = written - m_SeenConsumed;
        const uint32_t room = std::min(m_MaxSize - std::min(used, m_MaxSize), size);
        const uint32_t n = std::min(contiguous, room);
        if (n == 0)
            return false;
        const uint32_t advance = n < size ? n : size;
        if (n >= size)
            memcpy(tail.data + offset, data, size);
        // Counted before the position is published, so the reader never takes more than is counted.
        m_Written.store(written + advance, std::memory_order_release);
        tail.write.store(write + advance, std::memory_order_release);
        if (free == advance && used + advance < m_MaxSize)
            AppendBlock();
        if (n >= size)
            return true;
        // The bytes just passed are padding; the record goes after them.
    }
}

bool GrowingRingbuffer::RetireHeadIfLeftInternal()
{
    Block* head = m_Head;
    // The link first: it is stored once per block, so looking at it does not pull the writer's
    // position away from the writer. The writer filled this block before linking the next one, so
    // once the link is seen, the position read after it is the writer's last in this block; bytes
    // found there are read first.
    Block* next = head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;
    const uint32_t read = head->read.load(std::memory_order_relaxed);
    if (head->write.load(std::memory_order_acquire) != read)
        return false;
    m_Head = next;
    m_SeenWrite = 0;
    m_Capacity.fetch_sub(head->size, std::memory_order_acq_rel);
    DestroyBlock(head);
    return true;
}

uint32_t GrowingRingbuffer::GetReadableOnCurrentPositions(const void*& data)
{
    for (;;)
    {
        Block* head = m_Head;
        if (head == nullptr)
            return 0;
        const uint32_t read = head->read.load(std::memory_order_relaxed);
        // The writer's position is looked at again only once everything seen of it is read.
        bool looked = false;
        if (m_SeenWrite == read)
        {
            WaitBeforeLooking();
            m_SeenWrite = head->write.load(std::memory_order_acquire);
            looked = true;
        }
        const uint32_t write = m_SeenWrite;
        if (write != read)
        {
            if (looked)
                CountLook(write - read < head->size / kCloseLookFraction);
            const uint32_t offset = read & (head->size - 1);
            data = head->data + offset;
            return std::min(head->size - offset, write - read);
        }
        // A block emptied just before the writer linked its successor is retired here, at the next look.
        if (!RetireHeadIfLeftInternal())
        {
            CountLook(true);
            return 0;
        }
    }
}

void GrowingRingbuffer::WaitBeforeLooking()
{
    // A reader close behind the writer would take the line of the writer's position after every
    // record or two (and the line the writer is filling), so each store of the writer waits for a
    // line to come back and the two sides pass one record at a time. After looks that found little
    // or nothing, the reader waits before it looks again, longer after each such look, so the
    // writer gets ahead by a good part of a block and the reader then reads lines the writer has
    // left; a look that finds enough shortens the next wait again.
    if (m_CloseLooks == 0)
        return;
    const uint32_t pauses = kFirstLookPauses << (m_CloseLooks - 1);
    for (uint32_t i = 0; i < pauses; ++i)
        Pause();
}

void GrowingRingbuffer::CountLook(bool close)
{
    if (close)
        m_CloseLooks = std::min<uint32_t>(m_CloseLooks + 1, kMaxLookShift + 1);
    else if (m_CloseLooks != 0)
        --m_CloseLooks;
}
