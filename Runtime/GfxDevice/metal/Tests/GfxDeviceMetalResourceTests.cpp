// Metal buffers by mode and frame, readback, screenshots and grabs.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
// Buffers of modes 1 and 2 keep their Metal buffers over updates of one size; a different size, a
// changed mode or any other mode takes new ones, and a static buffer keeps one. A dynamic buffer's
// writes of one frame go to one Metal buffer and the next frame's to the next, a copy of it.
TEST_F(MetalDeviceTest, BuffersKeepOrRenewTheirMetalBuffersByModeAndDynamicOnesMoveOnOncePerFrame)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const int before = m_Gpu.LiveBuffers();
    GfxBuffer* buffer = device.CreateVertexBuffer();
    BufferMetal& metalBuffer = *static_cast<BufferMetal*>(buffer);
    const uint8_t first[32] = {1, 2, 3, 4}, second[32] = {9, 8, 7, 6};
    device.UpdateBuffer(buffer, 1, 0, 16, first, 0);
    EXPECT_EQ(before + 4, m_Gpu.LiveBuffers()) << "a dynamic buffer holds four";
    const BufferHandle made = metalBuffer.Current();
    device.UpdateBuffer(buffer, 1, 0, 16, second, 0);
    EXPECT_EQ(made, metalBuffer.Current()) << "same mode and size: rewritten in place";
    EXPECT_EQ(9, m_Gpu.Contents(made)[0]);
    EXPECT_EQ(16u, m_Gpu.PublishedBytes(made));
    device.UpdateBuffer(buffer, 1, 0, 32, nullptr, 0);
    EXPECT_EQ(32u, buffer->GetBufferSize());
    EXPECT_EQ(before + 4, m_Gpu.LiveBuffers());
    device.UpdateBuffer(buffer, 0, 0, 32, second, 0);
    EXPECT_EQ(before + 1, m_Gpu.LiveBuffers()) << "a static buffer keeps one";

    // Writes: once a frame to the next of the four, carrying the contents over.
    device.UpdateBuffer(buffer, 2, 0, 16, first, 0);
    uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 4, 4));
    ASSERT_NE(nullptr, write);
    const BufferHandle thisFrame = metalBuffer.Current();
    write[0] = 42;
    device.EndBufferWrite(buffer, 4);
    write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 8, 4));
    ASSERT_NE(nullptr, write);
    write[0] = 43;
    device.EndBufferWrite(buffer, 4);
    EXPECT_EQ(thisFrame, metalBuffer.Current()) << "two writes of one frame share a buffer";
    EXPECT_EQ(nullptr, device.BeginBufferWrite(buffer, 12, 8)) << "past the end";
    device.PresentFrame();
    // The frame's own buffers (the constant ring's) are not counted.
    const int live = m_Gpu.LiveBuffers();
    write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 0, 4));
    ASSERT_NE(nullptr, write);
    device.EndBufferWrite(buffer, 4);
    const BufferHandle nextFrame = metalBuffer.Current();
    EXPECT_NE(thisFrame, nextFrame);
    // The next buffer holds its own contents: what the update gave all four.
    const std::vector<uint8_t> own = m_Gpu.Contents(nextFrame);
    EXPECT_EQ(1, own[0]);
    EXPECT_EQ(0, own[4]);
    EXPECT_EQ(42, m_Gpu.Contents(thisFrame)[4]);
    EXPECT_EQ(live, m_Gpu.LiveBuffers()) << "moving on makes no buffer";
    device.DeleteBuffer(buffer);
    EXPECT_EQ(live - 4, m_Gpu.LiveBuffers());
    device.PresentFrame();
}

// A circular writer that wraps round gets a fresh Metal buffer in the current place, so that the
// start can be written again while the GPU may still read the old one; the old one is let go
// (the command buffers using it hold it) and the other three stay.
TEST_F(MetalDeviceTest, ACircularWrapGivesTheCurrentPlaceAFreshBufferOfTheSameSize)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    GfxBuffer* buffer = device.CreateVertexBuffer();
    BufferMetal& metalBuffer = *static_cast<BufferMetal*>(buffer);
    const uint8_t data[64] = {5, 6, 7};
    device.UpdateBuffer(buffer, 2, 0, 64, data, 0);
    uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 0, 16));
    ASSERT_NE(write, nullptr);
    device.EndBufferWrite(buffer, 16);
    const BufferHandle worn = metalBuffer.Current();
    std::vector<BufferHandle> others;
    for (int i = 0; i < 4; ++i)
        if (metalBuffer.descriptors[i].buffer != worn)
            others.push_back(metalBuffer.descriptors[i].buffer);
    ASSERT_EQ(others.size(), 3u);
    const int live = m_Gpu.LiveBuffers();
    metalBuffer.NotifyCircularBufferWrap();
    const BufferHandle fresh = metalBuffer.Current();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, worn);
    EXPECT_EQ(m_Gpu.Contents(fresh).size(), 64u);
    EXPECT_EQ(m_Gpu.LiveBuffers(), live);
    for (int i = 0, k = 0; i < 4; ++i)
    {
        if (i != metalBuffer.current)
        {
            EXPECT_EQ(metalBuffer.descriptors[i].buffer, others[size_t(k++)]) << i;
        }
    }
    // The same frame's next write goes into the fresh one.
    write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 0, 4));
    ASSERT_NE(write, nullptr);
    write[0] = 99;
    device.EndBufferWrite(buffer, 4);
    EXPECT_EQ(metalBuffer.Current(), fresh);
    EXPECT_EQ(m_Gpu.Contents(fresh)[0], 99);
    device.DeleteBuffer(buffer);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, ReadbackAndScreenshotReadThePixelsTheFrameWrote)
{
    // Both calls used to report success with nothing read: a screenshot wrote an empty image.
    GfxDeviceMetal& device = Device();
    device.BeginFrame();

    // The back buffer (BGRA) cleared by the frame's first clear; the screenshot comes back RGBA.
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device.Clear(1, color, 1.0f, 0); // colour only
    std::vector<uint8_t> shot(4 * 2 * 4, 0xEE);
    ASSERT_TRUE(device.CaptureScreenshot(1, 1, 4, 2, shot.data()));
    for (size_t i = 0; i < shot.size(); i += 4)
        EXPECT_EQ(std::vector<uint8_t>(shot.begin() + long(i), shot.begin() + long(i) + 4),
                  (std::vector<uint8_t>{51, 102, 153, 255}))
            << "pixel " << i / 4;
    EXPECT_EQ(m_Gpu.CopiesToBuffers(), 1);

    // A render texture (RGBA) whose rows differ: the engine's bottom row is the texture's last.
    RenderSurfaceMetal& target = FormattedSurface(8, 4, 70);
    WriteNumberedRows(target.texture, 8, 4);
    device.SetRenderTargets(TargetSetup(target));
    device.PrepareRenderTargetIfNeeded();
    Image image(4, 3, kTexFormatRGBA32);
    image.ClearImage(ColorRGBA32(1, 1, 1, 1));
    // Columns 2..4 of engine rows 1..2 land at (1, 0) of the image.
    ASSERT_TRUE(device.ReadbackImage(image, 2, 1, 3, 2, 1, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = image.GetRowPtr(y) + x * 4;
            const bool inside = x >= 1 && y <= 1;
            const int textureRow = 4 - 1 - (1 + y);
            EXPECT_EQ(p[0], inside ? textureRow * 10 : 1) << x << ", " << y;
            EXPECT_EQ(p[1], inside ? 2 + x - 1 : 1) << x << ", " << y;
        }
    // The setup stays; its pass reopens loading what is there.
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, &target);
    device.PrepareRenderTargetIfNeeded();
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].texture, target.texture);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].loadAction, kLoadActionLoad);

    // A screenshot reads the back buffer whatever the target, after the shell bound it.
    std::vector<uint8_t> corner(4, 0);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 1, 1, corner.data()));
    EXPECT_EQ(corner, (std::vector<uint8_t>{51, 102, 153, 255}));
    EXPECT_EQ(m_Shell.m_ScreenshotPreparations, 2);
    device.SetRenderTargets(TargetSetup(target));

    // What cannot be read fails and writes nothing.
    struct Case
    {
        const char* name;
        uint64_t pixelFormat;
        int left, bottom, width, height;
    };
    const Case refused[] = {
        {"a half-float target", 115, 0, 0, 2, 2},
        {"past the right edge", 70, 6, 0, 3, 1},
        {"below the bottom", 70, 0, -1, 2, 2},
        {"an empty area", 70, 0, 0, 0, 2},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        target.pixelFormat = c.pixelFormat;
        Image untouched(4, 4, kTexFormatRGBA32);
        untouched.ClearImage(ColorRGBA32(1, 1, 1, 1));
        EXPECT_FALSE(device.ReadbackImage(untouched, c.left, c.bottom, c.width, c.height, 0, 0));
        EXPECT_EQ(untouched.GetImageData()[0], 1);
    }
    target.pixelFormat = 70;
    EXPECT_EQ(m_Gpu.CopiesToBuffers(), 3);

    // The frame goes on: three read commits and the frame's own.
    device.PresentFrame();
    m_Gpu.WaitForIdle();
    EXPECT_EQ(m_Gpu.Commits(), 4);
    ReleaseFormattedSurfaces();
}

TEST_F(MetalDeviceTest, AGrabCopiesTheOpenPassesTargetIntoTheRenderTexture)
{
    // A grab did nothing: grab passes sampled a texture nothing had written.
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const auto bytes = [](uint32_t pixel) {
        return std::vector<int>{int(pixel & 255), int(pixel >> 8 & 255), int(pixel >> 16 & 255), int(pixel >> 24)};
    };

    // No open pass: nothing to grab.
    RenderSurfaceMetal& early = FormattedSurface(4, 4, 80);
    device.GrabIntoRenderTexture(RenderSurfaceHandle(&early), RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_EQ(m_Gpu.CopiesToBuffers(), 0);

    // The back buffer (BGRA) cleared: a BGRA texture gets a blit, an RGBA one the converted read.
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device.Clear(1, color, 1.0f, 0);
    RenderSurfaceMetal& same = FormattedSurface(4, 4, 80);
    RenderSurfaceMetal& other = FormattedSurface(4, 4, 70);
    device.GrabIntoRenderTexture(RenderSurfaceHandle(&same), RenderSurfaceHandle(), 10, 10, 4, 4);
    EXPECT_EQ(m_Gpu.CopiesToBuffers(), 0);
    device.PrepareRenderTargetIfNeeded(); // the next draw's pass
    device.GrabIntoRenderTexture(RenderSurfaceHandle(&other), RenderSurfaceHandle(), 10, 10, 4, 4);
    EXPECT_EQ(m_Gpu.CopiesToBuffers(), 1);
    // The target stays, its pass reopening on what it holds.
    device.PrepareRenderTargetIfNeeded();
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].texture, m_Shell.m_Color.texture);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].loadAction, kLoadActionLoad);

    // Rows land top down: the area's top row at the destination's row 0.
    RenderSurfaceMetal& rows = FormattedSurface(8, 4, 70);
    WriteNumberedRows(rows.texture, 8, 4);
    device.SetRenderTargets(TargetSetup(rows));
    device.PrepareRenderTargetIfNeeded();
    RenderSurfaceMetal& grabbed = FormattedSurface(4, 4, 70);
    device.GrabIntoRenderTexture(RenderSurfaceHandle(&grabbed), RenderSurfaceHandle(), 2, 1, 3, 2);
    device.PresentFrame();
    m_Gpu.WaitForIdle();

    EXPECT_EQ(m_Gpu.PixelOf(early.texture, 0, 0), 0u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(bytes(m_Gpu.PixelOf(same.texture, x, y)), (std::vector<int>{153, 102, 51, 255}));
            EXPECT_EQ(bytes(m_Gpu.PixelOf(other.texture, x, y)), (std::vector<int>{51, 102, 153, 255}));
        }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bytes(m_Gpu.PixelOf(grabbed.texture, x, y)), (std::vector<int>{(1 + y) * 10, 2 + x, 7, 255}))
                << x << ", " << y;
    EXPECT_EQ(m_Gpu.PixelOf(grabbed.texture, 3, 0), 0u);
    ReleaseFormattedSurfaces();
}
} // namespace metal
