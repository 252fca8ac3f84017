#pragma once
// A fake V4L2 driver behind the camera code's system calls: devices "/dev/video<N>" whose
// presence, capabilities, formats, size limits, busy answers and buffer grants a test sets, and
// whose frames it delivers. Descriptor N is camera N (so descriptor 0 is used). Installed for the
// fixture's lifetime.
#include "Platform/Linux/V4L2Calls.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct FakeCamera
{
    bool present = true;
    bool openFails = false;
    bool queryCapFails = false;
    uint32_t capabilities = 0x1 | 0x04000000; // capture, streaming
    std::string card = "Cam";
    uint32_t width = 640, height = 480;   // current size
    uint32_t maxWidth = 0, maxHeight = 0; // the driver's limit, 0 for none
    bool yuyv = true, rgb32 = true;
    int busyAnswers = 0; // S_FMT answers EBUSY this many times first
    uint32_t grantBuffers = 8;
    bool unplugged = false; // dequeues fail with ENODEV

    // What the code did.
    uint32_t pixelFormat = 0x56595559; // "YUYV"
    int setParmDenominator = -1;
    int setFormatCalls = 0;
    int opens = 0;
    int maps = 0, unmaps = 0;
    bool streaming = false;
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued; // indices with the driver
    struct Ready
    {
        uint32_t index, sequence;
    };
    std::deque<Ready> ready;
    uint32_t nextSequence = 0;

    uint32_t BytesPerPixel() const { return pixelFormat == 0x56595559 ? 2 : 4; }
    // Fills the first queued buffer with what fill writes and hands it out with the next sequence.
    template<typename Fill>
    bool Deliver(Fill fill)
    {
        if (queued.empty())
            return false;
        const uint32_t index = queued.front();
        queued.pop_front();
        fill(buffers[index].data());
        ready.push_back({index, nextSequence++});
        return true;
    }
};

class FakeCameras
{
public:
    FakeCameras();
    ~FakeCameras();
    static std::vector<FakeCamera>& Cameras();
};
