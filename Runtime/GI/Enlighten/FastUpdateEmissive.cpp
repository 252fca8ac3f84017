/*
 * Recolours one object's emission in two stages: the guid's materials are made dynamic in the
 * workspace and given the linear colour, then the emissive buffer is rebuilt from the stored
 * image, so the colour has to be in the workspace before the rebuild reads it.
 */
#include "Runtime/GI/Enlighten/FastUpdateEmissive.h"

#include <array>

#include "Kits/Enlighten/DynamicMaterials.h"
#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

bool FastUpdateEmissive(const Geo::GeoGuid& instanceGuid, SystemCoreData* data, const ColorRGBAf& colour)
{
    if (data == nullptr)
        return false;
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    std::vector<uint8_t>* image = data->GetEmissiveTextureData();
    Enlighten::EmissiveBuffer* buffer = data->GetEmissiveBuffer();
    const Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = data->m_ClusterAlbedoWorkspaceMaterialData;
    if (workspace == nullptr || image == nullptr || buffer == nullptr || materials == nullptr)
        return false;
    // Only the three colour channels are converted; alpha goes through as given.
    const std::array<float, 4> linear = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g),
                                         GammaToLinearSpace(colour.b), colour.a};
    const char* const scratchName = "Enlighten::CalcMaterialGuidsLookupWorkspaceSize (radData->materialData) 16";
    void* scratch = Geo::AlignedMalloc(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(*materials), 16, scratchName);
    // Both are called whatever the first answers (each refuses a missing scratch).
    const bool dynamic = Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, *materials, instanceGuid, scratch);
    const bool coloured = Enlighten::SetMaterialEmissiveColour(*workspace, *materials, instanceGuid, linear, scratch);
    // Freed before the results are looked at, so the early return below cannot leak it.
    Geo::AlignedFree(scratch, "emissiveWorkspaceMemory");
    int width = 0, height = 0;
    // Failing here leaves the emissive buffer untouched, though the workspace may already have
    // changed.
    if (!dynamic || !coloured || !data->GetAlbedoSize(width, height))
        return false;
    Enlighten::InputTextureSamplerParameters sampler;
    sampler.m_Texels = image->data();
    sampler.m_Width = width;
    sampler.m_Height = height;
    // Four bytes a texel without row padding: a width of 64 gives 256 bytes.
    sampler.m_RowPitch = width * 4;
    return Enlighten::InitialiseEmissiveBufferFromTexture(*workspace, *materials, sampler, kEmissionRange, 1, *buffer);
}
