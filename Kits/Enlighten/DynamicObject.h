#pragma once
// A dynamic object the kit lights: a box in the world (axis-aligned), lit as a whole by the light
// at its centre (27 spherical-harmonic coefficients, as a probe there would be) and cell by cell in
// a volume: each cell the mean of the light arriving at its centre along the six axis directions.
// The volume goes as RGBM into the host's texture (optional): resolution z slices of y rows of x
// texels one under the other, four bytes a texel, rows at the updater's pitch.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
struct RadDynamicObject
{
    Geo::GeoGuid m_Guid;
    std::array<float, 3> m_Centre{};
    std::array<float, 3> m_HalfExtents{1.0F, 1.0F, 1.0F};
    std::array<uint32_t, 3> m_Resolution{1, 1, 1};
};
constexpr uint32_t kMaxDynamicObjectResolution = 64;

class CpuDynamicObject
{
public:
    // Owns the texture (null: no volume is written).
    CpuDynamicObject(const RadDynamicObject& object, IGpuTexture* texture);
    virtual void Release();
    virtual ~CpuDynamicObject();
    CpuDynamicObject(const CpuDynamicObject&) = delete;
    CpuDynamicObject& operator=(const CpuDynamicObject&) = delete;

    const Geo::GeoGuid& GetGuid() const { return m_Object.m_Guid; }
    const RadDynamicObject& GetObject() const { return m_Object; }
    IGpuTexture* GetTexture() const { return m_Texture; }
    // Command thread only.
    void SetEmissiveEnvironment(Geo::GeoGuid guid) { m_EnvironmentGuid = guid; }
    const Geo::GeoGuid& GetEmissiveEnvironment() const { return m_EnvironmentGuid; }
    // By columns: a world position to the box's texture coordinates (its minimum corner 0, its
    // maximum 1 on each axis).
    std::array<float, 16> GetWorldToUvwMatrix() const;
    // The centre cell of each axis's cells: where cell (x, y, z) lies in the world.
    std::array<float, 3> GetCellCentre(uint32_t x, uint32_t y, uint32_t z) const;
    // The last solve's coefficients (27; zero before); any thread.
    std::array<float, kProbeShFloats> GetShCoeff() const;

    // Command thread: a solve's coefficients and cells (x fastest, then y, then z).
    void SetSolved(const std::array<float, kProbeShFloats>& coefficients, const std::vector<Rgb>& cells);
    // Host's thread (the update manager's Update): the updater is told of a written volume.
    void UpdateGpuTexture();

private:
    RadDynamicObject m_Object;
    IGpuTexture* m_Texture;
    Geo::GeoGuid m_EnvironmentGuid;
    mutable std::mutex m_Mutex;
    std::array<float, kProbeShFloats> m_Coefficients{};
    std::atomic<bool> m_Pending{false};
};

// Nine coefficients of how open to the environment a point is, in the probes' form (see
// AddDirectionalLightToProbe): the kit shadows nothing, so every point is open all around.
std::array<float, kProbeShCoefficients> UnshadowedEnvironmentVisibility();
} // namespace Enlighten
