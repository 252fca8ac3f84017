// Compute pipelines and the compute buffers that graphics shaders read through the Metal device.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
namespace
{
dynamic_array<uint8_t> ShaderBufferBlob(const char* entry, const std::string& source)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    const uint32_t offset = uint32_t(4 + strlen(entry) + 1);
    blob.resize_initialized(offset + source.size());
    memcpy(blob.data(), &offset, 4);
    memcpy(blob.data() + 4, entry, strlen(entry) + 1);
    memcpy(blob.data() + offset, source.data(), source.size());
    return blob;
}
} // namespace

// A kernel function's pipeline is made once; one Metal refuses is reported with Metal's texts and
// kept empty, not tried again, and leaves the others alone.
TEST_F(MetalDeviceTest, ComputePipelinesAreMadeOncePerFunctionAndARefusedOneIsKeptEmpty)
{
    GfxDeviceMetal& device = Device();
    core::string error, reason;
    const char source[] = "kernel void computeMain(uint id) {}\nkernel void computeOther(uint id) {}";
    LibraryHandle library = m_Gpu.NewLibraryWithSource(source, sizeof(source) - 1, true, error, reason);
    ASSERT_NE(library, nullptr);
    FunctionHandle first = m_Gpu.NewFunctionWithName(library, "computeMain");
    FunctionHandle second = m_Gpu.NewFunctionWithName(library, "computeOther");
    m_Gpu.ReleaseLibrary(library);
    ASSERT_TRUE(first != nullptr && second != nullptr);

    LogCapture log;
    ComputePipeKey firstKey;
    firstKey.function = first;
    const PipelineHandle made = device.GetComputePipeline(firstKey);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(device.GetComputePipeline(firstKey), made);
    ASSERT_EQ(m_Gpu.ComputePipelines().size(), 1u);
    EXPECT_EQ(m_Gpu.ComputePipelines()[0], first);

    ComputePipeKey secondKey;
    secondKey.function = second;
    m_Gpu.m_RefusePipelines = true;
    EXPECT_EQ(device.GetComputePipeline(secondKey), nullptr);
    m_Gpu.m_RefusePipelines = false;
    EXPECT_EQ(device.GetComputePipeline(secondKey), nullptr) << "not tried again";
    EXPECT_EQ(log.Text(),
              "Metal: Error creating compute pipeline state: Compiler failed\nthreadgroup memory exceeds the "
              "device's limit\n");
    EXPECT_EQ(device.GetComputePipeline(firstKey), made);
    EXPECT_EQ(m_Gpu.ComputePipelines().size(), 1u);
    EXPECT_EQ(device.GetComputePipelineCount(), 2u);

    // The device releases what it made.
    DestroyDevice();
    EXPECT_EQ(m_Gpu.LivePipelines(), 0);
    m_Gpu.ReleaseFunction(first);
    m_Gpu.ReleaseFunction(second);
}

// A program's buffer parameters bind the compute buffers the sheet names to the program's own
// stage at the parameter's index, past the counter of a counted buffer; an identifier without a
// buffer binds nothing, and a draw with the same buffers binds nothing again.
TEST_F(MetalDeviceTest, BufferParametersBindTheirComputeBuffersElementsInTheProgramsStage)
{
    PropertyNameRegistryScope names;
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device.CreateGpuProgram(
        Lumivex::kGpuProgramMetalVS, ShaderBufferBlob("vs_main", "vertex float4 vs_main(uint v) {}"), output);
    GpuProgram* fragment = device.CreateGpuProgram(Lumivex::kGpuProgramMetalFS,
                                                   ShaderBufferBlob("fs_main", "fragment half4 fs_main() {}"), output);
    ASSERT_TRUE(vertex != nullptr && fragment != nullptr);

    const ComputeBufferID plainId = 11, countedId = 12, unknownId = 99;
    device.CreateComputeBuffer(plainId, 4, 4, 0);
    device.CreateComputeBuffer(countedId, 2, 8, 2); // an append buffer: a counter ahead
    const uint8_t elements[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Four bytes more than the elements hold: only the elements are written.
    device.SetComputeBufferData(countedId, elements, sizeof(elements));
    const ComputeBufferMetal* plain = device.FindComputeBuffer(plainId);
    const ComputeBufferMetal* counted = device.FindComputeBuffer(countedId);
    ASSERT_TRUE(plain != nullptr && counted != nullptr);
    const std::vector<uint8_t> countedBytes = m_Gpu.Contents(counted->buffer.buffer);
    ASSERT_EQ(countedBytes.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(countedBytes.begin(), countedBytes.begin() + 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::vector<uint8_t>(countedBytes.begin() + 4, countedBytes.end()),
              std::vector<uint8_t>(elements, elements + 16));
    uint8_t readBack[16] = {};
    device.GetComputeBufferData(countedId, readBack, sizeof(readBack));
    EXPECT_EQ(memcmp(readBack, elements, 16), 0);

    GpuProgramParameters params;
    params.AddBufferParam("mw_Plain", 3, nullptr, -1, -1);
    params.AddBufferParam("mw_Counted", 5, nullptr, 0, -1);
    params.AddBufferParam("mw_Unknown", 6, nullptr, -1, -1);
    params.UpdateParamBufferSize();
    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    local.SetComputeBuffer(Lumivex::FastPropertyName("mw_Plain"), plainId);
    local.SetComputeBuffer(Lumivex::FastPropertyName("mw_Counted"), countedId);
    local.SetComputeBuffer(Lumivex::FastPropertyName("mw_Unknown"), unknownId);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    params.PrepareValues(local, global, values, 0, nullptr, nullptr);

    GpuProgram* programs[6] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, &params, nullptr, nullptr, nullptr};
    const uint8_t* streams[6] = {nullptr, values.data(), values.data(), nullptr, nullptr, nullptr};
    for (int draw = 0; draw < 2; ++draw)
    {
        device.SetShadersThreadable(programs, sets, streams);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    std::vector<std::tuple<int, int, BufferHandle, size_t>> computeBinds;
    for (const StandInMetal::Bind& bind : pass.binds)
        if (bind.index >= 3)
            computeBinds.emplace_back(bind.target, bind.index, bind.buffer, bind.offset);
    const std::vector<std::tuple<int, int, BufferHandle, size_t>> expected = {{1, 3, plain->buffer.buffer, 0},
                                                                              {1, 5, counted->buffer.buffer, 4},
                                                                              {2, 3, plain->buffer.buffer, 0},
                                                                              {2, 5, counted->buffer.buffer, 4}};
    EXPECT_EQ(computeBinds, expected);
    device.PresentFrame();

    const int live = m_Gpu.LiveBuffers();
    device.DestroyComputeBuffer(plainId);
    device.DestroyComputeBuffer(plainId);
    EXPECT_EQ(m_Gpu.LiveBuffers(), live - 1);
    EXPECT_EQ(device.FindComputeBuffer(plainId), nullptr);
    device.DestroyGpuProgram(vertex);
    device.DestroyGpuProgram(fragment);
}

// Element counts and strides come from scripts: a product that overflows is refused rather than
// wrapped round to a small buffer that writes of the full size would run past.
TEST_F(MetalDeviceTest, AComputeBufferWhoseSizeOverflowsIsRefusedAndAnEmptyOneHoldsOneByte)
{
    GfxDeviceMetal& device = Device();
    LogCapture log;
    const int live = m_Gpu.LiveBuffers();
    device.CreateComputeBuffer(21, size_t(1) << 62, 8, 0);
    EXPECT_EQ(device.FindComputeBuffer(21), nullptr);
    EXPECT_EQ(m_Gpu.LiveBuffers(), live);
    EXPECT_NE(log.Text().find("Metal: compute buffer of 4611686018427387904 elements of 8 bytes is too large"),
              std::string::npos)
        << log.Text();

    log.Clear();
    device.CreateComputeBuffer(22, 0, 16, 0);
    ASSERT_NE(device.FindComputeBuffer(22), nullptr);
    EXPECT_EQ(m_Gpu.Contents(device.FindComputeBuffer(22)->buffer.buffer).size(), 1u);
    EXPECT_EQ(log.Text(), "Metal: compute buffer with 0 size was requested\n");
    // The first buffer of an identifier stays.
    const BufferHandle kept = device.FindComputeBuffer(22)->buffer.buffer;
    device.CreateComputeBuffer(22, 100, 4, 0);
    EXPECT_EQ(device.FindComputeBuffer(22)->buffer.buffer, kept);
    DestroyDevice();
    EXPECT_EQ(m_Gpu.LiveBuffers(), 0);
}
} // namespace metal
