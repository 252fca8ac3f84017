/*
 * Reads and writes an image through a stream as four header words followed by the texels in one
 * run. Load empties the object first and fills its members after the last byte has arrived, so a
 * failure at any point leaves an empty image.
 */
#include "Kits/Enlighten/GeoRGBXTexture.h"

#include <algorithm>

#include "Kits/Enlighten/GeoCore.h"

namespace Geo
{
namespace
{
constexpr const char* kTextureLabel = "GeoRGBXTexture";
// Bytes read at a time.
constexpr size_t kTexelBytesAtATime = size_t(1) << 16;

// Shifts make the result independent of the host's byte order: bytes 45 47 52 58 (hex) give
// 0x58524745.
bool ReadU32(IGeoStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (stream.Read(bytes, 1, 4) != 4)
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool WriteU32(IGeoStream& stream, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return stream.Write(bytes, 1, 4) == 4;
}
} // namespace

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    return GeoNew<GeoRGBXTexture>(kTextureLabel);
}

void GeoRGBXTexture::Release()
{
    GeoDelete(this, kTextureLabel);
}

bool GeoRGBXTexture::Load(IGeoStream& stream, uint32_t)
{
    m_Width = m_Height = 0;
    m_Texels.clear();
    uint32_t magic = 0, version = 0, width = 0, height = 0;
    // The size limit caps the texels at 4096 × 4096 × 4 bytes, 64 MiB; an image with one side zero
    // is refused.
    if (!ReadU32(stream, magic) || magic != kMagic || !ReadU32(stream, version) || version != kVersion ||
        !ReadU32(stream, width) || !ReadU32(stream, height) || width > kMaxSize || height > kMaxSize ||
        (width == 0) != (height == 0))
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::vector<uint8_t> texels;
    // An image of 100 × 200 takes 80000 bytes, read as 65536 and then 14464; an empty one skips
    // the loop and succeeds.
    for (size_t done = 0; done < bytes;)
    {
        const size_t take = std::min(kTexelBytesAtATime, bytes - done);
        texels.resize(done + take);
        if (stream.Read(texels.data() + done, 1, take) != take)
            return false;
        done += take;
    }
    m_Width = width;
    m_Height = height;
    m_Texels = std::move(texels);
    return true;
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    // Stops at the first short write, leaving the earlier bytes in the stream.
    return WriteU32(stream, kMagic) && WriteU32(stream, kVersion) && WriteU32(stream, m_Width) &&
           WriteU32(stream, m_Height) && stream.Write(m_Texels.data(), 1, m_Texels.size()) == m_Texels.size();
}
} // namespace Geo
