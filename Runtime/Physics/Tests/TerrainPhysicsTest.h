#pragma once
// A fixture for terrain colliders: the objects fixture with a terrain manager and the physics module
// (each made here only when the program has none yet), the world playing, and terrain data of a
// plane heightmap that the fixture destroys when the test ends.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"

void InitializeModule_Physics();
void CleanupModule_Physics();

class TerrainPhysicsTest : public PhysicsObjectsTest
{
protected:
    void SetUp() override
    {
        PhysicsObjectsTest::SetUp();
        if (GetITerrainManager() == nullptr)
        {
            m_OwnTerrainManager = new TerrainManager();
            SetITerrainManager(m_OwnTerrainManager);
        }
        if (GetIPhysics() == nullptr)
        {
            InitializeModule_Physics();
            m_OwnPhysics = true;
        }
        SetIsWorldPlaying(true);
    }
    void TearDown() override
    {
        PhysicsObjectsTest::TearDown();
        for (TerrainData* data : m_Data)
            DestroySingleObject(data);
        m_Data.clear();
        if (m_OwnTerrainManager != nullptr)
        {
            SetITerrainManager(nullptr);
            delete m_OwnTerrainManager;
        }
        if (m_OwnPhysics)
            CleanupModule_Physics();
    }
    // Terrain data of side x side samples over size: the sample at (i, j) is 300 i + 100 j of the
    // heightmap's 32,766 steps, a plane rising along x and along z.
    TerrainData& PlaneTerrainData(int side, const Vector3f& size)
    {
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Data.push_back(data);
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(side);
        heightmap.SetSize(size);
        std::vector<float> values(size_t(side) * side);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                values[size_t(j) * side + i] = float(300 * i + 100 * j) / 32766.0f;
        heightmap.SetHeights(0, 0, side, side, values.data(), false);
        return *data;
    }
    // A game object at position with a terrain collider on the data.
    TerrainCollider& Terrain(TerrainData& data, const Vector3f& position)
    {
        GameObject& go = Object("Terrain", position);
        auto* collider = static_cast<TerrainCollider*>(AddComponent(go, "TerrainCollider"));
        EXPECT_NE(collider, nullptr);
        collider->SetTerrainData(PPtr<TerrainData>(&data));
        return *collider;
    }

    std::vector<TerrainData*> m_Data;
    TerrainManager* m_OwnTerrainManager = nullptr;
    bool m_OwnPhysics = false;
};
