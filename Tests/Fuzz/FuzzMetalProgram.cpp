// Metal programs from stored shader data: a fuzzed program blob (source, entry) and parameter
// table (a constant buffer's size and bind index, its values' kinds, types, dimensions, array
// sizes and offsets, each value in it or in a smaller buffer sharing its bind index) are created
// through the Metal device over the validating stand-in, their values are written and one draw is
// made. What the stand-in refuses ends the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Fuzz/FuzzMetalProgramSeeds.h"

namespace
{
struct MetalStage
{
    metal::StandInMetal gpu;
    metal::StandInShell shell{&gpu, 64, 64};
    GfxDeviceMetal* device = nullptr;
    GpuProgram* fragment = nullptr;
};

MetalStage& Stage()
{
    static MetalStage* s_Stage = nullptr;
    if (s_Stage == nullptr)
    {
        s_Stage = new MetalStage();
        metal::SetMetalShell(&s_Stage->shell);
        s_Stage->device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        if (s_Stage->device == nullptr)
            abort();
        const std::string source = "fragment half4 fs_main() { return half4(1); }";
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        const fuzz::Bytes bytes = fuzz::MetalProgramSeed(0, 0, {}, "fs_main", source);
        blob.assign(bytes.data() + 6, bytes.data() + bytes.size());
        CreateGpuProgramOutput output;
        s_Stage->fragment = s_Stage->device->CreateGpuProgram(Lumivex::kGpuProgramMetalFS, blob, output);
    }
    return *s_Stage;
}

template<class T>
T Read(fuzz::Input& input)
{
    T value{};
    uint8_t bytes[sizeof(T)];
    for (uint8_t& byte : bytes)
        byte = input.Byte();
    memcpy(&value, bytes, sizeof(T));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteMetalProgramSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetalStage& stage = Stage();
    GfxDeviceMetal& device = *stage.device;
    fuzz::Input input(data, size);

    GpuProgramParameters params;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name = Lumivex::FastPropertyName("mw_Fuzzed");
    buffer.m_Size = int32_t(Read<uint32_t>(input));
    buffer.m_BindIndex = Read<int8_t>(input);
    params.GetConstantBuffers().push_back(buffer);
    // A second buffer of the stage stored with the same bind index, an eighth of the first's
    // size: the two share the room of the later one.
    GpuProgramParameters::ConstantBuffer shared = buffer;
    shared.m_Name = Lumivex::FastPropertyName("mw_FuzzedShared");
    shared.m_Size = buffer.m_Size / 8;
    params.GetConstantBuffers().push_back(shared);
    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    const int count = std::min<int>(input.Byte(), 16);
    for (int i = 0; i < count; ++i)
    {
        const uint8_t kind = input.Byte();
        const uint8_t type = input.Byte();
        const int dimension = std::clamp<int>(input.Byte(), 1, 4);
        const int arraySize = input.Byte();
        const int32_t offset = Read<int32_t>(input);
        const std::string name = "mw_Value" + std::to_string(i);
        const int cbIndex = (kind & 2) != 0 ? 1 : 0;
        if (kind % 2 == 1)
            params.AddMatrixParam(name.c_str(), offset, arraySize, type, 4, 4, cbIndex, nullptr);
        else
            params.AddVectorParam(name.c_str(), offset, arraySize, type, dimension, cbIndex, nullptr);
        local.SetVector(Lumivex::FastPropertyName(name.c_str()), Vector4f(1.5f, -2.5f, 3.0f, 70000.0f));
    }
    params.UpdateParamBufferSize();

    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(input.Cursor(), input.End());
    CreateGpuProgramOutput output;
    GpuProgram* vertex = device.CreateGpuProgram(Lumivex::kGpuProgramMetalVS, blob, output);

    dynamic_array<uint8_t> values(kMemTempAlloc);
    params.PrepareValues(local, global, values, 0, nullptr, nullptr);
    device.BeginFrame();
    GpuProgram* programs[6] = {nullptr, vertex, stage.fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* sets[6] = {nullptr, &params, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* streams[6] = {nullptr, values.data(), nullptr, nullptr, nullptr, nullptr};
    device.SetShadersThreadable(programs, sets, streams);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // The programs leave the stages before they go.
    device.SetShadersThreadable(nullptr, nullptr, nullptr);
    device.PresentFrame();
    stage.gpu.WaitForIdle();
    stage.gpu.ForgetEndedPasses();
    if (vertex != nullptr)
        device.DestroyGpuProgram(vertex);
    // The stand-in records what Metal would refuse as a failure.
    if (testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
        abort();
    return 0;
}
