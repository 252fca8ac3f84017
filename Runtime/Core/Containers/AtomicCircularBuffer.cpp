/*
 * Passes variable-sized records from many writer threads to one reader through a ring of bytes,
 * without a lock. A writer claims room by advancing m_ReservedOffset, fills its record through the
 * returned handle, then publishes it by advancing m_CommittedOffset. The reader copies out records
 * up to the committed offset and gives their room back by advancing m_ReadOffset. A record is a
 * 4-byte payload size followed by the payload, which may wrap round the end.
 */
#include "Runtime/Core/Containers/AtomicCircularBuffer.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    // Starting at 8 keeps m_Size - 8 from wrapping below zero, and a power of two lets offsets
    // wrap with a mask. A request of 100 gives 128.
    uint32_t result = 8;
    while (result < value && result < (1u << 31))
        result <<= 1;
    return result;
}

uint32_t LoadAcquire(const uint32_t& value)
{
    return __atomic_load_n(&value, __ATOMIC_ACQUIRE);
}
}

MultiWriterSingleReaderAtomicCircularBuffer::MultiWriterSingleReaderAtomicCircularBuffer(uint32_t size)
    : m_Size(RoundUpToPowerOfTwo(size))
{
    m_Start = static_cast<uint8_t*>(malloc_internal(m_Size, 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Start == nullptr)
        m_Size = 0;  // every reservation is refused
    m_End = m_Start + m_Size;
}

MultiWriterSingleReaderAtomicCircularBuffer::~MultiWriterSingleReaderAtomicCircularBuffer()
{
    free_alloc_internal(m_Start, kMemThread);
}

AtomicCircularBufferHandle MultiWriterSingleReaderAtomicCircularBuffer::ReserveSpaceForData(uint32_t payloadSize)
{
    // A record must leave at least one 4-byte gap, or a full buffer would look empty.
    if (m_Size == 0 || payloadSize > m_Size - 8)
        return nullptr;
    const uint32_t record = RecordSize(payloadSize);
    const uint32_t mask = m_Size - 1;
    uint32_t reserved = LoadAcquire(m_ReservedOffset);
    for (;;)
    {
        const uint32_t read = LoadAcquire(m_ReadOffset);
        // The mask keeps this right after a wrap: with size 64, reserved 8 and read 56 it gives
        // 16.
        const uint32_t used = (reserved - read) & mask;
        if (record > m_Size - 4 - used)
            return nullptr;
        const uint32_t end = (reserved + record) & mask;
        // On failure the exchange loads the current offset into `reserved`, so the next pass
        // checks the room again from there.
        if (__atomic_compare_exchange_n(&m_ReservedOffset, &reserved, end, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            break;
    }
    uint32_t* sizeWord = reinterpret_cast<uint32_t*>(m_Start + reserved);
    *sizeWord = payloadSize;
    return sizeWord;
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyIn(uint32_t position, const void* data, uint32_t length)
{
    // Callers may pass a position beyond the end. With size 64, position 60 and length 10, 4 bytes
    // go to the end and 6 to the start.
    position &= m_Size - 1;
    const uint32_t first = length < m_Size - position ? length : m_Size - position;
    memcpy(m_Start + position, data, first);
    if (first < length)
        memcpy(m_Start, static_cast<const uint8_t*>(data) + first, length - first);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyOut(uint32_t position, void* data, uint32_t length) const
{
    position &= m_Size - 1;
    const uint32_t first = length < m_Size - position ? length : m_Size - position;
    memcpy(data, m_Start + position, first);
    if (first < length)
        memcpy(static_cast<uint8_t*>(data) + first, m_Start, length - first);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyDataToBuffer(AtomicCircularBufferHandle handle, const void* data,
                                                                   uint32_t offset, int length)
{
    if (handle == nullptr || data == nullptr || length <= 0)
        return;
    const uint32_t payloadSize = *handle;
    // Stay inside the reserved record.
    if (offset >= payloadSize)
        return;
    uint32_t count = uint32_t(length);
    // With a payload of 16 and offset 4, a length of 20 is cut to 12.
    if (count > payloadSize - offset)
        count = payloadSize - offset;
    const uint32_t start = uint32_t(reinterpret_cast<uint8_t*>(handle) - m_Start);
    CopyIn(start + 4 + offset, data, count);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyDataAndMakeAvailableForRead(AtomicCircularBufferHandle handle,
                                                                                  const void* data, uint32_t offset,
                                                                                  int length)
{
    if (handle == nullptr)
        return;
    if (data != nullptr && length > 0)
        CopyDataToBuffer(handle, data, offset, length);
    // Each reserved handle must be committed, even with no data, or later writers wait here
    // forever.
    const uint32_t start = uint32_t(reinterpret_cast<uint8_t*>(handle) - m_Start);
    const uint32_t end = (start + RecordSize(*handle)) & (m_Size - 1);
    // Records become readable in reservation order: wait for the ones before this one.
    for (;;)
    {
        // Set again on each pass, since a failed exchange overwrites it with another record's
        // offset.
        uint32_t expected = start;
        if (__atomic_compare_exchange_n(&m_CommittedOffset, &expected, end, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
        Thread::Sleep(0.000001);
    }
}

uint32_t MultiWriterSingleReaderAtomicCircularBuffer::GetNextPayloadSize() const
{
    const uint32_t read = m_ReadOffset;
    // A record with an empty payload also gives 0; ReadNextPayload tells the two apart.
    if (read == LoadAcquire(m_CommittedOffset))
        return 0;
    return *reinterpret_cast<const uint32_t*>(m_Start + read);
}

bool MultiWriterSingleReaderAtomicCircularBuffer::ReadNextPayload(void* destination, uint32_t capacity)
{
    const uint32_t read = m_ReadOffset;
    // The acquire pairs with the writer's exchange, so the size and payload are visible before
    // they are read.
    if (read == LoadAcquire(m_CommittedOffset))
        return false;
    const uint32_t payloadSize = *reinterpret_cast<const uint32_t*>(m_Start + read);
    // The record stays in place, so the reader can retry with a larger buffer.
    if (payloadSize > capacity || (payloadSize != 0 && destination == nullptr))
        return false;
    CopyOut(read + 4, destination, payloadSize);
    // Must follow the copy: once the offset moves, writers may overwrite these bytes.
    __atomic_store_n(&m_ReadOffset, (read + RecordSize(payloadSize)) & (m_Size - 1), __ATOMIC_RELEASE);
    return true;
}
