#pragma once
// The light probe proxy volume manager: the registered volumes and, once a frame, their update.
// For each volume it fits the probe box and its world bounds, picks the grid, decides whether the
// SH coefficients must be rebuilt, creates or reuses the volume's two 3D textures, evaluates the
// scene's light probes at every grid point in jobs (64 points a job, all finished before the step
// returns), uploads the texture and writes the volume's record into the frame's context, which
// render nodes take their volume handles from.
//
// A rebuild writes the texture set that was not current and makes it current, so the texture a
// previous frame's record names is never written. A frame serves at most 32767 volumes (the handle
// is 16-bit): later ones get -1 and no record. Everything here runs on the main thread except the
// blend jobs, which share nothing writable.
#include <cstdint>

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class BaseRenderer;
class LightProbeProxyVolume;
class Matrix4x4f;
class MinMaxAABB;
class Texture3D;
class Transform;

class LightProbeProxyVolumeManager
{
public:
    static constexpr int kMaxVolumes = 32767;

    static void InitializeClass();
    static void CleanupClass();

    void AddProxyVolume(LightProbeProxyVolume& volume);
    // The volume's handle becomes -1; the last entry takes its place in the list.
    void RemoveProxyVolume(LightProbeProxyVolume& volume);
    int GetVolumeCount() const { return int(m_Volumes.size()); }

    // With no volume registered, nothing (the context keeps its records). Otherwise the context is
    // refilled: usable when the scene's probes are baked and the device supports volumes.
    void Update();
    void UpdateProxyVolume(LightProbeProxyVolume& volume, int index);
    void UpdateBoundingBox(LightProbeProxyVolume& volume);
    void UpdateResolution(LightProbeProxyVolume& volume);
    // False when a texture of the volume's size cannot be made (its size is not a power of two):
    // the volume then holds no texture.
    bool AllocateVolumeTextures(LightProbeProxyVolume& volume);
    // Writes the set that was not current and makes it current. False when its buffers cannot be
    // had: the previous set stays current.
    bool BlendLightProbes(LightProbeProxyVolume& volume);
    static Texture3D* AllocateVolumeTexture(LightProbeProxyVolume& volume, const char* name);
    static uint32_t SwapVolumeTextureSets(LightProbeProxyVolume& volume);
    static void UpdateSHCoeffsTextureData(LightProbeProxyVolume& volume);
    // Marks every registered volume of refresh mode 0.
    void OnLightProbesUpdate();

    const LightProbeProxyVolumeContext& GetContext() const { return m_Context; }

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes = dynamic_array<LightProbeProxyVolume*>(kMemDynamicArray);
    LightProbeProxyVolumeContext m_Context = LightProbeProxyVolumeContext(kMemRenderer);
    bool m_WarnedTooManyVolumes = false;
};

// Exists from InitializeClass to CleanupClass; null otherwise.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();
LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager();
// A copy of the manager's context; without a manager, an empty context that is not usable.
void BuildLightProbeProxyVolumeContext(const LightProbeProxyVolumeManager* manager,
                                       LightProbeProxyVolumeContext& context);

namespace LightProbeProxyVolumeUtils
{
// Grow box by the renderers of the hierarchy that use proxy volumes (light probe usage 2, on active
// game objects): their local bounds in the space of worldToLocal, or their world bounds. A
// hierarchy without any gives the unit box at the local origin, or around the transform's world
// position.
void ComputeLocalAABBOnHierarchy(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box);
void ComputeGlobalAABBOnHierarchy(Transform& transform, MinMaxAABB& box);
// The stored probe tetrahedron of the first such renderer, depth first; index unchanged when it
// is not -1 already or nothing qualifies.
void FindTetrahedronIndex(Transform& transform, int& index);
} // namespace LightProbeProxyVolumeUtils

// The automatic grid size of one axis: the power of two nearest to trunc(size * density + 0.5),
// ties to the larger, density held to [0.01, 1], at most 32.
uint32_t CalculateProxyVolumeResolution(float size, float density);

// The handle of the volume that lights the renderer: -1 unless volumes are usable and the
// renderer's light probe usage is 2; then the volume on the renderer's own game object, else the
// one on its override game object (looked up, not loaded), else -1.
int16_t GetLightProbeProxyVolumeHandle(const LightProbeProxyVolumeContext& context, const BaseRenderer& renderer);
