// Reading the frame back (rows, rectangles, what cannot be read), grabs between formats, the native
// objects and debug labels behind engine resources, and the Metal interface plug-ins get.
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/TavloGraphicsMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
namespace
{
// Decodes a 16-bit half float (1 sign, 5 exponent and 10 mantissa bits) so that uploaded bytes can
// be compared as numbers.
float HalfToFloat(uint16_t half)
{
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    const float sign = (half & 0x8000) != 0 ? -1.0f : 1.0f;
    // Exponent 0 means zero or a subnormal, which has no implied leading bit: mantissa 1 is 2 to
    // the power -24, and mantissa 0 keeps only the sign.
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    // 1024 puts back the implied leading bit, and 25 is the exponent bias 15 plus the 10 mantissa
    // bits. For 0x3800 the exponent is 14, so the result is 1024 * 2^-11 = 0.5.
    return sign * std::ldexp(float(mantissa | 1024), exponent - 25);
}

// Pixel (x, y) of a target written by WriteNumberedRows is (10 y, x, 7, 255), y counted top down.
TEST_F(MetalDeviceTest, ReadbackFlipsTheRectangleIntoTheDestinationAndRefusesWhatItCannotRead)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& target = FormattedSurface(4, 4, 70);
    WriteNumberedRows(target.texture, 4, 4);
    device.SetRenderTargets(TargetSetup(target));
    device.PrepareRenderTargetIfNeeded();

    struct Case
    {
        // left and bottom select the source area with y counted from the bottom; destX and destY
        // place it in the image.
        int left, bottom, width, height, destX, destY;
        // The Metal rows that land in destination rows destY, destY + 1, ...
        std::vector<int> metalRows;
    };
    // In a target 4 high, the row i of an area starting at bottom is Metal row 3 - bottom - i. The
    // third case, bottom 1 and height 3, therefore expects rows 2, 1, 0, and it also shifts the
    // result to column 2, row 1 of the image.
    const Case cases[] = {
        {0, 0, 4, 2, 0, 0, {3, 2}},
        {0, 2, 4, 2, 0, 0, {1, 0}},
        {1, 1, 2, 3, 2, 1, {2, 1, 0}},
        {3, 3, 1, 1, 0, 3, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.bottom << " " << c.width << " x " << c.height);
        Image image(4, 4, kTexFormatRGBA32);
        // The fill value 1 cannot be mistaken for a read pixel, whose red is a multiple of 10.
        image.ClearImage(ColorRGBA32(1, 1, 1, 1));
        ASSERT_TRUE(device.ReadbackImage(image, c.left, c.bottom, c.width, c.height, c.destX, c.destY));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint8_t* p = image.GetRowPtr(y) + x * 4;
                // For the third case this is columns 2 to 3 and rows 1 to 3; the rest of the image
                // must keep its fill.
                const bool inside = x >= c.destX && x < c.destX + c.width && y >= c.destY && y < c.destY + c.height;
                if (!inside)
                {
                    EXPECT_EQ(1, p[0]) << x << ", " << y;
                    continue;
                }
                // Red tells the source row and green the source column, so a wrong flip and a
                // wrong offset show up separately. In the third case, image pixel (3, 2) comes
                // from Metal row 1 and column 1 + 3 - 2 = 2, giving red 10 and green 2.
                EXPECT_EQ(c.metalRows[size_t(y - c.destY)] * 10, p[0]) << x << ", " << y;
                EXPECT_EQ(c.left + x - c.destX, p[1]) << x << ", " << y;
                EXPECT_EQ(7, p[2]);
            }
    }

    // A BGRA target comes back in the destination's own order.
    RenderSurfaceMetal& bgra = FormattedSurface(2, 2, 80);
    WriteNumberedRows(bgra.texture, 2, 2);
    device.SetRenderTargets(TargetSetup(bgra));
    device.PrepareRenderTargetIfNeeded();
    Image swapped(2, 2, kTexFormatRGBA32);
    ASSERT_TRUE(device.ReadbackImage(swapped, 0, 0, 2, 2, 0, 0));
    // The first and third bytes have changed places: 7 was written third and arrives first. The 10
    // in the third byte also shows the flip, as image row 0 is Metal row 1 of this 2-high target.
    EXPECT_EQ(7, swapped.GetRowPtr(0)[0]);
    EXPECT_EQ(10, swapped.GetRowPtr(0)[2]);

    // Nothing to read: no texture, a multisampled target without its resolve, a format the read
    // cannot convert. Each reports false and leaves the destination as it was.
    RenderSurfaceMetal& textureless = Surface(4, 4);
    // Each of the three surfaces has one single reason to be refused. This one gets the readable
    // format 70, so only the missing texture can stop the read.
    textureless.texture = nullptr;
    textureless.pixelFormat = 70;
    RenderSurfaceMetal& unresolved = Surface(4, 4, kTexDim2D, 4, false);
    unresolved.pixelFormat = 70;
    RenderSurfaceMetal& depthLike = FormattedSurface(4, 4, 70);
    // The texture itself is an ordinary format 70 one; only the recorded format is changed, which
    // is what the read has to judge by.
    depthLike.pixelFormat = 252;
    for (RenderSurfaceMetal* surface : {&textureless, &unresolved, &depthLike})
    {
        device.SetRenderTargets(TargetSetup(*surface));
        Image untouched(4, 4, kTexFormatRGBA32);
        // Filled with 9, so both a partial write and a cleared image would be noticed in the first
        // byte.
        untouched.ClearImage(ColorRGBA32(9, 9, 9, 9));
        EXPECT_FALSE(device.ReadbackImage(untouched, 0, 0, 4, 4, 0, 0));
        EXPECT_EQ(9, untouched.GetImageData()[0]);
    }
    // The frame is presented and the GPU idle before the surfaces go, as submitted work may still
    // use their textures.
    device.PresentFrame();
    m_Gpu.WaitForIdle();
    ReleaseFormattedSurfaces();
}

// A grab between formats used to convert only between the 8-bit formats and leave a half-float
// destination untouched without a word: it converts to the destination's own format, and tells once
// of one it cannot convert to.
TEST_F(MetalDeviceTest, AGrabConvertsToTheDestinationsFormatOrSaysOnceItCannot)
{
    GfxDeviceMetal& device = Device();
    // Listens over the whole test: it must be empty after the four supported formats and hold
    // exactly one line after the refused ones.
    LogCapture log;
    device.BeginFrame();
    RenderSurfaceMetal& rows = FormattedSurface(8, 4, 70);
    WriteNumberedRows(rows.texture, 8, 4);
    device.SetRenderTargets(TargetSetup(rows));
    device.PrepareRenderTargetIfNeeded();

    struct Case
    {
        int pixelFormat;
        int channels;
        bool half;
    };
    // The four float destinations, as format number, channel count and whether channels are half
    // floats. Together they cover one, two and four channels and both channel sizes.
    const Case cases[] = {{115, 4, true}, {125, 4, false}, {65, 2, true}, {55, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pixelFormat);
        RenderSurfaceMetal& destination = FormattedSurface(4, 4, c.pixelFormat);
        // Counted after the destination is made, so the upload found below belongs to the grab.
        const size_t uploads = m_Gpu.Uploads().size();
        device.PrepareRenderTargetIfNeeded();
        // Grabs an area 3 wide and 2 high from left 2, bottom 1. In the 4-high source that is
        // Metal rows 1 and 2.
        device.GrabIntoRenderTexture(RenderSurfaceHandle(&destination), RenderSurfaceHandle(), 2, 1, 3, 2);
        const std::vector<StandInMetal::Upload> made = m_Gpu.Uploads();
        ASSERT_EQ(uploads + 1, made.size());
        const StandInMetal::Upload& upload = made.back();
        EXPECT_EQ(destination.texture, upload.texture);
        EXPECT_EQ(3, upload.region.width);
        EXPECT_EQ(2, upload.region.height);
        const size_t channelBytes = c.half ? 2 : 4;
        // Rows are packed without padding: 3 * 4 * 2 = 24 bytes for format 115 and 3 * 1 * 4 = 12
        // for format 55. Fatal, because the pixel addresses below are worked out from it.
        ASSERT_EQ(size_t(3) * c.channels * channelBytes, upload.bytesPerRow);
        // Row 0 is the area's top row, Metal row 1.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const uint8_t* p = upload.bytes.data() + size_t(y) * upload.bytesPerRow +
                                   size_t(x) * size_t(c.channels) * channelBytes;
                float red = 0, green = 0;
                if (c.half)
                {
                    uint16_t h[2] = {};
                    // Copies at most two channels, as only red and green carry position. With one
                    // channel green stays 0 and is not checked. memcpy avoids reading the byte
                    // buffer through a pointer of another type.
                    memcpy(h, p, channelBytes * std::min(c.channels, 2));
                    red = HalfToFloat(h[0]);
                    green = HalfToFloat(h[1]);
                }
                else
                {
                    float f[2] = {};
                    memcpy(f, p, channelBytes * std::min(c.channels, 2));
                    red = f[0];
                    green = f[1];
                }
                // Upload row 0 must be 10 / 255 and row 1 20 / 255. The tolerance allows for
                // half-float rounding, yet the next 8-bit value, about 0.0039 away, still fails.
                EXPECT_NEAR((1 + y) * 10 / 255.0f, red, 0.002f) << x << ", " << y;
                if (c.channels > 1)
                {
                    // Column x of the upload comes from source column 2 + x, so the first pixel
                    // has green 2 / 255.
                    EXPECT_NEAR((2 + x) / 255.0f, green, 0.002f) << x << ", " << y;
                }
            }
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();

    // A format nothing converts to: refused, said once however many frames grab.
    RenderSurfaceMetal& refused = FormattedSurface(4, 4, 10); // R8Unorm
    const size_t uploads = m_Gpu.Uploads().size();
    // Repeats the grab because the message must appear once, not once per call; no upload may be
    // made in any round.
    for (int frame = 0; frame < 3; ++frame)
    {
        device.PrepareRenderTargetIfNeeded();
        device.GrabIntoRenderTexture(RenderSurfaceHandle(&refused), RenderSurfaceHandle(), 0, 0, 4, 4);
    }
    EXPECT_EQ(uploads, m_Gpu.Uploads().size());
    // Fatal, since the first line is read next.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Cannot grab into a render texture of Metal pixel format "
                                                          "10: the frame's pixels cannot be converted to it."));
    device.PresentFrame();
    m_Gpu.WaitForIdle();
    ReleaseFormattedSurfaces();
}

TEST_F(MetalDeviceTest, NativeObjectsAndLabelsAreThoseBehindTheEngineResources)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    // The cast takes the address of the MetalApi part of m_Gpu, which need not equal the address
    // of the whole object.
    EXPECT_EQ(static_cast<MetalApi*>(&m_Gpu), device.GetNativeGfxDevice());

    GfxBuffer* vertices = device.CreateVertexBuffer();
    GfxBuffer* indices = device.CreateIndexBuffer();
    const uint8_t data[16] = {};
    device.UpdateBuffer(vertices, 0, 0, 16, data, 0);
    device.UpdateBuffer(indices, 0, 0, 16, data, 0);
    // Asked for only after the updates above, once the buffers have contents. The native pointers
    // must match this very object.
    const BufferHandle vertexBuffer = static_cast<BufferMetal*>(vertices)->Current();
    ASSERT_NE(nullptr, vertexBuffer);
    EXPECT_EQ(reinterpret_cast<intptr_t>(vertexBuffer), device.GetNativeVertexBufferPointer(vertices));
    EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<BufferMetal*>(indices)->Current()),
              device.GetNativeIndexBufferPointer(indices));
    // A null engine buffer has no native object and gives 0.
    EXPECT_EQ(0, device.GetNativeVertexBufferPointer(nullptr));
    EXPECT_EQ(0, device.GetNativeIndexBufferPointer(nullptr));
    device.SetBufferName(vertices, "Terrain vertices");
    EXPECT_EQ("Terrain vertices", m_Gpu.BufferLabelOf(vertexBuffer));
    // No expectation follows: the call only has to return without touching anything. The other
    // calls on null in this test work the same way.
    device.SetBufferName(nullptr, "nothing");

    // A texture of an identifier; one without a record is left.
    const TextureID id = device.CreateTextureID();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    device.UploadTexture2D(id, kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    device.SetTextureName(id, "Grass");
    EXPECT_EQ("Grass", m_Gpu.LabelOf(reinterpret_cast<TextureHandle>(device.GetNativeTexturePointer(id))));
    device.SetTextureName(device.CreateTextureID(), "none");

    // Surfaces: the resolved textures are named after what they resolve.
    RenderSurfaceMetal& color = Surface(4, 4, kTexDim2D, 4, true);
    device.SetRenderSurfaceName(&color, "Camera target");
    EXPECT_EQ("Camera target", m_Gpu.LabelOf(color.texture));
    EXPECT_EQ("Camera target resolved", m_Gpu.LabelOf(color.resolveTexture));
    RenderSurfaceMetal& depth = Surface(4, 4, kTexDim2D, 4, false);
    // Turns a colour surface into a depth one by hand and gives it separate stencil textures. With
    // a combined format depth and stencil would be one texture, and a forgotten stencil label
    // could not be seen.
    depth.colorSurface = false;
    depth.stencilTexture = m_Gpu.NewTexture(4, 4);
    depth.resolvedDepthTexture = m_Gpu.NewTexture(4, 4);
    depth.resolvedStencilTexture = m_Gpu.NewTexture(4, 4);
    device.SetRenderSurfaceName(&depth, "Camera depth");
    EXPECT_EQ("Camera depth", m_Gpu.LabelOf(depth.texture));
    EXPECT_EQ("Camera depth", m_Gpu.LabelOf(depth.stencilTexture));
    EXPECT_EQ("Camera depth resolved", m_Gpu.LabelOf(depth.resolvedDepthTexture));
    EXPECT_EQ("Camera depth resolved", m_Gpu.LabelOf(depth.resolvedStencilTexture));
    RenderSurfaceMetal& dummy = Surface(4, 4);
    // A surface flagged as a dummy keeps its texture unlabelled, although it has one.
    dummy.createFlags |= kSurfaceCreateDummy;
    device.SetRenderSurfaceName(&dummy, "Dummy");
    EXPECT_EQ("", m_Gpu.LabelOf(dummy.texture));
    device.SetRenderSurfaceName(nullptr, "nothing");

    // A program's name becomes its pipelines' label (as fragment program).
    GpuProgramMetal program(m_Gpu);
    device.SetGpuProgramName(&program, "Hidden/Blit");
    EXPECT_EQ("Hidden/Blit", program.GetName());

    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    device.DeleteTexture(id);
    device.PresentFrame();
    m_Gpu.WaitForIdle();
}

// A plug-in's view: the interface from the registry, the real device's command buffer and
// encoder, and a pass it ends that the next draw opens anew.
class MetalPluginInterfaceTest : public MetalDeviceTest
{
protected:
    // As a member of the derived fixture it starts after the base fixture is constructed and ends
    // before the base is destroyed.
    RuntimeStartupScope m_Runtime;
};

TEST_F(MetalPluginInterfaceTest, APluginEndsTheEncoderAndTheNextDrawOpensANewPass)
{
    // The registry finds interfaces by GUID and returns an untyped one, hence the cast to the
    // Metal interface.
    const ITavloGraphicsMetal* metal = reinterpret_cast<const ITavloGraphicsMetal*>(
        GetTavloInterfaces()->GetInterface(kTavloGraphicsMetalInterfaceGUID));
    ASSERT_NE(nullptr, metal);
    // No Metal device yet: nothing to hand out.
    EXPECT_EQ(nullptr, metal->MetalDevice());
    EXPECT_EQ(nullptr, metal->CurrentCommandBuffer());

    GfxDeviceMetal& device = Device();
    // These device pointers are global, so they are set back to null at the end of the test; the
    // device itself belongs to the fixture.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // Static, so the lambda can read it without a capture.
    static uint64_t s_Bundle = 0xB0;
    SetMetalBundleGetter([] { return s_Bundle; });
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0xB0)), metal->MetalBundle());
    EXPECT_EQ(static_cast<void*>(static_cast<MetalApi*>(&m_Gpu)), metal->MetalDevice());

    device.BeginFrame();
    RenderSurfaceMetal& target = FormattedSurface(4, 4, 70);
    device.SetRenderTargets(TargetSetup(target));
    device.PrepareRenderTargetIfNeeded();
    // The plug-in must see the device's own command buffer and encoder, as its commands have to
    // land in the same stream as the engine's.
    EXPECT_EQ(device.GetContext().GetCommandBuffer(), metal->CurrentCommandBuffer());
    ASSERT_NE(nullptr, metal->CurrentCommandEncoder());
    EXPECT_EQ(device.GetContext().GetRenderEncoder(), metal->CurrentCommandEncoder());
    // Counted while the target's pass is open, so the pass opened after the plug-in ends it is
    // exactly one more.
    const size_t passes = m_Gpu.Passes().size();

    metal->EndCurrentCommandEncoder();
    // The device has to know that its encoder was ended from outside; if it still handed out the
    // old one, later commands would go to a finished encoder.
    EXPECT_EQ(nullptr, metal->CurrentCommandEncoder());
    EXPECT_TRUE(m_Gpu.Passes().back().ended);
    // The next draw opens a new pass, on the back buffer's colour.
    device.PrepareRenderTargetIfNeeded();
    const std::vector<StandInMetal::Pass> after = m_Gpu.Passes();
    ASSERT_EQ(passes + 1, after.size());
    EXPECT_EQ(m_Shell.m_Color.texture, after.back().descriptor.color[0].texture);
    EXPECT_NE(nullptr, metal->CurrentCommandEncoder());
    // Ending twice is harmless.
    metal->EndCurrentCommandEncoder();
    metal->EndCurrentCommandEncoder();

    // Render buffers: the surface behind a handle and its textures by kind.
    RenderSurfaceMetal& color = Surface(4, 4, kTexDim2D, 4, true);
    RenderSurfaceMetal& depth = Surface(4, 4);
    depth.colorSurface = false;
    depth.stencilTexture = m_Gpu.NewTexture(4, 4);
    // Goes through RenderSurfaceBase first, because the handle is a void pointer and loses its
    // type: the address passed in must be the base part's, the same one the interface reads back.
    void* colorSurface = metal->RenderBufferFromHandle(static_cast<RenderSurfaceBase*>(&color));
    EXPECT_EQ(static_cast<void*>(static_cast<RenderSurfaceBase*>(&color)), colorSurface);
    EXPECT_EQ(color.texture, metal->TextureFromRenderBuffer(colorSurface));
    EXPECT_EQ(color.resolveTexture, metal->AAResolvedTextureFromRenderBuffer(colorSurface));
    // A colour surface has no stencil texture and the depth surface below no resolve texture; both
    // are reported as null, not replaced by the main texture.
    EXPECT_EQ(nullptr, metal->StencilTextureFromRenderBuffer(colorSurface));
    void* depthSurface = static_cast<RenderSurfaceBase*>(&depth);
    EXPECT_EQ(depth.texture, metal->TextureFromRenderBuffer(depthSurface));
    EXPECT_EQ(nullptr, metal->AAResolvedTextureFromRenderBuffer(depthSurface));
    EXPECT_EQ(depth.stencilTexture, metal->StencilTextureFromRenderBuffer(depthSurface));
    EXPECT_EQ(nullptr, metal->RenderBufferFromHandle(nullptr));
    EXPECT_EQ(nullptr, metal->TextureFromRenderBuffer(nullptr));

    device.PresentFrame();
    m_Gpu.WaitForIdle();
    // Clears the getter and both device pointers once the GPU is idle, so that no later test
    // reaches this fixture's device through them.
    SetMetalBundleGetter(nullptr);
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    ReleaseFormattedSurfaces();
}
} // namespace
} // namespace metal
