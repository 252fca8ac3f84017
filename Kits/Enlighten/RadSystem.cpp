#include "Kits/Enlighten/RadSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
// Reads little-endian values from a blob, never past its end; once a read fails every later one
// fails too.
class BlobCursor
{
public:
    BlobCursor(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool U32(uint32_t& value)
    {
        if (!Has(4))
            return false;
        value = uint32_t(m_Data[m_At]) | uint32_t(m_Data[m_At + 1]) << 8 | uint32_t(m_Data[m_At + 2]) << 16 |
                uint32_t(m_Data[m_At + 3]) << 24;
        m_At += 4;
        return true;
    }
    bool U64(uint64_t& value)
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!U32(low) || !U32(high))
            return false;
        value = uint64_t(high) << 32 | low;
        return true;
    }
    // Only finite values are data.
    bool Float(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value);
    }
    size_t Remaining() const { return m_Size - m_At; }

private:
    bool Has(size_t bytes) const { return m_Size - m_At >= bytes; }
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

constexpr size_t kLinkBytes = 8;

// A count followed by that many links whose indices must be below clusterCount.
bool ReadLinks(BlobCursor& cursor, uint32_t clusterCount, std::vector<RadSystemCore::Link>& links)
{
    uint32_t count = 0;
    if (!cursor.U32(count) || count > cursor.Remaining() / kLinkBytes)
        return false;
    links.resize(count);
    for (RadSystemCore::Link& link : links)
        if (!cursor.U32(link.m_Cluster) || link.m_Cluster >= clusterCount || !cursor.Float(link.m_Weight))
            return false;
    return true;
}

bool ReadCore(BlobCursor& cursor, RadSystemCore& out)
{
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t clusterCount = 0;
    if (!cursor.U32(magic) || magic != kSystemDataMagic || !cursor.U32(version) || version != kSystemDataVersion)
        return false;
    if (!cursor.U64(out.m_Guid.A) || !cursor.U64(out.m_Guid.B) || !cursor.U32(out.m_OutputWidth) ||
        !cursor.U32(out.m_OutputHeight) || !cursor.U32(clusterCount))
        return false;
    if (out.m_OutputWidth == 0 || out.m_OutputHeight == 0 || out.m_OutputWidth > kMaxSystemOutputSize ||
        out.m_OutputHeight > kMaxSystemOutputSize || clusterCount == 0 || clusterCount > kMaxSystemClusters)
        return false;
    // Every cluster takes at least its emission and a count, every texel at least a count.
    const size_t texels = size_t(out.m_OutputWidth) * out.m_OutputHeight;
    if (clusterCount > cursor.Remaining() / 16 || texels > cursor.Remaining() / 4)
        return false;
    out.m_Clusters.resize(clusterCount);
    for (RadSystemCore::Cluster& cluster : out.m_Clusters)
    {
        for (float& channel : cluster.m_Emission)
            if (!cursor.Float(channel))
                return false;
        if (!ReadLinks(cursor, clusterCount, cluster.m_FormFactors))
            return false;
    }
    out.m_TexelWeights.resize(texels);
    for (std::vector<RadSystemCore::Link>& texel : out.m_TexelWeights)
        if (!ReadLinks(cursor, clusterCount, texel))
            return false;
    return true;
}

uint8_t ToByte(float unit)
{
    return uint8_t(std::lround(std::clamp(unit, 0.0F, 1.0F) * 255.0F));
}
} // namespace

bool ReadRadSystemCore(const uint8_t* data, size_t size, RadSystemCore& out)
{
    out = RadSystemCore();
    if (data == nullptr)
        return false;
    BlobCursor cursor(data, size);
    if (ReadCore(cursor, out))
        return true;
    out = RadSystemCore();
    return false;
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t)
{
    std::vector<uint8_t> bytes;
    if (!stream.ReadToEnd(bytes, kMaxSystemDataBytes))
        return nullptr;
    RadSystemCore* core = Geo::GeoNew<RadSystemCore>("RadSystemCore");
    if (core == nullptr)
        return nullptr;
    if (!ReadRadSystemCore(bytes.data(), bytes.size(), *core))
    {
        ReleaseRadSystemCore(core);
        return nullptr;
    }
    return core;
}

void ReleaseRadSystemCore(RadSystemCore* core)
{
    Geo::GeoDelete(core, "RadSystemCore");
}

std::array<uint8_t, 4> EncodeRgbm(const Rgb& colour, float range)
{
    const float largest = std::max({colour[0], colour[1], colour[2], 0.0F});
    // The multiplier is rounded up so that the largest channel still fits under 1.
    const float m = std::min(std::ceil(largest / range * 255.0F), 255.0F) / 255.0F;
    if (m <= 0.0F)
        return {0, 0, 0, 0};
    const float scale = 1.0F / (m * range);
    return {ToByte(colour[0] * scale), ToByte(colour[1] * scale), ToByte(colour[2] * scale), ToByte(m)};
}

Rgb DecodeRgbm(const uint8_t* texel, float range)
{
    const float m = float(texel[3]) / 255.0F * range;
    return {float(texel[0]) / 255.0F * m, float(texel[1]) / 255.0F * m, float(texel[2]) / 255.0F * m};
}

CpuSystemSolutionSpace::CpuSystemSolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance,
                                               IGpuTexture* directional, int format)
    : m_Core(core), m_Textures{irradiance, directional}, m_Format(format)
{
}

CpuSystemSolutionSpace::~CpuSystemSolutionSpace()
{
    for (IGpuTexture*& texture : m_Textures)
    {
        if (texture != nullptr)
            texture->Release();
        texture = nullptr;
    }
}

void CpuSystemSolutionSpace::UpdateGpuTextures()
{
    m_Pending.store(false);
    for (IGpuTexture* texture : m_Textures)
        if (texture != nullptr && texture->GetUpdater() != nullptr)
            texture->GetUpdater()->Update();
}

CpuSystem::CpuSystem(const RadSystemCore& core) : m_Core(core) {}

void CpuSystem::Release()
{
    Geo::GeoDelete(this, "CpuSystem");
}

CpuSystem::~CpuSystem()
{
    Geo::GeoDelete(m_SolutionSpace, "CpuSystemSolutionSpace");
}

void CpuSystem::UpdateGpuTexture()
{
    if (m_SolutionSpace != nullptr && m_SolutionSpace->AnyTextureUpdatesPending())
        m_SolutionSpace->UpdateGpuTextures();
}

void CpuSystem::SetSystemSolutionSpace(CpuSystemSolutionSpace* space)
{
    if (space == m_SolutionSpace)
        return;
    Geo::GeoDelete(m_SolutionSpace, "CpuSystemSolutionSpace");
    m_SolutionSpace = space;
}

bool CpuSystem::SetInputLighting(std::vector<Rgb> lighting)
{
    if (lighting.size() != m_Core.m_Clusters.size())
        return false;
    m_InputLighting = std::move(lighting);
    m_HasInputLighting.store(true);
    m_InputLightingChanged.store(true);
    return true;
}
} // namespace Enlighten
