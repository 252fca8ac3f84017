#pragma once
// The command context of a Metal device: one command buffer and the render encoder of the open
// pass, plus the frame throttle and frame numbers shared with the completion handlers.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

namespace metal
{
// At most kMaxFramesInFlight frames committed and not yet completed by the GPU. Wait and Signal
// may run on different threads (the device thread and Metal's completion threads).
class FrameSemaphore
{
public:
    enum
    {
        kMaxFramesInFlight = 4
    };
    FrameSemaphore();
    ~FrameSemaphore();
    FrameSemaphore(const FrameSemaphore&) = delete;
    FrameSemaphore& operator=(const FrameSemaphore&) = delete;
    void Wait();
    void Signal();
    int GetCount() const { return m_Count.load(); }

private:
    std::atomic<int32_t> m_Count{0};
    PlatformSemaphore m_Semaphore;
};

// The frame being recorded and the last frame whose command buffer the GPU completed.
extern std::atomic<uint32_t> g_FrameCounter;
extern std::atomic<uint32_t> g_SafeFrame;
extern FrameSemaphore* g_TavloFrameSemaphore;

class MetalContext
{
public:
    explicit MetalContext(MetalApi& api) : m_Api(api) {}
    MetalContext(const MetalContext&) = delete;
    MetalContext& operator=(const MetalContext&) = delete;

    void CreateCommandBuffer();
    // Does not end a render encoder: callers end the pass first.
    void CommitCommandBuffer(bool wait);
    void CreateNewEncoder(const RenderPassDescriptor& pass);
    void EndEncoding();
    // The compute encoder of the current command buffer: opened by a compute program, ended by
    // each dispatch, by a render pass opening and by a commit.
    EncoderHandle CreateComputeEncoder();
    void EndComputeEncoding();
    EncoderHandle GetComputeEncoder() const { return m_ComputeEncoder; }

    CommandBufferHandle GetCommandBuffer() const { return m_CommandBuffer; }
    EncoderHandle GetRenderEncoder() const { return m_RenderEncoder; }
    const RenderPassDescriptor& GetPassDescriptor() const { return m_Pass; }
    MetalApi& GetApi() const { return m_Api; }

private:
    MetalApi& m_Api;
    CommandBufferHandle m_CommandBuffer = nullptr;
    EncoderHandle m_RenderEncoder = nullptr;
    EncoderHandle m_ComputeEncoder = nullptr;
    RenderPassDescriptor m_Pass;
};
} // namespace metal
