// The GI kit's system blob as stored GI data hands it to the kit: the kit's reader, then, when it
// accepts the blob, the system is added and solved once on one worker into a texture of its output
// size. Input: the blob itself; or "OPS", a count n, n operation bytes and then the blob: four
// systems over copies of it are added, removed and solved as the operations say, with blocks of
// kit memory refused in between (see FuzzGIKitSequenceSeeds.h); or "OBJ", a cube map and a dynamic
// object record and then the blob: the system is lit beside the cube map and the box the record
// asks for (see FuzzGIKitObjectSeeds.h).
#include <array>
#include <cstring>
#include <vector>

#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/GI/Tests/RefusingGIAllocator.h"
#include "Tests/Fuzz/FuzzGIKitObjectSeeds.h"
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
    fuzz::WriteGIKitObjectSeeds(folder);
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
constexpr size_t kMaxObjectClusters = 64;

// How many rows (or slices) of a host image the kit may write: as asked when within the kit's
// limit, one otherwise. Rows are as wide as asked (up to kMaxImageWidth), so that only the limit
// can refuse an object too large: a kit that took one would write past the rows.
constexpr uint32_t kMaxImageWidth = 1024;
int Within(uint32_t asked, uint32_t limit)
{
    return asked >= 1 && asked <= limit ? int(asked) : 1;
}
int Wide(uint32_t asked)
{
    return Within(asked, kMaxImageWidth);
}
bool Inside(uint32_t asked, uint32_t limit)
{
    return asked >= 1 && asked <= limit;
}

void CheckRows(const EnlightenTestImage& image, int width, int rows)
{
    for (int y = 0; y < rows; ++y)
        for (int x = width * 4; x < image.pitch; ++x)
            if (image.bytes[size_t(y) * size_t(image.pitch) + size_t(x)] != 0xCD)
                __builtin_trap();
}

void RunObjects(const fuzz::GIKitObjects& asked, const Enlighten::RadSystemCore& core)
{
    // The clusters in a row along x, facing up, lit by a sun from above.
    Enlighten::InputWorkspace workspace;
    workspace.m_Guid = core.m_Guid;
    workspace.m_Clusters.resize(core.m_Clusters.size());
    for (size_t i = 0; i < workspace.m_Clusters.size(); ++i)
        workspace.m_Clusters[i] = {{float(i), 0.0F, 0.0F}, {0.0F, 0.0F, 1.0F}};
    EnlightenTestImage image(int(core.m_OutputWidth), int(core.m_OutputHeight));
    const int cubeWidth = Wide(asked.cubeResolution);
    EnlightenTestImage faces(cubeWidth, 6 * Within(asked.cubeResolution, Enlighten::kMaxCubeMapResolution));
    const int cellsX = Wide(asked.boxResolution[0]);
    const int slices = Within(asked.boxResolution[1], Enlighten::kMaxDynamicObjectResolution) *
                       Within(asked.boxResolution[2], Enlighten::kMaxDynamicObjectResolution);
    EnlightenTestImage volume(cellsX, slices);
    bool cubeTaken = false, boxTaken = false;
    {
        Enlighten::MultithreadCpuUpdateManager manager(Enlighten::UpdateManagerProperties(), nullptr);
        Enlighten::CpuSystem* system = manager.AllocateSystem(core);
        Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(image), nullptr};
        system->SetSystemSolutionSpace(
            manager.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        system->SetInputWorkspace(&workspace);
        manager.EnqueueAddSystem(system);
        Enlighten::InputLight sun;
        sun.m_Colour = {1.0F, 1.0F, 1.0F};
        sun.m_Direction = {0.0F, 0.0F, -1.0F};
        manager.EnqueueAddLight(Geo::GeoGuid::Create(5, 5), sun);

        Enlighten::RadCubeMapCore cube;
        cube.m_Guid = Geo::GeoGuid::Create(6, 6);
        cube.m_Resolution = asked.cubeResolution;
        std::memcpy(cube.m_Position.data(), asked.cubePosition, sizeof asked.cubePosition);
        Enlighten::CpuCubeMap* cubeMap = manager.AllocateCubeMap(cube, new EnlightenTestTexture(faces));
        cubeTaken = cubeMap != nullptr && manager.EnqueueAddCubeMap(cubeMap);
        Enlighten::RadDynamicObject box;
        box.m_Guid = Geo::GeoGuid::Create(7, 7);
        std::memcpy(box.m_Centre.data(), asked.boxCentre, sizeof asked.boxCentre);
        std::memcpy(box.m_HalfExtents.data(), asked.boxHalfExtents, sizeof asked.boxHalfExtents);
        for (size_t axis = 0; axis < 3; ++axis)
            box.m_Resolution[axis] = asked.boxResolution[axis];
        Enlighten::CpuDynamicObject* object = manager.AllocateDynamicObject(box, new EnlightenTestTexture(volume));
        boxTaken = object != nullptr && manager.EnqueueAddDynamicObject(object);
        if ((asked.flags & 1) != 0)
        {
            const Geo::GeoGuid sky = Geo::GeoGuid::Create(8, 8);
            const std::vector<float> texels(6 * 2 * 2 * 4, 0.5F);
            manager.EnqueueUpdateEmissiveEnvironment(sky, 2, texels.data());
            manager.EnqueueSetObjectParameter(cube.m_Guid, &Enlighten::CpuCubeMap::SetEmissiveEnvironment, sky);
            manager.EnqueueSetObjectParameter(box.m_Guid, &Enlighten::CpuDynamicObject::SetEmissiveEnvironment, sky);
        }
        for (int solve = 0; solve < 2; ++solve)
        {
            manager.Update();
            manager.FlushCommands();
        }
        std::array<float, 16> uvw{};
        if (manager.GetWorldToUvwMatrix(box.m_Guid, uvw) != boxTaken || manager.HasCubeMap(cube.m_Guid) != cubeTaken)
            __builtin_trap();
    }
    // What the kit took was within its limits, and it wrote inside the rows it was given.
    bool boxInside = true;
    for (int axis = 0; axis < 3; ++axis)
        boxInside = boxInside && Inside(asked.boxResolution[axis], Enlighten::kMaxDynamicObjectResolution);
    if ((cubeTaken && !Inside(asked.cubeResolution, Enlighten::kMaxCubeMapResolution)) || (boxTaken && !boxInside))
        __builtin_trap();
    CheckRows(faces, cubeWidth, faces.pitch > 0 ? int(faces.bytes.size() / size_t(faces.pitch)) : 0);
    CheckRows(volume, cellsX, slices);
    CheckPadding(image, core);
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
    if (size >= 3 + sizeof(fuzz::GIKitObjects) && std::memcmp(data, "OBJ", 3) == 0)
    {
        fuzz::GIKitObjects asked;
        std::memcpy(&asked, data + 3, sizeof asked);
        Enlighten::RadSystemCore core;
        const size_t at = 3 + sizeof asked;
        // Every texel of the cube map and every cell walks every cluster: the plain input walks
        // large systems.
        if (Enlighten::ReadRadSystemCore(data + at, size - at, core) && core.m_Clusters.size() <= kMaxObjectClusters)
            RunObjects(asked, core);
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
        system->SetSystemSolutionSpace(
            manager.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        manager.EnqueueAddSystem(system);
        manager.Update();
        manager.FlushCommands();
    }
    CheckPadding(image, core);
    return 0;
}
