// The GI kit's system blob as stored GI data hands it to the kit: the kit's reader, then, when it
// accepts the blob, the system is added and solved once on one worker into a texture of its output
// size. Input: the blob itself.
#include "Kits/Enlighten/RadSystem.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
void WriteSeeds(const std::string& folder)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(1, 2);
    fuzz::WriteSeed(folder, "patches", WriteEnlightenSystemData(MakeFacingPatchesSystem(guid, {1, 2, 3}, 0.8F, 0.5F)));
    Enlighten::RadSystemCore room;
    room.m_Guid = guid;
    room.m_OutputWidth = 3;
    room.m_OutputHeight = 2;
    room.m_Clusters.resize(4);
    room.m_Clusters[0].m_Emission = {4, 4, 4};
    for (uint32_t i = 1; i < 4; ++i)
        room.m_Clusters[i].m_FormFactors = {{0, 0.3F}, {(i % 3) + 1, 0.1F}};
    for (uint32_t t = 0; t < 6; ++t)
        room.m_TexelWeights.push_back({{t % 4, 0.5F}, {(t + 1) % 4, 0.5F}});
    fuzz::WriteSeed(folder, "room", WriteEnlightenSystemData(room));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Enlighten::RadSystemCore core;
    if (!Enlighten::ReadRadSystemCore(data, size, core))
        return 0;
    EnlightenTestImage image(int(core.m_OutputWidth), int(core.m_OutputHeight));
    {
        // No thread group: the command thread is the one worker.
        Enlighten::MultithreadCpuUpdateManager manager(Enlighten::UpdateManagerProperties(), nullptr);
        Enlighten::CpuSystem* system = manager.AllocateSystem(core);
        Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(image), nullptr};
        system->SetSystemSolutionSpace(manager.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        manager.EnqueueAddSystem(system);
        manager.Update();
        manager.FlushCommands();
    }
    // Every byte past each row's rectangle is untouched.
    for (uint32_t y = 0; y < core.m_OutputHeight; ++y)
        for (int x = int(core.m_OutputWidth) * 4; x < image.pitch; ++x)
            if (image.bytes[size_t(y) * image.pitch + x] != 0xCD)
                __builtin_trap();
    return 0;
}
