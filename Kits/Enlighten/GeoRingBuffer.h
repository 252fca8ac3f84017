#pragma once
// A bounded queue of variable-sized commands with one writer and one reader, each command kept in
// one contiguous block of the ring. The writer opens a WriteContext for a command's size, constructs
// the command in the memory it provides and publishes it by destroying the context; the reader opens
// a ReadContext, runs and destroys the command it finds and frees its block by destroying that
// context. Blocks are published and read in order.
//
// A full ring makes the writer wait until the reader has freed enough: a write context always
// provides its memory, except for a command that could never fit (larger than GetMaxCommandSize())
// and after Close, where GetPtr() is null. One writer thread and one reader thread at a time; the
// counters may be read from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Geo
{
class RingBuffer
{
public:
    // Blocks and commands lie on this boundary.
    static constexpr size_t kAlignment = 16;

    // capacity is rounded up to kAlignment; a ring whose memory cannot be had holds nothing (every
    // write context's pointer is null).
    explicit RingBuffer(size_t capacity);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    bool IsValid() const { return m_Memory != nullptr; }
    size_t GetCapacity() const { return m_Capacity; }
    // The largest command a write context can provide for.
    size_t GetMaxCommandSize() const { return m_Capacity > kHeaderSize ? m_Capacity - kHeaderSize : 0; }

    // Writers waiting or to come get null, and a waiting reader returns with nothing.
    void Close();
    // Bytes held by published (or reserved) commands.
    size_t GetUsedBytes() const;
    // How many times a writer found the ring full and waited.
    uint64_t GetNumFullWaits() const;
    // Waits until a writer has waited on a full ring `count` times in all; false when the time ran out.
    bool WaitForFullWaits(uint64_t count, std::chrono::milliseconds timeout) const;

    class WriteContext
    {
    public:
        WriteContext(RingBuffer& ring, size_t size);
        // Publishes the command to the reader.
        ~WriteContext();
        WriteContext(const WriteContext&) = delete;
        WriteContext& operator=(const WriteContext&) = delete;
        // Room for `size` bytes on a kAlignment boundary; null as the header says.
        void* GetPtr() const { return m_Ptr; }

    private:
        RingBuffer& m_Ring;
        void* m_Ptr = nullptr;
        size_t m_Size = 0;
        size_t m_Block = 0;
        size_t m_Padding = 0;
    };

    class ReadContext
    {
    public:
        // With wait, blocks until a command is published or the ring is closed.
        explicit ReadContext(RingBuffer& ring, bool wait = false);
        // Frees the command's block; the reader has destroyed the command by then.
        ~ReadContext();
        ReadContext(const ReadContext&) = delete;
        ReadContext& operator=(const ReadContext&) = delete;
        // The oldest published command, or null when there is none.
        void* GetPtr() const { return m_Ptr; }
        // The size its writer asked for.
        size_t GetSize() const { return m_Size; }

    private:
        RingBuffer& m_Ring;
        void* m_Ptr = nullptr;
        size_t m_Size = 0;
        size_t m_Block = 0;
    };

private:
    // Each block starts with its size and whether it only pads the ring's end.
    struct Header
    {
        uint64_t m_Block;
        uint32_t m_Size;
        uint32_t m_Padding;
    };
    static constexpr size_t kHeaderSize = 16;
    static_assert(sizeof(Header) == kHeaderSize);

    Header* HeaderAt(uint64_t position) const;

    unsigned char* m_Memory = nullptr;
    size_t m_Capacity = 0;
    mutable std::mutex m_Mutex;
    std::condition_variable m_SpaceFreed;
    std::condition_variable m_Published;
    mutable std::condition_variable m_WriterWaited;
    // Bytes ever published by the writer and ever freed by the reader; their difference is in use.
    uint64_t m_Written = 0;
    uint64_t m_Read = 0;
    uint64_t m_FullWaits = 0;
    bool m_Closed = false;
};
} // namespace Geo
