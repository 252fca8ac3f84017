/*
 * Builds per-cluster emission and albedo from rendered images and from colours the host sets per
 * material. The workspace is made first and turns the core's texel-to-cluster links round, so that
 * the image readers can gather the texels of one cluster at a time. Marking a material dynamic or
 * setting its colour changes only the workspace; the emission follows when UpdateEmissiveBuffer
 * next runs. That function works from the image values kept in the buffer, so a colour change
 * needs no new image.
 */
#include "Kits/Enlighten/DynamicMaterials.h"

#include <algorithm>
#include <cmath>

#include "Kits/Enlighten/InputWorkspace.h"

namespace Enlighten
{
namespace
{
// Each label is given to both GeoNew and GeoDelete for its type, so the two calls must go on
// sharing it.
constexpr const char* kDynamicWorkspaceLabel = "DynamicMaterialWorkspace";
constexpr const char* kEmissiveBufferLabel = "EmissiveBuffer";
constexpr const char* kAlbedoBufferLabel = "AlbedoBuffer";

bool SamplerFits(const DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                 const InputTextureSamplerParameters& sampler, size_t clusters)
{
    // The texel indices in m_ClusterTexels were made for an image of m_Width by m_Height, so an
    // exact size match is what keeps TexelOf within the image. The pitch may exceed four bytes a
    // texel but not fall short of it.
    return sampler.m_Texels != nullptr && sampler.m_Width == int32_t(workspace.m_Width) &&
           sampler.m_Height == int32_t(workspace.m_Height) && sampler.m_RowPitch >= sampler.m_Width * 4 &&
           clusters == workspace.m_ClusterTexels.size() && materials.m_Clusters.size() == clusters;
}

const uint8_t* TexelOf(const DynamicMaterialWorkspace& workspace, const InputTextureSamplerParameters& sampler,
                       uint32_t texel)
{
    // The index counts texels row by row without padding, while the image's rows lie m_RowPitch
    // apart. With a width of 8, texel 19 is row 2, column 3, at 2 * pitch + 12 bytes.
    return sampler.m_Texels + size_t(texel / workspace.m_Width) * size_t(sampler.m_RowPitch) +
           size_t(texel % workspace.m_Width) * 4;
}

// The materials' indices of the guid (several materials may belong to one object).
template<class F>
bool ForMaterialsOf(const ClusterAlbedoWorkspaceMaterialData& materials, const Geo::GeoGuid& guid, F f)
{
    bool found = false;
    for (size_t m = 0; m < materials.m_MaterialGuids.size(); ++m)
        if (materials.m_MaterialGuids[m] == guid)
        {
            f(m);
            found = true;
        }
    return found;
}
} // namespace

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData& materials,
                                                         const RadSystemCore& core)
{
    // The output rectangle must have one weight list per texel, because a position in
    // m_TexelWeights is later taken apart into row and column by the width.
    if (materials.m_Clusters.size() != core.m_Clusters.size() ||
        core.m_TexelWeights.size() != size_t(core.m_OutputWidth) * core.m_OutputHeight)
        return nullptr;
    auto* workspace = Geo::GeoNew<DynamicMaterialWorkspace>(kDynamicWorkspaceLabel);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_Dynamic.assign(materials.m_MaterialCount, 0);
    // Black with an alpha of 1, so a material marked dynamic before its colour is set emits
    // nothing.
    workspace->m_Colours.assign(materials.m_MaterialCount, {0, 0, 0, 1});
    workspace->m_ClusterTexels.resize(core.m_Clusters.size());
    for (size_t t = 0; t < core.m_TexelWeights.size(); ++t)
        for (const RadSystemCore::Link& link : core.m_TexelWeights[t])
            workspace->m_ClusterTexels[link.m_Cluster].push_back({uint32_t(t), link.m_Weight});
    workspace->m_Width = core.m_OutputWidth;
    workspace->m_Height = core.m_OutputHeight;
    return workspace;
}

void ReleaseDynamicMaterialWorkspace(DynamicMaterialWorkspace* workspace)
{
    Geo::GeoDelete(workspace, kDynamicWorkspaceLabel);
}

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& materials, const RadSystemCore& core)
{
    if (materials.m_Clusters.size() != core.m_Clusters.size() ||
        core.m_TexelWeights.size() != size_t(core.m_OutputWidth) * core.m_OutputHeight)
        return 0;
    // Reversing the links neither drops nor adds any, so the core's total is also the total over
    // the workspace's cluster lists. The conditions above match those of
    // CreateDynamicMaterialWorkspace and should change together with them.
    size_t links = 0;
    for (const std::vector<RadSystemCore::Link>& texel : core.m_TexelWeights)
        links += texel.size();
    return sizeof(DynamicMaterialWorkspace) +
           size_t(materials.m_MaterialCount) * (sizeof(uint8_t) + sizeof(std::array<float, 4>)) +
           core.m_Clusters.size() * sizeof(std::vector<RadSystemCore::Link>) + links * sizeof(RadSystemCore::Link);
}

size_t CalcEmissiveBufferSize(const InputWorkspace& workspace)
{
    return sizeof(EmissiveBuffer) + workspace.m_Clusters.size() * sizeof(Rgb);
}

size_t CalcAlbedoBufferSize(const InputWorkspace& workspace)
{
    return sizeof(AlbedoBuffer) + workspace.m_Clusters.size() * sizeof(Rgb);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace& workspace)
{
    auto* buffer = Geo::GeoNew<EmissiveBuffer>(kEmissiveBufferLabel);
    // m_Image is left empty, which UpdateEmissiveBuffer takes as a black image.
    if (buffer != nullptr)
        buffer->m_Clusters.assign(workspace.m_Clusters.size(), Rgb{});
    return buffer;
}

void ReleaseEmissiveBuffer(EmissiveBuffer* buffer)
{
    Geo::GeoDelete(buffer, kEmissiveBufferLabel);
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace& workspace)
{
    auto* buffer = Geo::GeoNew<AlbedoBuffer>(kAlbedoBufferLabel);
    if (buffer != nullptr)
        buffer->m_Clusters.assign(workspace.m_Clusters.size(), Rgb{1.0F, 1.0F, 1.0F});
    return buffer;
}

void ReleaseAlbedoBuffer(AlbedoBuffer* buffer)
{
    Geo::GeoDelete(buffer, kAlbedoBufferLabel);
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& materials)
{
    const size_t bytes = materials.m_MaterialGuids.size() * sizeof(uint32_t);
    // Rounded up to whole blocks of 16: five materials take 20 bytes and give 32, and none at all
    // still gives 16.
    return std::max<size_t>(16, (bytes + 15) / 16 * 16);
}

namespace
{
// The indices of the guid's materials, written into the scratch; the count found.
size_t LookUpMaterialGuids(const ClusterAlbedoWorkspaceMaterialData& materials, const Geo::GeoGuid& guid,
                           void* lookupWorkspace)
{
    // The scratch needs room for one index per material, since all of them may share the guid. Its
    // earlier contents are overwritten from the start, so one scratch can serve call after call.
    auto* indices = static_cast<uint32_t*>(lookupWorkspace);
    size_t count = 0;
    for (size_t m = 0; m < materials.m_MaterialGuids.size(); ++m)
        if (materials.m_MaterialGuids[m] == guid)
            indices[count++] = uint32_t(m);
    return count;
}
} // namespace

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace& workspace,
                                         const ClusterAlbedoWorkspaceMaterialData& materials, const Geo::GeoGuid& guid,
                                         void* lookupWorkspace)
{
    if (lookupWorkspace == nullptr)
        return false;
    const size_t count = LookUpMaterialGuids(materials, guid, lookupWorkspace);
    const auto* indices = static_cast<const uint32_t*>(lookupWorkspace);
    // The indices come from the materials but are used on the workspace, which may have been made
    // with a different material count, hence the bound. The result reports whether the guid was
    // found.
    for (size_t i = 0; i < count; ++i)
        if (indices[i] < workspace.m_Dynamic.size())
            workspace.m_Dynamic[indices[i]] = 1;
    return count > 0;
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                               const Geo::GeoGuid& guid, const std::array<float, 4>& colour, void* lookupWorkspace)
{
    if (lookupWorkspace == nullptr)
        return false;
    // The colour is stored whether or not the material is dynamic, so the colour and the dynamic
    // mark can be set in either order.
    const size_t count = LookUpMaterialGuids(materials, guid, lookupWorkspace);
    const auto* indices = static_cast<const uint32_t*>(lookupWorkspace);
    for (size_t i = 0; i < count; ++i)
        if (indices[i] < workspace.m_Colours.size())
            workspace.m_Colours[indices[i]] = colour;
    return count > 0;
}

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace& workspace,
                                         const ClusterAlbedoWorkspaceMaterialData& materials, const Geo::GeoGuid& guid)
{
    // Same effect as the form with a scratch, but each match is handled as it is found, so no
    // index list is needed.
    return ForMaterialsOf(materials, guid,
                          [&](size_t m)
                          {
                              if (m < workspace.m_Dynamic.size())
                                  workspace.m_Dynamic[m] = 1;
                          });
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                               const Geo::GeoGuid& guid, const std::array<float, 4>& colour)
{
    // A guid shared by several materials gives all of them this colour.
    return ForMaterialsOf(materials, guid,
                          [&](size_t m)
                          {
                              if (m < workspace.m_Colours.size())
                                  workspace.m_Colours[m] = colour;
                          });
}

bool InitialiseEmissiveBufferFromTexture(const DynamicMaterialWorkspace& workspace,
                                         const ClusterAlbedoWorkspaceMaterialData& materials,
                                         const InputTextureSamplerParameters& sampler, float range, int,
                                         EmissiveBuffer& buffer)
{
    if (!SamplerFits(workspace, materials, sampler, buffer.m_Clusters.size()))
        return false;
    // Resized only after the checks, so a refused image leaves the previous one in place for later
    // updates.
    buffer.m_Image.resize(buffer.m_Clusters.size());
    for (size_t i = 0; i < buffer.m_Clusters.size(); ++i)
    {
        // What the image shows of the cluster, RGBM decoded.
        Rgb image{};
        float total = 0.0F;
        for (const RadSystemCore::Link& texel : workspace.m_ClusterTexels[i])
        {
            // m_Cluster is the texel index here, as the workspace stores it.
            const uint8_t* p = TexelOf(workspace, sampler, texel.m_Cluster);
            // Alpha scales the colour up to the range, and the second 255 brings the colour byte
            // to 0 to 1. With a range of 8, an alpha of 51 and a red of 255, red decodes to 0.2 *
            // 8 = 1.6.
            const float scale = float(p[3]) / 255.0F * range / 255.0F;
            for (size_t c = 0; c < 3; ++c)
                image[c] += texel.m_Weight * float(p[c]) * scale;
            total += texel.m_Weight;
        }
        // Dividing by the weight sum makes this a mean, whatever the weights add up to. A cluster
        // without texels keeps its black and avoids a division by zero.
        if (total > 0.0F)
            for (float& c : image)
                c /= total;
        buffer.m_Image[i] = image;
    }
    // The sizes this call checks were already matched by SamplerFits, so it does not refuse after
    // m_Image has been replaced.
    return UpdateEmissiveBuffer(workspace, materials, buffer);
}

bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace& workspace,
                          const ClusterAlbedoWorkspaceMaterialData& materials, EmissiveBuffer& buffer)
{
    const size_t clusters = buffer.m_Clusters.size();
    if (materials.m_Clusters.size() != clusters || workspace.m_ClusterTexels.size() != clusters)
        return false;
    // An image of any other length, the empty one included, is ignored as a whole and black is
    // used.
    const bool hasImage = buffer.m_Image.size() == clusters;
    for (size_t i = 0; i < clusters; ++i)
    {
        const Rgb image = hasImage ? buffer.m_Image[i] : Rgb{};
        Rgb emission{};
        for (const ClusterAlbedoWorkspaceMaterialData::Coverage& coverage : materials.m_Clusters[i])
        {
            // The bound is tested before the lookup; a material beyond the workspace's list takes
            // the image's value like one that is not dynamic.
            const bool dynamic =
                coverage.m_Material < workspace.m_Dynamic.size() && workspace.m_Dynamic[coverage.m_Material];
            // The shares are summed without being normalised, so a part of the cluster that no
            // material covers adds nothing. A quarter covered by a dynamic red of 4 and three
            // quarters showing an image red of 1 give 1 + 0.75 = 1.75. The colour's alpha is not
            // used.
            for (size_t c = 0; c < 3; ++c)
                emission[c] += coverage.m_Fraction * (dynamic ? workspace.m_Colours[coverage.m_Material][c] : image[c]);
        }
        buffer.m_Clusters[i] = emission;
    }
    return true;
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                        AlbedoBuffer& buffer)
{
    const size_t clusters = buffer.m_Clusters.size();
    // The materials and the workspace serve only for this size check; the values below come from
    // the buffer alone.
    if (materials.m_Clusters.size() != clusters || workspace.m_ClusterTexels.size() != clusters)
        return false;
    for (Rgb& albedo : buffer.m_Clusters)
        for (float& c : albedo)
            c = std::isnan(c) ? 1.0F : std::clamp(c, 0.0F, 1.0F);
    return true;
}

bool InitialiseAlbedoBufferFromTexture(const DynamicMaterialWorkspace& workspace,
                                       const ClusterAlbedoWorkspaceMaterialData& materials,
                                       const InputTextureSamplerParameters& sampler, int, AlbedoBuffer& buffer)
{
    if (!SamplerFits(workspace, materials, sampler, buffer.m_Clusters.size()))
        return false;
    for (size_t i = 0; i < buffer.m_Clusters.size(); ++i)
    {
        Rgb albedo{};
        float total = 0.0F;
        for (const RadSystemCore::Link& texel : workspace.m_ClusterTexels[i])
        {
            const uint8_t* p = TexelOf(workspace, sampler, texel.m_Cluster);
            // Alpha is only a mask here, unlike in the emission image. A skipped texel adds
            // neither colour nor weight, so it does not darken the mean: a masked texel of weight
            // 0.5 beside one of weight 0.25 and red 102 leaves 0.25 * 0.4 / 0.25 = 0.4.
            if (p[3] == 0)
                continue;
            for (size_t c = 0; c < 3; ++c)
                albedo[c] += texel.m_Weight * float(p[c]) / 255.0F;
            total += texel.m_Weight;
        }
        // The sum stays 0 when a cluster has no texels or all of them were masked, and white then
        // takes the place of a division by zero.
        if (total > 0.0F)
            for (float& c : albedo)
                c /= total;
        else
            albedo = Rgb{1.0F, 1.0F, 1.0F};
        buffer.m_Clusters[i] = albedo;
    }
    return true;
}
} // namespace Enlighten
