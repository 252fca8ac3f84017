/*
 * Redraws what one GI system reflects and emits, then converts it for the kit in a fixed order:
 * collect the objects, render them into a temporary image, copy that image over the system's own
 * bytes, and build the buffers from those bytes. Albedo and emission share the object list, the
 * chart mask and the temporary image. A rendered image is copied only after its render succeeded,
 * and the buffers come last because they sample both images.
 */
#include "Runtime/GI/Enlighten/UpdateAlbedo.h"

#include <cstring>

#include "Kits/Enlighten/DynamicMaterials.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/FastUpdateEmissive.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Terrain/Terrain.h"

namespace
{
// The sampler borrows the vector's memory, so the image must stay alive and unresized while it is
// in use. The row pitch is in bytes: a width of 64 gives 256.
Enlighten::InputTextureSamplerParameters SamplerOf(const std::vector<uint8_t>& image, int width, int height)
{
    Enlighten::InputTextureSamplerParameters sampler;
    sampler.m_Texels = image.data();
    sampler.m_Width = width;
    sampler.m_Height = height;
    sampler.m_RowPitch = width * 4;
    return sampler;
}
} // namespace

void CollectAlbedoRendererObjects(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& systemGuid,
                                  dynamic_array<AlbedoRendererObject>& objects)
{
    const int id = mapping.GetSystemIdFromInputSystemHash(GuidToHash128(systemGuid));
    const EnlightenRendererInformation* infos = mapping.GetRenderersBegin(id);
    for (uint32_t i = 0; infos != nullptr && i < mapping.GetRenderersSize(id); ++i)
    {
        AlbedoRendererObject object;
        object.m_InstanceID = infos[i].renderer.GetInstanceID();
        object.m_LightmapST =
            mapping.GetDynamicLightmapSTInSystem(GetRendererFromInstanceId(object.m_InstanceID), infos[i]);
        Vector4f chunk;
        if (Terrain* terrain = GetTerrainFromInstanceId(object.m_InstanceID);
            terrain != nullptr && mapping.GetTerrainChunkUVST(chunk, object.m_InstanceID, GuidToHash128(systemGuid)))
        {
            // The chunk's part of the terrain's base map, placed inside the terrain's rectangle.
            object.m_ChunkST = chunk;
            // Chains two scale-offsets: the chunk within the terrain (t), then the terrain within
            // the system (st). On one axis, st with scale 0.5 and offset 0.25 and t with scale 0.5
            // and offset 0.5 give scale 0.25 and offset 0.5 * 0.5 + 0.25 = 0.5, so the chunk
            // covers 0.5 to 0.75.
            const Vector4f& t = terrain->GetChunkDynamicUVST();
            const Vector4f st = object.m_LightmapST;
            object.m_LightmapST = Vector4f(st.x * t.x, st.y * t.y, st.x * t.z + st.z, st.y * t.w + st.w);
        }
        objects.push_back(object);
    }
}

bool UpdateAlbedo(const Geo::GeoGuid& systemGuid, bool renderEmission, bool includeBakedEmission)
{
    if (!EnlightenRuntimeManager::IsAvailable())
        return false;
    EnlightenRuntimeManager& manager = EnlightenRuntimeManager::Get();
    SystemCoreData* data = manager.GetDataManager().GetSystemData(manager.GetSystemHash(systemGuid));
    if (data == nullptr)
        return false;
    std::vector<uint8_t>* albedoImage = data->GetAlbedoTextureData();
    std::vector<uint8_t>* emissionImage = data->GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* albedoBuffer = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissiveBuffer = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    const Enlighten::ClusterAlbedoWorkspaceMaterialData* materials = data->m_ClusterAlbedoWorkspaceMaterialData;
    int width = 0, height = 0;
    if (albedoImage == nullptr || emissionImage == nullptr || albedoBuffer == nullptr || emissiveBuffer == nullptr ||
        workspace == nullptr || materials == nullptr || !data->GetAlbedoSize(width, height))
        return false;
    // The copies below write exactly this many bytes, so stored images of another size are refused
    // here. A 64 x 32 system needs 8192 bytes; its renders are asked for at 128 x 64 and come back
    // halved to 64 x 32.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (albedoImage->size() != bytes || emissionImage->size() != bytes)
        return false;
    dynamic_array<ColorRGBA32> image(kMemTempAlloc);
    if (!image.resize_uninitialized(size_t(width) * size_t(height), kExactResize))
        return false;

    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    // Without lightmap settings the list stays empty and the albedo render still runs, with no
    // objects.
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
        CollectAlbedoRendererObjects(settings->GetEnlightenSceneMapping(), systemGuid, objects);

    const ChartMask* mask = data->m_ChartMask;
    if (!RenderAlbedo(2 * width, 2 * height, objects, image.data(), 1, 1, kGIRenderAlbedo, true, mask))
        return false;
    std::memcpy(albedoImage->data(), image.data(), bytes);
    // Emission that is switched off is cleared rather than skipped, because the emissive buffer is
    // rebuilt from this image either way and would otherwise keep the earlier light.
    if (!renderEmission)
        std::fill(emissionImage->begin(), emissionImage->end(), uint8_t(0));
    else
    {
        const int type = kGIRenderRealtimeEmission | (includeBakedEmission ? kGIRenderBakedEmission : 0);
        // Leaving here skips both buffer builds, so the new albedo bytes are not turned into a
        // buffer by this call.
        if (!RenderEmissive(2 * width, 2 * height, objects, image.data(), 1, 1, type, true, mask))
            return false;
        std::memcpy(emissionImage->data(), image.data(), bytes);
    }
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(*workspace, *materials, SamplerOf(*albedoImage, width, height), 1,
                                                      *albedoBuffer))
        return false;
    return Enlighten::InitialiseEmissiveBufferFromTexture(
        *workspace, *materials, SamplerOf(*emissionImage, width, height), kEmissionRange, 1, *emissiveBuffer);
}
