// The Metal device over the stand-in: creation, plug-in events, passes and their attachments, mipmaps,
// scissors and frames presented directly and through the client.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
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
        // Bit n stands for n samples: 2 and 4 give 1<<2 | 1<<4 = 20. Three answers of -1 count as
        // yes to 2, 4 and 8, which gives 20 + 256 = 276.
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
        // A successful row before this one has written the global caps. Without putting them back,
        // the unchanged check on a refused row would compare against another row's values.
        GetGraphicsCaps() = m_SavedCaps;
        const int textureSizeBefore = GetGraphicsCaps().maxTextureSize;
        m_Shell.m_Device = c.hasDevice ? &m_Gpu : nullptr;
        m_Gpu.m_MissingClasses.clear();
        if (c.missingClass != nullptr)
            m_Gpu.m_MissingClasses.insert(c.missingClass);
        std::copy(c.sampleAnswer, c.sampleAnswer + 3, m_Gpu.m_SampleAnswer);
        LogCapture log;
        GfxDevice* device = CreateMetalGfxDevice();
        // Expected on the refused rows too, so the screen size has to be logged before creation
        // can give up.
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
        // The sample answers are given per sample count and not per format, so one mask is
        // expected for the whole table.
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
    // Pairs of renderer and event: 0 comes with creation, 1 with deletion. The whole list is
    // compared, so a repeated or reordered event fails as well.
    const std::vector<std::pair<int, int>> expected = {{16, 0}, {16, 1}};
    EXPECT_EQ(s_PluginEvents, expected);
    EXPECT_EQ(m_Shell.m_Destroyed, 1);
    // Without a shell there is no Metal device and the engine chooses another renderer.
    SetMetalShell(nullptr);
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererMetal, false), nullptr);
}

// Setting targets or a viewport only records state. A pass is opened by the first Clear or
// PrepareRenderTargetIfNeeded, which is why the list is still empty after the setup calls and why
// the recorded viewport turns up in the pass that Clear opens.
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
    // Depth is flipped on its way to Metal: 1 - 0.25 = 0.75.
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
    // Another mip level is another attachment, so this does count as a change. The 64 x 64
    // viewport set earlier gives way to the whole level: 256 x 128 at level 1 is 128 x 64.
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
    // Fetched again because the vector above is a copy from when the first pass was still open, so
    // its ended flags are out of date.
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
        // In the setup's own numbering 0 stores and 1 is don't care; expectedStore holds the Metal
        // action that comes out of it.
        uint8_t storeAction;
        int expectedSlice;
        int expectedLayers;
        bool expectResolveTarget;
        uint8_t expectedStore;
    };
    // A face past the last one is clamped, 9 to 5. A negative depth slice sets the array length to
    // the cube's 6 layers while the face still picks the slice. Don't care drops the samples but
    // not the result: a surface with a resolve texture still resolves.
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
        // With this flag the pass renders straight into the resolve texture, so there is no
        // resolve target and a plain store keeps the result.
        target.metalFlags = c.useResolved ? kMetalFlagUseResolvedBuffer : 0;
        GfxRenderTargetSetup setup = TargetSetup(target);
        setup.cubemapFace = c.cubeFace;
        setup.depthSlice = c.depthSlice;
        setup.colorStoreAction[0] = c.storeAction;
        device.SetRenderTargets(setup);
        device.PrepareRenderTargetIfNeeded();
        // The pass is copied so that the reference taken next points into a local and not into a
        // list that may be temporary.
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
    // Generation needs both bits: the second surface has bit 1 alone and must not appear in the
    // expected list.
    automatic.createFlags = (1u << 1) | (1u << 7);
    RenderSurfaceMetal& mipsOnly = Surface(64, 64);
    mipsOnly.createFlags = 1u << 1;
    for (RenderSurfaceMetal* target : {&automatic, &mipsOnly})
    {
        const size_t before = m_Gpu.MipmapsGenerated().size();
        device.SetRenderTargets(TargetSetup(*target));
        device.PrepareRenderTargetIfNeeded();
        EXPECT_EQ(m_Gpu.MipmapsGenerated().size(), before); // not while the pass is open
        // Metal allows one open encoder per command buffer, and mipmaps are generated by a blit
        // encoder, so the render encoder has to end first.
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
    // The decision is also written back to the shared framebuffer state, where 1 is the setup's
    // don't care value.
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
    // Set before the pass exists, so it is kept and applied when the pass opens. It covers x
    // -8..192 and y 100..200; clamped to the level, x becomes 0..128 and y collapses to 64..64,
    // hence the height of 0.
    device.SetScissorRect(RectInt(-8, 100, 200, 100));
    device.PrepareRenderTargetIfNeeded();
    // Set while the pass is open, so it goes to the same encoder as a second entry.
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
    // Completions arrive after varying delays of 0 to 299, which lets the CPU run ahead of the GPU
    // by changing amounts. The fixed seed keeps the sequence of delays the same from run to run.
    m_Gpu.m_CompletionDelay = [random = std::mt19937(7)]() mutable { return int(random() % 300); };
    GfxDeviceMetal& device = Device();
    const uint32_t firstFrame = g_FrameCounter.load();
    uint32_t lastSafe = g_SafeFrame.load();
    const int frames = 1000;
    for (int frame = 0; frame < frames; ++frame)
    {
        device.BeginFrame();
        const float color[4] = {};
        // A clear is enough to open a pass on the back buffer, so no draw is needed to give each
        // frame some work.
        device.Clear(1, color, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
        const uint32_t safe = g_SafeFrame.load();
        // The safe frame is the newest one the GPU has finished. It may stand still while
        // completions lag, but it must not go back or overtake the frame counter.
        EXPECT_GE(safe, lastSafe);
        EXPECT_LE(safe, g_FrameCounter.load());
        lastSafe = safe;
    }
    m_Gpu.WaitForIdle();
    // Four is the number GetMaxBufferedFrames reports; a fifth frame has to wait until one of the
    // four completes.
    EXPECT_LE(m_Gpu.MostUnfinished(), 4);
    EXPECT_EQ(m_Gpu.Commits(), frames);
    EXPECT_EQ(g_FrameCounter.load(), firstFrame + frames);
    // The counter already names the next frame, so the newest finished one is one behind: starting
    // at 1, the counter ends at 1001 and the safe frame at 1000.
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
    // Ten rounds are more than the semaphore's four slots. If a present without a command buffer
    // took a slot that no completion gave back, the loop would block on the fifth round.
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
        // With a worker, the render thread creates the real device itself and the client only
        // receives the pointer. Without one, the device is made here and belongs to this test.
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
            // The client passed depth 1, which reversed depth turns into 1 - 1 = 0.
            EXPECT_DOUBLE_EQ(pass.descriptor.clearDepth, 0.0);
            EXPECT_TRUE(pass.ended);
            ASSERT_EQ(pass.draws.size(), 1u);
            EXPECT_EQ(pass.draws[0].count, 6);
            EXPECT_NE(pass.draws[0].indices, nullptr);
            EXPECT_EQ(pass.pipelineSets, 1);
        }
        // The same state is drawn in three frames, so the pipeline built for the first is found
        // again for the other two.
        EXPECT_EQ(gpu.Pipelines().size(), 1u);
        ASSERT_TRUE(shotTaken);
        for (int i = 0; i < 16; i += 4)
            EXPECT_EQ(std::vector<uint8_t>(shot + i, shot + i + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(gpu.Commits(), 4); // the screenshot's and each frame's
        // Three frames were presented, numbered firstFrame to firstFrame + 2, and all of them have
        // completed.
        EXPECT_EQ(g_SafeFrame.load(), firstFrame + 2);
        // The directly made device is detached from the client before it is deleted, so that the
        // client's own destruction below does not meet a dead pointer. The threaded one is not
        // deleted here, as it came from the client's worker.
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
            // Each of the three frames sends more than four commands (begin, clear, draw, end,
            // present), so more than 12 pools are expected.
            EXPECT_GT(gpu.PoolsPushed(), 3 * 4);
        }
        else
            EXPECT_EQ(gpu.PoolsPushed(), 0);
        SetRealGfxDevice(nullptr);
        gpu.WaitForIdle();
        SetMetalShell(&m_Shell);
    }
}
} // namespace metal
