#pragma once
// The dynamic vertex buffer of a device: per-frame geometry written by the CPU. This base keeps
// the frame counter that hands the device the number of the frame its dynamic buffers now belong
// to; a backend derives its buffer from it. Main thread.
#include <cstdint>

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    // The device starts frame frameIndex (truncated to 16 bits): its buffers from that many frames
    // ago may be written again.
    virtual void SwapBuffers(uint16_t frameIndex) { m_FrameIndex = frameIndex; }
    uint16_t GetFrameIndex() const { return m_FrameIndex; }

    // Advances to the next frame and returns its number (the first call returns 1).
    static uint32_t NextFrame();

private:
    uint16_t m_FrameIndex = 0;
};
