// Compute on the Metal device over the stand-in: programs made only with the capability, kernels
// dispatched directly and from argument buffers, compute buffers read back only once the GPU's
// writes landed, counters copied, and draws whose arguments a compute buffer holds.
#include <map>
#include <thread>

#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"

namespace metal
{
namespace
{
const char kSquareSource[] =
    "kernel void computeMain(device float* values [[buffer(0)]], uint id [[thread_position_in_grid]])\n"
    "{ values[id] = values[id] * values[id]; }\n";

std::vector<uint8_t> ComputeBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> blob(source.begin(), source.end());
    for (uint32_t size : {x, y, z})
        for (int i = 0; i < 4; ++i)
            blob.push_back(uint8_t(size >> (8 * i)));
    return blob;
}

// A device with compute support reported (the capabilities leave it off).
class MetalComputeTest : public MetalDeviceTest
{
protected:
    MetalComputeTest()
    {
        GfxDeviceMetal& device = Device();
        GetGraphicsCaps().hasComputeShaders = true;
        device.BeginFrame();
        // What the stand-in's GPU runs for every dispatch: each thread squares its float of the
        // buffer at index 0, or with an append buffer at index 1 appends what exceeds 100.
        m_Gpu.m_Kernel = [](StandInMetal::KernelRun& run)
        {
            const size_t threads = size_t(run.groups[0]) * size_t(run.threads[0]) * size_t(run.groups[1]) *
                                   size_t(run.threads[1]) * size_t(run.groups[2]) * size_t(run.threads[2]);
            auto values = run.buffers.find(0);
            if (values == run.buffers.end())
                return;
            std::vector<uint8_t>& bytes = *values->second.first;
            auto appended = run.buffers.find(1);
            for (size_t i = 0; i < threads && values->second.second + (i + 1) * 4 <= bytes.size(); ++i)
            {
                float value;
                memcpy(&value, bytes.data() + values->second.second + i * 4, 4);
                value *= value;
                if (appended == run.buffers.end())
                {
                    memcpy(bytes.data() + values->second.second + i * 4, &value, 4);
                    continue;
                }
                // The counter at byte 0 of the bound range, the elements behind it.
                std::vector<uint8_t>& out = *appended->second.first;
                const size_t base = appended->second.second;
                uint32_t count;
                memcpy(&count, out.data() + base, 4);
                if (value > 100.0f && base + 4 + (count + 1) * 4 <= out.size())
                {
                    memcpy(out.data() + base + 4 + count * 4, &value, 4);
                    ++count;
                    memcpy(out.data() + base, &count, 4);
                }
            }
        };
    }
    ~MetalComputeTest() override
    {
        for (ComputeProgramHandle& program : m_Programs)
            if (m_Device != nullptr)
                m_Device->DestroyComputeProgram(program);
    }
    ComputeProgramHandle Program(const std::string& source, uint32_t x, uint32_t y = 1, uint32_t z = 1)
    {
        const std::vector<uint8_t> blob = ComputeBlob(source, x, y, z);
        ComputeProgramHandle program = Device().CreateComputeProgram(blob.data(), blob.size());
        if (program.IsValid())
            m_Programs.push_back(program);
        return program;
    }
    // Binds outputs at their bind points and dispatches groups x 1 x 1 of the program.
    void Dispatch(ComputeProgramHandle program, std::vector<std::pair<ComputeBufferID, uint32_t>> outputs,
                  uint32_t groups)
    {
        GfxDeviceMetal& device = Device();
        std::vector<ComputeBufferID> ids;
        std::vector<uint32_t> bindPoints;
        std::vector<TextureID> textures(outputs.size());
        for (const auto& [id, bindPoint] : outputs)
        {
            ids.push_back(id);
            bindPoints.push_back(bindPoint);
        }
        device.SetComputeProgram(program);
        device.UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                      uint32_t(ids.size()), ids.data(), textures.data(), nullptr, bindPoints.data(),
                                      nullptr);
        device.DispatchComputeProgram(program, groups, 1, 1);
    }
    static std::vector<float> Floats(size_t count, float first)
    {
        std::vector<float> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = first + float(i % 97);
        return values;
    }
    std::vector<ComputeProgramHandle> m_Programs;
};

TEST_F(MetalDeviceTest, WithoutComputeSupportNoProgramIsMadeAndNothingIsSaid)
{
    GfxDeviceMetal& device = Device();
    ASSERT_FALSE(GetGraphicsCaps().hasComputeShaders);
    const std::vector<uint8_t> blob = ComputeBlob(kSquareSource, 64, 1, 1);
    LogCapture log;
    ComputeProgramHandle program = device.CreateComputeProgram(blob.data(), blob.size());
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(m_Gpu.LiveLibraries(), 0);
    EXPECT_EQ(m_Gpu.ComputePipelines().size(), 0u);
    // The calls on an empty handle keep the null device's behaviour: nothing reaches Metal.
    device.SetComputeProgram(program);
    device.DispatchComputeProgram(program, 4, 1, 1);
    device.DestroyComputeProgram(program);
    EXPECT_TRUE(m_Gpu.ComputePasses().empty());
}

TEST_F(MetalComputeTest, ADispatchSquares4096FloatsThatAreReadBackOnceTheGpuWroteThem)
{
    GfxDeviceMetal& device = Device();
    const ComputeProgramHandle square = Program(kSquareSource, 64);
    ASSERT_TRUE(square.IsValid());
    device.CreateComputeBuffer(5, 4096, 4, 0);
    ASSERT_NE(device.FindComputeBuffer(5), nullptr);
    EXPECT_EQ(m_Gpu.BufferLabelOf(device.FindComputeBuffer(5)->buffer.buffer), "Compute_5");
    const std::vector<float> values = Floats(4096, 1.5f);
    device.SetComputeBufferData(5, values.data(), values.size() * 4);

    Dispatch(square, {{5, 0}}, 64);
    std::vector<float> read(4096, -1.0f);
    device.GetComputeBufferData(5, read.data(), read.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(read[i], values[i] * values[i]) << i;

    // One compute pass, its pipeline set once, 64 groups of the blob's 64 threads, the buffer at 0
    // with offset 0, ended by the dispatch.
    const std::vector<StandInMetal::ComputePass> passes = m_Gpu.ComputePasses();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_TRUE(passes[0].ended);
    EXPECT_EQ(passes[0].pipelineSets, 1);
    ASSERT_EQ(passes[0].dispatches.size(), 1u);
    EXPECT_EQ(passes[0].dispatches[0].groups[0], 64);
    EXPECT_EQ(passes[0].dispatches[0].threads[0], 64);
    ASSERT_EQ(passes[0].binds.size(), 1u);
    EXPECT_EQ(passes[0].binds[0].index, 0);
    EXPECT_EQ(passes[0].binds[0].offset, 0u);
    EXPECT_EQ(m_Gpu.Synchronizations(), 1);

    // A second read needs no synchronisation: the CPU copy is current.
    device.GetComputeBufferData(5, read.data(), read.size() * 4);
    EXPECT_EQ(m_Gpu.Synchronizations(), 1);
    // Writing again after another dispatch waits for it, then the written bytes are what the GPU sees.
    Dispatch(square, {{5, 0}}, 64);
    device.SetComputeBufferData(5, values.data(), 16);
    EXPECT_EQ(m_Gpu.Synchronizations(), 2);
    device.GetComputeBufferData(5, read.data(), read.size() * 4);
    EXPECT_EQ(read[0], values[0]);
    EXPECT_EQ(read[100], values[100] * values[100] * values[100] * values[100]);
    device.DestroyComputeBuffer(5);
}

TEST_F(MetalComputeTest, AReadBackWhileTheDispatchIsOnTheGpuWaitsForItAndNeverCopiesPartialData)
{
    // A compute buffer read while the command buffer of the dispatch that writes it had not
    // completed copied the CPU side as it was: the values from before the dispatch.
    GfxDeviceMetal& device = Device();
    const ComputeProgramHandle square = Program(kSquareSource, 64);
    ASSERT_TRUE(square.IsValid());
    device.CreateComputeBuffer(6, 4096, 4, 0);
    const std::vector<float> values = Floats(4096, 3.0f);
    device.SetComputeBufferData(6, values.data(), values.size() * 4);
    Dispatch(square, {{6, 0}}, 64);

    m_Gpu.HoldGpu(true);
    // The GPU runs once the read has handed the dispatch's command buffer over, not before.
    std::thread gpu(
        [this]()
        {
            // Bounded, so that a read that never hands it over fails rather than hangs.
            EXPECT_TRUE(m_Gpu.WaitForQueued(1, 5)) << "the read took the buffer without committing the dispatch";
            m_Gpu.HoldGpu(false);
        });
    std::vector<float> read(4096, -1.0f);
    device.GetComputeBufferData(6, read.data(), read.size() * 4);
    gpu.join();
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(read[i], values[i] * values[i]) << i;
    device.DestroyComputeBuffer(6);
}

TEST_F(MetalComputeTest, ProgramsMetalCannotRunAreRefusedWithTheirMessages)
{
    struct Case
    {
        const char* name;
        std::string source;
        uint32_t x, y, z;
        const char* text;
    };
    const Case cases[] = {
        {"a source that does not compile", "#error no such type\nkernel void computeMain() {}", 8, 1, 1,
         "Metal: Failed to create compute library\n"},
        {"no computeMain", "kernel void squares(uint id) {}", 8, 1, 1, "Metal: Failed to get shader entry point\n"},
        {"32 x 32 x 2 threads", kSquareSource, 32, 32, 2,
         "Metal: Compute shader has 2048 threads in a threadgroup which is more than the supported max of 1024 in "
         "this device\n"},
        {"sizes whose product wraps 32 bits", kSquareSource, 65536, 65536, 1,
         "Metal: Compute shader has 2147483647 threads in a threadgroup which is more than the supported max of "
         "1024 in this device\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(Program(c.source, c.x, c.y, c.z).IsValid());
        EXPECT_NE(log.Text().find(c.text), std::string::npos) << log.Text();
        EXPECT_EQ(m_Gpu.LiveLibraries(), 0);
    }
    // A blob too short for its thread-group size has no source.
    LogCapture log;
    const uint8_t shortBlob[8] = {};
    EXPECT_FALSE(Device().CreateComputeProgram(shortBlob, sizeof(shortBlob)).IsValid());
    EXPECT_EQ(log.Text(), "Metal: Failed to create compute library\n");
    // The refused programs left no pipeline or function behind.
    EXPECT_EQ(m_Gpu.LivePipelines(), 0);
    EXPECT_EQ(m_Gpu.LiveFunctions(), 0);
    // At the limit itself the program is made.
    EXPECT_TRUE(Program(kSquareSource, 32, 32, 1).IsValid());
}

TEST_F(MetalComputeTest, CounterBuffersHideTheirCountWhichIsSetCopiedAndAppendedTo)
{
    GfxDeviceMetal& device = Device();
    // 10 elements of 16 bytes with a counter: 164 bytes, of which a read of 200 copies the 160.
    device.CreateComputeBuffer(7, 10, 16, 2);
    ASSERT_NE(device.FindComputeBuffer(7), nullptr);
    EXPECT_EQ(m_Gpu.Contents(device.FindComputeBuffer(7)->buffer.buffer).size(), 164u);
    std::vector<uint8_t> read(200, 0xEE);
    device.GetComputeBufferData(7, read.data(), read.size());
    EXPECT_EQ(std::count(read.begin(), read.begin() + 160, 0), 160);
    EXPECT_EQ(std::count(read.begin() + 160, read.end(), 0xEE), 40);

    // The count is set at byte 0; a buffer without counter is left alone.
    device.SetComputeBufferCounterValue(7, 7);
    EXPECT_EQ(m_Gpu.Contents(device.FindComputeBuffer(7)->buffer.buffer)[0], 7);
    device.CreateComputeBuffer(8, 4, 4, 0);
    device.SetComputeBufferCounterValue(8, 9);
    EXPECT_EQ(m_Gpu.Contents(device.FindComputeBuffer(8)->buffer.buffer), std::vector<uint8_t>(16, 0));

    // CopyComputeBufferCount puts the hidden count into another buffer's elements at the offset.
    device.CopyComputeBufferCount(7, 8, 8);
    uint32_t copied[4] = {};
    device.GetComputeBufferData(8, copied, sizeof(copied));
    EXPECT_EQ(copied[2], 7u);
    EXPECT_EQ(copied[0] + copied[1] + copied[3], 0u);

    // A kernel appends the squares above 100 of 64 values; the count the GPU kept comes back.
    const ComputeProgramHandle append = Program(kSquareSource, 64);
    ASSERT_TRUE(append.IsValid());
    device.CreateComputeBuffer(9, 64, 4, 0);
    device.CreateComputeBuffer(10, 64, 4, 2);
    const std::vector<float> values = Floats(64, 0.0f);
    device.SetComputeBufferData(9, values.data(), values.size() * 4);
    device.SetComputeBufferCounterValue(10, 0);
    Dispatch(append, {{9, 0}, {10, 1}}, 1);
    device.CopyComputeBufferCount(10, 8, 0);
    device.GetComputeBufferData(8, copied, sizeof(copied));
    EXPECT_EQ(copied[0], 53u); // 11 .. 63
    std::vector<float> appended(64, 0.0f);
    device.GetComputeBufferData(10, appended.data(), appended.size() * 4);
    EXPECT_EQ(appended[0], 121.0f);
    EXPECT_EQ(appended[52], 63.0f * 63.0f);
    // Bound to a kernel the counter is in the range (offset 0); to a fragment shader it is not.
    const std::vector<StandInMetal::ComputePass> passes = m_Gpu.ComputePasses();
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().binds.back().index, 1);
    EXPECT_EQ(passes.back().binds.back().offset, 0u);
    RenderSurfaceMetal& target = Surface(16, 16);
    device.SetRenderTargets(TargetSetup(target));
    device.PrepareRenderTargetIfNeeded();
    device.SetComputeBufferForShader(10, 3, 0, 2);
    ASSERT_FALSE(m_Gpu.Passes().empty());
    EXPECT_EQ(m_Gpu.Passes().back().binds.back().offset, 4u);
    EXPECT_EQ(m_Gpu.Passes().back().binds.back().target, 2);
    for (ComputeBufferID id : {7u, 8u, 9u, 10u})
        device.DestroyComputeBuffer(id);
}

TEST_F(MetalComputeTest, IndirectDispatchesAndDrawsReadTheirArgumentsFromComputeBuffers)
{
    GfxDeviceMetal& device = Device();
    const ComputeProgramHandle square = Program(kSquareSource, 16);
    ASSERT_TRUE(square.IsValid());
    device.CreateComputeBuffer(11, 64, 4, 0);
    const std::vector<float> values = Floats(64, 2.0f);
    device.SetComputeBufferData(11, values.data(), values.size() * 4);
    // Arguments behind a counter: the data offset comes first.
    device.CreateComputeBuffer(12, 8, 4, 4);
    const uint32_t groups[8] = {0, 0, 3, 1, 1, 0, 0, 0};
    device.SetComputeBufferData(12, groups, sizeof(groups));

    device.SetComputeProgram(square);
    const ComputeBufferID outputs[] = {11};
    const uint32_t bindPoints[] = {0};
    const TextureID noTextures[1] = {};
    device.UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, outputs,
                                  noTextures, nullptr, bindPoints, nullptr);
    device.DispatchComputeProgram(square, 12, 8);
    std::vector<float> read(64);
    device.GetComputeBufferData(11, read.data(), read.size() * 4);
    // Three groups of 16 threads: the first 48 values.
    EXPECT_EQ(read[47], values[47] * values[47]);
    EXPECT_EQ(read[48], values[48]);
    const std::vector<StandInMetal::ComputePass> passes = m_Gpu.ComputePasses();
    ASSERT_EQ(passes.back().dispatches.size(), 1u);
    EXPECT_EQ(passes.back().dispatches[0].argumentOffset, 12u);
    EXPECT_TRUE(passes.back().ended);
    // An argument buffer that is not there, or an offset past it, dispatches nothing and still
    // ends the encoder.
    for (uint32_t offset : {0u, 24u})
    {
        device.SetComputeProgram(square);
        device.DispatchComputeProgram(square, offset == 0 ? 99u : 12u, offset);
        EXPECT_TRUE(m_Gpu.ComputePasses().back().ended);
        EXPECT_TRUE(m_Gpu.ComputePasses().back().dispatches.empty());
    }

    // Draws: the arguments at the offset itself (unlike a dispatch, the counter is not skipped);
    // past the end nothing is drawn.
    InitializeBuiltinShaderParamNames();
    RenderSurfaceMetal& target = Surface(16, 16);
    target.pixelFormat = 80;
    device.SetRenderTargets(TargetSetup(target));
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, 12, 4);
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, 12, 24);
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, 99, 0);
    GfxBuffer* indices = device.CreateIndexBuffer();
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    device.UpdateBuffer(indices, 0, 0, sizeof(quad), quad, 0);
    device.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, 12, 0);
    device.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, 12, 20);
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[0].arguments, device.FindComputeBuffer(12)->buffer.buffer);
    EXPECT_EQ(pass.draws[0].argumentOffset, 4u);
    EXPECT_EQ(pass.draws[0].indices, nullptr);
    EXPECT_EQ(pass.draws[1].argumentOffset, 0u);
    EXPECT_NE(pass.draws[1].indices, nullptr);
    device.DeleteBuffer(indices);
    device.PresentFrame();
    device.DestroyComputeBuffer(11);
    device.DestroyComputeBuffer(12);
}
TEST_F(MetalComputeTest, ComputeConstantsTexturesAndTheOpenPassFollowTheProgram)
{
    GfxDeviceMetal& device = Device();
    const ComputeProgramHandle square = Program(kSquareSource, 8);
    ASSERT_TRUE(square.IsValid());
    // A pass open on a render texture ends when the program is set; the next draw reopens it on
    // what it stored.
    InitializeBuiltinShaderParamNames();
    RenderSurfaceMetal& target = Surface(16, 16);
    target.pixelFormat = 80;
    device.SetRenderTargets(TargetSetup(target));
    const float red[4] = {1, 0, 0, 1};
    device.Clear(1, red, 1.0f, 0);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const size_t passesBefore = m_Gpu.Passes().size();
    device.SetComputeProgram(square);
    EXPECT_TRUE(m_Gpu.Passes().back().ended);

    // Constant buffers: the ring, at buffer index = the buffer's position, holding its bytes; a
    // negative bind point is skipped.
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t sizes[3] = {16, 16, 8};
    const uint32_t offsets[3] = {0, 16, 24};
    const int bindPoints[3] = {4, -1, 9};
    device.UpdateComputeConstantBuffers(3, nullptr, 0, sizeof(constants), reinterpret_cast<const uint8_t*>(constants),
                                        sizes, offsets, bindPoints);
    // A texture and its sampler at the low 16 bits of its bind point.
    const TextureID texture = device.CreateTextureID();
    const uint32_t pixel = 0xFF00FF00u;
    device.UploadTexture2D(texture, kTexDim2D, reinterpret_cast<const uint8_t*>(&pixel), 4, 1, 1, kTexFormatRGBA32, 1,
                           0, 0, 0);
    const TextureID textures[1] = {texture};
    const int textureBindPoints[1] = {0x50003};
    device.UpdateComputeResources(1, textures, nullptr, textureBindPoints, 0, nullptr, 0, nullptr, nullptr, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    device.DispatchComputeProgram(square, 1, 1, 1);

    const StandInMetal::ComputePass pass = m_Gpu.ComputePasses().back();
    std::map<int, StandInMetal::Bind> binds;
    for (const StandInMetal::Bind& bind : pass.binds)
        if (bind.buffer != nullptr)
            binds[bind.index] = bind;
    ASSERT_EQ(binds.count(0), 1u);
    ASSERT_EQ(binds.count(2), 1u);
    EXPECT_EQ(binds.count(1), 0u);
    const std::vector<uint8_t> ring = m_Gpu.Contents(binds[0].buffer);
    ASSERT_GE(ring.size(), binds[2].offset + 8);
    EXPECT_EQ(memcmp(ring.data() + binds[0].offset, constants, 16), 0);
    EXPECT_EQ(memcmp(ring.data() + binds[2].offset, constants + 6, 8), 0);
    EXPECT_EQ(pass.textures[3], reinterpret_cast<TextureHandle>(device.GetNativeTexturePointer(texture)));
    EXPECT_NE(pass.samplers[3], nullptr);

    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    ASSERT_EQ(m_Gpu.Passes().size(), passesBefore + 1);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].texture, target.texture);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].loadAction, kLoadActionLoad);
    device.DeleteTexture(texture);
    device.PresentFrame();
}
} // namespace
} // namespace metal
