// Terrain culling on a terrain asset from the input: four bytes of the terrain's drawing settings
// (pixel error, maximum level, render flags, base-map distance), then the asset's stored record in
// any of the loader's read forms (FuzzRecord.h). A terrain drawing the asset, with a neighbour
// drawing it too, is culled three times from a camera that moves across it, on the null device; the
// patches queued are then released with the camera's list.
#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace
{
TerrainData* ProduceData()
{
    return static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Settings bytes of the seeds: pixel error 5, maximum level 0, every part drawn, base map at 100.
void AppendDefaultSettings(fuzz::Bytes& seed)
{
    seed.push_back(40);
    seed.push_back(0);
    seed.push_back(7);
    seed.push_back(7);
}

void WriteDataSeeds(const std::string& folder, const std::string& name, TerrainData& data)
{
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
    {
        // The loader's consistency pass runs for every seed but the first form's.
        const uint8_t selector = uint8_t(form | (form != 0 ? 4 : 0));
        fuzz::Bytes seed;
        AppendDefaultSettings(seed);
        seed.push_back(selector);
        if (form == fuzz::kRecordSafeStoredLayout)
        {
            TypeTree tree;
            GenerateTypeTree(data, tree, kNoTransferInstructionFlags);
            fuzz::Append(seed, fuzz::StoredLayout(tree));
        }
        fuzz::Append(seed, form == fuzz::kRecordStreamedSwapped ? fuzz::WriteRecord<true>(data)
                                                                : fuzz::WriteRecord<false>(data));
        fuzz::WriteSeed(folder, name + "-form" + std::to_string(form), seed);
    }
}

// Hilly assets of 1, 4 and 8 levels, and one whose stored heights are too few for its levels.
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntimeWithNullGraphics();
    for (const int levels : {1, 4, 8})
    {
        TerrainData* data = ProduceData();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(16 * (1 << levels) + 1);
        heightmap.SetSize(Vector3f(500, 60, 500));
        const int n = heightmap.GetWidth();
        std::vector<float> values(size_t(n) * size_t(n));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                values[size_t(j) * size_t(n) + size_t(i)] =
                    0.5F + 0.4F * std::sin(float(i) * 0.11F) * std::cos(float(j) * 0.07F);
        heightmap.SetHeights(0, 0, n, n, values.data(), false);
        WriteDataSeeds(folder, "levels" + std::to_string(levels), *data);
        if (levels == 1)
        {
            // The same record with its heights cut short: the grid is rebuilt from the levels.
            fuzz::Bytes seed;
            AppendDefaultSettings(seed);
            seed.push_back(4);
            fuzz::Bytes record = fuzz::WriteRecord<false>(*data);
            const uint32_t fewer = 10;
            // The heights' count is the first aligned word that holds the number of samples.
            const uint32_t samples = uint32_t(n) * uint32_t(n);
            for (size_t at = 0; at + 4 <= record.size(); at += 4)
            {
                uint32_t word = 0;
                memcpy(&word, record.data() + at, 4);
                if (word == samples)
                {
                    memcpy(record.data() + at, &fewer, 4);
                    break;
                }
            }
            fuzz::Append(seed, record);
            fuzz::WriteSeed(folder, "wrong-sized-heights", seed);
        }
        DestroySingleObject(data);
    }
}

GameObject* s_Camera = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    if (GetITerrainManager() == nullptr)
        SetITerrainManager(TAVLO_NEW(TerrainManager, kMemTerrain)());
    s_Camera = &CreateGameObject("camera", "Transform", "Camera", nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const float pixelError = float(input.Byte()) / 8.0F;
    const int maximumLod = int(int8_t(input.Byte()));
    const uint8_t flags = input.Byte();
    const float baseMapDistance = std::ldexp(1.0F, int(input.Byte() % 40) - 4);
    TerrainData* asset = ProduceData();
    if (!fuzz::ReadRecord(*asset, input))
    {
        DestroySingleObject(asset);
        return 0;
    }
    GameObject& first = CreateGameObject("terrain", "Transform", "Terrain", nullptr);
    GameObject& second = CreateGameObject("neighbour", "Transform", "Terrain", nullptr);
    Terrain* terrain = first.QueryComponent<Terrain>();
    Terrain* neighbour = second.QueryComponent<Terrain>();
    Camera* camera = s_Camera->QueryComponent<Camera>();
    if (terrain != nullptr && neighbour != nullptr && camera != nullptr)
    {
        const Vector3f size3 = asset->GetHeightmap().GetSize();
        const float width = std::isfinite(size3.x) ? size3.x : 0.0F;
        second.QueryComponentTransform()->SetPosition(Vector3f(width, 0, 0));
        for (Terrain* t : {terrain, neighbour})
        {
            t->SetTerrainData(PPtr<TerrainData>(asset));
            t->m_HeightmapPixelError = pixelError;
            t->m_HeightmapMaximumLOD = maximumLod;
            t->m_EditorRenderFlags = flags & 7;
            t->m_DrawHeightmap = (flags & 8) == 0;
            t->m_SplatMapDistance = baseMapDistance;
        }
        terrain->SetNeighbors(nullptr, nullptr, neighbour, nullptr);
        neighbour->SetNeighbors(terrain, nullptr, nullptr, nullptr);
        CullingParameters parameters;
        parameters.cullingMask = ~0u;
        Transform* eye = s_Camera->QueryComponentTransform();
        for (int frame = 0; frame < 3; ++frame)
        {
            eye->SetPosition(Vector3f(width * 0.5F * float(frame), 30.0F - 10.0F * float(frame), width * 0.25F));
            GetITerrainManager()->CullAllTerrains(camera, parameters);
        }
        camera->ClearIntermediateRenderers(0);
    }
    DestroyObjectHighLevel(&first);
    DestroyObjectHighLevel(&second);
    DestroySingleObject(asset);
    return 0;
}
