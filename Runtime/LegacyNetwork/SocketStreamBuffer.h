#pragma once
// The byte ring of a socket stream: it grows by appending blocks instead of copying: each new block is as large
// as all the blocks before it together (1024, 2048, 4096, ...), up to the buffer's maximum content.
// One producer and one consumer, on any threads: the producer writes at the write block and
// appends, the consumer reads at the read block and frees blocks it has read; counters are atomic,
// so the two sides share no lock.
//
// (The record ring of Core/Containers pads records to keep them whole; a stream needs every byte
// span, so it has this ring of its own.)
// Notification: WaitForData (producer side's consumer) and WaitForSpace (the consumer side's
// producer) block on a semaphore until the other side commits, or until ReleaseWaiters, after
// which no wait blocks again.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"

class SocketStreamBuffer
{
public:
    static const uint32_t kInitialBlockSize = 1024;

    explicit SocketStreamBuffer(uint32_t maximumContent, MemLabelIdentifier label = kMemNetwork);
    ~SocketStreamBuffer();
    SocketStreamBuffer(const SocketStreamBuffer&) = delete;
    SocketStreamBuffer& operator=(const SocketStreamBuffer&) = delete;

    // Producer: where the next bytes go and how many fit there in one span (0 when full).
    uint8_t* WritePtr(uint32_t* contiguous);
    void WritePtrUpdate(uint8_t* pointer, uint32_t count);
    // Consumer: where the next bytes to read are and how many lie there in one span.
    const uint8_t* ReadPtr(uint32_t* contiguous);
    void ReadPtrUpdate(const uint8_t* pointer, uint32_t count);

    uint32_t GetSize() const { return m_Content.load(); }
    uint32_t GetFreeSize() const { return m_MaximumContent - m_Content.load(); }
    uint32_t GetCapacity() const { return m_Capacity.load(); }
    uint32_t GetMaximumContent() const { return m_MaximumContent; }
    bool IsEmpty() const { return GetSize() == 0; }
    bool IsFull() const { return GetSize() >= m_MaximumContent; }

    // Block until something is held (or space is free), or the waiters are released.
    void WaitForData();
    void WaitForSpace();
    // Wakes every waiter; later waits return at once.
    void ReleaseWaiters();

private:
    struct Block
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        std::atomic<uint32_t> read{0};
        std::atomic<uint32_t> write{0};
        std::atomic<Block*> next{nullptr};
    };
    struct WaitPair
    {
        std::atomic<bool> neverWait{false};
        std::atomic<bool> signalled{true};
        PlatformSemaphore semaphore;
    };

    Block* NewBlock(uint32_t size);
    void FreeBlock(Block* block);
    // The producer moves on when its block is full and the maximum allows more.
    void GrowIfFull();
    // The consumer moves on from a block the producer has left once it is read.
    void AdvanceIfDrained();
    void Wait(WaitPair& pair, bool (SocketStreamBuffer::*mustWait)() const);
    bool NothingHeld() const { return m_Content.load() == 0; }
    bool NoSpace() const { return m_Content.load() >= m_MaximumContent; }

    const uint32_t m_MaximumContent;
    const MemLabelIdentifier m_Label;
    std::atomic<uint32_t> m_Capacity{0};
    std::atomic<uint32_t> m_Content{0};
    Block* m_ReadBlock = nullptr;
    Block* m_WriteBlock = nullptr;
    WaitPair m_Data;
    WaitPair m_Space;
};
