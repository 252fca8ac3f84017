#pragma once
// An image of four bytes a texel (R, G, B and a spare byte), row after row without padding: the kit's
// form of a system's directionality image, read from its precomputed data. Lives in kit memory.
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/GeoStream.h"

namespace Geo
{
class GeoRGBXTexture
{
public:
    // An empty texture in kit memory; null when the block cannot be had.
    static GeoRGBXTexture* Create();
    // Frees the texels and the object; null is ignored.
    void Release();

    // Stream (little-endian): magic, version, width, height (each at most kMaxSize; 0 by 0 is an
    // empty image), then width × height texels. False, with the texture left empty, on a wrong header
    // or fewer texels than it announces; the texels grow as they arrive, so a lying size costs only
    // what the stream holds. The section mask picks optional sections (there are none yet).
    bool Load(IGeoStream& stream, uint32_t sectionMask);
    bool Save(IGeoStream& stream) const;

    int GetWidth() const { return int(m_Width); }
    int GetHeight() const { return int(m_Height); }
    // Width × height × 4 bytes; null for an empty image.
    const uint8_t* GetTexels() const { return m_Texels.empty() ? nullptr : m_Texels.data(); }

    static constexpr uint32_t kMagic = 0x58524745; // "EGRX" little-endian
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kMaxSize = 4096;

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::vector<uint8_t> m_Texels;
};
} // namespace Geo
