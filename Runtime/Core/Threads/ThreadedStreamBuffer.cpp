#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"

namespace
{
constexpr uint32_t kStreamingPublishBytes = 64 * 1024;
constexpr uint32_t kLineSize = 64;
// The largest ring whose lines the reader drops once read. A larger ring has left the reader's
// private caches before the writer comes back to it, and dropping its lines only sends the writer
// to memory instead of the shared cache.
constexpr uint32_t kEvictedRingLimit = 2u << 20;

// Removes the line holding the address from every cache; its contents stay as they are.
inline void EvictLine([[maybe_unused]] const uint8_t* address)
{
#if defined(__SSE2__)
    _mm_clflush(address);
#endif
}

// One spin of a waiting side. Every so often the spin gives the processor away: when the machine
// has more runnable threads than processors, the other side may be waiting for this one's.
inline void Spin(uint32_t spin)
{
    if ((spin & 1023) == 1023)
        Thread::YieldProcessor();
    else
        __builtin_ia32_pause();
}

// The writer may use the buffer up to one length past what the reader released; the difference of
// two absolute positions is taken modulo 2^32, as they wrap every 4 GiB.
inline uint32_t ClampedEnd(int64_t end, uint32_t size)
{
    return end < 0 ? 0 : end > int64_t(size) ? size : uint32_t(end);
}

bool CompareAndClear(std::atomic<int32_t>& flag)
{
    int32_t expected = 1;
    return flag.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}
} // namespace

ThreadedStreamBuffer::ThreadedStreamBuffer() = default;

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size)
{
    Create(mode, size);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

void ThreadedStreamBuffer::ResetState()
{
    m_Reader = BufferState();
    m_ReaderEvicted = 0;
    m_EvictReadLines = false;
    m_Writer = BufferState();
    m_WriteFailed = false;
    m_Released.value.store(0, std::memory_order_relaxed);
    m_Submitted.value.store(0, std::memory_order_relaxed);
    m_WriterWaiting.store(0, std::memory_order_relaxed);
    m_ReaderWaiting.store(0, std::memory_order_relaxed);
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
}

bool ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    Destroy();
    // A threaded ring must hold at least one value; its size stays a multiple of 4 so that positions
    // stay aligned across laps.
    size &= ~3u;
    if (size > 0)
    {
        m_Buffer =
            static_cast<uint8_t*>(malloc_internal(size, 64, kMemUtility, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Buffer == nullptr)
        {
            ErrorString("ThreadedStreamBuffer: could not allocate the stream's buffer");
            return false;
        }
    }
    m_Mode = mode;
    m_BufferSize = size;
    ResetState();
    m_Writer.end = size;
    m_EvictReadLines = mode == kModeThreaded && size <= kEvictedRingLimit;
    if (mode == kModeThreaded)
    {
        m_ReadSemaphore.Create();
        m_WriteSemaphore.Create();
    }
    return true;
}

void ThreadedStreamBuffer::CreateReadOnly(const void* bytes, uint32_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(bytes));
    m_BufferSize = size;
    ResetState();
    m_Submitted.value.store(size, std::memory_order_relaxed);
    m_Reader.end = size;
}

void ThreadedStreamBuffer::ResetGrowable()
{
    const double readerWait = m_ReaderWaitTime;
    const double writerWait = m_WriterWaitTime;
    ResetState();
    m_ReaderWaitTime = readerWait;
    m_WriterWaitTime = writerWait;
    m_Writer.end = m_BufferSize;
}

void ThreadedStreamBuffer::Destroy()
{
    if (m_Buffer != nullptr && m_Mode != kModeReadOnly)
        free_alloc_internal(m_Buffer, kMemUtility);
    if (m_Mode == kModeThreaded)
    {
        m_ReadSemaphore.Destroy();
        m_WriteSemaphore.Destroy();
    }
    m_Buffer = nullptr;
    m_BufferSize = 0;
    m_Mode = kModeReadOnly;
    ResetState();
}

void ThreadedStreamBuffer::SetReaderWaitNotification(WaitNotification notification, void* userData)
{
    m_ReaderWaitNotification = notification;
    m_ReaderWaitUserData = userData;
}

void ThreadedStreamBuffer::SetWriterWaitNotification(WaitNotification notification, void* userData)
{
    m_WriterWaitNotification = notification;
    m_WriterWaitUserData = userData;
}

void ThreadedStreamBuffer::SetReaderSpinHook(SpinHook hook, void* userData)
{
    m_ReaderSpinHook = hook;
    m_ReaderSpinUserData = userData;
}

void ThreadedStreamBuffer::SetStreamBaseForTesting(uint32_t base)
{
    m_Reader.base = base;
    m_Writer.base = base;
    m_Released.value.store(base, std::memory_order_relaxed);
    m_Submitted.value.store(m_Mode == kModeReadOnly ? base + m_BufferSize : base, std::memory_order_relaxed);
}

// Writer ------------------------------------------------------------------------------------------

void ThreadedStreamBuffer::UpdateWriteEnd(uint32_t released)
{
    m_Writer.end = ClampedEnd(int64_t(m_BufferSize) + int32_t(released - m_Writer.base), m_BufferSize);
}

bool ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& begin, uint64_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        // Never grow to less than the value's end: an aligned begin may lie past the old size.
        const uint64_t grown = uint64_t(m_BufferSize) + std::max<uint64_t>(end - begin, m_GrowStep);
        const uint64_t newSize = std::max(grown, end);
        if (newSize > 0xFFFFFFF0u)
        {
            ErrorString("ThreadedStreamBuffer: a growable stream cannot grow past 4 GiB");
            return false;
        }
        void* grownBuffer =
            realloc_internal(m_Buffer, size_t(newSize), 16, kMemUtility, kAllocateOptionNone, __FILE__, __LINE__);
        if (grownBuffer == nullptr)
        {
            ErrorString("ThreadedStreamBuffer: could not grow the stream's buffer");
            return false;
        }
        m_Buffer = static_cast<uint8_t*>(grownBuffer);
        m_BufferSize = uint32_t(newSize);
        m_Writer.end = m_BufferSize;
        return true;
    }
    if (m_Mode != kModeThreaded)
    {
        ErrorString("ThreadedStreamBuffer: cannot write into a read-only stream");
        return false;
    }
    if (end - begin > m_BufferSize)
    {
        ErrorString("ThreadedStreamBuffer: a value larger than the ring can never be written; stream it");
        return false;
    }
    if (end > m_BufferSize)
    {
        end -= begin;
        begin = 0;
        m_Writer.position = 0;
        m_Writer.base += m_BufferSize;
    }
    uint32_t released = m_Released.value.load(std::memory_order_acquire);
    UpdateWriteEnd(released);
    if (end <= m_Writer.end)
        return true;

    // The reader can release only what it sees: publish what is written before waiting for space.
    if (m_Submitted.value.load(std::memory_order_relaxed) != m_Writer.position + m_Writer.base)
        WriteSubmitData();

    uint32_t spins = 0;
    while (end > m_Writer.end)
    {
        if (spins < m_SpinCount)
        {
            Spin(spins++);
            released = m_Released.value.load(std::memory_order_acquire);
            UpdateWriteEnd(released);
            continue;
        }
        // The flag's read-modify-write and the look at the reader's position below are both
        // sequentially consistent, so a release that this look misses sees the flag.
        m_WriterWaiting.fetch_add(1, std::memory_order_seq_cst);
        // A release that came in before the flag was up sent no signal: signal ourselves.
        if (m_Released.value.load(std::memory_order_seq_cst) != released && CompareAndClear(m_WriterWaiting))
            m_ReadSemaphore.Signal();
        if (m_ReaderWaiting.load(std::memory_order_seq_cst) == 1 && CompareAndClear(m_ReaderWaiting))
            m_WriteSemaphore.Signal();
        if (m_WriterWaitNotification != nullptr)
            m_WriterWaitNotification(true, m_WriterWaitUserData);
        const double start = GetTimeSinceStartup();
        m_ReadSemaphore.WaitForSignal();
        m_WriterWaitTime += double(float(GetTimeSinceStartup() - start));
        if (m_WriterWaitNotification != nullptr)
            m_WriterWaitNotification(false, m_WriterWaitUserData);
        released = m_Released.value.load(std::memory_order_acquire);
        UpdateWriteEnd(released);
    }
    return true;
}

void* ThreadedStreamBuffer::WriteOverflowPointer(uint32_t begin, uint64_t end)
{
    if (!HandleWriteOverflow(begin, end))
    {
        m_WriteFailed = true;
        return nullptr;
    }
    m_Writer.position = uint32_t(end);
    return m_Buffer + begin;
}

void ThreadedStreamBuffer::SubmitToReader()
{
    // The store publishes the data and, being sequentially consistent like the look at the
    // reader's flag after it, cannot pass that look (the reader raises the flag, then looks at the
    // position). Stand-alone fences would do the same, but the thread sanitizer does not model them.
    m_Submitted.value.store(m_Writer.position + m_Writer.base, std::memory_order_seq_cst);
    SendWriteSignal();
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    if (m_ReaderWaiting.load(std::memory_order_seq_cst) == 1 && CompareAndClear(m_ReaderWaiting))
        m_WriteSemaphore.Signal();
}

bool ThreadedStreamBuffer::ReserveWrite(uint32_t size, uint32_t alignment, uint32_t& begin)
{
    begin = alignment > 4 ? AlignUp(m_Writer.position, alignment) : m_Writer.position;
    uint64_t end = uint64_t(begin) + size;
    if (end > m_Writer.end && !HandleWriteOverflow(begin, end))
    {
        m_WriteFailed = true;
        return false;
    }
    m_Writer.position = uint32_t(end);
    return true;
}

void ThreadedStreamBuffer::WriteStreamingData(const void* bytes, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    const uint32_t padding = std::max<uint32_t>(alignment, 4);
    WriteValueType<uint32_t>(size);
    if (chunkSize == 0)
        chunkSize = size;
    // Publishing every small piece made both sides trade the position's cache line (and the
    // reader's wake-up) per piece; pieces are published in batches instead. Waiting for space
    // publishes first (ReserveWrite), so a small ring cannot stall on unpublished pieces.
    const uint32_t batchBytes = std::max<uint32_t>(std::min<uint32_t>(kStreamingPublishBytes, m_BufferSize / 4), 1);
    uint32_t unpublished = 0;
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        const uint32_t length = std::min(chunkSize, size - offset);
        uint32_t begin;
        if (!ReserveWrite(AlignUp(length, padding), alignment, begin))
            return;
        memcpy(m_Buffer + begin, static_cast<const uint8_t*>(bytes) + offset, length);
        WriteValueType<uint32_t>(kStreamingMarker);
        unpublished += length;
        if (unpublished >= batchBytes)
        {
            WriteSubmitData();
            unpublished = 0;
        }
        if (size - offset <= chunkSize)
            break;
    }
    WriteSubmitData();
}

void ThreadedStreamBuffer::WriteStreamingData(DataProducer producer, void* userData, uint32_t alignment,
                                              uint32_t chunkSize)
{
    const uint32_t slot = AlignUp(chunkSize + 4, std::max<uint32_t>(alignment, 4));
    bool more = true;
    while (more)
    {
        uint32_t begin;
        if (!ReserveWrite(slot, alignment, begin))
            return;
        uint32_t written = 0;
        more = producer(m_Buffer + begin + 4, chunkSize, written, userData);
        written = std::min(written, chunkSize);
        memcpy(m_Buffer + begin, &written, sizeof(written));
        WriteValueType<uint32_t>(kStreamingMarker);
        WriteValueType<uint32_t>(more ? 1u : 0u);
        WriteSubmitData();
    }
}

// Reader ------------------------------------------------------------------------------------------

void ThreadedStreamBuffer::UpdateReadEnd(uint32_t submitted)
{
    m_Reader.end = ClampedEnd(int32_t(submitted - m_Reader.base), m_BufferSize);
}

bool ThreadedStreamBuffer::HandleReadOverflow(uint32_t& begin, uint64_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // A recorded stream has everything it will ever have: what was submitted.
        UpdateReadEnd(m_Submitted.value.load(std::memory_order_acquire));
        if (end <= m_Reader.end)
            return true;
        ErrorString("ThreadedStreamBuffer: read past the end of the recorded stream");
        return false;
    }
    if (end - begin > m_BufferSize)
    {
        ErrorString("ThreadedStreamBuffer: a value larger than the ring can never be read; stream it");
        return false;
    }
    if (end > m_BufferSize)
    {
        end -= begin;
        begin = 0;
        m_Reader.position = 0;
        m_Reader.base += m_BufferSize;
    }
    uint32_t submitted = m_Submitted.value.load(std::memory_order_acquire);
    UpdateReadEnd(submitted);
    uint32_t spins = 0;
    while (end > m_Reader.end)
    {
        if (m_ReaderSpinHook != nullptr && m_ReaderSpinHook(m_ReaderSpinUserData))
        {
            spins = 0;
            submitted = m_Submitted.value.load(std::memory_order_acquire);
            UpdateReadEnd(submitted);
            continue;
        }
        if (spins < m_SpinCount)
        {
            Spin(spins++);
            submitted = m_Submitted.value.load(std::memory_order_acquire);
            UpdateReadEnd(submitted);
            continue;
        }
        m_ReaderWaiting.fetch_add(1, std::memory_order_seq_cst);
        if (m_Submitted.value.load(std::memory_order_seq_cst) != submitted && CompareAndClear(m_ReaderWaiting))
            m_WriteSemaphore.Signal();
        if (m_WriterWaiting.load(std::memory_order_seq_cst) == 1 && CompareAndClear(m_WriterWaiting))
            m_ReadSemaphore.Signal();
        if (m_ReaderWaitNotification != nullptr)
            m_ReaderWaitNotification(true, m_ReaderWaitUserData);
        const double start = GetTimeSinceStartup();
        m_WriteSemaphore.WaitForSignal();
        m_ReaderWaitTime += double(float(GetTimeSinceStartup() - start));
        if (m_ReaderWaitNotification != nullptr)
            m_ReaderWaitNotification(false, m_ReaderWaitUserData);
        submitted = m_Submitted.value.load(std::memory_order_acquire);
        UpdateReadEnd(submitted);
    }
    return true;
}

const void* ThreadedStreamBuffer::ReadOverflowPointer(uint32_t begin, uint64_t end)
{
    if (!HandleReadOverflow(begin, end))
        return nullptr;
    m_Reader.position = uint32_t(end);
    return m_Buffer + begin;
}

// In a small ring a line the reader has read is still in its caches when the writer comes back to it
// a lap later, and the writer's store into it must first take the reader's copy away. Between cores
// far apart, a stream of values whose reader followed the writer closely ran the writer at a fifth
// of its speed alone, nearly all of it waiting on those stores; dropping every line once read took
// those runs away (writing lines back while keeping them, or dropping every other one, did not).
// So the reader drops the lines it has read whole before releasing them, and the writer finds them
// in memory. The partly read line stays: the reader is not done with it.
void ThreadedStreamBuffer::EvictReadLines()
{
    const uint32_t lineEnd = m_Reader.position & ~(kLineSize - 1);
    uint32_t line = m_ReaderEvicted;
    if (m_Reader.position < line)
    {
        // Wrapped since the last release: the rest of the last lap, skipped tail included.
        for (; line < m_BufferSize; line += kLineSize)
            EvictLine(m_Buffer + line);
        line = 0;
    }
    for (; line < lineEnd; line += kLineSize)
        EvictLine(m_Buffer + line);
    m_ReaderEvicted = line;
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    if (m_EvictReadLines)
        EvictReadLines();
    m_Released.value.store(m_Reader.position + m_Reader.base, std::memory_order_seq_cst);
    SendReadSignal();
}

void ThreadedStreamBuffer::SendReadSignal()
{
    if (m_WriterWaiting.load(std::memory_order_seq_cst) == 1 && CompareAndClear(m_WriterWaiting))
        m_ReadSemaphore.Signal();
}

bool ThreadedStreamBuffer::HasDataToRead() const
{
    const uint32_t submitted = m_Submitted.value.load(std::memory_order_acquire);
    return int32_t(submitted - (m_Reader.position + m_Reader.base)) > 0;
}

bool ThreadedStreamBuffer::ReserveRead(uint32_t size, uint32_t alignment, uint32_t& begin)
{
    begin = alignment > 4 ? AlignUp(m_Reader.position, alignment) : m_Reader.position;
    uint64_t end = uint64_t(begin) + size;
    if (end > m_Reader.end && !HandleReadOverflow(begin, end))
        return false;
    m_Reader.position = uint32_t(end);
    return true;
}

uint32_t ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment,
                                                 uint32_t chunkSize)
{
    const uint32_t padding = std::max<uint32_t>(alignment, 4);
    ReadValueType<uint32_t>();
    if (chunkSize == 0)
        chunkSize = size;
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        const uint32_t length = std::min(chunkSize, size - offset);
        uint32_t begin;
        if (!ReserveRead(AlignUp(length, padding), alignment, begin))
            return offset;
        if (destination != nullptr)
            memcpy(static_cast<uint8_t*>(destination) + offset, m_Buffer + begin, length);
        ReadValueType<uint32_t>();
        ReadReleaseData();
        if (size - offset <= chunkSize)
            break;
    }
    return size;
}

uint32_t ThreadedStreamBuffer::ReadStreamingData(DataConsumer consumer, void* userData, uint32_t alignment,
                                                 uint32_t chunkSize)
{
    const uint32_t slot = AlignUp(chunkSize + 4, std::max<uint32_t>(alignment, 4));
    uint32_t total = 0;
    bool more = true;
    while (more)
    {
        uint32_t begin;
        if (!ReserveRead(slot, alignment, begin))
            return total;
        uint32_t count;
        memcpy(&count, m_Buffer + begin, sizeof(count));
        // The count comes from our own writer, but a reader must never run past its slot.
        count = std::min(count, chunkSize);
        consumer(m_Buffer + begin + 4, count, userData);
        ReadValueType<uint32_t>();
        more = (ReadValueType<uint32_t>() & 0xFF) != 0;
        ReadReleaseData();
        total += count;
    }
    return total;
}
