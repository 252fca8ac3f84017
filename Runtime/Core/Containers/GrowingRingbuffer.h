#pragma once
// A byte ring for exactly one writer thread and one reader thread that grows instead of waiting:
// a chain of blocks, each a power of two in size. The writer appends fixed-size records to the
// tail block, wrapping inside it while the reader keeps up; when the tail block is full it links a
// new block of at least the chain's capacity (so the capacity doubles) and moves on. The reader
// consumes from the head block and frees it once it is fully read and the writer has left it.
// Records never move and are never split: a record without contiguous room at the writer's place
// is preceded by padding, which the reader sees as fewer bytes than a record and skips.
//
// Positions and counts are atomics: a position is stored (release) only by its own side and loaded
// (acquire) by the other, so the bytes of a record are visible before the position that covers
// them, and the writer reuses bytes only after the reader has finished with them. Each side keeps
// the other's position as it last saw it and looks again only when that view runs out (the writer
// when the block looks full, the reader when it has read up to the seen position), and each side's
// positions and counters sit on cache lines of their own, so the two threads do not pass a line
// back and forth on every record.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class GrowingRingbuffer
{
public:
    enum : uint32_t
    {
        kUnlimitedSize = 0xFFFFFFFFu
    };

    // The first block has blockSize rounded up to a power of two.
    GrowingRingbuffer(MemLabelIdentifier label, uint32_t blockSize, uint32_t maxSize = kUnlimitedSize);
    ~GrowingRingbuffer();
    GrowingRingbuffer(const GrowingRingbuffer&) = delete;
    GrowingRingbuffer& operator=(const GrowingRingbuffer&) = delete;

    // Writer: appends one record of size bytes; false when the maximum size leaves no room (or the
    // blocks have been freed).
    bool Write(const void* data, uint32_t size);

    // Reader: the bytes readable at once from the head block (within one block, up to the writer's
    // position), with data pointing at the first; 0 when nothing is there yet.
    uint32_t GetReadable(const void*& data);
    // Reader: consumes bytes at the head (a record, or padding), at most what GetReadable answered.
    void ReadAdvance(uint32_t bytes);

    // Written and not yet consumed, padding included; any thread (a snapshot).
    uint32_t GetUsed() const
    {
        // Consumed first: what was written by then is at least that, so the difference never wraps.
        const uint32_t consumed = m_Consumed.load(std::memory_order_acquire);
        return m_Written.load(std::memory_order_acquire) - consumed;
    }
    // Sum of the sizes of the blocks in the chain; any thread (a snapshot).
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    uint32_t GetMaxSize() const { return m_MaxSize; }
    uint32_t GetBlockSize() const { return m_BlockSize; }

    // Frees every block; only while neither side runs. Writes fail afterwards, reads find nothing.
    void FreeAllBlocks();

private:
    // Two lines: the neighbouring-line prefetcher moves lines in pairs.
    static constexpr size_t kCacheLine = 128;

    struct Block
    {
        uint8_t* data;
        bool ownsData;
        MemLabelIdentifier label;
        uint32_t size;
        std::atomic<Block*> next;
        alignas(kCacheLine) std::atomic<uint32_t> write; // stored by the writer only
        alignas(kCacheLine) std::atomic<uint32_t> read;  // stored by the reader only
    };

    Block* CreateBlock(uint32_t size);
    void DestroyBlock(Block* block);
    // Writer: links a block of the next power of two not below the capacity after the tail.
    void AppendBlock();
    // Reader: frees the head when it is fully read and the writer has moved past it; true when it did.
    bool RetireHeadIfLeftInternal();

    uint32_t m_MaxSize;
    uint32_t m_BlockSize;
    MemLabelIdentifier m_Label;
    std::atomic<uint32_t> m_Capacity{0};
    // The writer's side: its block, the bytes it has written in all (padding included, wrapping),
    // and the reader's read position in that block and consumed count as it last saw them.
    alignas(kCacheLine) Block* m_Tail = nullptr;
    std::atomic<uint32_t> m_Written{0};
    uint32_t m_SeenRead = 0;
    uint32_t m_SeenConsumed = 0;
    // The reader's side: its block, the bytes it has consumed in all, and the writer's position in
    // that block as it last saw it.
    alignas(kCacheLine) Block* m_Head = nullptr;
    std::atomic<uint32_t> m_Consumed{0};
    uint32_t m_SeenWrite = 0;
};

namespace RingbufferTemplates
{
// Writer: appends value as one record of sizeof(T) bytes; true when written.
template<class T>
bool WriteValueToRingBuffer(GrowingRingbuffer& buffer, const T& value)
{
    return buffer.Write(&value, uint32_t(sizeof(T)));
}
} // namespace RingbufferTemplates
