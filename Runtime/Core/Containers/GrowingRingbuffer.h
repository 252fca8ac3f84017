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
// them, and the writer reuses bytes only after the reader has finished with them.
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
    uint32_t GetUsed() const { return m_Used.load(std::memory_order_acquire); }
    // Sum of the sizes of the blocks in the chain; any thread (a snapshot).
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    uint32_t GetMaxSize() const { return m_MaxSize; }
    uint32_t GetBlockSize() const { return m_BlockSize; }

    // Frees every block; only while neither side runs. Writes fail afterwards, reads find nothing.
    void FreeAllBlocks();

private:
    struct Block
    {
        uint8_t* data;
        bool ownsData;
        MemLabelIdentifier label;
        uint32_t size;
        std::atomic<uint32_t> read;
        std::atomic<uint32_t> write;
        std::atomic<Block*> next;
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
    std::atomic<uint32_t> m_Used{0};
    Block* m_Head = nullptr; // reader's
    Block* m_Tail = nullptr; // writer's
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
