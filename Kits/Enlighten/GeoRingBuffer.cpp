/*
 * Carries commands from a writer to a reader through circular memory. m_Written and m_Read are
 * running byte counts under m_Mutex; their remainder by the capacity is the place in memory. A
 * context finds its block in the constructor and moves its count in the destructor, so a command
 * is built and run without the lock held. Two contexts open at once on the same side would get the
 * same block.
 */
#include "Kits/Enlighten/GeoRingBuffer.h"

#include "Kits/Enlighten/GeoCore.h"

namespace Geo
{
namespace
{
constexpr const char* kRingDescription = "Geo::RingBuffer";

constexpr size_t RoundUp(size_t value)
{
    return (value + RingBuffer::kAlignment - 1) / RingBuffer::kAlignment * RingBuffer::kAlignment;
}
} // namespace

RingBuffer::RingBuffer(size_t capacity)
{
    // Sizes are kept in 32 bits in the blocks' headers.
    if (capacity == 0 || capacity > (size_t(1) << 31))
        return;
    // On failure the capacity stays 0, so both contexts test m_Memory before anything divides by
    // it.
    m_Memory = static_cast<unsigned char*>(AlignedMalloc(RoundUp(capacity), kAlignment, kRingDescription));
    if (m_Memory != nullptr)
        m_Capacity = RoundUp(capacity);
}

RingBuffer::~RingBuffer()
{
    AlignedFree(m_Memory, kRingDescription);
}

RingBuffer::Header* RingBuffer::HeaderAt(uint64_t position) const
{
    return reinterpret_cast<Header*>(m_Memory + position % m_Capacity);
}

void RingBuffer::Close()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Closed = true;
    m_SpaceFreed.notify_all();
    m_Published.notify_all();
}

size_t RingBuffer::GetUsedBytes() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return size_t(m_Written - m_Read);
}

uint64_t RingBuffer::GetNumFullWaits() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_FullWaits;
}

bool RingBuffer::WaitForFullWaits(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_WriterWaited.wait_for(lock, timeout, [this, count] { return m_FullWaits >= count; });
}

RingBuffer::WriteContext::WriteContext(RingBuffer& ring, size_t size) : m_Ring(ring), m_Size(size)
{
    if (ring.m_Memory == nullptr || size > ring.GetMaxCommandSize())
        return;
    // A command of 20 bytes takes 16 for the header and 32 for itself, 48 in all.
    const size_t block = kHeaderSize + RoundUp(size);
    std::unique_lock<std::mutex> lock(ring.m_Mutex);
    bool waited = false;
    for (;;)
    {
        if (ring.m_Closed)
            return;
        // An empty ring starts again at its beginning, so any command that fits at all fits whole.
        if (ring.m_Written == ring.m_Read)
            ring.m_Written = ring.m_Read = 0;
        // With capacity 128, written 96, read 64 and a block of 48, the padding is 32 and 96 bytes
        // are free: the 80 needed fit, and the block starts at offset 0.
        const size_t offset = size_t(ring.m_Written % ring.m_Capacity);
        // A block never wraps: the end of the ring is skipped as padding.
        const size_t padding = offset + block > ring.m_Capacity ? ring.m_Capacity - offset : 0;
        const size_t free = ring.m_Capacity - size_t(ring.m_Written - ring.m_Read);
        if (padding + block <= free)
        {
            m_Padding = padding;
            m_Block = block;
            m_Ptr = ring.m_Memory + (offset + padding) % ring.m_Capacity + kHeaderSize;
            return;
        }
        // Counted once per context, however often it wakes and finds too little room.
        if (!waited)
        {
            waited = true;
            ++ring.m_FullWaits;
            ring.m_WriterWaited.notify_all();
        }
        ring.m_SpaceFreed.wait(lock);
    }
}

// A reservation made before Close is still published here.
RingBuffer::WriteContext::~WriteContext()
{
    if (m_Ptr == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Ring.m_Mutex);
    // Offsets and capacity are multiples of 16, so even the smallest padding has room for this
    // header. Its m_Block tells the reader how far to skip.
    if (m_Padding != 0)
        *m_Ring.HeaderAt(m_Ring.m_Written) = Header{m_Padding, 0, 1};
    *m_Ring.HeaderAt(m_Ring.m_Written + m_Padding) = Header{m_Block, uint32_t(m_Size), 0};
    m_Ring.m_Written += m_Padding + m_Block;
    m_Ring.m_Published.notify_one();
}

RingBuffer::ReadContext::ReadContext(RingBuffer& ring, bool wait) : m_Ring(ring)
{
    if (ring.m_Memory == nullptr)
        return;
    std::unique_lock<std::mutex> lock(ring.m_Mutex);
    for (;;)
    {
        // Tested before m_Closed, so commands published before a close are still delivered.
        if (ring.m_Read < ring.m_Written)
        {
            const Header* header = ring.HeaderAt(ring.m_Read);
            if (header->m_Padding != 0)
            {
                // Padding is published together with the block behind it, so the next turn finds a
                // command.
                ring.m_Read += header->m_Block;
                ring.m_SpaceFreed.notify_one();
                continue;
            }
            // One header further on is the address the writer was given.
            m_Ptr = const_cast<Header*>(header) + 1;
            m_Size = header->m_Size;
            m_Block = size_t(header->m_Block);
            return;
        }
        if (!wait || ring.m_Closed)
            return;
        ring.m_Published.wait(lock);
    }
}

RingBuffer::ReadContext::~ReadContext()
{
    if (m_Ptr == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Ring.m_Mutex);
    // Until this moves, the writer counts the block as used and cannot overwrite a running
    // command.
    m_Ring.m_Read += m_Block;
    m_Ring.m_SpaceFreed.notify_one();
}
} // namespace Geo
