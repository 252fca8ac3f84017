#pragma once
// A device for the drawing tests: it records the immediate-mode quads, clears and presents it is
// given, and answers frame read-backs with a pattern that tells the reads apart.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

class RecordingGfxDevice : public NullGfxDevice
{
public:
    struct Vertex
    {
        float x, y, z;
        float u, v;
        ColorRGBAf color;
    };
    struct Primitive
    {
        GfxPrimitiveType type;
        std::vector<Vertex> vertices;
    };

    // Read-back pixel (column c, row r) of read k: red k, green c, blue r (each mod 256), alpha 77.
    static uint32_t PatternPixel(int read, int column, int row)
    {
        const uint8_t bytes[4] = {uint8_t(read), uint8_t(column), uint8_t(row), 77};
        uint32_t pixel;
        std::memcpy(&pixel, bytes, 4);
        return pixel;
    }

    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        const int read = reads++;
        if (read == failRead)
            return false;
        uint32_t* pixels = reinterpret_cast<uint32_t*>(rgba32);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                pixels[size_t(r) * size_t(width) + size_t(c)] = PatternPixel(read, c, r);
        return true;
    }

    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override { primitives.push_back({type, {}}); }
    void ImmediateColor(float r, float g, float b, float a) override { m_Color = ColorRGBAf(r, g, b, a); }
    void ImmediateTexCoordAll(float u, float v, float) override
    {
        m_U = u;
        m_V = v;
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        if (!primitives.empty())
            primitives.back().vertices.push_back({x, y, z, m_U, m_V, m_Color});
    }
    void ImmediateEnd() override { ++ended; }

    void Clear(uint32_t flags, const float color[4], float, uint32_t) override
    {
        clears.push_back(flags);
        clearColor = ColorRGBAf(color[0], color[1], color[2], color[3]);
    }
    void BeginFrame() override
    {
        ++begins;
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++ends;
        NullGfxDevice::EndFrame();
    }
    void PresentFrame() override
    {
        ++presents;
        srgbAtPresent.push_back(m_SRGB);
    }
    void SetSRGBWrite(bool enable) override { m_SRGB = enable; }
    bool GetSRGBWrite() override { return m_SRGB; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    int reads = 0;
    int failRead = -1; // the read that fails
    std::vector<Primitive> primitives;
    int ended = 0;
    std::vector<uint32_t> clears;
    ColorRGBAf clearColor;
    int begins = 0, ends = 0, presents = 0;
    std::vector<bool> srgbAtPresent;

private:
    ColorRGBAf m_Color;
    float m_U = 0.0f, m_V = 0.0f;
    bool m_SRGB = false;
};
