#pragma once
// Every draw's shader constants live in one ring of 2 MiB Metal buffers. A draw gets a block of the
// current buffer holding each of its constant buffers at a 256-byte aligned offset; before the next
// draw the block is copied forward, so an encoded draw's constants are never written again and
// only changed values need writing. A buffer is reused once the GPU completed the frame that last
// made it current; the ring grows (up to 128) when none is free and shrinks when buffers stay idle.
// Within a buffer the copy forward is made when the new block is first reached (written, bound or
// published), so that a caller about to write parts of it copies only the rest.
// Device thread only.
#include <cstdint>

#include "Runtime/GfxDevice/metal/MetalApi.h"

namespace metal
{
class ConstantBuffersMetal
{
public:
    enum
    {
        kBufferSize = 2097152,
        kMaxBuffers = 128,
        kInitialBuffers = 4,
        kStages = 6,
        kBindIndices = 31
    };

    explicit ConstantBuffersMetal(MetalApi& api) : m_Api(api) {}
    ~ConstantBuffersMetal() { Clear(); }
    ConstantBuffersMetal(const ConstantBuffersMetal&) = delete;
    ConstantBuffersMetal& operator=(const ConstantBuffersMetal&) = delete;

    void Clear();
    // At the start of each frame's rendering: a buffer the GPU is done with, an empty block.
    void Reset();
    void BeginAllocConstants();
    void AllocConstantSpace(int stage, int size, int bindIndex);
    void EndAllocConstants();
    void CopyPreviousBlockForNewDrawCall();
    // A range of the block, in bytes from its start.
    struct BlockSpan
    {
        int32_t begin, end;
    };
    // Completes a pending copy forward for a caller that writes every byte of the constant buffers
    // (GetBufferSpans) outside the given spans before anything reads them: only those spans
    // (sorted, disjoint, inside the block) are copied, and the alignment between the buffers,
    // which no draw reads, is not. With another layout than the one given (GetLayout) the whole
    // block is copied.
    void CopyForwardOnly(const BlockSpan* spans, size_t count, uint32_t layout);
    // Changes whenever the block's constant buffers may have moved.
    uint32_t GetLayout() const { return m_Layout; }
    // Where a stage's constant buffer starts in the block (0 for one not allocated).
    int GetBlockOffset(int stage, int bindIndex) const;
    // The bytes reserved there (0 for one not allocated). Two buffers of a stage stored with one
    // bind index share the room of the later: a writer bounds its offsets by this, not by its own
    // buffer's stored size, or it would write past the block.
    int GetAllocatedSize(int stage, int bindIndex) const;
    // The bytes of the block that draws read (each allocated constant buffer's), by offset.
    const BlockSpan* GetBufferSpans() const { return m_BufferSpans; }
    int GetBufferSpanCount() const { return m_BufferSpanCount; }
    // Binds the block's part of a stage's constant buffer at Metal buffer index = bindIndex, through
    // the device's filtered binder. (A template only so that each draw's binds are inlined where the
    // device is known.)
    template<class Device>
    void BindBuffer(Device& device, int stage, int bindIndex)
    {
        BufferHandle buffer = GetCurrentBuffer();
        if (buffer == nullptr || m_Oversized || stage < 0 || stage >= kStages || bindIndex < 0 ||
            bindIndex >= kBindIndices)
            return;
        // What the GPU reads must be there by the commit.
        FinishCopy();
        const int target = stage == 1 ? 1 : stage == 2 ? 2 : 0;
        device.SetBufferFiltered(target, buffer, size_t(m_CurrentOffset + m_Offsets[stage][bindIndex]), bindIndex);
    }
    // Publishes what this frame wrote; once a frame, before its commit.
    void Sync();
    // Publishes bytes 0 .. length of the current buffer.
    void Sync(size_t length);

    // Where the stage's constant buffer of the current draw starts; null without a buffer, and
    // while the bound programs' constant buffers need more than a ring buffer holds (an error,
    // once: their values are not written and nothing is bound).
    uint8_t* GetConstants(int stage, int bindIndex);
    // Where the current draw's block starts; null as GetConstants.
    uint8_t* GetBlock()
    {
        if (m_Contents == nullptr || m_Oversized)
            return nullptr;
        FinishCopy();
        return m_Contents + m_CurrentOffset;
    }
    int GetBlockSize() const { return m_BlockSize; }
    // True while the bound programs' constant buffers need more than a ring buffer holds.
    bool IsOversized() const { return m_Oversized; }
    // False when the current draw's constant buffers have no memory (no ring buffer could be
    // made): the draw is skipped rather than read constants it never got.
    bool HasConstantMemory() const { return m_BlockSize == 0 || m_Contents != nullptr; }
    int GetCurrentOffset() const { return m_CurrentOffset; }
    int GetBufferCount() const { return m_BufferCount; }
    int GetFreeBuffersNum() const;
    BufferHandle GetCurrentBuffer() const { return m_BufferCount > 0 ? m_Buffers[m_CurrentIndex] : nullptr; }

private:
    void PrepareNewBuffer();
    // Zeroes the offsets and sizes allocated since the last time.
    void ForgetAllocations();
    // Makes the copy forward the current block is waiting for.
    void FinishCopy()
    {
        if (m_CopySource != nullptr)
            CopyWhole();
    }
    void CopyWhole();
    void ProcessUnusedBufferStats();
    // Opens an empty slot at index, the later slots moving up, while the ring is below its limit.
    void InsertBufferIfPossible(int index);
    void EraseBuffer(int index);
    bool IsFree(int index) const;

    MetalApi& m_Api;
    int32_t m_CurrentOffset = 0;
    int32_t m_Offsets[kStages][kBindIndices] = {};
    int32_t m_Sizes[kStages][kBindIndices] = {};
    // The entries (stage * kBindIndices + bind index) those tables hold other than zero, unless
    // more were allocated than listed.
    uint8_t m_Allocated[kStages * kBindIndices] = {};
    int32_t m_AllocatedCount = 0;
    bool m_AllocatedOverflow = false;
    int32_t m_BlockSize = 0;
    BufferHandle m_Buffers[kMaxBuffers] = {};
    int32_t m_BufferCount = kInitialBuffers;
    uint8_t* m_Contents = nullptr;
    int32_t m_CurrentIndex = 0;
    uint32_t m_BufferFrames[kMaxBuffers] = {};
    int32_t m_StatsFrames = 0;
    int32_t m_MinFreeBuffers = kMaxBuffers;
    // The previous block, in the current buffer, that the current one is still to be a copy of.
    const uint8_t* m_CopySource = nullptr;
    uint32_t m_Layout = 0;
    bool m_Oversized = false;
    bool m_ReportedOversized = false;
    bool m_ReportedNoBuffer = false;
    // One per allocation, in block order; a later allocation of the same stage and index takes
    // the place of the earlier one, which stays listed (its bytes are then bound by none).
    BlockSpan m_BufferSpans[kStages * kBindIndices] = {};
    int32_t m_BufferSpanCount = 0;
};
} // namespace metal
