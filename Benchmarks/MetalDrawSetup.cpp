// The per-draw constant work of the Metal device: for each of 100,000 draws a new world matrix,
// then BeforeDrawCall, which computes the six built-in matrices of the bound program (projection x
// world-view, world-view, world, inverse world, transposed world-view, transposed inverse of
// world-view) into the frame's constant ring and binds its block; beside glm computing the same six
// matrices into a buffer of the same layout. The device runs over the tests' validating stand-in of
// Metal; a frame is presented (untimed) every 1,000 draws so that the ring never fills. Before
// anything is timed, the matrices both write for one draw must agree.
// Also the material constants of 10,000 draws: each draw binds a Metal program whose constant
// buffer holds four vectors and two matrices, and the program writes its values into the draw's
// block of the ring; beside memcpy of the same bytes into a block per draw. The bytes in the ring
// must equal the copied ones first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using namespace metal;

const int kDraws = 100000;
const int kDrawsPerFrame = 1000;
const int kMatrixOffset = 16;

class PlainProgram : public GpuProgram
{
public:
    void ApplyGpuProgram() override {}
};

Matrix4x4f WorldOf(int draw)
{
    const float t = float(draw % 997) * 0.01F;
    Matrix4x4f world;
    world.SetTRS(Vector3f(t, -2.0F + t * 0.5F, 3.5F), Normalize(Quaternionf(0.2F, 0.4F + t, 0.1F, 0.88F)),
                 Vector3f(2.0F, 0.5F + t * 0.1F, 1.5F));
    return world;
}

Matrix4x4f ViewMatrix()
{
    Matrix4x4f view;
    view.SetTRS(Vector3f(-4.0F, 1.0F, -10.0F), Quaternionf(-0.1F, 0.3F, 0.0F, 0.95F), Vector3f(1.0F, 1.0F, -1.0F));
    return view;
}

// The device over the stand-in with a vertex program whose one constant buffer holds all six.
struct MetalDrawScene
{
    StandInMetal gpu;
    StandInShell shell{&gpu, 640, 480};
    GfxDeviceMetal* device = nullptr;
    GpuProgramParameters params;
    PlainProgram vertex;
    PlainProgram fragment;
    GpuProgramParameters fragmentParams;

    MetalDrawScene()
    {
        InitializeBuiltinShaderParamNames();
        SetMetalShell(&shell);
        device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        if (device == nullptr)
            return;
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.m_Name.index = 7;
        buffer.m_Size = kMatrixOffset + 64 * 6;
        buffer.m_BindIndex = 0;
        params.GetConstantBuffers().push_back(buffer);
        const char* const names[6] = {
            "glstate_matrix_mvp",  "glstate_matrix_modelview0",           "tavlo_ObjectToWorld",
            "tavlo_WorldToObject", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"};
        for (int i = 0; i < 6; ++i)
            params.AddMatrixParam(names[i], kMatrixOffset + 64 * i, 0, 0, 4, 4, 0, nullptr);
        Matrix4x4f projection;
        projection.SetPerspective(60.0F, 1.5F, 0.3F, 1000.0F);
        device->BeginFrame();
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(ViewMatrix());
        Bind();
    }
    ~MetalDrawScene()
    {
        if (device != nullptr)
        {
            device->PresentFrame();
            TAVLO_DELETE(device, kMemGfxDevice);
        }
        gpu.WaitForIdle();
        SetMetalShell(nullptr);
    }
    void Bind()
    {
        GpuProgram* programs[6] = {nullptr, &vertex, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
        device->SetShadersThreadable(programs, sets, nullptr);
    }
    // A new frame, its pass open and the program bound again; the stand-in forgets the passes it
    // recorded, which Metal keeps none of.
    void NextFrame()
    {
        device->PresentFrame();
        gpu.ForgetEndedPasses();
        device->SetViewMatrix(ViewMatrix());
        Bind();
    }
};

// The six matrices of a draw into out (16 floats each).
void GlmMatrices(const glm::mat4& projection, const glm::mat4& view, const glm::mat4& world, float* out)
{
    const glm::mat4 worldView = view * world;
    const glm::mat4 inverseWorldView = glm::inverse(worldView);
    const glm::mat4 six[6] = {
        projection * worldView,          worldView, world, glm::inverse(world), glm::transpose(worldView),
        glm::transpose(inverseWorldView)};
    for (int i = 0; i < 6; ++i)
        memcpy(out + 16 * i, glm::value_ptr(six[i]), 64);
}

bool MatricesAgree()
{
    MetalDrawScene scene;
    if (scene.device == nullptr)
        return false;
    scene.device->SetWorldMatrix(WorldOf(5));
    scene.device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const StandInMetal::Pass pass = scene.gpu.Passes().back();
    if (pass.binds.empty() || pass.binds[0].buffer == nullptr)
        return false;
    const std::vector<uint8_t> ring = scene.gpu.Contents(pass.binds[0].buffer);
    float written[16 * 6];
    memcpy(written, ring.data() + pass.binds[0].offset + kMatrixOffset, sizeof(written));
    float expected[16 * 6];
    GlmMatrices(glm::make_mat4(scene.device->GetDeviceProjectionMatrix().m_Data), glm::make_mat4(ViewMatrix().m_Data),
                glm::make_mat4(WorldOf(5).m_Data), expected);
    for (int k = 0; k < 16 * 6; ++k)
        if (std::fabs(written[k] - expected[k]) > 1e-4F * std::fmax(1.0F, std::fabs(expected[k])))
        {
            fprintf(stderr, "matrix %d element %d: %g against %g\n", k / 16, k % 16, written[k], expected[k]);
            return false;
        }
    return true;
}

void BM_MetalBeforeDrawCall(benchmark::State& state)
{
    if (!MatricesAgree())
    {
        state.SkipWithError("the device's matrices differ from glm's");
        return;
    }
    MetalDrawScene scene;
    std::vector<Matrix4x4f> worlds(kDraws);
    for (int d = 0; d < kDraws; ++d)
        worlds[size_t(d)] = WorldOf(d);
    for (auto _ : state)
    {
        for (int d = 0; d < kDraws; ++d)
        {
            if (d > 0 && d % kDrawsPerFrame == 0)
            {
                state.PauseTiming();
                scene.NextFrame();
                state.ResumeTiming();
            }
            scene.device->SetWorldMatrix(worlds[size_t(d)]);
            scene.device->BeforeDrawCall();
        }
        state.PauseTiming();
        scene.NextFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void BM_GlmMatrices(benchmark::State& state)
{
    glm::mat4 projection;
    {
        MetalDrawScene scene;
        if (scene.device == nullptr)
        {
            state.SkipWithError("no device");
            return;
        }
        projection = glm::make_mat4(scene.device->GetDeviceProjectionMatrix().m_Data);
    }
    const glm::mat4 view = glm::make_mat4(ViewMatrix().m_Data);
    std::vector<glm::mat4> worlds(kDraws);
    for (int d = 0; d < kDraws; ++d)
        worlds[size_t(d)] = glm::make_mat4(WorldOf(d).m_Data);
    // A block per draw, as the ring gives each draw its own.
    std::vector<float> blocks(size_t(kDrawsPerFrame) * 16 * 6);
    for (auto _ : state)
        for (int d = 0; d < kDraws; ++d)
        {
            GlmMatrices(projection, view, worlds[size_t(d)], blocks.data() + size_t(d % kDrawsPerFrame) * 16 * 6);
            benchmark::DoNotOptimize(blocks.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
const int kConstantDraws = 10000;
const int kConstantBytes = 4 * 16 + 2 * 64;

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

// The device over the stand-in with Metal programs whose vertex constant buffer takes four float4
// values and a float4x4[2] from a material's sheet, packed without gaps.
struct ConstantWriteScene
{
    StandInMetal gpu;
    StandInShell shell{&gpu, 640, 480};
    GfxDeviceMetal* device = nullptr;
    GpuProgram* vertex = nullptr;
    GpuProgram* fragment = nullptr;
    GpuProgramParameters params;
    dynamic_array<uint8_t> values{kMemTempAlloc};
    // The values as the constant buffer holds them.
    float expected[kConstantBytes / 4] = {};

    ConstantWriteScene()
    {
        // The material's values are found by name.
        static const bool s_Names = (CommonPropertyNames::StaticInitialize(nullptr), true);
        (void)s_Names;
        SetMetalShell(&shell);
        device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        if (device == nullptr)
            return;
        device->BeginFrame();
        CreateGpuProgramOutput output;
        vertex = device->CreateGpuProgram(Lumivex::kGpuProgramMetalVS,
                                          ProgramBlob("vs_main", "vertex float4 vs_main(uint v) {}"), output);
        fragment = device->CreateGpuProgram(Lumivex::kGpuProgramMetalFS,
                                            ProgramBlob("fs_main", "fragment half4 fs_main() {}"), output);
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.m_Name = Lumivex::FastPropertyName("mw_Material");
        buffer.m_Size = kConstantBytes;
        buffer.m_BindIndex = 0;
        params.GetConstantBuffers().push_back(buffer);
        ShaderPropertySheet local(kMemShader);
        ShaderPropertySheet global(kMemShader);
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "mw_Vector" + std::to_string(i);
            params.AddVectorParam(name.c_str(), 16 * i, 0, 0, 4, 0, nullptr);
            const Vector4f value(float(i), 0.5F + float(i), -1.0F, 2.0F * float(i));
            local.SetVector(Lumivex::FastPropertyName(name.c_str()), value);
            memcpy(expected + 4 * i, &value, 16);
        }
        params.AddMatrixParam("mw_Bones", 64, 2, 0, 4, 4, 0, nullptr);
        float bones[32];
        for (int i = 0; i < 32; ++i)
            bones[i] = float(i) * 0.25F - 3.0F;
        local.SetArrayProperty(Lumivex::FastPropertyName("mw_Bones"), ShaderPropertySheet::kMatrix, bones, 64, 2);
        memcpy(expected + 16, bones, sizeof(bones));
        params.UpdateParamBufferSize();
        params.PrepareValues(local, global, values, 0, nullptr, nullptr);
    }
    ~ConstantWriteScene()
    {
        if (device != nullptr)
        {
            device->PresentFrame();
            device->DestroyGpuProgram(vertex);
            device->DestroyGpuProgram(fragment);
            TAVLO_DELETE(device, kMemGfxDevice);
        }
        gpu.WaitForIdle();
        SetMetalShell(nullptr);
    }
    // One draw's constants: a new block, the vertex program's values written into it.
    void Write()
    {
        GpuProgram* programs[6] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
        const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* streams[6] = {nullptr, values.data(), nullptr, nullptr, nullptr, nullptr};
        device->SetShadersThreadable(programs, sets, streams);
    }
    void NextFrame()
    {
        device->PresentFrame();
        gpu.ForgetEndedPasses();
    }
};

bool ConstantsAgree()
{
    ConstantWriteScene scene;
    if (scene.device == nullptr || scene.vertex == nullptr || !scene.vertex->IsSupported())
        return false;
    scene.Write();
    const uint8_t* written = scene.device->GetConstantBuffers().GetConstants(1, 0);
    return written != nullptr && memcmp(written, scene.expected, kConstantBytes) == 0;
}

void BM_MetalConstantWrites(benchmark::State& state)
{
    if (!ConstantsAgree())
    {
        state.SkipWithError("the ring's constants differ from the material's values");
        return;
    }
    ConstantWriteScene scene;
    for (auto _ : state)
    {
        for (int d = 0; d < kConstantDraws; ++d)
        {
            if (d > 0 && d % kDrawsPerFrame == 0)
            {
                state.PauseTiming();
                scene.NextFrame();
                state.ResumeTiming();
            }
            scene.Write();
        }
        state.PauseTiming();
        scene.NextFrame();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kConstantDraws * kConstantBytes);
}

void BM_MemcpyConstants(benchmark::State& state)
{
    ConstantWriteScene scene;
    // A 256-byte block per draw, as the ring gives each draw its own.
    std::vector<uint8_t> blocks(size_t(kDrawsPerFrame) * 256);
    for (auto _ : state)
        for (int d = 0; d < kConstantDraws; ++d)
        {
            memcpy(blocks.data() + size_t(d % kDrawsPerFrame) * 256, scene.expected, kConstantBytes);
            benchmark::DoNotOptimize(blocks.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * kConstantDraws * kConstantBytes);
}
} // namespace

BENCHMARK(BM_MetalBeforeDrawCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmMatrices)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("BM_MetalBeforeDrawCall", "BM_GlmMatrices", "<=1");
BENCHMARK(BM_MetalConstantWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyConstants)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_MetalConstantWrites", "BM_MemcpyConstants", "<=2");
