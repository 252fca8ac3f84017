#pragma once
// A byte stream between exactly one writer thread and one reader thread (threaded mode), a view over
// bytes that are already complete (read-only mode), or a buffer one thread records into and that
// grows instead of wrapping (growable mode).
//
// The threaded buffer is a ring: the writer may run at most one buffer length ahead of what the
// reader has released. Written data becomes visible to the reader only at WriteSubmitData, and space
// becomes reusable only at ReadReleaseData. Values occupy multiples of 4 bytes and never straddle the
// buffer end (a value that would is placed at the buffer start). Both sides spin a while before they
// sleep on a semaphore; neither holds a lock. Positions are absolute 32-bit values that wrap every
// 4 GiB, so every comparison of them is modular.
//
// Writer calls belong to the writer thread, reader calls to the reader thread; growable and
// read-only buffers are used by one thread at a time. The owner creates a threaded buffer before
// starting the reader and destroys it after joining it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Threads/PlatformSemaphore.h"

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2
    };
    enum : uint32_t
    {
        kDefaultGrowStep = 8192,
        kDefaultSpinCount = 10000,
        kStreamingMarker = 1234
    };

    // Fills at most maxSize bytes at buffer, sets writtenSize and returns whether more data follows.
    using DataProducer = bool (*)(void* buffer, uint32_t maxSize, uint32_t& writtenSize, void* userData);
    using DataConsumer = void (*)(const void* buffer, uint32_t size, void* userData);
    // Called with true before a side sleeps and with false after it woke.
    using WaitNotification = void (*)(bool waiting, void* userData);
    // Called on every re-check of a waiting reader; true starts its spin count again.
    using SpinHook = bool (*)(void* userData);

    ThreadedStreamBuffer();
    ThreadedStreamBuffer(Mode mode, uint32_t size);
    ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Allocates size bytes (Utility label, 64-byte aligned). False (logged) when the memory is missing.
    bool Create(Mode mode, uint32_t size);
    // A view over the caller's bytes, not copied and not freed; everything is readable at once.
    void CreateReadOnly(const void* bytes, uint32_t size);
    // Growable mode: starts a new recording in the same buffer.
    void ResetGrowable();
    void Destroy();

    Mode GetMode() const { return m_Mode; }
    // The bytes recorded in growable mode, else the buffer size.
    uint32_t GetCurrentSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_BufferSize; }
    uint8_t* GetBuffer() const { return m_Buffer; }
    // The largest block a writer should put into the stream in one piece; stream anything larger.
    uint32_t GetMaxNonStreamSize() const { return m_BufferSize / 2; }
    uint32_t ClampToBufferSize(int64_t n) const { return n < 0 ? 0 : n > m_BufferSize ? m_BufferSize : uint32_t(n); }
    void SetGrowStep(uint32_t step) { m_GrowStep = step; }
    void SetSpinCount(uint32_t count) { m_SpinCount = count; }
    void SetReaderWaitNotification(WaitNotification notification, void* userData);
    void SetWriterWaitNotification(WaitNotification notification, void* userData);
    void SetReaderSpinHook(SpinHook hook, void* userData);
    // Seconds each side has slept.
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }

    // Writer side ----------------------------------------------------------------------------------
    // Space for size bytes aligned to alignment; may wait for the reader. Null (logged) when the value
    // can never fit (larger than the ring, or the buffer is read-only).
    // Alignments are powers of two.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        const uint32_t begin = alignment > 4 ? AlignUp(m_Writer.position, alignment) : m_Writer.position;
        const uint64_t end = uint64_t(begin) + ((uint64_t(size) + 3) & ~uint64_t(3));
        // The overflow path takes the region by value: handing it over by reference made every value
        // spill both to the stack, and those stores queued behind the stream's own.
        if (__builtin_expect(end > m_Writer.end, 0))
            return WriteOverflowPointer(begin, end);
        m_Writer.position = uint32_t(end);
        return m_Buffer + begin;
    }
    template<typename T>
    T* GetWritePointer()
    {
        return static_cast<T*>(GetWriteDataPointer(sizeof(T), alignof(T)));
    }
    template<typename T>
    void WriteValueType(const T& value)
    {
        if (void* target = GetWriteDataPointer(sizeof(T), alignof(T)))
            memcpy(target, &value, sizeof(T));
    }
    void WriteData(const void* bytes, uint32_t size)
    {
        if (void* target = GetWriteDataPointer(size, 4))
            memcpy(target, bytes, size);
    }
    // A recording (growable) stream has no reader thread: its submitted end is only this thread's
    // bound for reading the recording back, so it needs no fence and no signal.
    void WriteSubmitData()
    {
        if (m_Mode == kModeThreaded)
            SubmitToReader();
        else
            m_Submitted.value.store(m_Writer.position + m_Writer.base, std::memory_order_relaxed);
    }
    void SendWriteSignal();
    void WriteStreamingData(const void* bytes, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    void WriteStreamingData(DataProducer producer, void* userData, uint32_t alignment, uint32_t chunkSize);

    // Reader side ----------------------------------------------------------------------------------
    // The next size bytes aligned to alignment; may wait for the writer. Null (logged) when the data
    // can never come (past the end of a read-only or growable buffer, or larger than the ring).
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        const uint32_t begin = alignment > 4 ? AlignUp(m_Reader.position, alignment) : m_Reader.position;
        const uint64_t end = uint64_t(begin) + ((uint64_t(size) + 3) & ~uint64_t(3));
        if (__builtin_expect(end > m_Reader.end, 0))
            return ReadOverflowPointer(begin, end);
        m_Reader.position = uint32_t(end);
        return m_Buffer + begin;
    }
    template<typename T>
    const T* GetReadPointer()
    {
        return static_cast<const T*>(GetReadDataPointer(sizeof(T), alignof(T)));
    }
    // A value-initialised T when nothing can be read.
    template<typename T>
    T ReadValueType()
    {
        T value{};
        if (const void* source = GetReadDataPointer(sizeof(T), alignof(T)))
            memcpy(&value, source, sizeof(T));
        return value;
    }
    void ReadData(void* bytes, uint32_t size)
    {
        if (const void* source = GetReadDataPointer(size, 4))
            memcpy(bytes, source, size);
    }
    void ReadReleaseData();
    // Bytes the reader has read since its last release (only the reader's own thread asks).
    uint32_t GetUnreleasedReadBytes() const
    {
        return m_Reader.position + m_Reader.base - m_Released.value.load(std::memory_order_relaxed);
    }
    void SendReadSignal();
    bool HasDataToRead() const;
    // A value or bulk write since the stream was made or reset could not be given room: the
    // stream lacks bytes its writer meant to write.
    bool HasFailedWrite() const { return m_WriteFailed; }
    // Writer and reader pass the same size, alignment and chunk size. A null destination skips.
    uint32_t ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    uint32_t ReadStreamingData(DataConsumer consumer, void* userData, uint32_t alignment, uint32_t chunkSize);

    // Starts the stream's absolute positions at base instead of 0 (only right after Create), so that
    // the 4 GiB wrap of the positions can be exercised.
    void SetStreamBaseForTesting(uint32_t base);

private:
    struct BufferState
    {
        uint32_t position = 0; // within the buffer
        uint32_t end = 0;      // end of the region this side may use without checking
        uint32_t base = 0;     // absolute position of the buffer start
    };
    struct alignas(64) SharedPosition
    {
        std::atomic<uint32_t> value{0};
    };

    static uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
    // Both may move begin and end (wrapping to the buffer start) and may wait; false when the
    // value can never fit.
    bool HandleWriteOverflow(uint32_t& begin, uint64_t& end);
    bool HandleReadOverflow(uint32_t& begin, uint64_t& end);
    // The value calls' slow paths: the region past this side's end, after the overflow handling;
    // null when it can never be had.
    void* WriteOverflowPointer(uint32_t begin, uint64_t end);
    const void* ReadOverflowPointer(uint32_t begin, uint64_t end);
    // Reserves a region with the value rules and returns its begin, or false.
    bool ReserveWrite(uint32_t size, uint32_t alignment, uint32_t& begin);
    // Publishes the written data to the reader thread and wakes it if it sleeps.
    void SubmitToReader();
    bool ReserveRead(uint32_t size, uint32_t alignment, uint32_t& begin);
    // Drops the reader's copies of the lines it has read whole since the last call.
    void EvictReadLines();
    void UpdateWriteEnd(uint32_t released);
    void UpdateReadEnd(uint32_t submitted);
    void ResetState();

    Mode m_Mode = kModeReadOnly;
    uint8_t* m_Buffer = nullptr;
    uint32_t m_BufferSize = 0;
    uint32_t m_GrowStep = kDefaultGrowStep;
    uint32_t m_SpinCount = kDefaultSpinCount;
    PlatformSemaphore m_ReadSemaphore;  // the writer sleeps on it
    PlatformSemaphore m_WriteSemaphore; // the reader sleeps on it
    std::atomic<int32_t> m_WriterWaiting{0};
    std::atomic<int32_t> m_ReaderWaiting{0};
    double m_ReaderWaitTime = 0.0;
    double m_WriterWaitTime = 0.0;
    WaitNotification m_ReaderWaitNotification = nullptr;
    void* m_ReaderWaitUserData = nullptr;
    WaitNotification m_WriterWaitNotification = nullptr;
    void* m_WriterWaitUserData = nullptr;
    SpinHook m_ReaderSpinHook = nullptr;
    void* m_ReaderSpinUserData = nullptr;
    // Each side's state and each published position has a cache line to itself: the side that
    // writes one must not lose the line to the other side's reads of its neighbours (a waiting
    // reader reads its spin hook on every spin).
    SharedPosition m_Released;  // reader position + reader base, published
    SharedPosition m_Submitted; // writer position + writer base, published
    alignas(64) BufferState m_Reader;
    uint32_t m_ReaderEvicted = 0; // start of the lines the reader may still hold (64-byte aligned)
    bool m_WriteFailed = false;   // the writer's; see HasFailedWrite
    bool m_EvictReadLines = false; // a threaded ring small enough to be in the reader's caches a lap later
    alignas(64) BufferState m_Writer;
    [[maybe_unused]] char m_WriterLineEnd[64 - sizeof(BufferState)];
};
