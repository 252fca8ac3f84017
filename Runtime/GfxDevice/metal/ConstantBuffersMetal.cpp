#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"

#include <algorithm>
#include <cstring>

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
    memset(m_Offsets, 0, sizeof(m_Offsets));
    m_BlockSize = 0;
    m_StatsFrames = 0;
    m_MinFreeBuffers = kMaxBuffers;
}

void ConstantBuffersMetal::Reset()
{
    PrepareNewBuffer();
    memset(m_Offsets, 0, sizeof(m_Offsets));
    m_BlockSize = 0;
}

bool ConstantBuffersMetal::IsFree(int index) const
{
    return m_Buffers[index] != nullptr && m_BufferFrames[index] <= g_SafeFrame.load();
}

void ConstantBuffersMetal::PrepareNewBuffer()
{
    int i = (m_CurrentIndex + 1) % m_BufferCount;
    if (m_Buffers[i] == nullptr)
    {
        // An empty slot takes the new buffer in place: growing past it would leave the empty
        // slots of the start in the ring for ever.
        m_Buffers[i] = m_Api.NewBuffer(nullptr, kBufferSize);
    }
    else if (!IsFree(i))
    {
        // A busy buffer keeps its place behind the new one.
        if (m_BufferCount < kMaxBuffers)
        {
            for (int j = m_BufferCount; j > i; --j)
            {
                m_Buffers[j] = m_Buffers[j - 1];
                m_BufferFrames[j] = m_BufferFrames[j - 1];
            }
            ++m_BufferCount;
            m_Buffers[i] = nullptr;
        }
        // At the limit the ring lets go of a busy buffer; the command buffers using it hold it.
        if (m_Buffers[i] != nullptr)
            m_Api.ReleaseBuffer(m_Buffers[i]);
        m_Buffers[i] = m_Api.NewBuffer(nullptr, kBufferSize);
    }
    m_CurrentIndex = i;
    m_BufferFrames[i] = g_FrameCounter.load();
    m_Contents = m_Buffers[i] != nullptr ? m_Api.GetContents(m_Buffers[i]) : nullptr;
    m_CurrentOffset = 0;
}

void ConstantBuffersMetal::BeginAllocConstants()
{
    m_CurrentOffset += m_BlockSize;
    memset(m_Offsets, 0, sizeof(m_Offsets));
    m_BlockSize = 0;
}

void ConstantBuffersMetal::AllocConstantSpace(int stage, int size, int bindIndex)
{
    if (stage < 0 || stage >= kStages || bindIndex < 0 || bindIndex >= kBindIndices || size < 0)
        return;
    m_Offsets[stage][bindIndex] = m_BlockSize;
    m_BlockSize = (m_BlockSize + size + 255) & ~255;
}

void ConstantBuffersMetal::EndAllocConstants()
{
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
    const int previous = m_CurrentOffset;
    const uint8_t* source = m_Contents + previous;
    m_CurrentOffset = previous + m_BlockSize;
    if (m_CurrentOffset + m_BlockSize > kBufferSize)
    {
        if (BufferHandle buffer = GetCurrentBuffer())
            m_Api.DidModifyRange(buffer, 0, size_t(m_CurrentOffset));
        // The old buffer stays alive in the ring (or with its command buffers) until copied from.
        PrepareNewBuffer();
    }
    if (m_Contents != nullptr)
        memmove(m_Contents + m_CurrentOffset, source, size_t(m_BlockSize));
}

uint8_t* ConstantBuffersMetal::GetConstants(int stage, int bindIndex)
{
    if (m_Contents == nullptr || stage < 0 || stage >= kStages || bindIndex < 0 || bindIndex >= kBindIndices)
        return nullptr;
    return m_Contents + m_CurrentOffset + m_Offsets[stage][bindIndex];
}

void ConstantBuffersMetal::BindBuffer(GfxDeviceMetal& device, int stage, int bindIndex)
{
    BufferHandle buffer = GetCurrentBuffer();
    if (buffer == nullptr || stage < 0 || stage >= kStages || bindIndex < 0 || bindIndex >= kBindIndices)
        return;
    const int target = stage == 1 ? 1 : stage == 2 ? 2 : 0;
    device.SetBufferFiltered(target, buffer, size_t(m_CurrentOffset + m_Offsets[stage][bindIndex]), bindIndex);
}

void ConstantBuffersMetal::Sync()
{
    if (BufferHandle buffer = GetCurrentBuffer())
        m_Api.DidModifyRange(buffer, 0, size_t(m_CurrentOffset + m_BlockSize));
    ProcessUnusedBufferStats();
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
