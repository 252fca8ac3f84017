// A procedural cache file's bytes, as a user could leave them on disk, into the reader; a chain it
// accepts is read through to its last byte, as an upload would.
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Tests/Fuzz/FuzzProceduralSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteProceduralCacheSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SubstanceTexture expected{};
    expected.level0Width = 8;
    expected.level0Height = 4;
    expected.pixelFormat = kSubstancePixelRGBA8;
    SubstanceTexture read{};
    if (ParseCachedTexture(data, size, expected, &read))
    {
        const size_t bytes =
            GetProceduralChainBytes(read.pixelFormat, read.level0Width, read.level0Height, read.mipmapCount);
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < bytes; ++i)
            sum = uint8_t(sum + static_cast<const uint8_t*>(read.buffer)[i]);
        SubstanceSystem::FreeImage(read);
    }
    return 0;
}
