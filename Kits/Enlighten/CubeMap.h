#pragma once
// A cube map the kit lights: a point in space and, on six faces around it, the light a surface
// there facing each texel's direction receives from the systems' solved clusters and the cube map's
// emissive environment (as a probe at that point would give it, without the spherical-harmonic
// truncation). The kit writes the faces as RGBM into the host's texture: six faces of
// resolution² texels one under the other (+X, -X, +Y, -Y, +Z, -Z, the rows of a face as the
// environment's), four bytes a texel, rows at the updater's pitch.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
struct RadCubeMapCore
{
    Geo::GeoGuid m_Guid;
    uint32_t m_Resolution = 0;
    std::array<float, 3> m_Position{};
};
constexpr uint32_t kMaxCubeMapResolution = 256;

// Per face (+X, -X, +Y, -Y, +Z, -Z) its first and second basis vectors and its outward normal's
// opposite: the texel at u, v (-1 to 1) looks along u × first + v × second − third.
extern const float kCubeFaceBases[6][3][3];
// Where the texel (x, y) of a face of that resolution looks (unit).
Vec3 CubeMapTexelDirection(int face, int x, int y, int resolution);

class CpuCubeMap
{
public:
    // Owns the texture (released with the cube map).
    CpuCubeMap(const RadCubeMapCore& core, IGpuTexture* texture);
    virtual void Release();
    virtual ~CpuCubeMap();
    CpuCubeMap(const CpuCubeMap&) = delete;
    CpuCubeMap& operator=(const CpuCubeMap&) = delete;

    const Geo::GeoGuid& GetGuid() const { return m_Core.m_Guid; }
    const RadCubeMapCore& GetCore() const { return m_Core; }
    IGpuTexture* GetTexture() const { return m_Texture; }
    // The emissive environment seen from all around. Command thread only.
    void SetEmissiveEnvironment(Geo::GeoGuid guid) { m_EnvironmentGuid = guid; }
    const Geo::GeoGuid& GetEmissiveEnvironment() const { return m_EnvironmentGuid; }
    // Solves that wrote the faces; any thread.
    uint64_t GetTextureUpdateTicks() const { return m_TextureUpdateTicks.load(); }
    // Written once, and the last solve changed no texel by the threshold; any thread.
    bool IsStatic() const { return m_Static.load(); }

    // Command thread: the solved light of every texel, face by face; written (RGBM) when a texel
    // moved by the threshold or the faces were never written.
    void SetSolved(const std::vector<Rgb>& texels, float threshold);
    // Host's thread (the update manager's Update): the updater is told of written faces.
    void UpdateGpuTexture();

private:
    RadCubeMapCore m_Core;
    IGpuTexture* m_Texture;
    Geo::GeoGuid m_EnvironmentGuid;
    std::vector<Rgb> m_Written;
    std::atomic<bool> m_Pending{false};
    std::atomic<bool> m_Static{false};
    std::atomic<uint64_t> m_TextureUpdateTicks{0};
};
} // namespace Enlighten
