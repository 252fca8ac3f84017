#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestQuad.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace metal
{

namespace
{
std::vector<std::pair<int, int>> s_PluginEvents;

void RecordPluginEvent(void*, int deviceType, int eventType)
{
    s_PluginEvents.emplace_back(deviceType, eventType);
}

// A Metal device over the stand-in, with the shell installed, the capability record and the
// plug-in hooks restored afterwards.
class MetalDeviceTest : public testing::Test
{
protected:
    MetalDeviceTest()
        : m_Shell(&m_Gpu, 640, 480), m_SavedCaps(GetGraphicsCaps()), m_SavedHooks(GetGfxDevicePluginHooks())
    {
        SetMetalShell(&m_Shell);
        GfxDevicePluginHooks hooks;
        hooks.setGraphicsDevice = &RecordPluginEvent;
        SetGfxDevicePluginHooks(hooks);
        s_PluginEvents.clear();
    }
    ~MetalDeviceTest() override
    {
        DestroyDevice();
        m_Gpu.WaitForIdle();
        SetMetalShell(nullptr);
        SetGfxDevicePluginHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
    }

    GfxDeviceMetal& Device()
    {
        if (m_Device == nullptr)
            m_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        EXPECT_NE(m_Device, nullptr);
        return *m_Device;
    }
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    // A surface backed by stand-in textures.
    RenderSurfaceMetal& Surface(int width, int height, int dim = kTexDim2D, int samples = 1, bool resolve = false)
    {
        m_Surfaces.emplace_back();
        RenderSurfaceMetal& surface = m_Surfaces.back();
        surface.width = width;
        surface.height = height;
        surface.dim = dim;
        surface.samples = samples;
        surface.mipCount = 4;
        surface.colorSurface = true;
        surface.texture = m_Gpu.NewTexture(width, height);
        if (resolve)
            surface.resolveTexture = m_Gpu.NewTexture(width, height);
        return surface;
    }

    // A surface over a texture of a pixel format whose pixels the stand-in holds; its texture is
    // released with ReleaseFormattedSurfaces.
    RenderSurfaceMetal& FormattedSurface(int width, int height, int format)
    {
        TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.pixelFormat = format;
        descriptor.usage = kTextureUsageRenderTarget | kTextureUsageShaderRead;
        RenderSurfaceMetal& surface = Surface(width, height);
        surface.texture = m_Gpu.NewTexture(descriptor);
        surface.pixelFormat = uint64_t(format);
        m_FormattedTextures.push_back(surface.texture);
        return surface;
    }
    void ReleaseFormattedSurfaces()
    {
        for (TextureHandle texture : m_FormattedTextures)
            m_Gpu.ReleaseTexture(texture);
        m_FormattedTextures.clear();
    }
    // Writes pixel (x, y) (top down) of a 4-byte texture as (10 y, x, 7, 255).
    void WriteNumberedRows(TextureHandle texture, int width, int height)
    {
        std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < rows.size(); i += 4)
        {
            rows[i] = uint8_t(i / 4 / size_t(width) * 10);
            rows[i + 1] = uint8_t(i / 4 % size_t(width));
            rows[i + 2] = 7;
            rows[i + 3] = 255;
        }
        Region all;
        all.width = width;
        all.height = height;
        m_Gpu.ReplaceRegion(texture, all, 0, 0, rows.data(), size_t(width) * 4, 0);
    }

    StandInMetal m_Gpu;
    StandInShell m_Shell;
    std::vector<TextureHandle> m_FormattedTextures;
    GraphicsCaps m_SavedCaps;
    GfxDevicePluginHooks m_SavedHooks;
    GfxDeviceMetal* m_Device = nullptr;
    std::deque<RenderSurfaceMetal> m_Surfaces;
};

GfxRenderTargetSetup TargetSetup(RenderSurfaceMetal& color, RenderSurfaceMetal* depth = nullptr)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&color);
    setup.depth = RenderSurfaceHandle(depth);
    setup.colorCount = 1;
    return setup;
}
} // namespace

TEST_F(MetalDeviceTest, CreationFollowsTheDeviceTheShellHas)
{
    // A descriptor class missing from the bundle left later objects nil instead of failing creation.
    struct Case
    {
        const char* name;
        bool hasDevice;
        const char* missingClass;
        int sampleAnswer[3];
        bool created;
        uint32_t sampleMask;
    };
    const Case cases[] = {
        {"no device", false, nullptr, {1, 1, 1}, false, 0},
        {"no sample answer", true, nullptr, {-1, -1, -1}, true, 276},
        {"2 and 4 samples only", true, nullptr, {1, 1, 0}, true, 20},
        // A class the bundle lacks would leave every later object of it nil.
        {"missing class", true, "MTLVertexAttributeDescriptor", {1, 1, 1}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps() = m_SavedCaps;
        const int textureSizeBefore = GetGraphicsCaps().maxTextureSize;
        m_Shell.m_Device = c.hasDevice ? &m_Gpu : nullptr;
        m_Gpu.m_MissingClasses.clear();
        if (c.missingClass != nullptr)
            m_Gpu.m_MissingClasses.insert(c.missingClass);
        std::copy(c.sampleAnswer, c.sampleAnswer + 3, m_Gpu.m_SampleAnswer);
        LogCapture log;
        GfxDevice* device = CreateMetalGfxDevice();
        EXPECT_NE(log.Text().find("Init: screen size 1280x720\n"), std::string::npos) << log.Text();
        EXPECT_EQ(device != nullptr, c.created);
        if (c.missingClass != nullptr)
        {
            EXPECT_NE(log.Text().find(c.missingClass), std::string::npos) << log.Text();
        }
        if (device == nullptr)
        {
            EXPECT_EQ(GetGraphicsCaps().maxTextureSize, textureSizeBefore);
            continue;
        }
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_NE(log.Text().find("Initializing Metal device caps: Stand-in GPU\n"), std::string::npos);
        EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
        EXPECT_EQ(device->GetMaxBufferedFrames(), 4);
        EXPECT_EQ(caps.maxTextureSize, 16384);
        EXPECT_EQ(caps.maxTextureArraySlices, 2048);
        EXPECT_EQ(caps.maxMRTs, 8);
        EXPECT_EQ(caps.requiredShaderChannels, 134u);
        EXPECT_FALSE(caps.hasComputeShaders);
        EXPECT_TRUE(caps.usesReverseZ);
        for (int format = 0; format < kRTFormatCount; ++format)
            EXPECT_EQ(caps.renderTextureSampleMask[format], c.sampleMask) << format;
        EXPECT_FALSE(caps.supportsTextureFormat[9]);
        EXPECT_TRUE(caps.supportsTextureFormat[27]);
        EXPECT_FALSE(caps.supportsTextureFormat[48]);
        EXPECT_FALSE(caps.supportsRenderTextureFormat[4]);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[22]);
        TAVLO_DELETE(device, kMemGfxDevice);
    }
}

TEST_F(MetalDeviceTest, PluginsHearTheDeviceStartAndStopAndRenderer16SelectsIt)
{
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererMetal, false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    TAVLO_DELETE(device, kMemGfxDevice);
    const std::vector<std::pair<int, int>> expected = {{16, 0}, {16, 1}};
    EXPECT_EQ(s_PluginEvents, expected);
    EXPECT_EQ(m_Shell.m_Destroyed, 1);
    // Without a shell there is no Metal device and the engine chooses another renderer.
    SetMetalShell(nullptr);
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererMetal, false), nullptr);
}

TEST_F(MetalDeviceTest, PassesOpenOnlyWhenSomethingDrawsOrClears)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& target = Surface(256, 128);
    RenderSurfaceMetal& depth = Surface(256, 128);
    depth.colorSurface = false;
    device.SetRenderTargets(TargetSetup(target, &depth));
    device.SetViewport(RectInt(0, 0, 64, 64));
    EXPECT_TRUE(m_Gpu.Passes().empty());

    // The first clear becomes the load action, in reversed depth.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device.Clear(3, color, 0.25f, 0);
    std::vector<StandInMetal::Pass> passes = m_Gpu.Passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].descriptor.color[0].texture, target.texture);
    EXPECT_EQ(passes[0].descriptor.color[0].loadAction, kLoadActionClear);
    EXPECT_EQ(passes[0].descriptor.clearColor[0][2], 0.75f);
    EXPECT_EQ(passes[0].descriptor.depth.loadAction, kLoadActionClear);
    EXPECT_DOUBLE_EQ(passes[0].descriptor.clearDepth, 0.75);
    ASSERT_EQ(passes[0].viewports.size(), 1u);
    EXPECT_EQ(passes[0].viewports[0].width, 64.0);

    // The same targets with other actions change nothing; the open pass goes on.
    device.GetFrameStats().BeginFrameStats();
    GfxRenderTargetSetup other = TargetSetup(target, &depth);
    other.colorLoadAction[0] = 2;
    device.SetRenderTargets(other);
    device.PrepareRenderTargetIfNeeded();
    EXPECT_EQ(m_Gpu.Passes().size(), 1u);
    EXPECT_EQ(device.GetFrameStats().GetStateStats().renderTexture, 0);
    other.mipLevel = 1;
    device.SetRenderTargets(other);
    EXPECT_EQ(device.GetFrameStats().GetStateStats().renderTexture, 1);
    EXPECT_EQ(device.GetViewport(), RectInt(0, 0, 128, 64));
    device.GetFrameStats().EndRenderFrameStats();
    device.PrepareRenderTargetIfNeeded();
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].level, 1);

    // A finished pass hands the back buffer back; the next draw opens an implicit pass on it.
    device.FinishCurrentRenderTarget();
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, &g_BackBufferColorSurface);
    EXPECT_EQ(device.GetViewport(), RectInt(0, 0, 640, 480));
    device.PrepareRenderTargetIfNeeded();
    passes = m_Gpu.Passes();
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_TRUE(passes[0].ended);
    EXPECT_TRUE(passes[1].ended);
    EXPECT_EQ(passes[2].descriptor.color[0].texture, m_Shell.m_Color.texture);
    // It clears nothing; the slot keeps the actions of the last setup.
    EXPECT_EQ(passes[2].descriptor.color[0].loadAction, kLoadActionDontCare);
    EXPECT_DOUBLE_EQ(passes[2].descriptor.clearDepth, 1.0);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, AttachmentsFollowTheSetupAndTheSurfaces)
{
    struct Case
    {
        const char* name;
        int dim;
        int samples;
        bool resolve;
        bool useResolved;
        int cubeFace;
        int depthSlice;
        uint8_t storeAction;
        int expectedSlice;
        int expectedLayers;
        bool expectResolveTarget;
        uint8_t expectedStore;
    };
    const Case cases[] = {
        {"cube face 9 renders face 5", kTexDimCUBE, 1, false, false, 9, 0, 0, 5, 0, false, kStoreActionStore},
        {"negative slice on a cube: all 6 layers", kTexDimCUBE, 1, false, false, 2, -1, 0, 2, 6, false,
         kStoreActionStore},
        {"don't care store", kTexDim2D, 1, false, false, -1, 0, 1, 0, 0, false, kStoreActionDontCare},
        {"resolve under don't care", kTexDim2D, 4, true, false, -1, 0, 1, 0, 0, true, kStoreActionMultisampleResolve},
        {"use resolved buffer", kTexDim2D, 4, true, true, -1, 0, 0, 0, 0, false, kStoreActionStore},
    };
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal& target = Surface(64, 64, c.dim, c.samples, c.resolve);
        target.metalFlags = c.useResolved ? kMetalFlagUseResolvedBuffer : 0;
        GfxRenderTargetSetup setup = TargetSetup(target);
        setup.cubemapFace = c.cubeFace;
        setup.depthSlice = c.depthSlice;
        setup.colorStoreAction[0] = c.storeAction;
        device.SetRenderTargets(setup);
        device.PrepareRenderTargetIfNeeded();
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        const RenderPassAttachment& color = pass.descriptor.color[0];
        EXPECT_EQ(color.texture, c.useResolved ? target.resolveTexture : target.texture);
        EXPECT_EQ(color.resolveTexture, c.expectResolveTarget ? target.resolveTexture : nullptr);
        EXPECT_EQ(color.slice, c.expectedSlice);
        EXPECT_EQ(pass.descriptor.renderTargetArrayLength, c.expectedLayers);
        EXPECT_EQ(color.storeAction, c.expectedStore);
        device.FinishCurrentRenderTarget();
    }
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, AutomaticMipmapsAreGeneratedAfterThePassEnds)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& automatic = Surface(64, 64);
    automatic.createFlags = (1u << 1) | (1u << 7);
    RenderSurfaceMetal& mipsOnly = Surface(64, 64);
    mipsOnly.createFlags = 1u << 1;
    for (RenderSurfaceMetal* target : {&automatic, &mipsOnly})
    {
        const size_t before = m_Gpu.MipmapsGenerated().size();
        device.SetRenderTargets(TargetSetup(*target));
        device.PrepareRenderTargetIfNeeded();
        EXPECT_EQ(m_Gpu.MipmapsGenerated().size(), before); // not while the pass is open
        device.FinishCurrentRenderTarget();
    }
    const std::vector<TextureHandle> expected = {automatic.texture};
    EXPECT_EQ(m_Gpu.MipmapsGenerated(), expected);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, MultisampledDepthIsNeverStored)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& color = Surface(64, 64, kTexDim2D, 4, true);
    RenderSurfaceMetal& depth = Surface(64, 64, kTexDim2D, 4);
    depth.colorSurface = false;
    device.SetRenderTargets(TargetSetup(color, &depth));
    device.PrepareRenderTargetIfNeeded();
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.depth.storeAction, kStoreActionDontCare);
    EXPECT_EQ(g_TavloFBO.depthStoreAction, 1);
    device.PresentFrame();
}

// A scissor outside the attachment reached Metal unclamped, and Metal's validation rejects it.
TEST_F(MetalDeviceTest, ScissorIsClampedToTheTargetAtItsMipLevel)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& target = Surface(256, 128);
    GfxRenderTargetSetup setup = TargetSetup(target);
    setup.mipLevel = 1;
    device.SetRenderTargets(setup);
    device.SetScissorRect(RectInt(-8, 100, 200, 100));
    device.PrepareRenderTargetIfNeeded();
    device.SetScissorRect(RectInt(10, 20, 30, 40));
    const std::vector<ScissorRect> scissors = m_Gpu.Passes().back().scissors;
    ASSERT_EQ(scissors.size(), 2u);
    // The level-1 attachment is 128 x 64.
    EXPECT_EQ(scissors[0].x, 0);
    EXPECT_EQ(scissors[0].y, 64);
    EXPECT_EQ(scissors[0].width, 128);
    EXPECT_EQ(scissors[0].height, 0);
    // Inside, unchanged.
    EXPECT_EQ(scissors[1].x, 10);
    EXPECT_EQ(scissors[1].y, 20);
    EXPECT_EQ(scissors[1].width, 30);
    EXPECT_EQ(scissors[1].height, 40);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, FramesPresentCommitAndNeverRunMoreThanFourAhead)
{
    m_Gpu.m_CompletionDelay = [random = std::mt19937(7)]() mutable { return int(random() % 300); };
    GfxDeviceMetal& device = Device();
    const uint32_t firstFrame = g_FrameCounter.load();
    uint32_t lastSafe = g_SafeFrame.load();
    const int frames = 1000;
    for (int frame = 0; frame < frames; ++frame)
    {
        device.BeginFrame();
        const float color[4] = {};
        device.Clear(1, color, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
        const uint32_t safe = g_SafeFrame.load();
        EXPECT_GE(safe, lastSafe);
        EXPECT_LE(safe, g_FrameCounter.load());
        lastSafe = safe;
    }
    m_Gpu.WaitForIdle();
    EXPECT_LE(m_Gpu.MostUnfinished(), 4);
    EXPECT_EQ(m_Gpu.Commits(), frames);
    EXPECT_EQ(g_FrameCounter.load(), firstFrame + frames);
    EXPECT_EQ(g_SafeFrame.load(), firstFrame + frames - 1);
    EXPECT_EQ(m_Shell.m_StartFrames, frames);
    EXPECT_EQ(m_Shell.m_EndFrames, frames);
    ASSERT_EQ(m_Shell.m_Presented.size(), size_t(frames));
    EXPECT_NE(m_Shell.m_Presented.back(), nullptr);
}

TEST_F(MetalDeviceTest, AFrameWithoutCommandBufferDoesNotBlock)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const int committed = m_Gpu.Commits();
    for (int frame = 0; frame < 10; ++frame)
    {
        device.GetContext().CommitCommandBuffer(true);
        device.PresentFrame();
    }
    EXPECT_EQ(m_Gpu.Commits(), committed + 10);
    EXPECT_EQ(g_TavloFrameSemaphore->GetCount(), 4);
}

// Frames recorded through the device client reach the Metal device alike, on the calling thread
// and on the render thread that creates it for renderer 16 (there inside a pool per command).
TEST_F(MetalDeviceTest, FramesThroughTheClientDirectAndThreaded)
{
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "direct");
        StandInMetal gpu;
        StandInShell shell(&gpu, 320, 200);
        SetMetalShell(&shell);
        GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
            threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
        GfxThreadableDevice* real = nullptr;
        if (threaded)
            real = client->GetGfxDeviceWorker()->Startup(kGfxRendererMetal, true, false);
        else
            real = static_cast<GfxThreadableDevice*>(CreateMetalGfxDevice());
        ASSERT_NE(real, nullptr);
        client->SetRealGfxDevice(real);
        const uint32_t firstFrame = g_FrameCounter.load();
        uint8_t shot[2 * 2 * 4] = {};
        bool shotTaken = false;
        RunClientThreadBounded(
            [&]
            {
                {
                    // A triangle pair per frame, its buffers and layout made through the client.
                    MetalTestQuad quad(*client);
                    ChannelAssigns channels;
                    channels.Bind(0, 0);
                    for (int frame = 0; frame < 3; ++frame)
                    {
                        client->BeginFrame();
                        const float color[4] = {0.0f, 0.0f, 1.0f, 1.0f};
                        client->Clear(3, color, 1.0f, 0);
                        quad.Draw(channels);
                        // A screenshot waits for the device, whichever thread it runs on.
                        if (frame == 1)
                            shotTaken = client->CaptureScreenshot(10, 10, 2, 2, shot);
                        client->EndFrame();
                        client->PresentFrame();
                    }
                }
                client->FinishRendering();
            });
        gpu.WaitForIdle();
        const std::vector<StandInMetal::Pass> passes = gpu.Passes();
        ASSERT_EQ(passes.size(), 3u);
        for (const StandInMetal::Pass& pass : passes)
        {
            EXPECT_EQ(pass.descriptor.color[0].texture, shell.m_Color.texture);
            EXPECT_EQ(pass.descriptor.color[0].loadAction, kLoadActionClear);
            EXPECT_DOUBLE_EQ(pass.descriptor.clearDepth, 0.0);
            EXPECT_TRUE(pass.ended);
            ASSERT_EQ(pass.draws.size(), 1u);
            EXPECT_EQ(pass.draws[0].count, 6);
            EXPECT_NE(pass.draws[0].indices, nullptr);
            EXPECT_EQ(pass.pipelineSets, 1);
        }
        EXPECT_EQ(gpu.Pipelines().size(), 1u);
        ASSERT_TRUE(shotTaken);
        for (int i = 0; i < 16; i += 4)
            EXPECT_EQ(std::vector<uint8_t>(shot + i, shot + i + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(gpu.Commits(), 4); // the screenshot's and each frame's
        EXPECT_EQ(g_SafeFrame.load(), firstFrame + 2);
        if (!threaded)
        {
            client->SetRealGfxDevice(nullptr);
            TAVLO_DELETE(real, kMemGfxDevice);
        }
        TAVLO_DELETE(client, kMemGfxDevice);
        // Behind the render thread each command had a pool of its own around its Metal calls (all
        // popped once the thread ended); the calling thread's pools are its run loop's.
        EXPECT_EQ(gpu.PoolsPushed(), gpu.PoolsPopped());
        if (threaded)
        {
            EXPECT_EQ(gpu.CallsOutsidePools(), 0);
            EXPECT_GT(gpu.PoolsPushed(), 3 * 4);
        }
        else
            EXPECT_EQ(gpu.PoolsPushed(), 0);
        SetRealGfxDevice(nullptr);
        gpu.WaitForIdle();
        SetMetalShell(&m_Shell);
    }
}

TEST_F(MetalDeviceTest, BufferBindingsAreFilteredAndForgottenWithTheState)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    device.PrepareRenderTargetIfNeeded();
    const float data[8] = {};
    BufferHandle a = m_Gpu.NewBuffer(data, sizeof(data));
    BufferHandle b = m_Gpu.NewBuffer(data, sizeof(data));
    device.SetBufferFiltered(1, a, 0, 0);
    device.SetBufferFiltered(1, a, 0, 0);  // same buffer and offset: nothing
    device.SetBufferFiltered(1, a, 16, 0); // same buffer, new offset: the offset only
    device.SetBufferFiltered(1, b, 16, 0);
    device.SetBufferFiltered(2, b, 16, 0); // another target is another slot
    device.SetBufferFiltered(1, b, 0, 31); // past the indices Metal has: never reaches it
    device.InvalidateState();
    device.SetBufferFiltered(1, b, 16, 0);
    const std::vector<StandInMetal::Bind> binds = m_Gpu.Passes().back().binds;
    const std::vector<std::tuple<int, int, BufferHandle, size_t>> expected = {
        {1, 0, a, 0}, {1, 0, nullptr, 16}, {1, 0, b, 16}, {2, 0, b, 16}, {1, 0, b, 16}};
    std::vector<std::tuple<int, int, BufferHandle, size_t>> seen;
    for (const StandInMetal::Bind& bind : binds)
        seen.emplace_back(bind.target, bind.index, bind.buffer, bind.offset);
    EXPECT_EQ(seen, expected);
    device.PresentFrame();
    m_Gpu.ReleaseBuffer(a);
    m_Gpu.ReleaseBuffer(b);
}

TEST_F(MetalDeviceTest, TheDefaultAttributeBufferHoldsFourOnesForTheDeviceLifetime)
{
    GfxDeviceMetal& device = Device();
    ASSERT_NE(device.GetDefaultAttributeBuffer(), nullptr);
    const std::vector<uint8_t> bytes = m_Gpu.Contents(device.GetDefaultAttributeBuffer());
    ASSERT_EQ(bytes.size(), 16u);
    float values[4];
    memcpy(values, bytes.data(), sizeof(values));
    for (float value : values)
        EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(m_Gpu.LiveBuffers(), 2); // and the first buffer of the constant ring
    DestroyDevice();
    EXPECT_EQ(m_Gpu.LiveBuffers(), 0);
}

TEST_F(MetalDeviceTest, RasterStateFollowsCullingWindingAndBias)
{
    struct Case
    {
        const char* name;
        int stateCull;
        int forcedCull;
        bool backface;
        bool userBackface;
        bool invertProjection;
        bool wireframe;
        StandInMetal::Raster expected;
    };
    // Raster state biases 1 and 0.5, global biases 2 and 0.25.
    const Case cases[] = {
        {"back culling", 2, -1, false, false, true, false, {2, true, -3.0f, -0.75f, 0.0f, false}},
        {"without inverted projection", 2, -1, false, false, false, false, {2, false, -3.0f, -0.75f, 0.0f, false}},
        {"backface differs from the user's", 2, -1, true, false, false, false, {2, true, -3.0f, -0.75f, 0.0f, false}},
        {"culling off is clockwise", 0, -1, false, false, true, false, {0, false, -3.0f, -0.75f, 0.0f, false}},
        {"forced cull wins", 0, 1, false, false, true, true, {1, true, -3.0f, -0.75f, 0.0f, true}},
    };
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    device.SetGlobalDepthBias(2.0f, 0.25f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeviceRasterState state;
        state.sourceState.cullMode = c.stateCull;
        state.sourceState.depthBias = 1;
        state.sourceState.slopeScaledDepthBias = 0.5f;
        device.SetRasterState(&state);
        device.SetForceCullMode(c.forcedCull);
        device.SetBackfaceMode(c.backface);
        device.SetUserBackfaceMode(c.userBackface);
        device.SetInvertProjectionMatrix(c.invertProjection);
        device.SetWireframe(c.wireframe);
        device.PrepareRenderTargetIfNeeded();
        device.ApplyRasterState();
        device.ApplyRasterState(); // unchanged: not set again
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        EXPECT_TRUE(pass.raster == c.expected)
            << pass.raster.cull << " " << pass.raster.counterClockwise << " " << pass.raster.bias << " "
            << pass.raster.slopeScale << " " << pass.raster.lines;
        EXPECT_EQ(pass.rasterSets, 1);
        device.FinishCurrentRenderTarget();
        device.SetRasterState(nullptr);
    }
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, EqualStateRecordsAreOneDeviceStateForTheDeviceLifetime)
{
    GfxDeviceMetal& device = Device();
    GfxDepthState depth = {1, 4};
    GfxDepthState otherDepth = {0, 4};
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(GfxDepthState(depth)));
    EXPECT_NE(device.CreateDepthState(depth), device.CreateDepthState(otherDepth));
    EXPECT_EQ(device.CreateDepthState(otherDepth)->sourceState.depthWrite, 0);
    GfxRasterState raster = {2, 1, 0.5f};
    GfxRasterState front = {1, 1, 0.5f};
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(raster));
    EXPECT_NE(device.CreateRasterState(raster), device.CreateRasterState(front));
    EXPECT_EQ(device.CreateRasterState(front)->sourceState.cullMode, 1);
    GfxStencilState stencil = {};
    stencil.stencilFuncFront = 3;
    GfxStencilState back = stencil;
    back.stencilFuncBack = 3;
    EXPECT_EQ(device.CreateStencilState(stencil), device.CreateStencilState(stencil));
    EXPECT_NE(device.CreateStencilState(stencil), device.CreateStencilState(back));
    GfxBlendState blend = {};
    blend.renderTarget[0].writeMask = 15;
    GfxBlendState masked = blend;
    masked.renderTarget[0].writeMask = 7;
    EXPECT_EQ(device.CreateBlendState(blend), device.CreateBlendState(blend));
    EXPECT_NE(device.CreateBlendState(blend), device.CreateBlendState(masked));
}

TEST_F(MetalDeviceTest, DepthStencilStatesFollowTheStatesAndTheDepthSurfaceOncePerChange)
{
    struct Case
    {
        const char* name;
        GfxDepthState depth;
        GfxStencilState stencil;
        int reference;
        bool stencilSurface;
        DepthStencilDescriptor expected;
    };
    GfxStencilState backOnly = {1, 0x0F, 0xF0, 0, 0, 0, 0, 0, 3, 2, 6, 7};
    GfxStencilState both = {1, 0xFF, 0xFF, 0, 8, 1, 5, 9, 1, 0, 0, 0};
    DepthStencilDescriptor lessWrite;
    lessWrite.depthCompare = kCompareGreater; // reversed depth range
    lessWrite.depthWrite = true;
    DepthStencilDescriptor backStencil;
    backStencil.depthCompare = kCompareGreaterEqual; // engine LessEqual
    backStencil.hasBack = true;
    backStencil.back = {kCompareEqual, kStencilIncrementWrap, kStencilDecrementWrap, kStencilReplace, 0x0F, 0xF0};
    DepthStencilDescriptor noStencilSurface;
    noStencilSurface.depthCompare = kCompareAlways;
    DepthStencilDescriptor bothFaces;
    bothFaces.depthCompare = kCompareEqual;
    bothFaces.depthWrite = true;
    bothFaces.hasFront = true;
    bothFaces.hasBack = true;
    // Front: compare 8 (Always), pass Zero, fail Invert, depth fail 9 (unknown: Keep).
    bothFaces.front = {kCompareAlways, kStencilInvert, kStencilKeep, kStencilZero, 0xFF, 0xFF};
    bothFaces.back = {kCompareNever, kStencilKeep, kStencilKeep, kStencilKeep, 0xFF, 0xFF};
    const Case cases[] = {
        {"depth Less with writes", {1, 2}, {}, 0, false, lessWrite},
        {"only the back face tests", {0, 4}, backOnly, 3, true, backStencil},
        {"stencil without a stencil surface", {0, 0}, backOnly, 1, false, noStencilSurface},
        {"both faces", {1, 3}, both, 255, true, bothFaces},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Shell.m_Depth.stencilTexture = c.stencilSurface ? m_Gpu.NewTexture(640, 480) : nullptr;
        GfxDeviceMetal& device = Device();
        device.BeginFrame();
        device.SetDepthState(device.CreateDepthState(c.depth));
        device.SetStencilState(device.CreateStencilState(c.stencil), c.reference);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        StandInMetal::Pass pass = m_Gpu.Passes().back();
        EXPECT_EQ(pass.depthStencilSets, 1); // unchanged states are not set again
        EXPECT_EQ(pass.stencilReference, c.reference);
        const DepthStencilDescriptor made = m_Gpu.DepthStencilOf(pass.depthStencil);
        EXPECT_EQ(made.depthCompare, c.expected.depthCompare);
        EXPECT_EQ(made.depthWrite, c.expected.depthWrite);
        EXPECT_EQ(made.label, "DepthState_#0");
        ASSERT_EQ(made.hasFront, c.expected.hasFront);
        ASSERT_EQ(made.hasBack, c.expected.hasBack);
        for (int face = 0; face < 2; ++face)
        {
            if (!(face == 0 ? made.hasFront : made.hasBack))
                continue;
            const StencilDescriptor& got = face == 0 ? made.front : made.back;
            const StencilDescriptor& want = face == 0 ? c.expected.front : c.expected.back;
            EXPECT_EQ(std::make_tuple(got.compare, got.stencilFail, got.depthFail, got.depthStencilPass, got.readMask,
                                      got.writeMask),
                      std::make_tuple(want.compare, want.stencilFail, want.depthFail, want.depthStencilPass,
                                      want.readMask, want.writeMask))
                << "face " << face;
        }
        // A new reference alone sets the cached state again with it.
        device.SetStencilState(device.CreateStencilState(c.stencil), c.reference + 1);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        pass = m_Gpu.Passes().back();
        EXPECT_EQ(pass.depthStencilSets, 2);
        EXPECT_EQ(pass.stencilReference, c.reference + 1);
        EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), 1);
        device.PresentFrame();
        DestroyDevice();
        EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), 0);
    }
}

TEST_F(MetalDeviceTest, WithoutADepthSurfaceOnlyTheStencilReferenceIsSet)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& color = Surface(64, 64);
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&color);
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.SetDepthState(device.CreateDepthState({1, 5}));
    device.SetStencilState(device.CreateStencilState({}), 9);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    EXPECT_EQ(pass.depthStencilSets, 0);
    EXPECT_EQ(pass.stencilReference, 9);
    EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), 0);
    device.PresentFrame();
}

// A mesh of one position stream (float3, stride 12) and 16-bit indices, drawn through the device.
struct DrawFixture
{
    explicit DrawFixture(GfxDeviceMetal& device) : device(device)
    {
        vertices = device.CreateVertexBuffer();
        const float positions[8 * 3] = {};
        device.UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        indices = device.CreateIndexBuffer();
        const uint16_t quad[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3};
        device.UpdateBuffer(indices, 0, 0, sizeof(quad), quad, 0);
        VertexChannelsInfo info = {};
        info.channels[0].dimension = 3; // position: stream 0, offset 0, 32-bit float
        declaration = device.GetVertexDeclaration(info);
        stream.buffer = vertices;
        stream.stride = 12;
    }
    ~DrawFixture()
    {
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
    }
    BufferHandle VertexHandle() const { return static_cast<BufferMetal*>(vertices)->Current(); }

    GfxDeviceMetal& device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    VertexStreamSource stream;
};

TEST_F(MetalDeviceTest, DrawsBindStreamsOncePerBaseVertexAndCountWhatTheyDraw)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    device.BeginFrameStats();
    DrawFixture mesh(device);
    ChannelAssigns positionOnly;
    positionOnly.Bind(0, 0);

    DrawBuffersRange ranges[3];
    ranges[0].topology = kPrimitiveQuads;
    ranges[0].indexCount = 8;
    ranges[0].vertexCount = 8;
    ranges[1] = ranges[0]; // same base vertex: the stream stays bound
    ranges[1].firstIndexByte = 8;
    ranges[1].indexCount = 4;
    ranges[1].instanceCount = 3;
    ranges[2] = ranges[0];
    ranges[2].topology = kPrimitiveTriangles;
    ranges[2].indexCount = 6;
    ranges[2].baseVertex = 2; // moves the stream's offset to 2 * 12
    device.DrawBuffers(mesh.indices, &mesh.stream, 1, ranges, 3, mesh.declaration, positionOnly);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    std::vector<std::tuple<int, int, BufferHandle, size_t>> binds;
    for (const StandInMetal::Bind& bind : pass.binds)
        binds.emplace_back(bind.target, bind.index, bind.buffer, bind.offset);
    const std::vector<std::tuple<int, int, BufferHandle, size_t>> expectedBinds = {{1, 0, mesh.VertexHandle(), 0},
                                                                                   {1, 0, nullptr, 24}};
    EXPECT_EQ(binds, expectedBinds);
    ASSERT_EQ(pass.draws.size(), 3u);
    const BufferHandle indexHandle = static_cast<BufferMetal*>(mesh.indices)->Current();
    // Quads reach Metal as triangles; an instance count of 0 draws one.
    const int expected[3][4] = {
        {kPrimitiveTypeTriangle, 0, 8, 1}, {kPrimitiveTypeTriangle, 8, 4, 3}, {kPrimitiveTypeTriangle, 0, 6, 1}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pass.draws[i].primitive, expected[i][0]);
        EXPECT_EQ(pass.draws[i].start, expected[i][1]);
        EXPECT_EQ(pass.draws[i].count, expected[i][2]);
        EXPECT_EQ(pass.draws[i].instances, expected[i][3]);
        EXPECT_EQ(pass.draws[i].indices, indexHandle);
        EXPECT_NE(pass.draws[i].pipeline, nullptr);
    }
    EXPECT_EQ(pass.pipelineSets, 1);

    const GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDrawStats();
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.calls, 3);
    // (8/4)*2 + (4/4)*2*3 + 6/3
    EXPECT_EQ(stats.triangles, 4 + 6 + 2);
    EXPECT_EQ(stats.vertices, 8 + 8 * 3 + 8);

    // Without a declaration nothing is drawn; nor an indexed draw without indices.
    device.DrawBuffers(mesh.indices, &mesh.stream, 1, ranges, 1, nullptr, positionOnly);
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 3, 1, 0);
    EXPECT_EQ(m_Gpu.Passes().back().draws.size(), 3u);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, AChannelTheMeshLacksReadsTheDefaultOnesBehindTheStreams)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    DrawFixture mesh(device);
    ChannelAssigns withColor;
    withColor.Bind(0, 0);
    withColor.Bind(2, 1); // colour: the mesh has none
    DrawBuffersRange range;
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, withColor);
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, withColor);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[0].indices, nullptr);
    EXPECT_EQ(pass.draws[0].count, 3);
    ASSERT_EQ(pass.binds.size(), 2u);
    EXPECT_EQ(pass.binds[1].index, 4);
    EXPECT_EQ(pass.binds[1].buffer, device.GetDefaultAttributeBuffer());

    // One pipeline for both draws: the position from stream 0, the colour a constant float4.
    const std::vector<RenderPipelineDescriptor> pipelines = m_Gpu.Pipelines();
    ASSERT_EQ(pipelines.size(), 1u);
    const RenderPipelineDescriptor& pipeline = pipelines[0];
    EXPECT_EQ(pipeline.attributes[0].format, kVertexFormatFloat3);
    EXPECT_EQ(pipeline.attributes[0].bufferIndex, 0);
    EXPECT_EQ(pipeline.attributes[2].format, kVertexFormatFloat4);
    EXPECT_EQ(pipeline.attributes[2].bufferIndex, 4);
    EXPECT_EQ(pipeline.layouts[0].stride, 12);
    EXPECT_EQ(pipeline.layouts[0].stepFunction, 1);
    EXPECT_EQ(pipeline.layouts[4].stride, 16);
    EXPECT_EQ(pipeline.layouts[4].stepFunction, 0);
    EXPECT_EQ(pipeline.layouts[4].stepRate, 0);
    EXPECT_EQ(pipeline.attributes[1].format, kVertexFormatInvalid);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, APipelineMetalRefusesIsReportedOnceAndNotDrawnWith)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    DrawFixture mesh(device);
    ChannelAssigns positionOnly;
    positionOnly.Bind(0, 0);
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Gpu.m_RefusePipelines = true;
    LogCapture log;
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, positionOnly);
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, positionOnly);
    const std::string text = log.Text();
    const std::string line =
        "Metal: Error creating pipeline state: Compiler failed\nvertex function has no attribute 3\n";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    EXPECT_TRUE(m_Gpu.Passes().back().draws.empty());
    EXPECT_EQ(device.GetPipelineCount(), 1u);
    device.PresentFrame();
}

TEST(MetalVertexFormats, ChannelFormatsMapToMetalsVertexFormats)
{
    const int table[][3] = {{0, 1, kVertexFormatFloat},
                            {0, 4, kVertexFormatFloat4},
                            {0, 0, kVertexFormatInvalid},
                            {1, 1, kVertexFormatInvalid},
                            {1, 2, kVertexFormatHalf2},
                            {1, 4, kVertexFormatHalf4},
                            {2, 1, kVertexFormatUChar4Normalized},
                            {2, 4, kVertexFormatUChar4Normalized},
                            {3, 1, kVertexFormatInvalid},
                            {3, 3, kVertexFormatUChar3},
                            {4, 4, kVertexFormatInvalid}};
    for (const auto& row : table)
        EXPECT_EQ(GetVertexFormat(row[0], row[1]), row[2]) << row[0] << " " << row[1];
    EXPECT_EQ(MakeChannelWord(4, 0, 0, 4), 0x04000004u);
}

class PlainProgram : public GpuProgram
{
public:
    void ApplyGpuProgram() override {}
};

// A parameter set with one constant buffer (name index 7, bind index 0) holding the given built-in
// matrices at the given offsets.
GpuProgramParameters MatrixParams(int size, const std::vector<std::pair<const char*, int>>& matrices)
{
    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name.index = 7;
    buffer.m_Size = size;
    buffer.m_BindIndex = 0;
    params.GetConstantBuffers().push_back(buffer);
    for (const auto& matrix : matrices)
        params.AddMatrixParam(matrix.first, matrix.second, 0, 0, 4, 4, 0, nullptr);
    return params;
}

// A view with a mirrored axis and a perspective projection, set on the device; the view returned.
Matrix4x4f SetMatrixTestCamera(GfxDeviceMetal& device)
{
    Matrix4x4f view;
    view.SetTRS(Vector3f(-4.0f, 1.0f, -10.0f), Quaternionf(-0.1f, 0.3f, 0.0f, 0.95f), Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    return view;
}

glm::mat4 ToGlm(const Matrix4x4f& matrix)
{
    return glm::make_mat4(matrix.m_Data);
}

// Built-in matrices were written at offsets the shader asset stores, unchecked against their
// constant buffer: one past its end wrote into the next buffer of the block or past the ring.
TEST_F(MetalDeviceTest, BuiltInMatricesGoIntoTheirConstantBufferAndOneOutsideItIsSkipped)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const char* const names[6] = {
        "glstate_matrix_mvp",  "glstate_matrix_modelview0",           "tavlo_ObjectToWorld",
        "tavlo_WorldToObject", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};
    std::vector<std::pair<const char*, int>> all;
    for (int i = 0; i < 6; ++i)
        all.emplace_back(names[i], 16 + 64 * i);
    const GpuProgramParameters vertexParams = MatrixParams(16 + 64 * 6, all);
    // 32 + 64 passes the end of a 64-byte buffer.
    const GpuProgramParameters fragmentParams = MatrixParams(64, {{"glstate_matrix_mvp", 32}});
    PlainProgram vertex;
    PlainProgram fragment;
    GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* params[6] = {nullptr, &vertexParams, &fragmentParams, nullptr, nullptr, nullptr};

    Matrix4x4f world;
    world.SetTRS(Vector3f(1.0f, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(2.0f, 0.5f, 1.5f));
    const Matrix4x4f view = SetMatrixTestCamera(device);
    device.SetWorldMatrix(world);

    LogCapture log;
    device.SetShadersThreadable(programs, params, nullptr);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    // Vertex buffer 0 and fragment buffer 0 each bound once, then moved to the second draw's block.
    ASSERT_GE(pass.binds.size(), 4u);
    const StandInMetal::Bind vertexBind = pass.binds[0];
    EXPECT_EQ(vertexBind.target, 1);
    EXPECT_EQ(vertexBind.index, 0);
    ASSERT_NE(vertexBind.buffer, nullptr);
    EXPECT_EQ(pass.binds[1].target, 2);
    EXPECT_EQ(pass.binds[1].buffer, vertexBind.buffer);
    const size_t blockSize = size_t(device.GetConstantBuffers().GetBlockSize());
    EXPECT_EQ(blockSize, 512u + 256u);
    EXPECT_EQ(pass.binds[2].buffer, nullptr); // the offset only
    EXPECT_EQ(pass.binds[2].offset, vertexBind.offset + blockSize);

    const std::vector<uint8_t> ring = m_Gpu.Contents(vertexBind.buffer);
    const glm::mat4 w = ToGlm(world);
    const glm::mat4 wv = ToGlm(view) * w;
    const glm::mat4 expected[6] = {ToGlm(device.GetDeviceProjectionMatrix()) * wv,
                                   wv,
                                   w,
                                   glm::inverse(w),
                                   glm::transpose(wv),
                                   glm::transpose(glm::inverse(wv))};
    for (int draw = 0; draw < 2; ++draw)
    {
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(testing::Message() << "draw " << draw << ", matrix " << i);
            float written[16];
            memcpy(written, ring.data() + vertexBind.offset + draw * blockSize + 16 + 64 * i, sizeof(written));
            const float* reference = glm::value_ptr(expected[i]);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(written[k], reference[k], 1e-4f * std::max(1.0f, std::abs(reference[k]))) << k;
        }
    }
    // The fragment buffer (at 512 in the block) and what follows it stay untouched.
    const size_t fragmentStart = size_t(pass.binds[1].offset);
    for (size_t k = fragmentStart; k < vertexBind.offset + blockSize; ++k)
        ASSERT_EQ(ring[k], 0) << k;
    const std::string text = log.Text();
    const std::string error = "Built-in matrix 0 at offset 32 does not fit in its constant buffer of 64 bytes";
    const size_t first = text.find(error);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(error, first + 1), std::string::npos) << text;
    device.PresentFrame();
    // The frame published what it wrote before its commit.
    EXPECT_GE(m_Gpu.PublishedBytes(vertexBind.buffer), vertexBind.offset + 2 * blockSize);
}

// Each draw's block starts as a copy of the one before, but a draw writes its matrices over it
// only where they go: the values around them must come along, a value written between draws must
// reach the next draw and no earlier one, and a matrix two programs read goes to both. Two buffers
// of a program at one index share their place in the block, so the matrices of both land there
// one after the other in program order: the second buffer's.
TEST_F(MetalDeviceTest, EachDrawsBlockKeepsTheValuesAroundItsOwnMatrices)
{
    InitializeBuiltinShaderParamNames();
    for (const bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "two buffers at one index" : "one buffer");
        GfxDeviceMetal& device = Device();
        device.BeginFrame();
        GpuProgramParameters vertexParams =
            shared ? MatrixParams(168, {{"tavlo_ObjectToWorld", 16}})
                   : MatrixParams(168, {{"glstate_matrix_mvp", 16}, {"tavlo_ObjectToWorld", 80}});
        if (shared)
        {
            GpuProgramParameters::ConstantBuffer second = vertexParams.GetConstantBuffers()[0];
            second.m_Name.index = 8;
            vertexParams.GetConstantBuffers().push_back(second);
            vertexParams.AddMatrixParam("glstate_matrix_mvp", 16, 0, 0, 4, 4, 1, nullptr);
        }
        const GpuProgramParameters fragmentParams = MatrixParams(80, {{"glstate_matrix_mvp", 8}});
        PlainProgram vertex;
        PlainProgram fragment;
        GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[6] = {nullptr, &vertexParams, &fragmentParams, nullptr, nullptr, nullptr};
        const Matrix4x4f view = SetMatrixTestCamera(device);
        device.SetShadersThreadable(programs, params, nullptr);
        metal::ConstantBuffersMetal& ring = device.GetConstantBuffers();
        // Values of the programs' own, before and after the matrices.
        const auto mark = [&ring](uint8_t vertexValue, uint8_t fragmentValue)
        {
            memset(ring.GetConstants(1, 0), vertexValue, 16);
            memset(ring.GetConstants(1, 0) + 144, vertexValue, 24);
            memset(ring.GetConstants(2, 0), fragmentValue, 8);
            memset(ring.GetConstants(2, 0) + 72, fragmentValue, 8);
        };
        mark(0xA1, 0xB1);
        Matrix4x4f worlds[3];
        for (int d = 0; d < 3; ++d)
        {
            worlds[d].SetTRS(Vector3f(1.0f + d, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f + 0.1f * d, 0.1f, 0.88f),
                             Vector3f(2.0f, 0.5f, 1.5f + d));
            if (d == 2)
                mark(0xA2, 0xB2);
            device.SetWorldMatrix(worlds[d]);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        }
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        ASSERT_EQ(pass.draws.size(), 3u);
        ASSERT_GE(pass.binds.size(), 2u);
        const size_t vertexStart = pass.binds[0].offset, fragmentStart = pass.binds[1].offset;
        const size_t blockSize = size_t(ring.GetBlockSize());
        // Three blocks made, the fourth waiting: the second buffer's place is the one bound.
        EXPECT_EQ(int64_t(vertexStart) - (ring.GetCurrentOffset() - 3 * int64_t(blockSize)), shared ? 256 : 0);
        device.PresentFrame();
        const std::vector<uint8_t> bytes = m_Gpu.Contents(pass.binds[0].buffer);
        for (size_t d = 0; d < 3; ++d)
        {
            SCOPED_TRACE(testing::Message() << "draw " << d);
            const uint8_t* vertexBlock = bytes.data() + vertexStart + d * blockSize;
            const uint8_t* fragmentBlock = bytes.data() + fragmentStart + d * blockSize;
            const uint8_t vertexValue = d < 2 ? 0xA1 : 0xA2, fragmentValue = d < 2 ? 0xB1 : 0xB2;
            for (size_t k = 0; k < 16; ++k)
                ASSERT_EQ(vertexBlock[k], vertexValue) << k;
            for (size_t k = 144; k < 168; ++k)
                ASSERT_EQ(vertexBlock[k], vertexValue) << k;
            for (size_t k : {0, 1, 7, 72, 79})
                ASSERT_EQ(fragmentBlock[k], fragmentValue) << k;
            const glm::mat4 w = ToGlm(worlds[d]);
            const glm::mat4 mvp = ToGlm(device.GetDeviceProjectionMatrix()) * ToGlm(view) * w;
            // The floats expected in the vertex buffer from 16 on, and in the fragment one from 8.
            std::vector<float> vertexFloats(glm::value_ptr(mvp), glm::value_ptr(mvp) + 16);
            if (!shared)
                vertexFloats.insert(vertexFloats.end(), glm::value_ptr(w), glm::value_ptr(w) + 16);
            const std::pair<const uint8_t*, std::vector<float>> expected[2] = {
                {vertexBlock + 16, vertexFloats},
                {fragmentBlock + 8, std::vector<float>(glm::value_ptr(mvp), glm::value_ptr(mvp) + 16)}};
            for (const auto& [at, floats] : expected)
                for (size_t k = 0; k < floats.size(); ++k)
                {
                    float written;
                    memcpy(&written, at + 4 * k, 4);
                    EXPECT_NEAR(written, floats[k], 1e-4f * std::max(1.0f, std::abs(floats[k]))) << k;
                }
        }
        DestroyDevice();
    }
}

// Constant-buffer sizes come from the shader asset, and a draw whose buffers need more than a 2 MiB
// ring buffer had its values and matrices written past the buffer's end.
TEST_F(MetalDeviceTest, ConstantBuffersBeyondARingBufferAreNeitherWrittenNorBound)
{
    InitializeBuiltinShaderParamNames();
    const int mib = 1048576;
    const int cases[][2] = {{3 * mib, 64}, {mib + mib / 2, mib}};
    for (const auto& sizes : cases)
    {
        SCOPED_TRACE(testing::Message() << sizes[0] << " and " << sizes[1] << " bytes");
        GfxDeviceMetal& device = Device();
        device.BeginFrame();
        LogCapture log;
        const GpuProgramParameters huge = MatrixParams(sizes[0], {{"glstate_matrix_mvp", 16}});
        const GpuProgramParameters second = MatrixParams(sizes[1], {{"glstate_matrix_mvp", 0}});
        const GpuProgramParameters plain = MatrixParams(80, {{"glstate_matrix_mvp", 16}});
        PlainProgram vertex;
        PlainProgram fragment;
        GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* params[6] = {nullptr, &huge, &second, nullptr, nullptr, nullptr};
        SetMatrixTestCamera(device);
        for (int frame = 0; frame < 2; ++frame)
        {
            device.SetShadersThreadable(programs, params, nullptr);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
            EXPECT_EQ(device.GetConstantBuffers().GetConstants(1, 0), nullptr);
            const StandInMetal::Pass pass = m_Gpu.Passes().back();
            EXPECT_EQ(pass.draws.size(), 2u);
            EXPECT_TRUE(pass.binds.empty());
            device.PresentFrame();
        }
        const std::string error = "Metal: the constant buffers of a draw need more than the 2097152 bytes of a "
                                  "constant buffer; their values are not written";
        const std::string text = log.Text();
        const size_t first = text.find(error);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(error, first + 1), std::string::npos) << text;
        // Programs that fit are written and bound again.
        const GpuProgramParameters* fitting[6] = {nullptr, &plain, nullptr, nullptr, nullptr, nullptr};
        device.SetShadersThreadable(programs, fitting, nullptr);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        ASSERT_EQ(pass.binds.size(), 1u);
        float written;
        memcpy(&written, m_Gpu.Contents(pass.binds[0].buffer).data() + pass.binds[0].offset + 16, 4);
        EXPECT_NE(written, 0.0f);
        device.PresentFrame();
        DestroyDevice();
    }
}

// The two inverses: the affine ones while world and view are affine (the view's kept until it
// changes), the general one for a world carrying a projection; each draw's against glm's.
TEST_F(MetalDeviceTest, InverseBuiltInMatricesFollowEachWorldAndViewAffineOrNot)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    const GpuProgramParameters params =
        MatrixParams(128, {{"tavlo_WorldToObject", 0}, {"glstate_matrix_invtrans_modelview0", 64}});
    PlainProgram vertex;
    GpuProgram* programs[6] = {nullptr, &vertex, nullptr, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    Matrix4x4f affine;
    affine.SetTRS(Vector3f(1.0f, -2.0f, 3.5f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(2.0f, 0.5f, 1.5f));
    Matrix4x4f projective = affine;
    projective.m_Data[3] = 0.25f;
    Matrix4x4f view;
    view.SetTRS(Vector3f(-4.0f, 1.0f, -10.0f), Quaternionf(-0.1f, 0.3f, 0.0f, 0.95f), Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f otherView;
    otherView.SetTRS(Vector3f(3.0f, 0.0f, 2.0f), Quaternionf(0.0f, 0.7071f, 0.0f, 0.7071f), Vector3f(1.0f, 2.0f, 1.0f));
    struct Draw
    {
        const Matrix4x4f* world;
        const Matrix4x4f* view;
    };
    const Draw draws[] = {{&affine, &view}, {&affine, &otherView}, {&projective, &otherView}, {&affine, &view}};
    device.SetShadersThreadable(programs, sets, nullptr);
    for (const Draw& draw : draws)
    {
        device.SetViewMatrix(*draw.view);
        device.SetWorldMatrix(*draw.world);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(4u, pass.draws.size());
    ASSERT_FALSE(pass.binds.empty());
    const std::vector<uint8_t> ring = m_Gpu.Contents(pass.binds[0].buffer);
    const size_t blockSize = size_t(device.GetConstantBuffers().GetBlockSize());
    for (size_t d = 0; d < 4; ++d)
    {
        SCOPED_TRACE(testing::Message() << "draw " << d);
        const glm::mat4 w = ToGlm(*draws[d].world);
        const glm::mat4 wv = ToGlm(*draws[d].view) * w;
        glm::mat4 inverseWorld = glm::inverse(w);
        if (d == 2) // the world's inverse is the affine one whatever its bottom row says
        {
            glm::mat4 upper = w;
            upper[0][3] = upper[1][3] = upper[2][3] = 0.0f;
            inverseWorld = glm::inverse(upper);
        }
        const glm::mat4 expected[2] = {inverseWorld, glm::transpose(glm::inverse(wv))};
        for (int i = 0; i < 2; ++i)
        {
            float written[16];
            memcpy(written, ring.data() + pass.binds[0].offset + d * blockSize + 64 * i, sizeof(written));
            const float* reference = glm::value_ptr(expected[i]);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(written[k], reference[k], 1e-4f * std::max(1.0f, std::abs(reference[k])))
                    << "matrix " << i << ", element " << k;
        }
    }
    device.PresentFrame();
}

dynamic_array<uint8_t> ProgramBlob(const char* entry, const char* source)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    const uint32_t offset = uint32_t(4 + strlen(entry) + 1);
    blob.resize_initialized(offset + strlen(source));
    memcpy(blob.data(), &offset, 4);
    memcpy(blob.data() + 4, entry, strlen(entry) + 1);
    memcpy(blob.data() + offset, source, strlen(source));
    return blob;
}

// One constant buffer (bind index 0, 256 bytes) with a value of each shape and type.
GpuProgramParameters MaterialParams()
{
    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name = Lumivex::FastPropertyName("mw_Material");
    buffer.m_Size = 256;
    buffer.m_BindIndex = 0;
    params.GetConstantBuffers().push_back(buffer);
    params.AddVectorParam("mw_Tint", 0, 0, 0, 4, 0, nullptr);
    params.AddVectorParam("mw_Count", 16, 0, 1, 1, 0, nullptr);    // int
    params.AddVectorParam("mw_Flags", 20, 3, 2, 1, 0, nullptr);    // bool[3]
    params.AddVectorParam("mw_Gloss", 24, 0, 3, 1, 0, nullptr);    // half
    params.AddVectorParam("mw_Offsets", 32, 3, 0, 2, 0, nullptr);  // float2[3]
    params.AddMatrixParam("mw_Bones", 64, 2, 0, 4, 4, 0, nullptr); // float4x4[2]
    params.AddVectorParam("mw_Outside", 252, 0, 0, 4, 0, nullptr); // ends past the buffer
    params.UpdateParamBufferSize();
    return params;
}

template<typename T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST_F(MetalDeviceTest, MaterialValuesGoIntoTheRingInTheSourcesLayoutAndOverridesIntoTheNextDraw)
{
    PropertyNameRegistryScope names;
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device.CreateGpuProgram(
        Lumivex::kGpuProgramMetalVS, ProgramBlob("vs_main", "vertex float4 vs_main(uint v [[vertex_id]]) {}"), output);
    GpuProgram* fragment = device.CreateGpuProgram(Lumivex::kGpuProgramMetalFS,
                                                   ProgramBlob("fs_main", "fragment half4 fs_main() {}"), output);
    ASSERT_TRUE(vertex != nullptr && fragment != nullptr);
    ASSERT_TRUE(vertex->IsSupported() && fragment->IsSupported());

    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    local.SetVector(Lumivex::FastPropertyName("mw_Tint"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    local.SetFloat(Lumivex::FastPropertyName("mw_Count"), 2.9f);
    const float flags[3] = {0.0f, 2.5f, -1.0f};
    local.SetArrayProperty(Lumivex::FastPropertyName("mw_Flags"), ShaderPropertySheet::kFloat, flags, 4, 3);
    local.SetFloat(Lumivex::FastPropertyName("mw_Gloss"), 1.0f);
    const Vector4f offsets[3] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    local.SetArrayProperty(Lumivex::FastPropertyName("mw_Offsets"), ShaderPropertySheet::kVector, offsets, 16, 3);
    float bones[32];
    for (int i = 0; i < 32; ++i)
        bones[i] = float(i) - 3.5f;
    local.SetArrayProperty(Lumivex::FastPropertyName("mw_Bones"), ShaderPropertySheet::kMatrix, bones, 64, 2);
    local.SetVector(Lumivex::FastPropertyName("mw_Outside"), Vector4f(7, 7, 7, 7));

    const GpuProgramParameters params = MaterialParams();
    dynamic_array<uint8_t> vertexValues(kMemTempAlloc);
    params.PrepareValues(local, global, vertexValues, 0, nullptr, nullptr);
    GpuProgram* programs[6] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* values[6] = {nullptr, vertexValues.data(), nullptr, nullptr, nullptr, nullptr};
    device.SetShadersThreadable(programs, sets, values);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    ShaderPropertySheet overrides(kMemShader);
    overrides.SetFloat(Lumivex::FastPropertyName("mw_Count"), -2.9f);
    device.SetShaderPropertiesCopied(overrides);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    ASSERT_GE(pass.binds.size(), 2u);
    const StandInMetal::Bind bind = pass.binds[0];
    ASSERT_EQ(bind.target, 1);
    ASSERT_NE(bind.buffer, nullptr);
    const size_t blockSize = size_t(device.GetConstantBuffers().GetBlockSize());
    // The second draw reads the next block: only the offset moves.
    EXPECT_EQ(pass.binds.back().buffer, nullptr);
    EXPECT_EQ(pass.binds.back().offset, bind.offset + blockSize);

    const std::vector<uint8_t> ring = m_Gpu.Contents(bind.buffer);
    for (int draw = 0; draw < 2; ++draw)
    {
        SCOPED_TRACE(testing::Message() << "draw " << draw);
        const size_t base = bind.offset + size_t(draw) * blockSize;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ReadAt<float>(ring, base + 4 * i), 0.25f * float(i + 1));
        EXPECT_EQ(ReadAt<int32_t>(ring, base + 16), draw == 0 ? 2 : -2);
        EXPECT_EQ(ring[base + 20], 0);
        EXPECT_EQ(ring[base + 21], 1);
        EXPECT_EQ(ring[base + 22], 1);
        EXPECT_EQ(ReadAt<uint16_t>(ring, base + 24), 0x3C00);
        const float packed[6] = {1, 2, 5, 6, 9, 10};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ReadAt<float>(ring, base + 32 + 4 * i), packed[i]) << i;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(ReadAt<float>(ring, base + 64 + 4 * i), bones[i]) << i;
        for (size_t k = 252; k < 256; ++k)
            EXPECT_EQ(ring[base + k], 0) << k;
    }

    // The pipeline is made with the programs' entry functions.
    const std::vector<RenderPipelineDescriptor> pipelines = m_Gpu.Pipelines();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(m_Gpu.FunctionName(pipelines[0].vertexFunction), "vs_main");
    EXPECT_EQ(m_Gpu.FunctionName(pipelines[0].fragmentFunction), "fs_main");
    device.PresentFrame();
    m_Gpu.WaitForIdle();
    // Destroying the programs takes their pipeline and functions with them.
    device.DestroyGpuProgram(vertex);
    device.DestroyGpuProgram(fragment);
    EXPECT_EQ(m_Gpu.LivePipelines(), 0);
    EXPECT_EQ(m_Gpu.LiveFunctions(), 0);
    EXPECT_FALSE(device.IsShaderActive(1));
}

// The ring on its own over the stand-in, the frame numbers set by hand.
class ConstantRingTest : public testing::Test
{
protected:
    ConstantRingTest() : m_SavedFrame(g_FrameCounter.load()), m_SavedSafe(g_SafeFrame.load())
    {
        g_FrameCounter = 1;
        g_SafeFrame = 0;
    }
    ~ConstantRingTest() override
    {
        g_FrameCounter = m_SavedFrame;
        g_SafeFrame = m_SavedSafe;
    }
    StandInMetal m_Gpu;
    uint32_t m_SavedFrame;
    uint32_t m_SavedSafe;
};

TEST_F(ConstantRingTest, BuffersAreReusedOnlyOnceTheGpuCompletedTheirFrame)
{
    ConstantBuffersMetal ring(m_Gpu);
    ring.Clear();
    ring.Reset();
    BufferHandle first = ring.GetCurrentBuffer();
    ASSERT_NE(first, nullptr);
    // Frames 2..5 while the GPU completed none: each needs a buffer of its own.
    std::vector<BufferHandle> seen = {first};
    for (uint32_t frame = 2; frame <= 5; ++frame)
    {
        g_FrameCounter = frame;
        ring.Reset();
        seen.push_back(ring.GetCurrentBuffer());
    }
    EXPECT_EQ(std::set<BufferHandle>(seen.begin(), seen.end()).size(), 5u);
    EXPECT_EQ(ring.GetBufferCount(), 5);
    EXPECT_EQ(ring.GetFreeBuffersNum(), 0);
    EXPECT_EQ(m_Gpu.LiveBuffers(), 5);

    // Once frame 1 completed, the ring comes round to the first buffer and takes it again.
    g_SafeFrame = 1;
    g_FrameCounter = 6;
    ring.Reset();
    EXPECT_EQ(ring.GetCurrentBuffer(), first);
    EXPECT_EQ(ring.GetBufferCount(), 5);

    // A block that no longer fits moves to another buffer, at offset 0, its offsets kept.
    ring.BeginAllocConstants();
    ring.AllocConstantSpace(1, 100, 0);
    ring.AllocConstantSpace(2, 300, 3);
    ring.EndAllocConstants();
    EXPECT_EQ(ring.GetBlockSize(), 256 + 512);
    uint8_t* vertexConstants = ring.GetConstants(1, 0);
    ASSERT_NE(vertexConstants, nullptr);
    vertexConstants[0] = 42;
    EXPECT_EQ(ring.GetConstants(2, 3) - vertexConstants, 256);
    int draws = 1;
    while (ring.GetCurrentBuffer() == first)
    {
        ring.CopyPreviousBlockForNewDrawCall();
        ++draws;
        // Every draw sees the values of the one before at the same place in its block.
        ASSERT_EQ(ring.GetConstants(1, 0)[0], 42) << draws;
    }
    EXPECT_EQ(ring.GetCurrentOffset(), 0);
    EXPECT_EQ(draws, ConstantBuffersMetal::kBufferSize / (256 + 512) + 1);
    EXPECT_EQ(m_Gpu.PublishedBytes(first), size_t(ConstantBuffersMetal::kBufferSize / (256 + 512) * (256 + 512)));

    // Sixty idle frames with everything completed shrink the ring.
    g_SafeFrame = 1000;
    const int before = ring.GetBufferCount();
    for (int frame = 0; frame < 59; ++frame)
        ring.Sync();
    EXPECT_EQ(ring.GetBufferCount(), before);
    ring.Sync();
    EXPECT_EQ(ring.GetBufferCount(), before - std::max(1, (before - 1) / 3));
    EXPECT_EQ(m_Gpu.LiveBuffers(), ring.GetBufferCount());
    ring.Clear();
    EXPECT_EQ(m_Gpu.LiveBuffers(), 0);
}
// A clear after something was drawn started the pass again with the clear as its load action,
// which dropped the draws made so far.
TEST_F(MetalDeviceTest, AClearInsideAnOpenPassDrawsAQuadAndPutsTheStatesBack)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& target = Surface(64, 64);
    target.pixelFormat = 80;
    RenderSurfaceMetal& depth = Surface(64, 64);
    depth.colorSurface = false;
    depth.pixelFormat = 260;
    depth.stencilFormat = 260;
    depth.stencilTexture = depth.texture;
    device.SetRenderTargets(TargetSetup(target, &depth));

    GfxBlendState alphaBlend = {};
    alphaBlend.renderTarget[0] = {15, 5, 10, 1, 10, 0, 0, 0};
    const DeviceBlendState* blend = device.CreateBlendState(alphaBlend);
    const DeviceDepthState* depthTest = device.CreateDepthState({1, 4}); // write, LessEqual
    GfxRasterState cullBack = {2, 0, 0.0f};
    device.SetBlendState(blend);
    device.SetDepthState(depthTest);
    device.SetStencilState(device.CreateStencilState(GfxStencilState{}), 3);
    device.SetRasterState(device.CreateRasterState(cullBack));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(7, red, 1.0f, 0); // the load action: nothing drawn
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    ASSERT_EQ(m_Gpu.Passes().size(), 1u);
    const PipelineHandle scenePipeline = m_Gpu.Passes().back().draws.at(0).pipeline;

    struct Case
    {
        uint32_t flags;
        uint8_t writeMask;
        bool depthWrite;
        uint8_t stencilPass;
    };
    const Case cases[] = {{1, 15, false, kStencilKeep}, {2, 0, true, kStencilKeep}, {4, 0, false, kStencilZero}};
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    size_t draws = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        device.Clear(c.flags, green, 0.25f, 9);
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        ASSERT_EQ(m_Gpu.Passes().size(), 1u);
        ASSERT_EQ(pass.draws.size(), ++draws);
        const StandInMetal::Draw& quad = pass.draws.back();
        EXPECT_NE(quad.indices, nullptr);
        EXPECT_EQ(quad.count, 6);
        EXPECT_EQ(quad.primitive, kPrimitiveTypeTriangle);

        size_t made = 0;
        while (made < m_Gpu.Pipelines().size() && m_Gpu.PipelineAt(made) != quad.pipeline)
            ++made;
        ASSERT_LT(made, m_Gpu.Pipelines().size());
        const RenderPipelineDescriptor pipeline = m_Gpu.Pipelines()[made];
        EXPECT_EQ(pipeline.label, "Hidden/InternalClearMetal");
        EXPECT_NE(pipeline.vertexFunction, nullptr);
        EXPECT_EQ(pipeline.colors[0].pixelFormat, 80u);
        EXPECT_EQ(pipeline.colors[0].writeMask, c.writeMask);
        EXPECT_EQ(pipeline.colors[0].blendingEnabled, c.writeMask != 15);
        EXPECT_EQ(pipeline.colors[0].sourceRGBBlendFactor, kBlendFactorOne);
        EXPECT_EQ(pipeline.colors[0].destinationRGBBlendFactor, kBlendFactorZero);
        EXPECT_EQ(pipeline.depthAttachmentPixelFormat, 260u);
        EXPECT_EQ(pipeline.stencilAttachmentPixelFormat, 260u);
        // Position and colour of the immediate-mode vertices, from their stream after the one
        // constant buffer.
        EXPECT_EQ(pipeline.attributes[0].format, kVertexFormatFloat3);
        EXPECT_EQ(pipeline.attributes[1].format, kVertexFormatFloat4);
        EXPECT_EQ(pipeline.attributes[1].offset, 24);
        EXPECT_EQ(pipeline.attributes[1].bufferIndex, 1);
        EXPECT_EQ(pipeline.layouts[1].stride, 88);

        const DepthStencilDescriptor state = m_Gpu.DepthStencilOf(pass.depthStencil);
        EXPECT_EQ(state.depthCompare, kCompareAlways);
        EXPECT_EQ(state.depthWrite, c.depthWrite);
        ASSERT_TRUE(state.hasFront);
        EXPECT_EQ(state.front.depthStencilPass, c.stencilPass);
        EXPECT_EQ(state.back.depthStencilPass, c.stencilPass);
        EXPECT_EQ(pass.stencilReference, 0);
        EXPECT_EQ(pass.raster.cull, 0);

        // The quad's vertices in the dynamic buffer: the unit square at the far plane, in the
        // clear colour.
        BufferHandle vertices = nullptr;
        size_t verticesOffset = 0;
        size_t constantsOffset = 0;
        BufferHandle constants = nullptr;
        for (const StandInMetal::Bind& bind : pass.binds)
        {
            if (bind.target == 1 && bind.index == 1)
            {
                vertices = bind.buffer != nullptr ? bind.buffer : vertices;
                verticesOffset = bind.offset;
            }
            if (bind.target == 1 && bind.index == 0)
            {
                constants = bind.buffer != nullptr ? bind.buffer : constants;
                constantsOffset = bind.offset;
            }
        }
        ASSERT_NE(vertices, nullptr);
        const std::vector<uint8_t> bytes = m_Gpu.Contents(vertices);
        const float expectedCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        ASSERT_GE(bytes.size(), verticesOffset + 4 * 88);
        for (int v = 0; v < 4; ++v)
        {
            float position[3], colour[4];
            memcpy(position, bytes.data() + verticesOffset + size_t(v) * 88, sizeof(position));
            memcpy(colour, bytes.data() + verticesOffset + size_t(v) * 88 + 24, sizeof(colour));
            EXPECT_EQ(std::vector<float>(position, position + 3),
                      std::vector<float>({expectedCorners[v][0], expectedCorners[v][1], -100.0f}))
                << v;
            EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>({0.0f, 1.0f, 0.0f, 0.5f})) << v;
        }
        // The matrix the quad was drawn with is the full-screen orthographic one.
        ASSERT_NE(constants, nullptr);
        Matrix4x4f expected;
        {
            DeviceMVPMatricesState saved(device);
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            expected = device.GetDeviceProjectionMatrix() * device.GetWorldViewMatrix();
        }
        const std::vector<uint8_t> block = m_Gpu.Contents(constants);
        ASSERT_GE(block.size(), constantsOffset + 64);
        EXPECT_EQ(memcmp(block.data() + constantsOffset, expected.m_Data, 64), 0);

        // The scene's states and pipeline are back for the next draw.
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        ++draws;
        const StandInMetal::Pass after = m_Gpu.Passes().back();
        EXPECT_EQ(after.draws.back().pipeline, scenePipeline);
        EXPECT_EQ(after.stencilReference, 3);
        EXPECT_EQ(after.raster.cull, 2);
        EXPECT_EQ(m_Gpu.DepthStencilOf(after.depthStencil).depthCompare, kCompareGreaterEqual);
    }
    device.PresentFrame();
    DestroyDevice();
    EXPECT_EQ(m_Gpu.LiveFunctions(), 0);
}

TEST(MetalPipelineBlending, BlendRecordsBecomeColorAttachments)
{
    struct Case
    {
        const char* name;
        GfxBlendState::RenderTarget record;
        bool enabled;
        uint8_t sourceRGB, destinationRGB, sourceAlpha, destinationAlpha, rgbOperation, alphaOperation, writeMask;
    };
    const Case cases[] = {
        {"identity", {15, 1, 0, 1, 0, 0, 0, 0}, false, 1, 0, 1, 0, 0, 0, 15},
        // An identity record with a partial mask blends the identity with that mask.
        {"identity masked", {7, 1, 0, 1, 0, 0, 0, 0}, true, 1, 0, 1, 0, 0, 0, 7},
        {"alpha",
         {15, 5, 10, 1, 10, 0, 0, 0},
         true,
         kBlendFactorSourceAlpha,
         kBlendFactorOneMinusSourceAlpha,
         kBlendFactorOne,
         kBlendFactorOneMinusSourceAlpha,
         kBlendOperationAdd,
         kBlendOperationAdd,
         15},
        {"multiply, reverse",
         {15, 2, 0, 4, 3, 2, 4, 0},
         true,
         kBlendFactorDestinationColor,
         kBlendFactorZero,
         kBlendFactorOneMinusDestinationColor,
         kBlendFactorSourceColor,
         kBlendOperationReverseSubtract,
         kBlendOperationMax,
         15},
        // Logical operations have no Metal counterpart.
        {"logical", {15, 1, 1, 1, 1, 6, 20, 0}, true, 1, 1, 1, 1, kBlendOperationAdd, kBlendOperationAdd, 15},
        {"saturate",
         {15, 9, 6, 7, 8, 1, 0, 0},
         true,
         kBlendFactorSourceAlphaSaturated,
         kBlendFactorOneMinusSourceColor,
         kBlendFactorDestinationAlpha,
         kBlendFactorOneMinusDestinationAlpha,
         kBlendOperationSubtract,
         kBlendOperationAdd,
         15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RenderPipelineDescriptor::ColorAttachment a = MakeColorAttachment(80, &c.record);
        EXPECT_EQ(a.pixelFormat, 80u);
        EXPECT_EQ(a.blendingEnabled, c.enabled);
        EXPECT_EQ(a.writeMask, c.writeMask);
        if (!c.enabled)
            continue;
        EXPECT_EQ(std::vector<int>({a.sourceRGBBlendFactor, a.destinationRGBBlendFactor, a.sourceAlphaBlendFactor,
                                    a.destinationAlphaBlendFactor, a.rgbBlendOperation, a.alphaBlendOperation}),
                  std::vector<int>({c.sourceRGB, c.destinationRGB, c.sourceAlpha, c.destinationAlpha, c.rgbOperation,
                                    c.alphaOperation}));
    }
    // Without a format there is nothing to blend into.
    EXPECT_FALSE(MakeColorAttachment(0, &cases[2].record).blendingEnabled);
}

TEST_F(MetalDeviceTest, PipelinesCarryTheTargetsFormatsAndTheirBlending)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& first = Surface(32, 32, kTexDim2D, 4);
    first.pixelFormat = 80;
    RenderSurfaceMetal& second = Surface(32, 32, kTexDim2D, 4);
    second.pixelFormat = 115;
    RenderSurfaceMetal& depth = Surface(32, 32, kTexDim2D, 4);
    depth.colorSurface = false;
    depth.pixelFormat = 252; // depth only
    GfxRenderTargetSetup two = TargetSetup(first, &depth);
    two.color[1] = RenderSurfaceHandle(&second);
    two.colorCount = 2;
    device.SetRenderTargets(two);

    GfxBlendState perTarget = {};
    perTarget.renderTarget[0] = {15, 5, 10, 5, 10, 0, 0, 0};
    perTarget.renderTarget[1] = {3, 1, 0, 1, 0, 0, 0, 0};
    perTarget.flags = 1 | 2; // separate targets, alpha to coverage
    GfxBlendState shared = perTarget;
    shared.flags = 0;
    device.SetDepthState(device.CreateDepthState({1, 4}));
    device.SetBlendState(device.CreateBlendState(perTarget));
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device.SetBlendState(device.CreateBlendState(shared));
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const std::vector<RenderPipelineDescriptor> pipelines = m_Gpu.Pipelines();
    ASSERT_EQ(pipelines.size(), 2u);
    for (const RenderPipelineDescriptor& p : pipelines)
    {
        EXPECT_EQ(p.colorCount, 2);
        EXPECT_EQ(p.colors[0].pixelFormat, 80u);
        EXPECT_EQ(p.colors[1].pixelFormat, 115u);
        EXPECT_EQ(p.colors[2].pixelFormat, 0u);
        EXPECT_EQ(p.sampleCount, 4);
        EXPECT_EQ(p.depthAttachmentPixelFormat, 252u);
        EXPECT_EQ(p.stencilAttachmentPixelFormat, 0u);
        EXPECT_TRUE(p.colors[0].blendingEnabled);
    }
    EXPECT_TRUE(pipelines[0].alphaToCoverageEnabled);
    EXPECT_FALSE(pipelines[1].alphaToCoverageEnabled);
    // Per target: the second record (identity, mask 3); shared: the first record on both.
    EXPECT_TRUE(pipelines[0].colors[1].blendingEnabled);
    EXPECT_EQ(pipelines[0].colors[1].writeMask, 3);
    EXPECT_EQ(pipelines[0].colors[1].sourceRGBBlendFactor, kBlendFactorOne);
    EXPECT_EQ(pipelines[1].colors[1].sourceRGBBlendFactor, kBlendFactorSourceAlpha);
    EXPECT_EQ(pipelines[1].colors[1].writeMask, 15);

    // The back buffer's own formats: one target, not multisampled, depth with its stencil.
    device.SetRenderTargets(TargetSetup(g_BackBufferColorSurface, &g_BackBufferDepthSurface));
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const RenderPipelineDescriptor backBuffer = m_Gpu.Pipelines().back();
    EXPECT_EQ(backBuffer.colorCount, 1);
    EXPECT_EQ(backBuffer.colors[0].pixelFormat, 80u);
    EXPECT_EQ(backBuffer.colors[1].pixelFormat, 0u);
    EXPECT_EQ(backBuffer.sampleCount, 1);
    EXPECT_EQ(backBuffer.depthAttachmentPixelFormat, 260u);
    EXPECT_EQ(backBuffer.stencilAttachmentPixelFormat, 260u);
    EXPECT_FALSE(backBuffer.alphaToCoverageEnabled);
    device.PresentFrame();
}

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

// The dynamic vertex buffer draws immediate geometry through the device: a quad's four vertices
// reach Metal as two triangles read from the written buffers.
TEST_F(MetalDeviceTest, TheDynamicVertexBufferDrawsAQuadAsTwoTriangles)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kPrimitiveQuads, chunk));
    ASSERT_NE(nullptr, chunk.vbPtr);
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    memcpy(chunk.vbPtr, corners, sizeof(corners));
    vbo.ReleaseChunk(chunk, 4, 0);
    VertexChannelsInfo info = {};
    info.channels[0].dimension = 3;
    ChannelAssigns positionOnly;
    positionOnly.Bind(0, 0);
    vbo.DrawChunk(chunk, positionOnly, 1, device.GetVertexDeclaration(info));
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(1u, pass.draws.size());
    EXPECT_EQ(kPrimitiveTypeTriangle, pass.draws[0].primitive);
    EXPECT_EQ(6, pass.draws[0].count);
    ASSERT_NE(nullptr, pass.draws[0].indices);
    ASSERT_FALSE(pass.binds.empty());
    const std::vector<uint8_t> vertices = m_Gpu.Contents(pass.binds.front().buffer);
    float read[12];
    ASSERT_GE(vertices.size(), sizeof(read));
    memcpy(read, vertices.data() + pass.binds.front().offset, sizeof(read));
    EXPECT_EQ(0, memcmp(read, corners, sizeof(read)));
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
