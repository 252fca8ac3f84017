#pragma once
// Terrain assets made in memory for the terrain tests, on the engine brought up without graphics.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/RecordingTestDevice.h"

// Device: the test's own, installed for the test (null by default: a device that accepts every call).
template<class Device>
class TerrainFixtureWith : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetMainThreadGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The terrains and cameras go first (their renderers release buffers through the device),
        // then the assets, then the runtime.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        for (TerrainData* data : m_Data)
        {
            // The alpha maps are assets of their own that the asset made: they go with it here.
            SplatDatabase& splats = data->GetSplatDatabase();
            for (int i = splats.GetAlphaTextureCount() - 1; i >= 0; --i)
                DestroySingleObject(splats.GetAlphaTexture(i));
            DestroySingleObject(data);
        }
        m_Data.clear();
        CameraFixture::TearDown();
        SetGfxDevice(m_SavedDevice);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(Object::IDToPointer(*it));
        m_Objects.clear();
    }
    // Destroyed last, newest first, by identifier (an object some other one took along is skipped).
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // A terrain asset of 16 × 2^levels + 1 samples a side and the given world size, heights from
    // height(u, v) with u, v in 0 ... 1 (normalised, 0 ... 1).
    TerrainData& MakeTerrainData(int levels, const Vector3f& size, const std::function<float(float, float)>& height,
                                 const char* name = "Hills")
    {
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Data.push_back(data);
        data->SetName(name);
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(16 * (1 << levels) + 1);
        heightmap.SetSize(size);
        const int n = heightmap.GetWidth();
        std::vector<float> values(size_t(n) * size_t(n));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                values[size_t(j) * size_t(n) + size_t(i)] = height(float(i) / float(n - 1), float(j) / float(n - 1));
        heightmap.SetHeights(0, 0, n, n, values.data(), false);
        return *data;
    }
    static float Hills(float u, float v)
    {
        return 0.5F + 0.25F * std::sin(u * 19.0F) * std::cos(v * 13.0F) + 0.1F * std::sin((u + v) * 41.0F);
    }

    std::vector<TerrainData*> m_Data;
    std::vector<int> m_Objects;
    Device m_Device;
    GfxDevice* m_SavedDevice = nullptr;
};

using TerrainFixture = TerrainFixtureWith<TestNullDevice>;
