#pragma once
// The WebSocket host's message buffers: cut from at most 32 fixed-size blocks by a bump of the
// block's cursor, with no lock. A block is cut again from its start once every buffer cut from it
// is released, so a buffer held a long time (a message the caller has not taken yet) keeps only
// its own block from being reused. A block's memory is taken on its first use and kept until the
// allocator goes.
//
// Any thread may allocate and release (the caller's thread cuts buffers for sending that the
// network thread releases, the network thread those it receives). Buffers are 16-byte aligned.
#include <atomic>
#include <cstdint>

namespace SKIV
{
class WebSocketAllocator
{
public:
    static constexpr uint32_t kMaxBlocks = 32;

    // blockSize: the largest buffer (rounded up to 16 bytes); at most kMaxBlocks blocks.
    WebSocketAllocator(uint32_t blockSize, uint32_t blockCount = kMaxBlocks);
    ~WebSocketAllocator();
    WebSocketAllocator(const WebSocketAllocator&) = delete;
    WebSocketAllocator& operator=(const WebSocketAllocator&) = delete;

    // Null when size is 0 or above the block size, when every block holds too much that is still
    // in use, or when the system has no memory for a new block.
    uint8_t* Allocate(uint32_t size);
    // A buffer this allocator cut (null does nothing); false, with nothing changed, for another
    // pointer.
    bool Deallocate(const uint8_t* buffer);
    bool Contains(const void* buffer) const { return BlockOf(buffer) >= 0; }

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBlockCount() const { return m_BlockCount; }
    // Blocks whose memory has been taken, and buffers not released yet.
    uint32_t GetBlocksInUse() const;
    uint32_t GetLiveBuffers() const;

private:
    struct Block
    {
        std::atomic<uint8_t*> memory{nullptr};
        // Bytes cut so far in the upper half, live buffers in the lower: one word, so that a
        // block is reset only while nothing of it is live.
        std::atomic<uint64_t> state{0};
    };
    uint8_t* CutFrom(uint32_t index, uint32_t size);
    int BlockOf(const void* buffer) const;

    uint32_t m_BlockSize;
    uint32_t m_BlockCount;
    // Where the last buffer was cut: the next one tries there first.
    std::atomic<uint32_t> m_Current{0};
    Block m_Blocks[kMaxBlocks];
};
} // namespace SKIV
