// Compute on the GL device, live on the software renderer: a kernel that fills a storage buffer and
// bumps an atomic counter, counters moving between their private buffers and the shared counter
// buffer's slots, and buffer sizes the device refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <tuple>
#include <utility>

namespace
{
const char kCounterKernel[] = "#version 430\n"
                              "layout(local_size_x = 64) in;\n"
                              "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
                              "layout(binding = 1, offset = 8) uniform atomic_uint hits;\n"
                              "void main() {\n"
                              "  atomicCounterIncrement(hits);\n"
                              "  values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u + 1u;\n"
                              "}\n";

class GfxDeviceGLESComputeTest : public GfxDeviceGLESLiveTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESLiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!GetGraphicsCaps().hasComputeShaders)
            GTEST_SKIP() << "the GL context has no compute shaders";
    }
    ComputeBufferID MakeBuffer(size_t count, uint32_t flags)
    {
        const ComputeBufferID id = m_Device->CreateComputeBufferID();
        m_Device->CreateComputeBuffer(id, count, 4, flags);
        return id;
    }
    // Binds the buffer as output 0 with its counter at (1, offset).
    void Bind(ComputeBufferID id, int offset)
    {
        const ComputeBufferCounter counter = MakeCounter(1, offset);
        const uint32_t bindPoint = 0;
        m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, &id,
                                         nullptr, nullptr, &bindPoint, &counter);
    }
    static ComputeBufferCounter MakeCounter(int bindpoint, int offset)
    {
        ComputeBufferCounter counter;
        counter.bindpoint = bindpoint;
        counter.offset = offset;
        return counter;
    }
    // The value a buffer's counter holds now, wherever it lives.
    uint32_t CounterOf(ComputeBufferID id)
    {
        m_Device->CopyComputeBufferCount(id, m_Scratch, 0);
        uint32_t value = 0xDEADBEEF;
        m_Device->GetComputeBufferData(m_Scratch, &value, 4);
        return value;
    }
    ComputeBufferID m_Scratch = 0;
};

TEST_F(GfxDeviceGLESComputeTest, AKernelFillsAStorageBufferAndBumpsItsCounter)
{
    ComputeProgramHandle program =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kCounterKernel), sizeof(kCounterKernel) - 1);
    ASSERT_TRUE(program.IsValid());
    const ComputeBufferID values = MakeBuffer(256, 0x2);
    m_Scratch = MakeBuffer(4, 0);
    m_Device->SetComputeBufferCounterValue(values, 5);
    Bind(values, 8);
    m_Device->SetComputeProgram(program);
    m_Device->DispatchComputeProgram(program, 4, 1, 1);
    std::vector<uint32_t> read(256, 0);
    m_Device->GetComputeBufferData(values, read.data(), read.size() * 4);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(i * 3 + 1, read[i]) << i;
    EXPECT_EQ(5u + 256u, CounterOf(values));
    m_Device->DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
}

// A slot's holder gets its value back before another buffer takes the slot; a counter moves inside
// the shared buffer when its offset changes; a value set while in a slot lands in both places.
TEST_F(GfxDeviceGLESComputeTest, CountersMoveBetweenTheirOwnBuffersAndTheSharedSlots)
{
    const ComputeBufferID a = MakeBuffer(4, 0x2);
    const ComputeBufferID b = MakeBuffer(4, 0x4);
    m_Scratch = MakeBuffer(4, 0);
    m_Device->SetComputeBufferCounterValue(a, 5);
    m_Device->SetComputeBufferCounterValue(b, 9);
    Bind(a, 8);
    m_Device->SetComputeBufferCounterValue(a, 6); // in slot 2: both copies
    Bind(b, 8);                                   // a's value goes back first
    EXPECT_EQ(6u, CounterOf(a));
    EXPECT_EQ(9u, CounterOf(b));
    Bind(a, 8); // b returns its value, a's comes back
    EXPECT_EQ(6u, CounterOf(a));
    EXPECT_EQ(9u, CounterOf(b));
    Bind(a, 4);
    Bind(a, 12); // slot 1 to slot 3 inside the shared buffer
    Bind(b, 4);  // slot 1 is free again: b takes it without touching a
    EXPECT_EQ(6u, CounterOf(a));
    EXPECT_EQ(9u, CounterOf(b));
    m_Device->DestroyComputeBuffer(a);
    Bind(b, 12); // a's slot was emptied with it
    EXPECT_EQ(9u, CounterOf(b));
}

// Stored offsets past the shared buffer's 256 slots bind the buffer without its counter (logged
// once); a buffer larger than the driver takes, or whose size wraps, is not made.
TEST_F(GfxDeviceGLESComputeTest, CounterOffsetsPastTheSlotsAndOversizedBuffersAreRefused)
{
    const ComputeBufferID a = MakeBuffer(4, 0x2);
    m_Scratch = MakeBuffer(4, 0);
    m_Device->SetComputeBufferCounterValue(a, 7);
    {
        LogCapture log;
        Bind(a, 1024);
        Bind(a, 4096);
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("counter offset 1024 is outside the 1024-byte counter buffer"))
            << log.Text();
    }
    // Never bound with a counter: there is no count to copy.
    uint32_t untouched = 0xAB;
    m_Device->SetComputeBufferData(m_Scratch, &untouched, 4);
    EXPECT_EQ(0xABu, CounterOf(a));
    Bind(a, 1020);
    EXPECT_EQ(7u, CounterOf(a));

    const int limit = gGL.Get(GL_MAX_SHADER_STORAGE_BLOCK_SIZE);
    ASSERT_GT(limit, 0);
    struct Case
    {
        size_t count, stride;
    } refused[] = {{size_t(uint32_t(limit)) / 4 + 1, 4}, {SIZE_MAX / 2, 4}, {size_t(0x40000001), 4}};
    for (const Case& c : refused)
    {
        LogCapture log;
        const ComputeBufferID id = m_Device->CreateComputeBufferID();
        m_Device->CreateComputeBuffer(id, c.count, c.stride, 0);
        EXPECT_EQ(0, m_Device->GetNativeComputeBufferPointer(id)) << c.count;
        EXPECT_NE(std::string::npos, log.Text().find("is larger than the device allows")) << log.Text();
    }
    // An identifier that has a buffer keeps it.
    const intptr_t name = m_Device->GetNativeComputeBufferPointer(a);
    m_Device->CreateComputeBuffer(a, 64, 4, 0);
    EXPECT_EQ(name, m_Device->GetNativeComputeBufferPointer(a));
}
// Offsets and sizes come from stored assets: a range past the data given is not uploaded (the buffer
// keeps what it held), while one inside it is. A buffer bound for a dispatch is not written under it:
// the next update goes to another buffer, and one not asked to change keeps its buffer.
TEST_F(GfxDeviceGLESComputeTest, AConstantBufferRangePastTheDataIsNotUploaded)
{
    const uint32_t sizes[2] = {16, 16};
    ConstantBufferHandle buffers[2];
    m_Device->CreateComputeConstantBuffers(2, sizes, buffers);
    ASSERT_TRUE(buffers[0].IsValid() && buffers[1].IsValid());
    std::vector<uint8_t> data(24);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    const uint32_t offsets[2] = {8, 16};
    const int binds[2] = {0, 1};
    // The buffer bound at a uniform binding and its first 16 bytes.
    const auto bound = [](int binding)
    {
        GLint name = 0;
        gGL.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(binding), &name);
        std::vector<uint8_t> held(16, 0xEE);
        const void* mapped = gGL.MapBuffer(uint32_t(name), gl::kUniformBuffer, 0, 16, GL_MAP_READ_BIT);
        if (mapped != nullptr)
            memcpy(held.data(), mapped, 16);
        gGL.UnmapBuffer(uint32_t(name), gl::kUniformBuffer);
        return std::make_pair(name, held);
    };
    m_Device->UpdateComputeConstantBuffers(2, buffers, 3, data.size(), data.data(), sizes, offsets, binds);
    const std::vector<uint8_t> first(data.begin() + 8, data.end());
    const auto a = bound(0), b = bound(1);
    EXPECT_EQ(first, a.second);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), b.second);

    for (uint8_t& byte : data)
        byte = uint8_t(byte + 100);
    m_Device->UpdateComputeConstantBuffers(2, buffers, 1, data.size(), data.data(), sizes, offsets, binds);
    const auto a2 = bound(0), b2 = bound(1);
    EXPECT_NE(a.first, a2.first);
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 8, data.end()), a2.second);
    EXPECT_EQ(b.first, b2.first);
    m_Device->DestroyComputeConstantBuffers(2, buffers);
    EXPECT_FALSE(buffers[0].IsValid());
}
const char kUniformKernel[] = "#version 430\n"
                              "layout(local_size_x = 1) in;\n"
                              "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
                              "uniform vec4 tint;\n"
                              "void main() {\n"
                              "  for (int i = 0; i < 4; ++i) values[i] = floatBitsToUint(tint[i]);\n"
                              "}\n";

// More data than the uniform holds is cut to its size (warned); less sets nothing (an error).
TEST_F(GfxDeviceGLESComputeTest, AUniformTakesItsOwnSizeOfTheDataGivenAndNothingFromTooLittle)
{
    ComputeProgramHandle program =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kUniformKernel), sizeof(kUniformKernel) - 1);
    ASSERT_TRUE(program.IsValid());
    const ComputeBufferID values = MakeBuffer(4, 0);
    ComputeShaderParam tint;
    tint.type = 0;
    tint.rowCount = 4;
    tint.colCount = 1;
    tint.offset = gGL.glGetUniformLocation(GLuint(uintptr_t(program.object)), "tint");
    ASSERT_GE(tint.offset, 0);
    const auto run = [&]
    {
        Bind(values, 0);
        m_Device->SetComputeProgram(program);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
        float read[4] = {};
        m_Device->GetComputeBufferData(values, read, sizeof(read));
        return std::vector<float>(read, read + 4);
    };
    const float five[5] = {1, 2, 3, 4, 5};
    {
        LogCapture log;
        m_Device->SetComputeUniform(program, tint, sizeof(five), five);
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << log.Text();
        EXPECT_EQ(kLogTypeWarning, lines[0].type);
        EXPECT_NE(std::string::npos, lines[0].text.find("ComputeShader: Trying to set uniform with 5 elements whereas "
                                                        "only 4 were expected. The excess data is being discarded."))
            << lines[0].text;
    }
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4}), run());
    const float three[3] = {7, 8, 9};
    {
        LogCapture log;
        m_Device->SetComputeUniform(program, tint, sizeof(three), three);
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << log.Text();
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_NE(std::string::npos, lines[0].text.find("ComputeShader: Trying to set uniform with 3 elements whereas "
                                                        "4 were expected. Could not set uniform."))
            << lines[0].text;
    }
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4}), run());
    m_Device->DestroyComputeProgram(program);
}
// Every glMemoryBarrier the device issues, in order, passed on to the driver.
std::vector<GLbitfield> g_Barriers;
PFNGLMEMORYBARRIERPROC g_RealMemoryBarrier = nullptr;
void GLAPIENTRY RecordMemoryBarrier(GLbitfield bits)
{
    g_Barriers.push_back(bits);
    g_RealMemoryBarrier(bits);
}
struct BarrierLog
{
    BarrierLog()
    {
        g_Barriers.clear();
        g_RealMemoryBarrier = gGL.glMemoryBarrier;
        gGL.glMemoryBarrier = RecordMemoryBarrier;
    }
    ~BarrierLog() { gGL.glMemoryBarrier = g_RealMemoryBarrier; }
    std::vector<GLbitfield> Take() { return std::exchange(g_Barriers, {}); }
};

// A barrier goes out only for what was written since the last barrier of its kind: a dispatch with
// nothing pending issues none and keeps the dispatch mask; a dispatch reading what the previous one
// wrote gets the storage barrier first; a read-back gets one buffer-update barrier, a second none.
TEST_F(GfxDeviceGLESComputeTest, BarriersGoOutOnlyForWhatWasWrittenSinceTheLastOfTheirKind)
{
    ComputeProgramHandle program =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kCounterKernel), sizeof(kCounterKernel) - 1);
    ASSERT_TRUE(program.IsValid());
    const ComputeBufferID values = MakeBuffer(256, 0x2);
    BarrierLog log;
    Bind(values, 8);
    m_Device->DispatchComputeProgram(program, 4, 1, 1);
    EXPECT_EQ(std::vector<GLbitfield>{}, log.Take());
    EXPECT_EQ(0x382Cu, m_Device->GetBarrierMask());
    // Bound again as an input with its counter in the same slot: what the first dispatch wrote, values
    // and counter, must be visible to the second, in one barrier deferred to the dispatch.
    const ComputeBufferCounter counter = MakeCounter(1, 8);
    const int binding = 0;
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, &values, &binding, &counter, 0,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::vector<GLbitfield>{}, log.Take());
    m_Device->DispatchComputeProgram(program, 4, 1, 1);
    EXPECT_EQ(std::vector<GLbitfield>{GL_SHADER_STORAGE_BARRIER_BIT | GL_ATOMIC_COUNTER_BARRIER_BIT}, log.Take());
    EXPECT_EQ(0x3C2Fu, m_Device->GetBarrierMask());
    std::vector<uint32_t> read(256, 0);
    m_Device->GetComputeBufferData(values, read.data(), 1024);
    EXPECT_EQ(std::vector<GLbitfield>{GL_BUFFER_UPDATE_BARRIER_BIT}, log.Take());
    m_Device->GetComputeBufferData(values, read.data(), 1024);
    EXPECT_EQ(std::vector<GLbitfield>{}, log.Take());
    EXPECT_EQ(3u * 255 + 1, read[255]);
    // An indirect dispatch without an arguments buffer does nothing, not even make its program current.
    gGL.BindProgram(0, false);
    m_Device->DispatchComputeProgram(program, ComputeBufferID(0), 0);
    GLint current = -1;
    gGL.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(0, current);
    EXPECT_EQ(std::vector<GLbitfield>{}, log.Take());
    m_Device->DestroyComputeProgram(program);
}

const char kMatrixKernel[] = "#version 430\n"
                             "layout(local_size_x = 1) in;\n"
                             "layout(std430, binding = 0) buffer Values { float values[]; };\n"
                             "layout(binding = 2) uniform sampler2D albedo;\n"
                             "layout(binding = 5) uniform sampler2D mask;\n"
                             "uniform mat2x3 warp;\n"
                             "uniform vec3 offset;\n"
                             "void main() {\n"
                             "  for (int c = 0; c < 2; ++c) for (int r = 0; r < 3; ++r) values[c * 3 + r] = warp[c][r];\n"
                             "  for (int r = 0; r < 3; ++r) values[6 + r] = offset[r];\n"
                             "  values[9] = texelFetch(albedo, ivec2(0), 0).x + texelFetch(mask, ivec2(0), 0).x;\n"
                             "}\n";

// Resolved uniforms carry the shape they are set by (a 2-column, 3-row matrix; a 3-row vector) and
// reach the kernel whole. A stored kernel's textures are matched by their generated names, walking
// from the last: one the program no longer samples goes with its built-in sampler, the others keep
// their upper bind bits and take the program's unit.
TEST_F(GfxDeviceGLESComputeTest, ResolvedUniformsAndTexturesMatchTheProgram)
{
    ComputeProgramHandle program =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kMatrixKernel), sizeof(kMatrixKernel) - 1);
    ASSERT_TRUE(program.IsValid());
    // Names are compared by their registry identifiers, which this test owns for its length.
    struct PropertyNames
    {
        PropertyNames() { CommonPropertyNames::StaticInitialize(nullptr); }
        ~PropertyNames() { CommonPropertyNames::StaticCleanup(nullptr); }
    } names;
    ComputeShaderKernel kernel;
    const char* stored[3] = {"albedo", "gone", "mask"};
    for (int i = 0; i < 3; ++i)
    {
        ComputeShaderResource texture;
        texture.name.Init(stored[i]);
        texture.generatedName.Init(stored[i]);
        texture.bindPoint = 0x70000 | 9;
        kernel.textures.push_back(texture);
        ComputeShaderBuiltinSampler sampler;
        sampler.sampler = 10 + i;
        kernel.builtinSamplers.push_back(sampler);
    }
    dynamic_array<ComputeShaderCB, 8> cbs;
    dynamic_array<ComputeShaderParam, 4> uniforms;
    m_Device->ResolveComputeProgramResources(program, kernel, cbs, uniforms, true);
    ASSERT_EQ(2u, kernel.textures.size());
    ASSERT_EQ(2u, kernel.builtinSamplers.size());
    const std::vector<std::pair<std::string, int>> textures = {
        {kernel.textures[0].generatedName.GetName(), kernel.textures[0].bindPoint},
        {kernel.textures[1].generatedName.GetName(), kernel.textures[1].bindPoint}};
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"albedo", 0x70002}, {"mask", 0x70005}}), textures);
    EXPECT_EQ(10, kernel.builtinSamplers[0].sampler);
    EXPECT_EQ(2, kernel.builtinSamplers[0].bindPoint);
    EXPECT_EQ(12, kernel.builtinSamplers[1].sampler);
    EXPECT_EQ(5, kernel.builtinSamplers[1].bindPoint);

    ComputeShaderParam* warp = nullptr;
    ComputeShaderParam* offset = nullptr;
    for (ComputeShaderParam& param : uniforms)
    {
        if (std::string(param.name.GetName()) == "warp")
            warp = &param;
        if (std::string(param.name.GetName()) == "offset")
            offset = &param;
    }
    ASSERT_TRUE(warp != nullptr && offset != nullptr);
    EXPECT_EQ(std::make_pair(3, 2), std::make_pair(int(warp->rowCount), int(warp->colCount)));
    EXPECT_EQ(std::make_pair(3, 1), std::make_pair(int(offset->rowCount), int(offset->colCount)));
    const float matrix[6] = {1, 2, 3, 4, 5, 6};
    const float vector[3] = {7, 8, 9};
    m_Device->SetComputeUniform(program, *warp, sizeof(matrix), matrix);
    m_Device->SetComputeUniform(program, *offset, sizeof(vector), vector);
    const ComputeBufferID values = MakeBuffer(16, 0);
    Bind(values, 0);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    float read[9] = {};
    m_Device->GetComputeBufferData(values, read, sizeof(read));
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8, 9}), std::vector<float>(read, read + 9));
    m_Device->DestroyComputeProgram(program);
}
const char kNamedCounterKernel[] = "#version 430\n"
                                   "layout(local_size_x = 8) in;\n"
                                   "layout(std430, binding = 3) buffer Hits { uint hits[]; };\n"
                                   "layout(binding = 1, offset = 4) uniform atomic_uint Hits_counter;\n"
                                   "layout(binding = 2, offset = 8) uniform atomic_uint Lone_counter;\n"
                                   "void main() {\n"
                                   "  hits[atomicCounterIncrement(Hits_counter)] = 7u;\n"
                                   "  atomicCounterIncrement(Lone_counter);\n"
                                   "}\n";

// A storage block takes the counter named after it ("<block>_counter") with the counter's binding
// and offset; a counter without its block is an input that binds only the counter. Bound through the
// resolved tables, a kernel bumps both counts.
TEST_F(GfxDeviceGLESComputeTest, ResolvedBuffersCarryTheCountersNamedAfterThem)
{
    ComputeProgramHandle program = m_Device->CreateComputeProgram(
        reinterpret_cast<const uint8_t*>(kNamedCounterKernel), sizeof(kNamedCounterKernel) - 1);
    ASSERT_TRUE(program.IsValid());
    struct PropertyNames
    {
        PropertyNames() { CommonPropertyNames::StaticInitialize(nullptr); }
        ~PropertyNames() { CommonPropertyNames::StaticCleanup(nullptr); }
    } names;
    using Row = std::tuple<std::string, int, int, int>;
    const auto rows = [](const auto& list) {
        std::vector<Row> result;
        for (const ComputeShaderResource& entry : list)
            result.emplace_back(entry.name.GetName(), entry.bindPoint, entry.counter.bindpoint, entry.counter.offset);
        return result;
    };
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB, 8> cbs;
    dynamic_array<ComputeShaderParam, 4> uniforms;
    m_Device->ResolveComputeProgramResources(program, kernel, cbs, uniforms, false);
    EXPECT_EQ(std::vector<Row>({Row{"Hits", 3, 1, 4}}), rows(kernel.outBuffers));
    EXPECT_EQ(std::vector<Row>({Row{"Lone", 0x7FFFFFFF, 2, 8}}), rows(kernel.inBuffers));

    // Stored tables keep their entries and take what the program says now.
    kernel.outBuffers[0].counter.bindpoint = 6;
    kernel.inBuffers[0].bindPoint = 5;
    m_Device->ResolveComputeProgramResources(program, kernel, cbs, uniforms, true);
    EXPECT_EQ(std::vector<Row>({Row{"Hits", 3, 1, 4}}), rows(kernel.outBuffers));
    EXPECT_EQ(std::vector<Row>({Row{"Lone", 0x7FFFFFFF, 2, 8}}), rows(kernel.inBuffers));

    const ComputeBufferID hits = MakeBuffer(16, 0x2);
    const ComputeBufferID lone = MakeBuffer(1, 0x2);
    m_Scratch = MakeBuffer(4, 0);
    m_Device->SetComputeBufferCounterValue(hits, 2);
    m_Device->SetComputeBufferCounterValue(lone, 40);
    const int inBind = kernel.inBuffers[0].bindPoint;
    const uint32_t outBind = uint32_t(kernel.outBuffers[0].bindPoint);
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, &lone, &inBind,
                                     &kernel.inBuffers[0].counter, 1, &hits, nullptr, nullptr, &outBind,
                                     &kernel.outBuffers[0].counter);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(10u, CounterOf(hits));
    EXPECT_EQ(48u, CounterOf(lone));
    std::vector<uint32_t> read(16, 0);
    m_Device->GetComputeBufferData(hits, read.data(), read.size() * 4);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(i >= 2 && i < 10 ? 7u : 0u, read[i]) << i;
    m_Device->DestroyComputeProgram(program);
}

// A write to a buffer the GPU may still read this frame (bound as an input) goes to another buffer,
// which keeps the bytes past the write; a buffer nobody reads is written in place.
TEST_F(GfxDeviceGLESComputeTest, AWriteToABufferInFlightSwapsItAndKeepsTheRest)
{
    const ComputeBufferID read = MakeBuffer(8, 0);
    const ComputeBufferID idle = MakeBuffer(8, 0);
    const uint32_t first[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    m_Device->SetComputeBufferData(read, first, sizeof(first));
    m_Device->SetComputeBufferData(idle, first, sizeof(first));
    const intptr_t readName = m_Device->GetNativeComputeBufferPointer(read);
    const intptr_t idleName = m_Device->GetNativeComputeBufferPointer(idle);
    const int bindPoint = 0;
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, &read, &bindPoint, nullptr, 0,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
    const uint32_t second[3] = {100, 101, 102};
    m_Device->SetComputeBufferData(read, second, sizeof(second));
    m_Device->SetComputeBufferData(idle, second, sizeof(second));
    EXPECT_NE(readName, m_Device->GetNativeComputeBufferPointer(read));
    EXPECT_EQ(idleName, m_Device->GetNativeComputeBufferPointer(idle));
    const std::vector<uint32_t> expected = {100, 101, 102, 3, 4, 5, 6, 7};
    for (ComputeBufferID id : {read, idle})
    {
        std::vector<uint32_t> contents(8, 0xDEAD);
        m_Device->GetComputeBufferData(id, contents.data(), contents.size() * 4);
        EXPECT_EQ(expected, contents) << id;
    }
}
} // namespace
