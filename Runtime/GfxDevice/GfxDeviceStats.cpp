/*
 * Counts draws while a frame is open and sums the time frames take. BeginFrameStats opens the
 * frame and stamps its start; the Add methods return without counting outside it; either End
 * method closes it and adds the elapsed time to its own total. The two Copy methods take over
 * disjoint parts, so one object can combine client and render numbers from different sources.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Core/Threads/TimeSinceStartup.h"

// A negative depth or antiAliasing keeps the stored value; width and height are replaced
// unconditionally.
void GfxDeviceStats::SetScreenParams(int width, int height, int backBufferBPP, int frontBufferBPP, int depthBPP,
                                     int antiAliasing)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (backBufferBPP >= 0)
        m_ScreenBackBPP = backBufferBPP;
    if (frontBufferBPP >= 0)
        m_ScreenFrontBPP = frontBufferBPP;
    if (depthBPP >= 0)
        m_ScreenDepthBPP = depthBPP;
    if (antiAliasing >= 0)
        m_ScreenAntiAliasing = antiAliasing;
    const int samples = m_ScreenAntiAliasing > 0 ? m_ScreenAntiAliasing : 1;
    // Only back buffer and depth are multiplied by the samples: 100x100 with 4 samples and 4 for
    // each depth gives 10000 * (4 * 8 + 4) = 360000.
    m_ScreenBytes =
        m_ScreenWidth * m_ScreenHeight * (samples * (m_ScreenBackBPP + m_ScreenDepthBPP) + m_ScreenFrontBPP);
}

// Leaves the time totals and the open-frame flag alone, so counting continues after a reset within
// a frame.
void GfxDeviceStats::ResetFrame()
{
    m_State.Reset();
    m_Draw.Reset();
    m_Client.Reset();
    std::fill(std::begin(m_Resources), std::end(m_Resources), 0);
}

void GfxDeviceStats::ResetClientStats()
{
    m_Client.Reset();
    m_ClientFrameTime = 0.0f;
}

void GfxDeviceStats::BeginFrameStats()
{
    m_InsideFrame = true;
    m_FrameStart = GetTimeSinceStartup();
}

void GfxDeviceStats::EndClientFrameStats()
{
    m_InsideFrame = false;
    // Adds instead of assigning, so several frames sum up until ResetClientStats or
    // CopyClientStats replaces the total.
    m_ClientFrameTime += float(GetTimeSinceStartup() - m_FrameStart);
}

void GfxDeviceStats::EndRenderFrameStats()
{
    m_InsideFrame = false;
    m_RenderFrameTime += float(GetTimeSinceStartup() - m_FrameStart);
}

void GfxDeviceStats::CopyAllDrawStats(const GfxDeviceStats& from)
{
    m_Draw = from.m_Draw;
    m_State = from.m_State;
    m_RenderFrameTime = from.m_RenderFrameTime;
    std::copy(std::begin(from.m_Resources), std::end(from.m_Resources), std::begin(m_Resources));
}

void GfxDeviceStats::CopyClientStats(const GfxDeviceStats& from)
{
    m_Client = from.m_Client;
    m_ClientFrameTime = from.m_ClientFrameTime;
}

uint32_t GfxDeviceStats::PrimitiveCount(int topology, uint32_t n)
{
    switch (topology)
    {
    case 0: // triangles
        return n / 3;
    case 1: // triangle strip
        // Without the guard, n = 1 would wrap around to a huge unsigned count.
        return n >= 2 ? n - 2 : 0;
    case 2: // quads: two triangles each
        // Dividing first drops an incomplete quad: 7 vertices give 2 triangles.
        return (n / 4) * 2;
    case 3: // lines
        return n / 2;
    case 4: // line strip
        return n >= 1 ? n - 1 : 0;
    case 5: // points
        return n;
    default:
        return 0;
    }
}

void GfxDeviceStats::AddDrawRange(int topology, uint32_t elementCount, uint32_t vertexCount, uint32_t instanceCount,
                                  bool firstRange)
{
    if (!m_InsideFrame)
        return;
    // An instance count of 0 counts as one instance.
    const uint32_t instances = std::max(instanceCount, 1u);
    const uint32_t primitives = PrimitiveCount(topology, elementCount) * instances;
    // Further ranges of the same batch pass false and raise only the other counters.
    if (firstRange)
        ++m_Draw.batches;
    ++m_Draw.calls;
    m_Draw.triangles += int32_t(primitives);
    m_Draw.trianglesSecond += int32_t(primitives);
    m_Draw.vertices += int32_t(vertexCount * instances);
}

void GfxDeviceStats::AddProceduralDraw(uint32_t vertexCount, uint32_t instanceCount)
{
    if (!m_InsideFrame)
        return;
    const int32_t amount = int32_t(vertexCount * instanceCount);
    ++m_Draw.batches;
    ++m_Draw.calls;
    m_Draw.triangles += amount;
    m_Draw.trianglesSecond += amount;
    m_Draw.vertices += amount;
}

void GfxDeviceStats::AddIndirectDraw()
{
    if (!m_InsideFrame)
        return;
    // No vertex or instance count is passed in, so every total grows by one.
    ++m_Draw.batches;
    ++m_Draw.calls;
    ++m_Draw.triangles;
    ++m_Draw.trianglesSecond;
    ++m_Draw.vertices;
}
