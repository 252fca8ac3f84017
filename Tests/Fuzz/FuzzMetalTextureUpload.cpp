// Texture payloads as stored data and scripts hand them to the Metal device over the validating
// stand-in: every dimension and format (converted, decoded or refused), the stored size, level
// count and face size, and a partial upload of a region. What the stand-in refuses ends the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzMetalTextureSeeds.h"

namespace
{
struct MetalStage
{
    metal::StandInMetal gpu;
    metal::StandInShell shell{&gpu, 16, 16};
    GfxDeviceMetal* device = nullptr;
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
    }
    return *s_Stage;
}

template<class T>
T Read(fuzz::Input& input)
{
    uint8_t bytes[sizeof(T)];
    for (uint8_t& byte : bytes)
        byte = input.Byte();
    T value;
    memcpy(&value, bytes, sizeof(T));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteMetalTextureSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetalStage& stage = Stage();
    GfxDeviceMetal& device = *stage.device;
    fuzz::Input input(data, size);
    const int dimension = input.Byte() % 5;
    const int format = input.Byte();
    const int width = Read<uint16_t>(input);
    const int height = Read<uint16_t>(input);
    const int depth = Read<uint16_t>(input);
    const int mips = Read<int8_t>(input);
    const int colorSpace = input.Byte() % 2;
    const uint32_t faceSize = Read<uint32_t>(input);
    const int subX = Read<int16_t>(input);
    const int subY = Read<int16_t>(input);
    const int subWidth = input.Byte();
    const int subHeight = input.Byte();
    const int subLevel = input.Byte();
    const uint8_t* texels = input.Cursor();
    const size_t bytes = input.Remaining();
    const int dataSize = int(std::min<size_t>(bytes, INT32_MAX));

    const TextureID id = device.CreateTextureID();
    switch (dimension)
    {
    case 0:
        device.UploadTexture2D(id, kTexDim2D, texels, dataSize, width, height, format, mips, 0, 0, colorSpace);
        break;
    case 1:
        device.UploadTextureCube(id, texels, dataSize, int(std::min<uint32_t>(faceSize, INT32_MAX)), width, format,
                                 mips, 0, colorSpace);
        break;
    case 2:
        device.UploadTexture3D(id, texels, dataSize, width, height, depth, format, mips, 0);
        break;
    default:
        // The array calls take the slice size and promise that many slices of it: the payload's
        // own bytes are shared out between the slices it claims.
        if (depth > 0)
        {
            if (dimension == 3)
                device.UploadTexture2DArray(id, texels, bytes / size_t(depth), width, height, depth, format, mips, 0,
                                            colorSpace);
            else
                device.UploadTextureCubeArray(id, texels, bytes / size_t(depth), width, depth, format, mips, 0,
                                              colorSpace);
        }
        break;
    }
    device.UploadTextureSubData2D(id, texels, dataSize, subLevel, subX, subY, subWidth, subHeight, format, colorSpace);
    device.DeleteTexture(id);
    // The stand-in records what Metal would refuse as a failure.
    if (testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed())
        abort();
    return 0;
}
