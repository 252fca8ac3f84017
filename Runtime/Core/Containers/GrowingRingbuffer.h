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
#include <cstring>
#include <type_traits>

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
    bool Write(const void* data, uint32_t size)
    {
        if (uint8_t* slot = BeginUsualWrite(size))
        {
            memcpy(slot, data, size);
            EndUsualWrite(size);
            return true;
        }
        return WriteOnCurrentPositions(data, size);
    }
    // Writer: appends value as one record of sizeof(T) bytes.
    template<class T>
    bool WriteValue(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "records are copied as they are");
        if (uint8_t* slot = BeginUsualWrite(uint32_t(sizeof(T))))
        {
            CopyInWords(slot, &value, sizeof(T));
            EndUsualWrite(uint32_t(sizeof(T)));
            return true;
        }
        return WriteOnCurrentPositions(&value, uint32_t(sizeof(T)));
    }

    // Reader: the bytes readable at once from the head block (within one block, up to the writer's
    // position), with data pointing at the first; 0 when nothing is there yet. A call that has
    // read everything it last saw and whose last looks found little waits up to 64 pause hints
    // before it looks again (see WaitBeforeLooking); it never answers 0 without looking.
    uint32_t GetReadable(const void*& data)
    {
        // The usual case inline: bytes up to the writer's position as last seen are still unread.
        if (Block* head = m_Head)
        {
            const uint32_t read = head->read.load(std::memory_order_relaxed);
            if (m_SeenWrite != read)
            {
                const uint32_t offset = read & (head->size - 1);
                data = head->data + offset;
                const uint32_t toEnd = head->size - offset;
                return m_SeenWrite - read < toEnd ? m_SeenWrite - read : toEnd;
            }
        }
        return GetReadableOnCurrentPositions(data);
    }
    // Reader: consumes bytes at the head (a record, or padding), at most what GetReadable answered.
    void ReadAdvance(uint32_t bytes)
    {
        Block* head = m_Head;
        if (head == nullptr || bytes == 0)
            return;
        const uint32_t read = head->read.load(std::memory_order_relaxed) + bytes;
        head->read.store(read, std::memory_order_release);
        m_Consumed.store(m_Consumed.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
        // Only a block read up to the writer's seen position can be one the writer has left.
        if (read == m_SeenWrite)
            RetireHeadIfLeftInternal();
    }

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

    // Writer, the usual case: the reader's positions only grow, so the room they showed when last
    // seen is still there; the place for size bytes beyond which room remains, without padding and
    // within the maximum, or null. EndUsualWrite publishes the record put there.
    uint8_t* BeginUsualWrite(uint32_t size) const
    {
        const Block* tail = m_Tail;
        if (tail == nullptr || size == 0)
            return nullptr;
        const uint32_t write = tail->write.load(std::memory_order_relaxed);
        const uint32_t offset = write & (tail->size - 1);
        const uint32_t seenUsed = m_Written.load(std::memory_order_relaxed) - m_SeenConsumed;
        if (tail->size - (write - m_SeenRead) > size && tail->size - offset >= size && seenUsed <= m_MaxSize &&
            m_MaxSize - seenUsed >= size)
            return tail->data + offset;
        return nullptr;
    }
    void EndUsualWrite(uint32_t size)
    {
        // Counted before the position is published, so the reader never takes more than is counted.
        m_Written.store(m_Written.load(std::memory_order_relaxed) + size, std::memory_order_release);
        m_Tail->write.store(m_Tail->write.load(std::memory_order_relaxed) + size, std::memory_order_release);
    }

    // Copies a record the caller has usually just built, in 8-byte words (then 4, 2, 1): copied
    // in wider pieces than it was stored in, it could not be read back from the store queue, and
    // the reading load would wait until every store before it, those into the ring included, had
    // left the core. Each word passes through a register of its own.
    static void CopyInWords(uint8_t* target, const void* source, size_t size)
    {
        const uint8_t* from = static_cast<const uint8_t*>(source);
        size_t i = 0;
        for (; i + 8 <= size; i += 8)
            CopyWord<uint64_t>(target + i, from + i);
        if (i + 4 <= size)
        {
            CopyWord<uint32_t>(target + i, from + i);
            i += 4;
        }
        if (i + 2 <= size)
        {
            CopyWord<uint16_t>(target + i, from + i);
            i += 2;
        }
        if (i < size)
            target[i] = from[i];
    }
    template<class Word>
    static void CopyWord(uint8_t* target, const uint8_t* source)
    {
        Word word;
        memcpy(&word, source, sizeof(word));
        __asm__("" : "+r"(word)); // one register move, not merged into a vector one
        memcpy(target, &word, sizeof(word));
    }

    Block* CreateBlock(uint32_t size);
    void DestroyBlock(Block* block);
    // Writer: links a block of the next power of two not below the capacity after the tail.
    void AppendBlock();
    // Reader: frees the head when it is fully read and the writer has moved past it; true when it did.
    bool RetireHeadIfLeftInternal();
    // The two sides' other cases, decided on the other side's current positions: near a block's end
    // (padding), at the maximum size, a full block, or everything seen already read.
    bool WriteOnCurrentPositions(const void* data, uint32_t size);
    uint32_t GetReadableOnCurrentPositions(const void*& data);
    // Reader: before looking at the writer's position again, waits kFirstLookPauses * 2^(k-1)
    // pause hints, k the close looks counted (none while k is 0); a look is close when it finds
    // nothing or less than 1/kCloseLookFraction of the block. A close look adds one to k (at most
    // kMaxLookShift + 1), any other takes one off.
    void WaitBeforeLooking();
    void CountLook(bool close);
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    static constexpr uint32_t kFirstLookPauses = 4;
    static constexpr uint32_t kMaxLookShift = 4;
    static constexpr uint32_t kCloseLookFraction = 8;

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
    uint32_t m_CloseLooks = 0;
};

namespace RingbufferTemplates
{
// Writer: appends value as one record of sizeof(T) bytes; true when written.
template<class T>
bool WriteValueToRingBuffer(GrowingRingbuffer& buffer, const T& value)
{
    return buffer.WriteValue(value);
}
} // namespace RingbufferTemplates
