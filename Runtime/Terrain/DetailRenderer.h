#pragma once
// Draws the details (grass and small objects) of one terrain for one camera: per render mode a cache
// of built patch meshes, the patches near enough and in view queued as mesh draws with the waving-
// grass shaders' per-frame values. Owned by the terrain's per-camera record. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/DetailDatabase.h"

class Camera;
class Material;
class Mesh;
class TerrainData;

struct DetailPatchRender
{
    Mesh* patchMesh = nullptr; // owned
    bool visible = false;
    bool hasNoMesh = false;
    bool built = false;
    int32_t lastUsedFrame = 0;
    int32_t patchX = 0;
    int32_t patchY = 0;
};

class DetailRenderer
{
public:
    static const int kModeCount = 3;

    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera* camera, float detailDistance, int layer, float density, bool collectDetailPatches);
    DetailPatchRender& GrabCachedPatch(int px, int py, DetailRenderMode mode, float density);
    void ReloadAllDetails();
    void ReloadDirtyDetails();
    // Destroys the materials and every built mesh; the entries stay, marked not built.
    void Cleanup();

    // Static index in the low 16 bits, real-time index in the high 16 (0xFFFF none).
    void SetLightmapIndices(uint32_t indices) { m_LightmapIndices = indices; }
    void SetLightmapST(const Vector4f& staticST, const Vector4f& dynamicST)
    {
        m_LightmapST = staticST;
        m_DynamicLightmapST = dynamicST;
    }

    const std::map<uint32_t, DetailPatchRender>& GetPatchCache(DetailRenderMode mode) const
    {
        return m_PatchCaches[mode];
    }
    Material* GetModeMaterial(DetailRenderMode mode) const { return m_ModeMaterials[mode]; }
    int GetFrameCounter() const { return m_FrameCounter; }
    float GetWavePhase() const { return m_WavePhase; }

private:
    static void DestroyEntry(DetailPatchRender& entry);

    Material* m_ModeMaterials[kModeCount] = {};
    PPtr<TerrainData> m_TerrainDataRef;
    Vector3f m_TerrainSize = Vector3f(0, 0, 0);
    uint32_t m_LightmapIndices = 0xFFFFFFFFu;
    Vector4f m_LightmapST = Vector4f(1, 1, 0, 0);
    Vector4f m_DynamicLightmapST = Vector4f(1, 1, 0, 0);
    std::map<uint32_t, DetailPatchRender> m_PatchCaches[kModeCount];
    Vector3f m_TerrainPosition;
    int32_t m_FrameCounter = 0;
    float m_WavePhase = 0.0F;
};
