/*
 * Pins down what the null graphics device promises its callers: calls are accepted, or refused
 * with a null or false answer, a few pieces of state can be read back, and nothing is drawn or
 * written. One test goes through InitializeGfxDevice and the forced-renderer global; the others
 * build a NullGfxDevice on the stack and call it directly. The fixture surrounds them because the
 * capabilities, the forced renderer and the player-loop callback are process-wide.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Textures/Image.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class NullDeviceTest : public testing::Test
{
protected:
    void SetUp() override { m_SavedCaps = GetGraphicsCaps(); }
    // The null device says it supports every texture format; a GL device started later in the
    // program read that and took the wrong upload path.
    void TearDown() override
    {
        // The device goes first: destroying it also changes the capabilities (the first test finds
        // rendererString empty afterwards), so a copy restored any earlier would be overwritten.
        DestroyGfxDevice();
        g_ForcedGfxRenderer = -1;
        // InitializeGfxDevice leaves this callback set, and it would otherwise stay in place for
        // later tests.
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        GetGraphicsCaps() = m_SavedCaps;
    }
    GraphicsCaps m_SavedCaps;
};

TEST_F(NullDeviceTest, ForcedRendererFourMakesTheNullDeviceAndPrintsItsCaps)
{
    // Capturing starts before the device does, because the text expected below is the whole log:
    // one line more or less at start-up fails the comparison.
    LogCapture log;
    g_ForcedGfxRenderer = kGfxRendererNull;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, GetUncheckedGfxDevice());
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    EXPECT_EQ("Forcing GfxDevice: Null\nNullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n"
              "    Vendor:   Tavlo Null Device\n",
              log.Text());
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(128.0f, caps.videoMemoryMB);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(512, caps.maxCubeMapSize);
    EXPECT_EQ(16, caps.maxTexImageUnits);
    EXPECT_STREQ("(null)", caps.driverLibraryString.c_str());
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatCount - 1]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[7]);
    EXPECT_FALSE(caps.hasDeferredLighting); // no depth render textures
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate);
    EXPECT_EQ("", std::string(caps.CheckGPUSupported(kGfxRendererNull, 1).c_str())); // linear is fine on Null
    // Destroyed here and not left to TearDown, so that the cleared global state can be checked.
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_STREQ("", GetGraphicsCaps().rendererString.c_str());
}

TEST_F(NullDeviceTest, RenderTargetsFallBackToTheBackBuffer)
{
    NullGfxDevice device;
    RenderSurfaceBase a, b, depth;
    GfxRenderTargetSetup two;
    two.colorCount = 2;
    two.color[0] = RenderSurfaceHandle(&a);
    two.color[1] = RenderSurfaceHandle(&b);
    two.depth = RenderSurfaceHandle(&depth);
    device.SetRenderTargets(two);
    EXPECT_EQ(&b, device.GetActiveRenderColorSurface(1).object);
    EXPECT_EQ(&depth, device.GetActiveRenderDepthSurface().object);
    // The copy still carries b in color[1], while colorCount becomes 1. Slot 1 must therefore
    // answer with the back buffer: the count decides, not a handle left beyond it.
    GfxRenderTargetSetup one = two;
    one.colorCount = 1;
    one.depth = RenderSurfaceHandle();
    device.SetRenderTargets(one);
    EXPECT_EQ(1, device.GetActiveRenderTargetCount());
    EXPECT_EQ(&a, device.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.GetActiveRenderColorSurface(1));
    EXPECT_EQ(device.GetBackBufferDepthSurface(), device.GetActiveRenderDepthSurface());
    // Index 9 lies past the eight slots and still gets the back buffer instead of a read outside
    // them.
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.GetActiveRenderColorSurface(9));
    EXPECT_TRUE(device.GetBackBufferColorSurface().object->backBuffer);
    // A faulty count stays inside the eight slots.
    GfxRenderTargetSetup many = two;
    many.colorCount = 40;
    device.SetRenderTargets(many);
    EXPECT_EQ(8, device.GetActiveRenderTargetCount());
}

TEST_F(NullDeviceTest, AcceptsEveryCallAndDrawsNothing)
{
    NullGfxDevice device;
    uint8_t pixels[16];
    memset(pixels, 0xAB, sizeof(pixels));
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, 2, 2, pixels));
    for (uint8_t p : pixels)
        EXPECT_EQ(0xAB, p);
    GfxBuffer* index = device.CreateIndexBuffer();
    GfxBuffer* vertex = device.CreateVertexBuffer();
    EXPECT_EQ(kGfxBufferTargetIndex, index->GetTarget());
    EXPECT_EQ(kGfxBufferTargetVertex, vertex->GetTarget());
    // No memory stands behind a buffer, so a caller that wants to write in place gets null and
    // must test for it.
    EXPECT_EQ(nullptr, device.BeginBufferWrite(vertex, 0, 64));
    device.DeleteBuffer(index);
    device.DeleteBuffer(vertex);
    // The two descriptions differ in flags, yet both must give the same state object: nothing is
    // drawn, so blend settings need not be told apart.
    GfxBlendState blendA{}, blendB{};
    blendB.flags = 1;
    EXPECT_EQ(device.CreateBlendState(blendA), device.CreateBlendState(blendB));
    const dynamic_array<uint8_t> source;
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(0, source, output);
    program->ApplyGpuProgram();
    device.DestroyGpuProgram(program);
    Matrix4x4f m;
    m.SetIdentity();
    // The 5 makes the matrix differ from identity; reading 0 back below shows that the device
    // dropped it. The backface mode and the frame flag further down are, by contrast, remembered.
    m.Get(0, 3) = 5;
    device.SetWorldMatrix(m);
    EXPECT_EQ(0.0f, device.GetWorldMatrix().Get(0, 3));
    EXPECT_EQ(1.0f, device.GetDeviceProjectionMatrix().Get(3, 3));
    EXPECT_EQ(RectInt(0, 0, 1, 1), device.GetViewport());
    device.SetUserBackfaceMode(true);
    EXPECT_TRUE(device.GetUserBackfaceMode());
    EXPECT_FALSE(device.IsInsideFrame());
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(32u, device.RenderSurfaceStructMemorySize(true));
}
TEST_F(NullDeviceTest, TexturesSurfacesReadBackAndDynamicGeometryAreAcceptedWithoutEffect)
{
    // The null device lacked the texture, surface, read-back, dynamic-buffer and declaration
    // operations, so a headless player had nothing to answer those calls with.
    NullGfxDevice device;
    uint8_t pixels[16];
    memset(pixels, 0xCD, sizeof(pixels));
    // Two RGBA32 pixels of 4 bytes make the row size of 8, and two rows fill the 16-byte array
    // exactly.
    ImageReference image(2, 2, 8, kTexFormatRGBA32, pixels);
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 2, 2, 0, 0));
    for (uint8_t p : pixels)
        EXPECT_EQ(0xCD, p);
    const TextureID texture = device.CreateTextureID();
    device.UploadTexture2D(texture, 2, pixels, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    device.DeleteTexture(texture);
    EXPECT_EQ(nullptr, device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(pixels)));

    // Surfaces come with a description and nothing behind it.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_TRUE(color.IsValid());
    EXPECT_EQ(0u, color.object->createFlags);
    device.DiscardContents(color);
    // The handle is cleared through the argument, so the caller's own variable turns invalid.
    device.DestroyRenderSurface(color);
    EXPECT_FALSE(color.IsValid());

    // Its dynamic buffer has no memory: a chunk is refused and its caller draws nothing.
    DynamicVBOChunkHandle chunk;
    EXPECT_FALSE(device.GetDynamicVBO().GetChunk(88, 4, 0, kPrimitiveQuads, chunk));
    EXPECT_EQ(nullptr, chunk.vbPtr);
    device.ImmediateShape(0, 0, 0, 1, GfxDevice::kShapeCube);

    // Buffers say what they were told, so that the device's counts see them.
    GfxBuffer* vertex = device.CreateVertexBuffer();
    // Null data with a size of 48: the size alone is recorded, which gives one buffer and 48 bytes
    // in the totals until DeleteBuffer takes it out again.
    device.UpdateBuffer(vertex, 0, kGfxBufferLabelDefault, 48, nullptr, 0);
    EXPECT_EQ(1, device.GetTotalBufferCount());
    EXPECT_EQ(48u, device.GetTotalBufferBytes());
    device.DeleteBuffer(vertex);
    EXPECT_EQ(0, device.GetTotalBufferCount());
}
} // namespace
