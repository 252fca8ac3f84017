// A terrain asset read from the input in any of the loader's read forms (FuzzRecord.h), checked as
// the loader checks it, then asked what its users ask: heights, normals, steepness and patch boxes
// at places across and beyond the grid, a rectangle of raw samples, the physics height field, and
// a terrain drawing it sampling its height.
#include <cmath>
#include <limits>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Fuzz/FuzzTerrainDataSeeds.h"

void InitializeModule_Physics();

namespace
{
void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::WriteTerrainDataSeeds(folder);
}

void Query(Heightmap& heightmap)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float u : {0.0F, 0.37F, 1.0F, -3.0F, 1e30F, nan})
        for (const float v : {0.0F, 0.61F, 1.0F, nan})
        {
            volatile float height = heightmap.GetInterpolatedHeight(u, v);
            volatile float steepness = heightmap.GetSteepness(u, v);
            const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
            volatile float y = normal.y;
            (void)height;
            (void)steepness;
            (void)y;
        }
    const int w = heightmap.GetWidth(), h = heightmap.GetHeight();
    for (const int x : {-1, 0, w / 2, w - 1, w})
        for (const int y : {-1, 0, h / 2, h})
        {
            volatile float height = heightmap.GetHeight(x, y);
            const Vector3f normal = heightmap.CalculateNormalSobel(x, y);
            volatile float ny = normal.y;
            (void)height;
            (void)ny;
        }
    const int levels = heightmap.GetLevels();
    for (int level = 0; level <= levels && level <= Heightmap::kMaxLevels; ++level)
    {
        const AABB box = heightmap.CalculateBounds(0, 0, level);
        volatile float extent = box.m_Extent.y;
        volatile float error = heightmap.GetMaximumHeightError(0, 0, level);
        (void)extent;
        (void)error;
    }
    int x = 0, y = 0, count = 0;
    heightmap.GetPatchRegion(heightmap.GetPatchCount() - 1, x, y, count);
    dynamic_array<int16_t> raw(kMemTempAlloc);
    heightmap.ExtractRawHeightData(raw, w - 3, h - 3, 6, 6);
    heightmap.GetPxHeightField();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    if (GetIPhysics() == nullptr)
        InitializeModule_Physics();
    if (GetITerrainManager() == nullptr)
        SetITerrainManager(TAVLO_NEW(TerrainManager, kMemTerrain)());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    TerrainData* asset = fuzz::ProduceTerrainData();
    if (!fuzz::ReadRecord(*asset, input))
    {
        DestroySingleObject(asset);
        return 0;
    }
    // Before the check the stored sizes are the input's own: the queries clamp to what is there.
    Query(asset->GetHeightmap());
    asset->CheckConsistency();
    Query(asset->GetHeightmap());
    GameObject& go = CreateGameObject("terrain", "Transform", "Terrain", nullptr);
    if (Terrain* terrain = go.QueryComponent<Terrain>())
    {
        terrain->SetTerrainData(PPtr<TerrainData>(asset));
        const Vector3f size3 = asset->GetHeightmap().GetSize();
        volatile float height = terrain->SampleHeight(Vector3f(size3.x * 0.5F, 0.0F, size3.z * 0.25F));
        (void)height;
    }
    DestroyObjectHighLevel(&go);
    DestroySingleObject(asset);
    return 0;
}
