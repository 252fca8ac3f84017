/*
 * Turns solved light into the bytes of a host texture and works out the direction each cube texel
 * looks in. SetSolved compares a new solution with the one last written, encodes it into
 * CPU-visible memory if it differs enough, and raises a pending flag. UpdateGpuTexture, which may
 * run on another thread, takes that flag down and has the updater pass the change on.
 */
#include "Kits/Enlighten/CubeMap.h"

#include <algorithm>
#include <cmath>

namespace Enlighten
{
const float kCubeFaceBases[6][3][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
                                       {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                       {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

Vec3 CubeMapTexelDirection(int face, int x, int y, int resolution)
{
    const float step = 2.0F / float(resolution);
    // Texel centres are sampled, not edges: at resolution 2 the step is 1 and u is -0.5 or 0.5.
    const float u = -1.0F + (float(x) + 0.5F) * step, v = -1.0F + (float(y) + 0.5F) * step;
    const float(&b)[3][3] = kCubeFaceBases[face];
    Vec3 d{u * b[0][0] + v * b[1][0] - b[2][0], u * b[0][1] + v * b[1][1] - b[2][1],
           u * b[0][2] + v * b[1][2] - b[2][2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d)
        c /= length;
    return d;
}

CpuCubeMap::CpuCubeMap(const RadCubeMapCore& core, IGpuTexture* texture) : m_Core(core), m_Texture(texture)
{
}

CpuCubeMap::~CpuCubeMap()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
    m_Texture = nullptr;
}

void CpuCubeMap::Release()
{
    Geo::GeoDelete(this, "CpuCubeMap");
}

void CpuCubeMap::SetSolved(const std::vector<Rgb>& texels, float threshold)
{
    const size_t resolution = m_Core.m_Resolution;
    IGpuTextureUpdater* updater = m_Texture != nullptr ? m_Texture->GetUpdater() : nullptr;
    auto* base = updater != nullptr ? static_cast<uint8_t*>(updater->GetCpuAccessiblePointer(0)) : nullptr;
    if (base == nullptr || texels.size() != 6 * resolution * resolution)
        return;
    // m_Written is empty until the first write, so a first solution skips the comparison and is
    // written.
    if (m_Written.size() == texels.size())
    {
        bool moved = false;
        for (size_t i = 0; i < texels.size() && !moved; ++i)
            for (size_t c = 0; c < 3 && !moved; ++c)
                moved = !(std::fabs(texels[i][c] - m_Written[i][c]) < threshold);
        if (!moved)
        {
            m_Static.store(true);
            return;
        }
    }
    m_Static.store(false);
    const size_t pitch = size_t(updater->GetRowPitch());
    for (size_t row = 0; row < 6 * resolution; ++row)
        for (size_t x = 0; x < resolution; ++x)
        {
            const std::array<uint8_t, 4> texel = EncodeRgbm(texels[row * resolution + x], kRgbmRange);
            std::copy(texel.begin(), texel.end(), base + row * pitch + x * 4);
        }
    m_Written = texels;
    m_TextureUpdateTicks.fetch_add(1);
    // Raised after the texels are in place, so a thread that sees the flag finds them written.
    m_Pending.store(true);
}

void CpuCubeMap::UpdateGpuTexture()
{
    // The exchange clears the flag as it reads it, so several solves between two calls lead to one
    // Update.
    if (!m_Pending.exchange(false) || m_Texture == nullptr || m_Texture->GetUpdater() == nullptr)
        return;
    m_Texture->GetUpdater()->Update();
}
} // namespace Enlighten
