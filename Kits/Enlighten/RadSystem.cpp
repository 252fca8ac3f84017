/*
 * Loads a system's precomputed core from a blob, keeps the lighting inputs and output textures of
 * a system built on such a core, and computes how much of a light arrives at a surface point. The
 * setters check an input's size against the cluster count, replace the old one and mark the
 * lighting changed, so that the next solve picks it up. A visibility image is first reduced to one
 * bit a cluster through the core's texel weights. Systems and solution spaces hold the core by
 * reference, so it has to outlive both.
 */
#include "Kits/Enlighten/RadSystem.h"

#include "Kits/Enlighten/BlobCursor.h"
#include "Kits/Enlighten/DynamicMaterials.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
bool ReadLinks(BlobCursor& cursor, uint32_t clusterCount, std::vector<RadSystemCore::Link>& links)
{
    return ReadIndexedWeights(cursor, clusterCount, links, &RadSystemCore::Link::m_Cluster,
                              &RadSystemCore::Link::m_Weight);
}

bool ReadCore(BlobCursor& cursor, RadSystemCore& out)
{
    uint32_t clusterCount = 0;
    if (!cursor.Header(kSystemDataMagic, kSystemDataVersion))
        return false;
    if (!cursor.Guid(out.m_Guid) || !cursor.U32(out.m_OutputWidth) || !cursor.U32(out.m_OutputHeight) ||
        !cursor.U32(clusterCount))
        return false;
    // Zero sizes and anything past the limits end the read before a size is used, so texels is at
    // most 4096 × 4096 = 16777216.
    if (out.m_OutputWidth == 0 || out.m_OutputHeight == 0 || out.m_OutputWidth > kMaxSystemOutputSize ||
        out.m_OutputHeight > kMaxSystemOutputSize || clusterCount == 0 || clusterCount > kMaxSystemClusters)
        return false;
    // Every cluster takes at least its emission and a count, every texel at least a count.
    const size_t texels = size_t(out.m_OutputWidth) * out.m_OutputHeight;
    // Checked before the resizes, so that a short blob with large counts cannot claim memory its
    // bytes do not back. The 16 bytes are three emission floats and a link count, the 4 bytes a
    // link count alone: a 64 × 64 output needs at least 16384 bytes left.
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
    // Rounds to the nearest step rather than down: 0.5 gives 127.5 and so 128.
    return uint8_t(std::lround(std::clamp(unit, 0.0F, 1.0F) * 255.0F));
}
} // namespace

bool ReadRadSystemCore(const uint8_t* data, size_t size, RadSystemCore& out)
{
    return ReadWholeBlob(data, size, out, &ReadCore);
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream, uint32_t)
{
    return ReadBlobObject<RadSystemCore>(stream, kMaxSystemDataBytes, "RadSystemCore", &ReadRadSystemCore);
}

void ReleaseRadSystemCore(RadSystemCore* core)
{
    Geo::GeoDelete(core, "RadSystemCore");
}

std::array<uint8_t, 4> EncodeRgbm(const Rgb& colour, float range)
{
    // The 0 in the list keeps the largest channel from being negative, so a colour with no
    // positive channel ends as four zero bytes below.
    const float largest = std::max({colour[0], colour[1], colour[2], 0.0F});
    // The multiplier is rounded up so that the largest channel still fits under 1.
    const float m = std::min(std::ceil(largest / range * 255.0F), 255.0F) / 255.0F;
    // A zero multiplier would make the scale below divide by zero.
    if (m <= 0.0F)
        return {0, 0, 0, 0};
    // With range 5 and a largest channel of 1.01, 51.51 rounds up to 52, m is about 0.204 and the
    // channel is stored as 253, which decodes to about 1.012. Above the range m stays at 1 and
    // ToByte clamps each channel by itself, so (10, 2, 0) becomes 255, 102, 0 and the hue shifts.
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
    // Cleared before the updaters run: texels marked written meanwhile set the flag again and are
    // handed over on the next call. Clearing it afterwards would lose that mark.
    m_Pending.store(false);
    for (IGpuTexture* texture : m_Textures)
        if (texture != nullptr && texture->GetUpdater() != nullptr)
            texture->GetUpdater()->Update();
}

void ReleaseSystemSolutionSpace(CpuSystemSolutionSpace* space)
{
    Geo::GeoDelete(space, "CpuSystemSolutionSpace");
}

CpuSystem::CpuSystem(const RadSystemCore& core) : m_Core(core)
{
}

void CpuSystem::Release()
{
    Geo::GeoDelete(this, "CpuSystem");
}

CpuSystem::~CpuSystem()
{
    Geo::GeoDelete(m_SolutionSpace, "CpuSystemSolutionSpace");
    FreeCpuVisibilityData();
}

bool CpuSystem::AllocateCpuVisibilityData()
{
    if (m_Visibility == nullptr)
        return false;
    // The system already reads its own copy, so a second call has nothing to do.
    if (m_Visibility == m_OwnVisibility)
        return true;
    PrecomputedVisibilityData* copy =
        Geo::GeoNew<PrecomputedVisibilityData>("PrecomputedVisibilityData (system copy)", *m_Visibility);
    // The new copy is made before the old one is dropped, so a failed allocation leaves both
    // pointers as they were.
    if (copy == nullptr)
        return false;
    // An earlier copy can still exist here when SetVisibilityData pointed the system at other data
    // after it was made.
    FreeCpuVisibilityData();
    m_OwnVisibility = copy;
    m_Visibility = copy;
    return true;
}

void CpuSystem::FreeCpuVisibilityData()
{
    if (m_OwnVisibility == nullptr)
        return;
    // Data the host set after the copy was made stays in use; the pointer is cleared only when it
    // would dangle.
    if (m_Visibility == m_OwnVisibility)
        m_Visibility = nullptr;
    Geo::GeoDelete(m_OwnVisibility, "PrecomputedVisibilityData (system copy)");
    m_OwnVisibility = nullptr;
}

void CpuSystem::UpdateGpuTexture()
{
    if (m_SolutionSpace != nullptr && m_SolutionSpace->AnyTextureUpdatesPending())
        m_SolutionSpace->UpdateGpuTextures();
}

void CpuSystem::SetSystemSolutionSpace(CpuSystemSolutionSpace* space)
{
    // Setting the current space again must not reach the delete below, which would free the space
    // being kept.
    if (space == m_SolutionSpace)
        return;
    Geo::GeoDelete(m_SolutionSpace, "CpuSystemSolutionSpace");
    m_SolutionSpace = space;
}

bool CpuSystem::SetLightVisibilityBits(std::vector<uint8_t> bits)
{
    // One bit a cluster rounded up to whole bytes: 10 clusters need (10 + 7) / 8 = 2 bytes. An
    // empty vector passes, since it means that every cluster is reached.
    if (!bits.empty() && bits.size() != (m_Core.m_Clusters.size() + 7) / 8)
        return false;
    m_LightVisibilityBits = std::move(bits);
    MarkInputLightingChanged();
    return true;
}

bool CpuSystem::AllocateSystemBuffers()
{
    if (m_UpdatesDisabled)
        return false;
    const size_t clusters = m_Core.m_Clusters.size();
    // With an unchanged cluster count the resizes keep the values of the last solve. The leaving
    // buffer follows the albedo, so it empties once the albedo is cleared.
    m_Source.resize(clusters);
    m_Direct.resize(clusters);
    m_Output.resize(clusters);
    m_Leaving.resize(m_Albedo.empty() ? 0 : clusters);
    return true;
}

void CpuSystem::DisableUpdatesAndFreeMemory()
{
    // From here on AllocateSystemBuffers returns false, so the buffers freed below are not sized
    // again.
    m_UpdatesDisabled = true;
    // Swapping with an empty temporary gives the memory back; clear would keep the capacity.
    for (std::vector<Rgb>* buffer : {&m_Source, &m_Direct, &m_Output, &m_Leaving, &m_Written})
        std::vector<Rgb>().swap(*buffer);
    std::vector<std::array<float, 4>>().swap(m_Dominant);
    m_HasWritten = false;
}

bool CpuSystem::SetLightVisibilityTexture(const std::vector<uint8_t>& texels)
{
    if (texels.size() != m_Core.m_TexelWeights.size() ||
        texels.size() != size_t(m_Core.m_OutputWidth) * m_Core.m_OutputHeight)
        return false;
    // Per cluster, the weighted sum of the texel values and the sum of the weights, gathered by
    // walking the texel links backwards from texel to cluster.
    std::vector<float> open(m_Core.m_Clusters.size(), 0.0F);
    std::vector<float> total(m_Core.m_Clusters.size(), 0.0F);
    for (size_t t = 0; t < texels.size(); ++t)
        for (const RadSystemCore::Link& link : m_Core.m_TexelWeights[t])
        {
            open[link.m_Cluster] += link.m_Weight * float(texels[t]);
            total[link.m_Cluster] += link.m_Weight;
        }
    std::vector<uint8_t> bits((m_Core.m_Clusters.size() + 7) / 8, 0);
    // Comparing against 128 times the weight avoids a division. A cluster seen by an open texel
    // (255) at weight 0.75 and a closed one (0) at 0.25 has 191.25 against 128 and is reached;
    // with the weights exchanged it has 63.75 and is not. A total of zero counts as reached.
    for (size_t i = 0; i < open.size(); ++i)
        if (!(total[i] > 0.0F) || open[i] >= 128.0F * total[i])
            bits[i / 8] = uint8_t(bits[i / 8] | 1U << (i % 8));
    return SetLightVisibilityBits(std::move(bits));
}

bool CpuSystem::SetInputLighting(std::vector<Rgb> lighting)
{
    if (lighting.size() != m_Core.m_Clusters.size())
        return false;
    m_InputLighting = std::move(lighting);
    MarkInputLightingChanged();
    return true;
}
// These are distances, not their squares; Evaluate squares them. From entry 2 on they must fall
// strictly, because Evaluate walks them from far to near and stops at the first one not beyond x.
const float InputLightFalloffTable::g_TableSampleIndices[kNumSamples + 2] = {1.0F,
                                                                             0.0F,
                                                                             std::sqrt(13.0F / 28.0F),
                                                                             std::sqrt(2.0F / 7.0F),
                                                                             std::sqrt(11.0F / 56.0F),
                                                                             std::sqrt(1.0F / 7.0F),
                                                                             std::sqrt(3.0F / 28.0F),
                                                                             std::sqrt(4.0F / 49.0F),
                                                                             std::sqrt(1.0F / 16.0F),
                                                                             std::sqrt(1.0F / 21.0F),
                                                                             std::sqrt(1.0F / 28.0F),
                                                                             std::sqrt(2.0F / 77.0F),
                                                                             std::sqrt(1.0F / 56.0F),
                                                                             std::sqrt(1.0F / 91.0F),
                                                                             std::sqrt(1.0F / 196.0F)};

float InputLightFalloffTable::Evaluate(float x) const
{
    // Written as a negation so that NaN also lands here.
    if (!(x < 1.0F))
        return 0.0F;
    // Samples run from far to near: (1, 0), then the table's, then (0, 1).
    float farX = 1.0F, farValue = 0.0F;
    for (int i = 0; i <= kNumSamples; ++i)
    {
        // The pass after the last sample stands for the light itself, at distance 0 and full
        // strength.
        const float s = i < kNumSamples ? g_TableSampleIndices[i + 2] : 0.0F;
        const float nearX = s * s;
        const float nearValue = i < kNumSamples ? m_Values[i] : 1.0F;
        // x = 0.125 lies midway between the squares 1/7 and 3/28, so the result is the mean of
        // m_Values[3] and m_Values[4].
        if (x >= nearX)
            return farX > nearX ? nearValue + (farValue - nearValue) * (x - nearX) / (farX - nearX) : nearValue;
        farX = nearX;
        farValue = nearValue;
    }
    // Reached for a negative x, since the last pass takes everything from 0 up.
    return 1.0F;
}

void CpuSystem::SetAlbedoData(SystemAlbedoData data)
{
    // Emission and albedo are judged separately, so one of the wrong size is cleared while the
    // other is still taken.
    if (data.m_Emission.size() == m_Core.m_Clusters.size())
        m_DynamicEmission = std::move(data.m_Emission);
    else
        m_DynamicEmission.clear();
    if (data.m_Albedo.size() == m_Core.m_Clusters.size())
        m_Albedo = std::move(data.m_Albedo);
    else
        m_Albedo.clear();
    MarkInputLightingChanged();
}

Rgb LightArriving(const InputLight& light, const Vec3& position, const Vec3& normal, const std::array<float, 6>* open)
{
    const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    float strength = 0.0F;
    if (light.m_Type == INPUT_LIGHT_DIRECTIONAL)
    {
        // The direction is the way the light travels, hence the sign: a surface facing the light
        // gets a positive strength.
        strength = -dot(normal, light.m_Direction);
        if (open != nullptr)
            strength *= VisibilityTowards(*open, {-light.m_Direction[0], -light.m_Direction[1], -light.m_Direction[2]});
    }
    else
    {
        const Vec3 toLight{light.m_Position[0] - position[0], light.m_Position[1] - position[1],
                           light.m_Position[2] - position[2]};
        const float distance = std::sqrt(dot(toLight, toLight));
        // Keeps the division by distance below valid and t under 1; the negated tests also turn
        // away NaN.
        if (!(distance > 0.0F) || !(distance < light.m_Range))
            return Rgb{};
        const Vec3 unit{toLight[0] / distance, toLight[1] / distance, toLight[2] / distance};
        // Inverse-square-like near the light, down to nothing at the range.
        const float t = distance / light.m_Range;
        float falloff = 0.0F;
        if (light.m_FalloffTable != nullptr)
            falloff = light.m_FalloffTable->Evaluate(t * t);
        else
        {
            // Halfway to the range, t = 0.5, fade is 0.75 and the falloff 0.5625 / 7.25, about
            // 0.078.
            const float fade = 1.0F - t * t;
            falloff = fade * fade / (1.0F + 25.0F * t * t);
        }
        strength = dot(normal, unit) * falloff;
        if (open != nullptr)
            strength *= VisibilityTowards(*open, unit);
        if (light.m_Type == INPUT_LIGHT_SPOT)
        {
            // The cosine of the angle between the spot's axis and the line from the light to the
            // surface, so larger means nearer the axis.
            const float along = -dot(light.m_Direction, unit);
            const float width = light.m_CosInnerAngle - light.m_CosOuterAngle;
            // Runs from 0 at the outer cosine to 1 at the inner one, then is smoothed: with
            // cosines 0.5 and 0.9, along = 0.6 gives 0.25 and a factor of about 0.156. Without a
            // positive width the edge is hard, which also avoids dividing by zero.
            float cone =
                width > 0.0F ? (along - light.m_CosOuterAngle) / width : (along >= light.m_CosOuterAngle ? 1 : 0);
            cone = std::min(1.0F, std::max(0.0F, cone));
            strength *= cone * cone * (3.0F - 2.0F * cone);
        }
    }
    // Surfaces facing away have a negative strength, which would otherwise subtract light.
    if (!(strength > 0.0F))
        return Rgb{};
    return Rgb{light.m_Colour[0] * strength, light.m_Colour[1] * strength, light.m_Colour[2] * strength};
}
} // namespace Enlighten
