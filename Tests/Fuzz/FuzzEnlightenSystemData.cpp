// The GI kit's system blob as stored GI data hands it to the kit: the kit's reader, then, when it
// accepts the blob, the system is added and solved once on one worker into a texture of its output
// size. Input: the blob itself; or "OPS", a count n, n operation bytes and then the blob: four
// systems over copies of it are added, removed and solved as the operations say, with blocks of
// kit memory refused in between (see FuzzGIKitSequenceSeeds.h).
#include <array>
#include <cstring>
#include <vector>

#include "Kits/Enlighten/RadSystem.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/GI/Tests/RefusingGIAllocator.h"
#include "Tests/Fuzz/FuzzGIKitSequenceSeeds.h"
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
    fuzz::WriteGIKitSequenceSeeds(folder);
}

// Every byte past each row's rectangle is untouched.
void CheckPadding(const EnlightenTestImage& image, const Enlighten::RadSystemCore& core)
{
    for (uint32_t y = 0; y < core.m_OutputHeight; ++y)
        for (int x = int(core.m_OutputWidth) * 4; x < image.pitch; ++x)
            if (image.bytes[size_t(y) * image.pitch + x] != 0xCD)
                __builtin_trap();
}

void RunSequence(const uint8_t* ops, size_t count, const Enlighten::RadSystemCore& read)
{
    constexpr size_t kSystems = 4;
    std::vector<Enlighten::RadSystemCore> cores(kSystems, read);
    std::vector<EnlightenTestImage> images;
    for (size_t i = 0; i < kSystems; ++i)
    {
        cores[i].m_Guid = Geo::GeoGuid::Create(uint32_t(i + 1), 7);
        images.emplace_back(int(read.m_OutputWidth), int(read.m_OutputHeight));
    }
    RefusingGIAllocator allocator;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    {
        Enlighten::MultithreadCpuUpdateManager manager(Enlighten::UpdateManagerProperties(), nullptr);
        std::array<bool, kSystems> present = {};
        for (size_t k = 0; k < count; ++k)
        {
            const size_t i = size_t(ops[k] >> 2) % kSystems;
            switch (ops[k] & 3)
            {
            case 0:
                if (Enlighten::CpuSystem* system = manager.AllocateSystem(cores[i]))
                {
                    Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(images[i]), nullptr};
                    system->SetSystemSolutionSpace(
                        manager.AllocateSystemSolutionSpace(cores[i], textures, Enlighten::OUTPUT_FORMAT_RGBM));
                    present[i] = manager.EnqueueAddSystem(system) || present[i];
                }
                break;
            case 1:
                manager.EnqueueRemoveSystem(cores[i].m_Guid, 0);
                present[i] = false;
                break;
            case 2:
                allocator.refuse = int(ops[k] >> 2);
                break;
            default:
                manager.Update();
                manager.FlushCommands();
                break;
            }
        }
        manager.FlushCommands();
        allocator.refuse = -1;
        // The kit holds exactly the systems last added and not removed since.
        for (size_t i = 0; i < kSystems; ++i)
            if (manager.HasSystem(cores[i].m_Guid) != present[i])
                __builtin_trap();
    }
    Geo::SetMemoryAllocator(saved);
    // Whatever the kit took, it gave back.
    if (allocator.live.load() != 0)
        __builtin_trap();
    for (const EnlightenTestImage& image : images)
        CheckPadding(image, read);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "OPS", 3) == 0)
    {
        const size_t count = data[3];
        if (size < 4 + count)
            return 0;
        Enlighten::RadSystemCore core;
        if (Enlighten::ReadRadSystemCore(data + 4 + count, size - 4 - count, core))
            RunSequence(data + 4, count, core);
        return 0;
    }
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
    CheckPadding(image, core);
    return 0;
}
