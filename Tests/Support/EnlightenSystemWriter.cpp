/*
 * Serialises the GI kit's data into byte vectors and stores them under a GI folder, and makes
 * small matching samples. Most blobs are put together from the little-endian Put helpers, field
 * after field without padding, so the order of the calls is the format. The file writers build on
 * one another: the full set for a system is made from its core, then each blob goes through one
 * function that chooses the path. The blobs of that set that hold a guid share the core's.
 */
#include "Tests/Support/EnlightenSystemWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Kits/Enlighten/GeoRGBXTexture.h"

namespace
{
// Shifting puts the low byte first on any machine: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}
// Each half goes out low word first, so a guid takes 16 bytes, A before B.
void PutGuid(std::vector<uint8_t>& out, const Geo::GeoGuid& guid)
{
    for (const uint64_t half : {guid.A, guid.B})
    {
        PutU32(out, uint32_t(half));
        PutU32(out, uint32_t(half >> 32));
    }
}
// A list without links is still written, as a zero count.
void PutLinks(std::vector<uint8_t>& out, const std::vector<Enlighten::RadSystemCore::Link>& links)
{
    PutU32(out, uint32_t(links.size()));
    for (const Enlighten::RadSystemCore::Link& link : links)
    {
        PutU32(out, link.m_Cluster);
        PutFloat(out, link.m_Weight);
    }
}
} // namespace

std::vector<uint8_t> WriteEnlightenSystemData(const Enlighten::RadSystemCore& core)
{
    std::vector<uint8_t> out;
    PutU32(out, Enlighten::kSystemDataMagic);
    PutU32(out, Enlighten::kSystemDataVersion);
    PutGuid(out, core.m_Guid);
    PutU32(out, core.m_OutputWidth);
    PutU32(out, core.m_OutputHeight);
    PutU32(out, uint32_t(core.m_Clusters.size()));
    for (const Enlighten::RadSystemCore::Cluster& cluster : core.m_Clusters)
    {
        for (float channel : cluster.m_Emission)
            PutFloat(out, channel);
        PutLinks(out, cluster.m_FormFactors);
    }
    // No count precedes the texel lists; the width and height written above are all that tells how
    // many follow, so m_TexelWeights needs one entry a texel.
    for (const std::vector<Enlighten::RadSystemCore::Link>& texel : core.m_TexelWeights)
        PutLinks(out, texel);
    return out;
}

Enlighten::RadSystemCore MakeFacingPatchesSystem(const Geo::GeoGuid& guid, const Enlighten::Rgb& emission, float albedo,
                                                 float formFactor)
{
    Enlighten::RadSystemCore core;
    core.m_Guid = guid;
    core.m_OutputWidth = 2;
    core.m_OutputHeight = 1;
    core.m_Clusters.resize(2);
    core.m_Clusters[0].m_Emission = emission;
    // Patch 1 links to cluster 0 with albedo already multiplied in: albedo 0.5 and form factor 0.2
    // give a weight of 0.1.
    core.m_Clusters[1].m_FormFactors.push_back({0, albedo * formFactor});
    core.m_TexelWeights = {{{0, 1.0F}}, {{1, 1.0F}}};
    return core;
}

bool WriteEnlightenSystemFile(const std::string& giFolder, const Hash128& systemHash, const std::vector<uint8_t>& blob)
{
    // The chain stops at the first failure, and files written before it stay in the folder.
    return WriteEnlightenGIFile(giFolder, systemHash, "rsc.sse", blob) &&
           WriteEnlightenGIFile(giFolder, systemHash, "rgb", WriteDirectionalityImage(0, 0, {})) &&
           WriteEnlightenGIFile(giFolder, systemHash, "ecm", WriteChartMaskData(0, 0, {}));
}

std::vector<uint8_t> WriteDirectionalityImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels)
{
    std::vector<uint8_t> out;
    PutU32(out, Geo::GeoRGBXTexture::kMagic);
    PutU32(out, Geo::GeoRGBXTexture::kVersion);
    PutU32(out, width);
    PutU32(out, height);
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

std::vector<uint8_t> WriteChartMaskData(int32_t width, int32_t height, const std::vector<int32_t>& chartIds)
{
    // Eight bytes of size, then four for each identifier: two identifiers make 16 bytes. These are
    // copied in the machine's byte order, unlike the fields written through PutU32.
    std::vector<uint8_t> out(8 + chartIds.size() * 4);
    std::memcpy(out.data(), &width, 4);
    std::memcpy(out.data() + 4, &height, 4);
    if (!chartIds.empty())
        std::memcpy(out.data() + 8, chartIds.data(), chartIds.size() * 4);
    return out;
}

std::vector<uint8_t> WriteEnlightenInputWorkspace(const Enlighten::InputWorkspace& workspace)
{
    std::vector<uint8_t> out;
    PutU32(out, Enlighten::kInputWorkspaceMagic);
    PutU32(out, Enlighten::kInputDataVersion);
    PutGuid(out, workspace.m_Guid);
    PutU32(out, uint32_t(workspace.m_Clusters.size()));
    // Six floats a cluster, position before normal, 24 bytes in all.
    for (const Enlighten::InputWorkspace::Cluster& cluster : workspace.m_Clusters)
        for (const auto* vector : {&cluster.m_Position, &cluster.m_Normal})
            for (float value : *vector)
                PutFloat(out, value);
    return out;
}

std::vector<uint8_t> WriteEnlightenClusterMaterials(const Enlighten::ClusterAlbedoWorkspaceMaterialData& materials)
{
    std::vector<uint8_t> out;
    PutU32(out, Enlighten::kClusterMaterialsMagic);
    PutU32(out, Enlighten::kInputDataVersion);
    PutGuid(out, materials.m_Guid);
    PutU32(out, materials.m_MaterialCount);
    PutU32(out, uint32_t(materials.m_Clusters.size()));
    for (const auto& cluster : materials.m_Clusters)
    {
        PutU32(out, uint32_t(cluster.size()));
        for (const Enlighten::ClusterAlbedoWorkspaceMaterialData::Coverage& coverage : cluster)
        {
            PutU32(out, coverage.m_Material);
            PutFloat(out, coverage.m_Fraction);
        }
    }
    // The guids have no count of their own, so exactly m_MaterialCount are written, with default
    // guids in place of absent ones. WriteEnlightenSystemFiles relies on this: it sets a count of
    // 1 and gives no guids.
    for (uint32_t m = 0; m < materials.m_MaterialCount; ++m)
        PutGuid(out, m < materials.m_MaterialGuids.size() ? materials.m_MaterialGuids[m] : Geo::GeoGuid());
    return out;
}

Enlighten::InputWorkspace MakeFacingPatchesInputWorkspace(const Geo::GeoGuid& guid)
{
    Enlighten::InputWorkspace workspace;
    workspace.m_Guid = guid;
    workspace.m_Clusters = {{{0, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, -1}}};
    return workspace;
}

Enlighten::ClusterAlbedoWorkspaceMaterialData MakeFacingPatchesMaterials(const Geo::GeoGuid& guid)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData materials;
    materials.m_Guid = guid;
    materials.m_MaterialCount = 2;
    materials.m_MaterialGuids = {kFacingPatchesMaterialGuids[0], kFacingPatchesMaterialGuids[1]};
    // Each inner pair is a material index and the fraction of the cluster it covers; a cluster's
    // fractions add up to 1.
    materials.m_Clusters = {{{0, 1.0F}}, {{0, 0.5F}, {1, 0.5F}}};
    return materials;
}

bool WriteEnlightenGIFile(const std::string& giFolder, const Hash128& systemHash, const std::string& extension,
                          const std::vector<uint8_t>& blob)
{
    const std::string text = Hash128ToString(systemHash);
    // The subfolder is named by the first two characters of the hash text: a hash starting "ab12"
    // goes into "ab", under its full text and the extension.
    const std::filesystem::path folder = std::filesystem::path(giFolder) / text.substr(0, 2);
    std::error_code error;
    // With the error code nothing is thrown here, and a folder that already exists is not an
    // error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    std::ofstream file(folder / (text + "." + extension), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    // Flushing pushes buffered bytes out before the result is taken, so a late write failure
    // counts too. A file that did not open also gives false, as the stream stays failed.
    return bool(file.flush());
}

std::vector<uint8_t> WriteEnlightenVisibilityFile(const Enlighten::PrecomputedVisibilityData& visibility)
{
    std::vector<uint8_t> out;
    PutU32(out, 0); // the length, below
    PutU32(out, Enlighten::kVisibilityDataMagic);
    PutU32(out, Enlighten::kVisibilityDataVersion);
    PutGuid(out, visibility.m_Guid);
    PutU32(out, uint32_t(visibility.m_Clusters.size()));
    for (const std::array<float, 6>& cluster : visibility.m_Clusters)
        for (const float value : cluster)
            PutFloat(out, value);
    // The length leaves out its own four bytes. With one cluster the blob is 28 bytes of header
    // and 24 of floats, so 52 is stored in a 56-byte file.
    const int32_t length = int32_t(out.size() - 4);
    std::memcpy(out.data(), &length, sizeof length);
    return out;
}

Enlighten::PrecomputedVisibilityData MakeOpenVisibility(const Enlighten::RadSystemCore& core)
{
    Enlighten::PrecomputedVisibilityData visibility;
    visibility.m_Guid = core.m_Guid;
    visibility.m_Clusters.assign(core.m_Clusters.size(), {1, 1, 1, 1, 1, 1});
    return visibility;
}

bool WriteEnlightenSystemFiles(const std::string& giFolder, const Hash128& systemHash,
                               const Enlighten::RadSystemCore& core)
{
    Enlighten::InputWorkspace workspace;
    workspace.m_Guid = core.m_Guid;
    Enlighten::ClusterAlbedoWorkspaceMaterialData materials;
    materials.m_Guid = core.m_Guid;
    materials.m_MaterialCount = 1;
    // One input cluster and one material list are made for each core cluster, in the same order,
    // so that an index means the same cluster in every blob.
    for (size_t c = 0; c < core.m_Clusters.size(); ++c)
    {
        workspace.m_Clusters.push_back({{float(c), 0, 0}, {0, 0, 1}});
        materials.m_Clusters.push_back({{0, 1.0F}});
    }
    return WriteEnlightenSystemFile(giFolder, systemHash, WriteEnlightenSystemData(core)) &&
           WriteEnlightenGIFile(giFolder, systemHash, "iws.sse", WriteEnlightenInputWorkspace(workspace)) &&
           WriteEnlightenGIFile(giFolder, systemHash, "vis", WriteEnlightenVisibilityFile(MakeOpenVisibility(core))) &&
           WriteEnlightenGIFile(giFolder, systemHash, "caw", WriteEnlightenClusterMaterials(materials));
}

std::vector<uint8_t> WriteEnlightenProbeSetData(const Enlighten::RadProbeSetCore& core)
{
    std::vector<uint8_t> out;
    PutU32(out, Enlighten::kProbeSetDataMagic);
    PutU32(out, Enlighten::kProbeSetDataVersion);
    PutGuid(out, core.m_Guid);
    PutU32(out, core.m_NumProbes);
    return out;
}

std::vector<uint8_t> WriteProbeSetPositionsData(const std::vector<std::array<float, 4>>& positions)
{
    // No magic, version or guid here: two positions make 4 + 2 x 16 = 36 bytes.
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(positions.size()));
    for (const std::array<float, 4>& position : positions)
        for (float value : position)
            PutFloat(out, value);
    return out;
}
