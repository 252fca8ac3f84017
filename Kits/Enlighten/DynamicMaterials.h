#pragma once
// A system's emission as the kit solves with it: the dynamic material workspace (which materials
// take their emissive colour from the host rather than from the emission image, and that colour),
// the emissive buffer (the emission of each cluster, built from the image and those colours), and
// the albedo data a system is handed. The host owns the workspace and the buffer; the system takes
// a copy of the emission it is given. Host's thread.
#include <array>
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
struct ClusterAlbedoWorkspaceMaterialData;
struct InputWorkspace;

struct DynamicMaterialWorkspace
{
    // Per material of the system.
    std::vector<uint8_t> m_Dynamic;
    std::vector<std::array<float, 4>> m_Colours;
    // Per cluster, the texels of the system's output rectangle that show it, with their weights.
    std::vector<std::vector<RadSystemCore::Link>> m_ClusterTexels;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
};

struct EmissiveBuffer
{
    std::vector<Rgb> m_Clusters;
    // What the emission image showed of each cluster when the buffer was last built from one
    // (empty before), kept so that the dynamic materials' colours can change without the image.
    std::vector<Rgb> m_Image;
};

// The albedo of each cluster (0 to 1 a channel), by which the light it receives leaves it again.
struct AlbedoBuffer
{
    std::vector<Rgb> m_Clusters;
};

// An image the host rendered: four bytes a texel, row pitch in bytes.
struct InputTextureSamplerParameters
{
    const uint8_t* m_Texels = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowPitch = 0;
};

// What a system is handed as its albedo and emission; both are copied when the data is made. An
// empty albedo leaves the system's clusters white (the precomputed form factors alone).
struct SystemAlbedoData
{
    uint64_t m_Reserved0 = 0;
    uint64_t m_Reserved1 = 0;
    std::vector<Rgb> m_Albedo;
    std::vector<Rgb> m_Emission;
    bool m_Changed = true;
};

// Over the system's materials and the core's texels (the images are its output size); null when the
// materials do not cover the core's clusters or memory cannot be had.
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData& materials,
                                                         const RadSystemCore& core);
void ReleaseDynamicMaterialWorkspace(DynamicMaterialWorkspace* workspace);
// The bytes each of these takes once made (the object and the arrays it holds), for a host that
// budgets its memory before making them; the workspace's 0 when it would not be made.
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& materials, const RadSystemCore& core);
size_t CalcEmissiveBufferSize(const InputWorkspace& workspace);
size_t CalcAlbedoBufferSize(const InputWorkspace& workspace);
// One black value per cluster of the input workspace; null when memory cannot be had.
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace& workspace);
void ReleaseEmissiveBuffer(EmissiveBuffer* buffer);
// One white value per cluster of the input workspace; null when memory cannot be had.
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace& workspace);
void ReleaseAlbedoBuffer(AlbedoBuffer* buffer);

// The bytes of the scratch the guid lookups below need for these materials: one index per material,
// in whole 16-byte blocks (at least one).
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& materials);
// The material of the object of that guid takes its emission from its colour (black until one is
// set); false when no material of the system belongs to the guid. The forms with a scratch find the
// materials in it (CalcMaterialGuidsLookupWorkspaceSize bytes, 16-byte aligned); false without one.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace& workspace,
                                         const ClusterAlbedoWorkspaceMaterialData& materials, const Geo::GeoGuid& guid,
                                         void* lookupWorkspace);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                               const Geo::GeoGuid& guid, const std::array<float, 4>& colour, void* lookupWorkspace);
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace& workspace,
                                         const ClusterAlbedoWorkspaceMaterialData& materials, const Geo::GeoGuid& guid);
// Its linear colour (r, g, b, a); false as above.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                               const Geo::GeoGuid& guid, const std::array<float, 4>& colour);
// Each cluster's emission: its materials' shares, a dynamic material by its colour, the others by
// the image's texels that show the cluster (RGBM of the given range). False, the buffer untouched,
// when the image is not the system's output size or the buffer not its cluster count.
bool InitialiseEmissiveBufferFromTexture(const DynamicMaterialWorkspace& workspace,
                                         const ClusterAlbedoWorkspaceMaterialData& materials,
                                         const InputTextureSamplerParameters& sampler, float range,
                                         int textureResolutionScale, EmissiveBuffer& buffer);
// Each cluster's emission again from the image the buffer was last built from (black without one)
// and the dynamic materials' current colours. False, the buffer untouched, when the materials or
// the workspace do not cover the buffer's clusters.
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace& workspace,
                          const ClusterAlbedoWorkspaceMaterialData& materials, EmissiveBuffer& buffer);
// Makes the buffer fit for a solve: every channel within 0 to 1, a value that is not a number
// white. False, the buffer untouched, as above.
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace& workspace, const ClusterAlbedoWorkspaceMaterialData& materials,
                        AlbedoBuffer& buffer);
// Each cluster's albedo: the mean of the image's covered texels (alpha not 0) that show it, by their
// weights; a cluster that no covered texel shows stays white. False, the buffer untouched, as for
// the emissive buffer.
bool InitialiseAlbedoBufferFromTexture(const DynamicMaterialWorkspace& workspace,
                                       const ClusterAlbedoWorkspaceMaterialData& materials,
                                       const InputTextureSamplerParameters& sampler, int textureResolutionScale,
                                       AlbedoBuffer& buffer);
} // namespace Enlighten
