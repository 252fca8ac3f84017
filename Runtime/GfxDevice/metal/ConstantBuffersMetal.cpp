#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"

namespace metal
{
void ConstantBuffersMetal::Clear()
{
    for (int i = 0; i < kMaxBuffers; ++i)
    {
        if (m_Buffers[i] != nullptr)
            m_Api.ReleaseBuffer(m_Buffers[i]);
        m_Buffers[i] = nullptr;
        m_BufferFrames[i] = 0;
    }
    m_BufferCount = kInitialBuffers;
    m_CurrentIndex = 0;
    m_Contents = nullptr;
    m_CurrentOffset = 0;
    ForgetAllocations();
    m_BlockSize = 0;
    m_StatsFrames = 0;
    m_MinFreeBuffers = kMaxBuffers;
    m_CopySource = nullptr;
    m_BufferSpanCount = 0;
    m_Oversized = false;
    ++m_Layout;
}

void ConstantBuffersMetal::Reset()
{
    // The block waiting for its copy is left behind with the buffer.
    m_CopySource = nullptr;
    PrepareNewBuffer();
    ForgetAllocations();
    m_BlockSize = 0;
    m_BufferSpanCount = 0;
    ++m_Layout;
}

bool ConstantBuffersMetal::IsFree(int index) const
{
    return m_Buffers[index] != nullptr && m_BufferFrames[index] <= g_SafeFrame.load();
}

void ConstantBuffersMetal::PrepareNewBuffer()
{
    int i = (m_CurrentIndex + 1) % m_BufferCount;
    const bool made = !IsFree(i);
    if (m_Buffers[i] == nullptr)
    {
        // An empty slot takes the new buffer in place: growing past it would leave the empty
        // slots of the start in the ring for ever.
        m_Buffers[i] = m_Api.NewBuffer(nullptr, kBufferSize);
    }
    else if (!IsFree(i))
    {
        // A busy buffer keeps its place behind the new one.
        InsertBufferIfPossible(i);
        // At the limit the ring lets go of a busy buffer; the command buffers using it hold it.
        if (m_Buffers[i] != nullptr)
            m_Api.ReleaseBuffer(m_Buffers[i]);
        m_Buffers[i] = m_Api.NewBuffer(nullptr, kBufferSize);
    }
    if (made && m_Buffers[i] != nullptr)
        m_Api.SetBufferLabel(m_Buffers[i], Format("ConstBuffer_%i", int(g_FrameCounter.load())).c_str());
    m_CurrentIndex = i;
    m_BufferFrames[i] = g_FrameCounter.load();
    m_Contents = m_Buffers[i] != nullptr ? m_Api.GetContents(m_Buffers[i]) : nullptr;
    m_CurrentOffset = 0;
    // Without a buffer the draws that need constants are skipped (a busy buffer is never taken
    // instead); said once until a buffer can be had again.
    if (m_Contents == nullptr && !m_ReportedNoBuffer)
        ErrorString(Format("Metal: no constant buffer of %d bytes could be made; draws that need constants are "
                           "skipped until one can",
                           int(kBufferSize))
                        .c_str());
    m_ReportedNoBuffer = m_Contents == nullptr;
}

void ConstantBuffersMetal::ForgetAllocations()
{
    // A draw allocates a few entries of the tables: zeroing those alone is what keeps a block's
    // start cheap.
    if (m_AllocatedOverflow)
    {
        memset(m_Offsets, 0, sizeof(m_Offsets));
        memset(m_Sizes, 0, sizeof(m_Sizes));
    }
    else
        for (int i = 0; i < m_AllocatedCount; ++i)
        {
            m_Offsets[m_Allocated[i] / kBindIndices][m_Allocated[i] % kBindIndices] = 0;
            m_Sizes[m_Allocated[i] / kBindIndices][m_Allocated[i] % kBindIndices] = 0;
        }
    m_AllocatedCount = 0;
    m_AllocatedOverflow = false;
}

void ConstantBuffersMetal::BeginAllocConstants()
{
    // The copied-forward block is skipped unused: no draw reads it.
    m_CopySource = nullptr;
    m_Oversized = false;
    m_CurrentOffset += m_BlockSize;
    ForgetAllocations();
    m_BlockSize = 0;
    m_BufferSpanCount = 0;
}

void ConstantBuffersMetal::AllocConstantSpace(int stage, int size, int bindIndex)
{
    if (stage < 0 || stage >= kStages || bindIndex < 0 || bindIndex >= kBindIndices || size < 0 || m_Oversized)
        return;
    // Sizes come from the shader asset: a block that no ring buffer holds would be written past
    // the buffer's end.
    if (int64_t(m_BlockSize) + size > kBufferSize)
    {
        m_Oversized = true;
        return;
    }
    m_Offsets[stage][bindIndex] = m_BlockSize;
    m_Sizes[stage][bindIndex] = size;
    if (m_AllocatedCount < kStages * kBindIndices)
        m_Allocated[m_AllocatedCount++] = uint8_t(stage * kBindIndices + bindIndex);
    else
        m_AllocatedOverflow = true;
    // Past the table's room the last span grows over the rest, alignment and all.
    if (size > 0 && m_BufferSpanCount < kStages * kBindIndices)
        m_BufferSpans[m_BufferSpanCount++] = BlockSpan{m_BlockSize, m_BlockSize + size};
    else if (size > 0)
        m_BufferSpans[m_BufferSpanCount - 1].end = m_BlockSize + size;
    m_BlockSize = (m_BlockSize + size + 255) & ~255;
}

void ConstantBuffersMetal::EndAllocConstants()
{
    ++m_Layout;
    if (m_Oversized)
    {
        if (!m_ReportedOversized)
            ErrorString(Format("Metal: the constant buffers of a draw need more than the %d bytes of a constant "
                               "buffer; their values are not written",
                               int(kBufferSize))
                            .c_str());
        m_ReportedOversized = true;
        ForgetAllocations();
        m_BlockSize = 0;
        m_BufferSpanCount = 0;
        return;
    }
    m_BlockSize = (m_BlockSize + 255) & ~255;
    if (m_CurrentOffset + m_BlockSize > kBufferSize)
    {
        if (BufferHandle buffer = GetCurrentBuffer())
            m_Api.DidModifyRange(buffer, 0, size_t(m_CurrentOffset));
        PrepareNewBuffer();
    }
}

void ConstantBuffersMetal::CopyPreviousBlockForNewDrawCall()
{
    if (m_BlockSize <= 0 || m_Contents == nullptr)
        return;
    // The previous block must hold its bytes before it is copied from.
    FinishCopy();
    const int previous = m_CurrentOffset;
    const uint8_t* source = m_Contents + previous;
    m_CurrentOffset = previous + m_BlockSize;
    if (m_CurrentOffset + m_BlockSize > kBufferSize)
    {
        if (BufferHandle buffer = GetCurrentBuffer())
            m_Api.DidModifyRange(buffer, 0, size_t(m_CurrentOffset));
        // The old buffer stays alive in the ring (or with its command buffers) until copied from;
        // the copy is made now, as the buffer may be the one reused.
        PrepareNewBuffer();
        if (m_Contents != nullptr)
            memmove(m_Contents + m_CurrentOffset, source, size_t(m_BlockSize));
        return;
    }
    m_CopySource = source;
}

void ConstantBuffersMetal::CopyWhole()
{
    memcpy(m_Contents + m_CurrentOffset, m_CopySource, size_t(m_BlockSize));
    m_CopySource = nullptr;
}

void ConstantBuffersMetal::CopyForwardOnly(const BlockSpan* spans, size_t count, uint32_t layout)
{
    if (m_CopySource == nullptr)
        return;
    if (layout != m_Layout)
        return CopyWhole();
    uint8_t* block = m_Contents + m_CurrentOffset;
    for (size_t i = 0; i < count; ++i)
        memcpy(block + spans[i].begin, m_CopySource + spans[i].begin, size_t(spans[i].end - spans[i].begin));
    m_CopySource = nullptr;
}

int ConstantBuffersMetal::GetBlockOffset(int stage, int bindIndex) const
{
    if (stage < 0 || stage >= kStages || bindIndex < 0 || bindIndex >= kBindIndices)
        return 0;
    return m_Offsets[stage][bindIndex];
}

int ConstantBuffersMetal::GetAllocatedSize(int stage, int bindIndex) const
{
    if (stage < 0 || stage >= kStages || bindIndex < 0 || bindIndex >= kBindIndices || m_Oversized)
        return 0;
    return m_Sizes[stage][bindIndex];
}

uint8_t* ConstantBuffersMetal::GetConstants(int stage, int bindIndex)
{
    if (m_Contents == nullptr || m_Oversized || stage < 0 || stage >= kStages || bindIndex < 0 ||
        bindIndex >= kBindIndices)
        return nullptr;
    FinishCopy();
    return m_Contents + m_CurrentOffset + m_Offsets[stage][bindIndex];
}

void ConstantBuffersMetal::Sync()
{
    FinishCopy();
    if (BufferHandle buffer = GetCurrentBuffer())
        m_Api.DidModifyRange(buffer, 0, size_t(m_CurrentOffset + m_BlockSize));
    ProcessUnusedBufferStats();
}

void ConstantBuffersMetal::Sync(size_t length)
{
    FinishCopy();
    if (BufferHandle buffer = GetCurrentBuffer())
        m_Api.DidModifyRange(buffer, 0, std::min<size_t>(length, kBufferSize));
}

void ConstantBuffersMetal::InsertBufferIfPossible(int index)
{
    if (m_BufferCount >= kMaxBuffers || index < 0 || index > m_BufferCount)
        return;
    for (int j = m_BufferCount; j > index; --j)
    {
        m_Buffers[j] = m_Buffers[j - 1];
        m_BufferFrames[j] = m_BufferFrames[j - 1];
    }
    ++m_BufferCount;
    m_Buffers[index] = nullptr;
    m_BufferFrames[index] = 0;
}

int ConstantBuffersMetal::GetFreeBuffersNum() const
{
    int free = 0;
    for (int k = 0; k < m_BufferCount; ++k)
        if (IsFree((m_CurrentIndex + k) % m_BufferCount))
            ++free;
    return free;
}

void ConstantBuffersMetal::EraseBuffer(int index)
{
    BufferHandle erased = m_Buffers[index];
    for (int j = index; j < m_BufferCount - 1; ++j)
    {
        m_Buffers[j] = m_Buffers[j + 1];
        m_BufferFrames[j] = m_BufferFrames[j + 1];
    }
    --m_BufferCount;
    m_Buffers[m_BufferCount] = nullptr;
    m_BufferFrames[m_BufferCount] = 0;
    if (erased != nullptr)
        m_Api.ReleaseBuffer(erased);
}

void ConstantBuffersMetal::ProcessUnusedBufferStats()
{
    m_MinFreeBuffers = std::min(m_MinFreeBuffers, GetFreeBuffersNum());
    if (++m_StatsFrames < 60)
        return;
    if (m_MinFreeBuffers >= 2)
    {
        const int count = std::max(1, (m_MinFreeBuffers - 1) / 3);
        for (int n = 0; n < count && m_BufferCount > 1; ++n)
        {
            const int j = (m_CurrentIndex + 1) % m_BufferCount;
            EraseBuffer(j);
            if (j < m_CurrentIndex)
                --m_CurrentIndex;
        }
    }
    m_StatsFrames = 0;
    m_MinFreeBuffers = kMaxBuffers;
}
} // namespace metal
