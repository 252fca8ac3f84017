#include "Runtime/GI/Enlighten/FastUpdateEmissive.h"

#include <array>

#include "Kits/Enlighten/DynamicMaterials.h"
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
    const std::array<float, 4> linear = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g),
                                         GammaToLinearSpace(colour.b), colour.a};
    // Both are called whatever the first answers.
    const bool dynamic = Enlighten::InitialiseMaterialEmissiveAsDynamic(*workspace, *materials, instanceGuid);
    const bool coloured = Enlighten::SetMaterialEmissiveColour(*workspace, *materials, instanceGuid, linear);
    int width = 0, height = 0;
    if (!dynamic || !coloured || !data->GetAlbedoSize(width, height))
        return false;
    Enlighten::InputTextureSamplerParameters sampler;
    sampler.m_Texels = image->data();
    sampler.m_Width = width;
    sampler.m_Height = height;
    sampler.m_RowPitch = width * 4;
    return Enlighten::InitialiseEmissiveBufferFromTexture(*workspace, *materials, sampler, kEmissionRange, 1, *buffer);
}
