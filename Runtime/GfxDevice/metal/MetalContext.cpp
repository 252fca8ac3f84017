#include "Runtime/GfxDevice/metal/MetalContext.h"

namespace metal
{
// Starts above the safe frame: what frame 0 would mark looks completed before anything ran.
std::atomic<uint32_t> g_FrameCounter{1};
std::atomic<uint32_t> g_SafeFrame{0};
FrameSemaphore* g_TavloFrameSemaphore = nullptr;

FrameSemaphore::FrameSemaphore()
{
    m_Semaphore.Create();
}

FrameSemaphore::~FrameSemaphore()
{
    m_Semaphore.Destroy();
}

void FrameSemaphore::Wait()
{
    int32_t count = m_Count.load();
    while (!m_Count.compare_exchange_weak(count, count - 1))
    {
    }
    if (count <= 0)
        m_Semaphore.WaitForSignal();
}

void FrameSemaphore::Signal()
{
    int32_t count = m_Count.load();
    for (;;)
    {
        // A signal beyond the maximum is dropped: no more frames than that may be in flight.
        if (count >= kMaxFramesInFlight)
            return;
        if (m_Count.compare_exchange_weak(count, count + 1))
            break;
    }
    if (count < 0)
        m_Semaphore.Signal();
}

void MetalContext::CreateCommandBuffer()
{
    if (m_CommandBuffer != nullptr)
        m_Api.Release(m_CommandBuffer);
    m_CommandBuffer = m_Api.NewCommandBuffer();
}

void MetalContext::CommitCommandBuffer(bool wait)
{
    if (m_CommandBuffer == nullptr)
        return;
    EndComputeEncoding();
    m_Api.Commit(m_CommandBuffer);
    if (wait)
        m_Api.WaitUntilCompleted(m_CommandBuffer);
    m_Api.Release(m_CommandBuffer);
    m_CommandBuffer = nullptr;
}

void MetalContext::CreateNewEncoder(const RenderPassDescriptor& pass)
{
    EndComputeEncoding();
    m_Pass = pass;
    m_RenderEncoder = m_CommandBuffer != nullptr ? m_Api.NewRenderEncoder(m_CommandBuffer, pass) : nullptr;
}

void MetalContext::EndEncoding()
{
    if (m_RenderEncoder != nullptr)
        m_Api.EndEncoding(m_RenderEncoder);
    m_RenderEncoder = nullptr;
    m_Pass = RenderPassDescriptor();
}

EncoderHandle MetalContext::CreateComputeEncoder()
{
    // A compute program opened without a dispatch is replaced: Metal has one encoder open at a time.
    EndComputeEncoding();
    m_ComputeEncoder = m_CommandBuffer != nullptr ? m_Api.NewComputeEncoder(m_CommandBuffer) : nullptr;
    return m_ComputeEncoder;
}

void MetalContext::EndComputeEncoding()
{
    if (m_ComputeEncoder != nullptr)
        m_Api.EndEncoding(m_ComputeEncoder);
    m_ComputeEncoder = nullptr;
}
} // namespace metal
