// Frames over the stand-in's managed-storage checks: the constant ring and dynamic buffers across
// many frames in flight, and the checks themselves.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

#include <gtest/gtest-spi.h>

namespace metal
{
namespace
{
class ConstantsOnlyProgram : public GpuProgram
{
public:
    void ApplyGpuProgram() override {}
};

// One constant buffer of the given size (at least 72 bytes) at bind index 0 whose first 64 bytes
// take the MVP matrix.
GpuProgramParameters MvpParams(int size)
{
    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name.index = 3;
    buffer.m_Size = size;
    buffer.m_BindIndex = 0;
    params.GetConstantBuffers().push_back(buffer);
    params.AddMatrixParam("glstate_matrix_mvp", 0, 0, 0, 4, 4, 0, nullptr);
    return params;
}

} // namespace

// The checks the other tests lean on: a buffer a committed command buffer reads fails the test
// when it holds an unpublished write at the commit, or is written before the GPU completed.
TEST(StandInManagedStorage, UnpublishedAndInFlightWritesFailAndPublishedUntouchedOnesPass)
{
    struct Case
    {
        const char* what;
        bool publish;
        bool writeInFlight;
        const char* failure; // null: passes
    };
    const Case cases[] = {
        {"published, untouched", true, false, nullptr},
        {"unpublished", false, false, "was written and not published"},
        {"written in flight", true, true, "was written while a committed command buffer reads it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StandInMetal gpu;
        gpu.HoldGpu(true);
        const uint8_t zeroes[64] = {};
        BufferHandle buffer = gpu.NewBuffer(zeroes, sizeof(zeroes));
        uint8_t* contents = gpu.GetContents(buffer);
        contents[17] = 5;
        if (c.publish)
            gpu.DidModifyRange(buffer, 16, 2);
        CommandBufferHandle commands = gpu.NewCommandBuffer();
        EncoderHandle encoder = gpu.NewRenderEncoder(commands, RenderPassDescriptor());
        gpu.SetBuffer(encoder, 1, buffer, 0, 0);
        gpu.EndEncoding(encoder);
        auto run = [&]()
        {
            gpu.Commit(commands);
            if (c.writeInFlight)
                contents[40] = 1;
            gpu.HoldGpu(false);
            gpu.WaitForIdle();
        };
        if (c.failure == nullptr)
            run();
        else
            EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(run(), c.failure);
        EXPECT_EQ(gpu.ReadBuffersChecked(), 1);
        gpu.ReleaseBuffer(buffer);
    }
}

// A thousand frames of draws with constant buffers of random sizes, some frames' blocks filling
// more than a ring buffer, while the GPU takes random times: no frame writes a buffer the GPU may
// still read (the stand-in fails the test on one), the ring grows only as far as the frames in
// flight need, and idle frames trim it back to its floor.
TEST_F(MetalDeviceTest, TheConstantRingNeverWritesABufferInFlightAndTrimsBackWhenIdle)
{
    InitializeBuiltinShaderParamNames();
    std::mt19937 random(1234);
    // Called on the GPU's thread: a generator of its own. Every eighth command buffer stalls the
    // GPU long enough for the device to fill every frame in flight behind it.
    m_Gpu.m_CompletionDelay = [delayRandom = std::mt19937(99), buffers = 0]() mutable
    { return ++buffers % 8 == 0 ? 6000 : std::uniform_int_distribution<int>(0, 300)(delayRandom); };
    GfxDeviceMetal& device = Device();
    ConstantBuffersMetal& ring = device.GetConstantBuffers();

    std::vector<GpuProgramParameters> paramSets;
    std::uniform_int_distribution<int> sizes(72, 96 * 1024);
    for (int i = 0; i < 12; ++i)
        paramSets.push_back(MvpParams(sizes(random)));
    ConstantsOnlyProgram vertex;
    ConstantsOnlyProgram fragment;
    GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};

    // A dynamic index buffer, written each frame and read by each draw.
    GfxBuffer* dynamic = device.CreateIndexBuffer();
    device.UpdateBuffer(dynamic, 2, 0, 256, nullptr, 0);

    std::uniform_int_distribution<int> drawCounts(1, 40);
    std::uniform_int_distribution<int> pick(0, int(paramSets.size()) - 1);
    int mostBuffers = 0;
    const int commitsBefore = m_Gpu.ReadBuffersChecked();
    for (int frame = 0; frame < 1000; ++frame)
    {
        device.BeginFrame();
        uint8_t* indices = static_cast<uint8_t*>(device.BeginBufferWrite(dynamic, 0, 256));
        ASSERT_NE(indices, nullptr);
        memset(indices, frame & 0xFF, 256);
        device.EndBufferWrite(dynamic, 256);
        const int draws = drawCounts(random);
        for (int d = 0; d < draws; ++d)
        {
            const GpuProgramParameters* params[6] = {
                nullptr, &paramSets[size_t(pick(random))], nullptr, nullptr, nullptr, nullptr};
            device.SetShadersThreadable(programs, params, nullptr);
            // Values a program writer puts into the draw's block, different in every draw.
            uint8_t* constants = ring.GetConstants(1, 0);
            ASSERT_NE(constants, nullptr);
            const int32_t stamp[2] = {frame, d};
            memcpy(constants + 64, stamp, sizeof(stamp));
            device.DrawIndexedNullGeometry(kPrimitiveTriangles, dynamic, 3, 1, 0);
        }
        device.PresentFrame();
        mostBuffers = std::max(mostBuffers, ring.GetBufferCount());
        if (frame % 50 == 0)
            m_Gpu.ForgetEndedPasses();
        if (HasFailure())
            FAIL() << "frame " << frame;
    }
    m_Gpu.WaitForIdle();
    EXPECT_GE(m_Gpu.ReadBuffersChecked() - commitsBefore, 1000);
    // Four frames in flight at most, each holding at most three buffers of the ring, plus the one
    // being written.
    EXPECT_LE(mostBuffers, 4 * 3 + 1);
    EXPECT_GT(mostBuffers, ConstantBuffersMetal::kInitialBuffers);
    EXPECT_LE(m_Gpu.MostUnfinished(), FrameSemaphore::kMaxFramesInFlight);

    // Idle frames with the GPU done at each: the ring gives buffers back, 60 frames at a time,
    // until only the one being written and one free remain.
    m_Gpu.m_CompletionDelay = nullptr;
    for (int frame = 0; frame < 60 * 12; ++frame)
    {
        device.BeginFrame();
        device.PresentFrame();
        m_Gpu.WaitForIdle();
        m_Gpu.ForgetEndedPasses();
    }
    EXPECT_EQ(ring.GetBufferCount(), 2);
    device.DeleteBuffer(dynamic);
}

// The device's first frame was numbered 0, the number the GPU is taken to have completed before
// anything ran: the first frame's dynamic buffer counted as free and was written again four
// frames later while the GPU could still read it.
TEST_F(MetalDeviceTest, ADynamicBufferWrittenEachFrameNeverRewritesOneAFrameInFlightReads)
{
    GfxDeviceMetal& device = Device();
    EXPECT_GT(g_FrameCounter.load(), g_SafeFrame.load());
    GfxBuffer* indices = device.CreateIndexBuffer();
    device.UpdateBuffer(indices, 2, 0, 64, nullptr, 0);
    // Four frames in flight, the GPU running none of them; the fifth writes before any completed.
    m_Gpu.HoldGpu(true);
    std::vector<BufferHandle> read;
    for (int frame = 0; frame < 5; ++frame)
    {
        device.BeginFrame();
        uint16_t* written = static_cast<uint16_t*>(device.BeginBufferWrite(indices, 0, 64));
        ASSERT_NE(written, nullptr);
        for (int i = 0; i < 32; ++i)
            written[i] = uint16_t(frame * 100 + i);
        device.EndBufferWrite(indices, 64);
        device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 3, 1, 0);
        read.push_back(m_Gpu.Passes().back().draws.back().indices);
        if (frame == 4)
            m_Gpu.HoldGpu(false);
        device.PresentFrame();
    }
    m_Gpu.WaitForIdle();
    EXPECT_EQ(std::set<BufferHandle>(read.begin(), read.end()).size(), 5u);
    // Each frame read its own values.
    for (int frame = 0; frame < 5; ++frame)
    {
        const std::vector<uint8_t> bytes = m_Gpu.Contents(read[size_t(frame)]);
        uint16_t first;
        memcpy(&first, bytes.data(), 2);
        EXPECT_EQ(first, frame * 100) << frame;
    }
    device.DeleteBuffer(indices);
}

// When no new ring buffer could be made the draws went ahead with no constants bound (reading
// whatever the previous binding left), instead of being skipped with an error.
TEST_F(MetalDeviceTest, DrawsThatNeedConstantsAreSkippedWhileNoRingBufferCanBeMade)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    const GpuProgramParameters withConstants = MvpParams(128);
    const GpuProgramParameters withoutConstants;
    ConstantsOnlyProgram vertex;
    ConstantsOnlyProgram fragment;
    GpuProgram* programs[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    auto drawFrame = [&](const GpuProgramParameters& params) -> size_t
    {
        device.BeginFrame();
        const GpuProgramParameters* all[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
        device.SetShadersThreadable(programs, all, nullptr);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        const std::vector<StandInMetal::Pass> passes = m_Gpu.Passes();
        const size_t draws = passes.empty() ? 0 : passes.back().draws.size();
        device.PresentFrame();
        m_Gpu.WaitForIdle();
        m_Gpu.ForgetEndedPasses();
        return draws;
    };
    EXPECT_EQ(drawFrame(withConstants), 2u);

    LogCapture log;
    m_Gpu.m_RefuseBuffers = true;
    // The next frame's ring buffer was made at the end of this one; the two after it find empty
    // slots and no buffer can be had for them.
    EXPECT_EQ(drawFrame(withConstants), 2u);
    EXPECT_EQ(drawFrame(withConstants), 0u);
    // Draws without constants need no ring memory.
    EXPECT_EQ(drawFrame(withoutConstants), 2u);
    const std::string error = "Metal: no constant buffer of 2097152 bytes could be made; draws that need constants "
                              "are skipped until one can";
    const std::string text = log.Text();
    const size_t first = text.find(error);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(error, first + 1), std::string::npos) << "said once: " << text;

    m_Gpu.m_RefuseBuffers = false;
    // Round to a buffer the GPU is done with: drawn again.
    EXPECT_EQ(drawFrame(withConstants), 2u);
}

// A sync of a length publishes that much of the current buffer, never past it.
TEST(MetalConstantRingSync, ASyncOfALengthPublishesThatMuchOfTheCurrentBuffer)
{
    StandInMetal gpu;
    ConstantBuffersMetal ring(gpu);
    ring.Clear();
    ring.Reset();
    const BufferHandle buffer = ring.GetCurrentBuffer();
    ASSERT_NE(buffer, nullptr);
    const size_t before = gpu.PublishedBytes(buffer);
    ring.Sync(size_t(1000));
    EXPECT_EQ(gpu.PublishedBytes(buffer), std::max<size_t>(before, 1000));
    ring.Sync(size_t(ConstantBuffersMetal::kBufferSize) + 4096);
    EXPECT_EQ(gpu.PublishedBytes(buffer), size_t(ConstantBuffersMetal::kBufferSize));
    ring.Clear();
}
} // namespace metal
