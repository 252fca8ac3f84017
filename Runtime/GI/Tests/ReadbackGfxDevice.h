#pragma once
// The GI renderer's tests' device.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/Image.h"

// A device that reports itself a real one, reads back a picture of its own (ARGB bytes, as a
// render target is read) and keeps the matrices, the frame and the sRGB write state it is given
// (the last as it was at the read-back too).
class ReadbackGfxDevice : public NullGfxDevice
{
public:
    ReadbackGfxDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    void SetRendererType(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void BeginFrame() override
    {
        ++framesBegun;
        NullGfxDevice::BeginFrame();
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    void SetSRGBWrite(bool enable) override { srgbWrite = enable; }
    bool GetSRGBWrite() override { return srgbWrite; }
    bool ReadbackImage(ImageReference& image, int, int, int width, int height, int, int) override
    {
        ++readbacks;
        readSRGBWrite = srgbWrite;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* t = image.GetRowPtr(y) + size_t(x) * 4;
                const bool lit = x == 1 && y == 1;
                t[0] = lit ? 255 : 0; // alpha first
                t[1] = lit ? 200 : 0;
                t[2] = lit ? 100 : 0;
                t[3] = lit ? 50 : 0;
            }
        return readbackSucceeds;
    }

    bool readbackSucceeds = true;
    int framesBegun = 0, readbacks = 0;
    bool srgbWrite = false, readSRGBWrite = false;
    Matrix4x4f projection = Matrix4x4f::identity;
};
