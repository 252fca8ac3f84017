/*
 * Turns the result of a solve into what the rest of the program reads: coefficients kept under a
 * mutex, and cells encoded straight into the memory of the texture's updater. SetSolved raises
 * m_Pending once the last texel is written; UpdateGpuTexture lowers it and tells the updater, so
 * several solves between two updates cost one upload. The mutex covers the coefficients, not the
 * texels.
 */
#include "Kits/Enlighten/DynamicObject.h"

#include <algorithm>

namespace Enlighten
{
CpuDynamicObject::CpuDynamicObject(const RadDynamicObject& object, IGpuTexture* texture)
    : m_Object(object), m_Texture(texture)
{
}

CpuDynamicObject::~CpuDynamicObject()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
    m_Texture = nullptr;
}

// The object must come from GeoNew, since GeoDelete runs the destructor and hands the block back
// to the kit's allocator.
void CpuDynamicObject::Release()
{
    Geo::GeoDelete(this, "CpuDynamicObject");
}

std::array<float, 16> CpuDynamicObject::GetWorldToUvwMatrix() const
{
    std::array<float, 16> m{};
    for (size_t axis = 0; axis < 3; ++axis)
    {
        // Needs non-zero half extents. Centre 10 and half extent 2 give scale 0.25 and offset -2,
        // so world 8 maps to 0 and world 12 to 1.
        const float scale = 0.5F / m_Object.m_HalfExtents[axis];
        m[axis * 4 + axis] = scale;
        m[12 + axis] = 0.5F - m_Object.m_Centre[axis] * scale;
    }
    m[15] = 1.0F;
    return m;
}

std::array<float, 3> CpuDynamicObject::GetCellCentre(uint32_t x, uint32_t y, uint32_t z) const
{
    const uint32_t cell[3] = {x, y, z};
    std::array<float, 3> at{};
    // With centre 0, half extent 1 and 4 cells, cell 0 lies at -0.75 and cell 3 at 0.75.
    for (size_t axis = 0; axis < 3; ++axis)
        at[axis] =
            m_Object.m_Centre[axis] - m_Object.m_HalfExtents[axis] +
            (float(cell[axis]) + 0.5F) * 2.0F * m_Object.m_HalfExtents[axis] / float(m_Object.m_Resolution[axis]);
    return at;
}

std::array<float, kProbeShFloats> CpuDynamicObject::GetShCoeff() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Coefficients;
}

void CpuDynamicObject::SetSolved(const std::array<float, kProbeShFloats>& coefficients, const std::vector<Rgb>& cells)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Coefficients = coefficients;
    }
    IGpuTextureUpdater* updater = m_Texture != nullptr ? m_Texture->GetUpdater() : nullptr;
    auto* base = updater != nullptr ? static_cast<uint8_t*>(updater->GetCpuAccessiblePointer(0)) : nullptr;
    const size_t width = m_Object.m_Resolution[0];
    // Slices are stacked, so a row is z × height + y: at resolution 4, 3, 2, cell (1, 2, 1) is in
    // row 5, at index 21.
    const size_t rows = size_t(m_Object.m_Resolution[1]) * m_Object.m_Resolution[2];
    // The coefficients are stored by now; without a mapped texture, or with the wrong number of
    // cells, just the volume is skipped.
    if (base == nullptr || cells.size() != width * rows)
        return;
    const size_t pitch = size_t(updater->GetRowPitch());
    for (size_t row = 0; row < rows; ++row)
        for (size_t x = 0; x < width; ++x)
        {
            const std::array<uint8_t, 4> texel = EncodeRgbm(cells[row * width + x], kRgbmRange);
            std::copy(texel.begin(), texel.end(), base + row * pitch + x * 4);
        }
    m_Pending.store(true);
}

void CpuDynamicObject::UpdateGpuTexture()
{
    // The flag is lowered before Update, so a solve that finishes during the call raises it again
    // for the next one.
    if (!m_Pending.exchange(false) || m_Texture == nullptr || m_Texture->GetUpdater() == nullptr)
        return;
    m_Texture->GetUpdater()->Update();
}

std::array<float, kProbeShCoefficients> UnshadowedEnvironmentVisibility()
{
    // Open all around: a sky of 1 from every direction, whose radiance × solid angle / π sums to 4
    // and reaches the constant term alone.
    std::array<float, kProbeShFloats> sky{};
    AddDirectionalLightToProbe(sky.data(), {0.0F, 0.0F, 1.0F}, {4.0F, 0.0F, 0.0F});
    std::array<float, kProbeShCoefficients> visibility{};
    visibility[0] = sky[0];
    return visibility;
}
} // namespace Enlighten
