#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Hidden, not saved, not editable, kept through the unloading of unused assets.
constexpr int kTerrainHideFlags = 61;

// Layer 0 of the data on the first pass: its texture repeated tile size apart over the terrain;
// without data or layers, none.
void BindFirstLayer(Material& material, const TerrainData* data)
{
    const Lumivex::FastPropertyName kSplat0("_Splat0");
    if (!material.HasProperty(kSplat0))
        return;
    const SplatPrototype* layer = nullptr;
    if (data != nullptr && !data->GetSplatDatabase().GetSplatPrototypes().empty())
        layer = &data->GetSplatDatabase().GetSplatPrototypes()[0];
    if (layer == nullptr)
    {
        material.SetTexture(kSplat0, nullptr);
        return;
    }
    material.SetTexture(kSplat0, layer->texture);
    const Vector3f size = data->GetHeightmap().GetSize();
    // A tile size of zero would scale to infinity: such a layer is drawn untiled.
    const float tx = layer->tileSize.x != 0.0F ? layer->tileSize.x : size.x;
    const float tz = layer->tileSize.y != 0.0F ? layer->tileSize.y : size.z;
    if (tx != 0.0F && tz != 0.0F)
        material.SetTextureScaleAndOffset(kSplat0, Vector2f(size.x / tx, size.z / tz),
                                          Vector2f(layer->tileOffset.x / tx, layer->tileOffset.y / tz));
}
// The far patches' material shows the data's base map and its specular/metallic map.
void BindBaseMap(Material& material, Material* firstPass, SplatDatabase& splats)
{
    const Lumivex::FastPropertyName kMainTex("_MainTex");
    const Lumivex::FastPropertyName kMetallic0("_Metallic0");
    const Lumivex::FastPropertyName kMetallicTex("_MetallicTex");
    const Lumivex::FastPropertyName kSpecularTex("_SpecularTex");
    if (material.HasProperty(kMainTex))
        material.SetTexture(kMainTex, splats.GetBasemap());
    const Lumivex::FastPropertyName& specularName =
        firstPass != nullptr && firstPass->HasProperty(kMetallic0) ? kMetallicTex : kSpecularTex;
    if (material.HasProperty(specularName))
        material.SetTexture(specularName, splats.GetSpecularMetallicMap());
}
} // namespace

void SplatMaterials::SetTemplateMaterial(PPtr<Material> templateMaterial)
{
    if (templateMaterial.GetInstanceID() == m_Template.GetInstanceID())
        return;
    m_Template = templateMaterial;
    DestroyMaterials();
}

void SplatMaterials::UpdateMaterials(TerrainData* data)
{
    const int dataID = data != nullptr ? data->GetInstanceID() : 0;
    if (m_FirstPass != nullptr && m_BaseMap != nullptr)
    {
        if (dataID != m_BoundDataID)
        {
            BindFirstLayer(*m_FirstPass, data);
            m_BoundDataID = dataID;
        }
        UpdateBaseMapMaterial(data);
        return;
    }
    Material* templateMaterial = m_Template;
    if (m_FirstPass == nullptr && templateMaterial != nullptr && templateMaterial->GetShader() != nullptr)
        m_FirstPass = Material::CreateMaterial(*templateMaterial, kTerrainHideFlags);
    // Without the global managers (nothing loaded yet) there are no shaders to find.
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* firstPass = mapper != nullptr ? mapper->FindShader("Nature/Terrain/Diffuse") : nullptr;
    Shader* fallback = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    bool missing = fallback == nullptr;
    if (m_FirstPass != nullptr)
        missing = false;
    else if (firstPass == nullptr)
    {
        firstPass = fallback;
        missing = true;
    }
    if (missing && !m_ReportedMissing)
    {
        m_ReportedMissing = true;
        ErrorStringObject("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                          "shader in Graphics settings.",
                          0);
    }
    if (m_FirstPass == nullptr && firstPass != nullptr)
        m_FirstPass = Material::CreateMaterial(*firstPass, kTerrainHideFlags);
    if (m_BaseMap == nullptr && fallback != nullptr)
        m_BaseMap = Material::CreateMaterial(*fallback, kTerrainHideFlags);
    if (m_FirstPass != nullptr)
        BindFirstLayer(*m_FirstPass, data);
    m_BoundDataID = dataID;
    m_BoundBaseMapID = -1;
    UpdateBaseMapMaterial(data);
}

void SplatMaterials::UpdateBaseMapMaterial(TerrainData* data)
{
    if (m_BaseMap == nullptr)
        return;
    const Lumivex::FastPropertyName kMainTex("_MainTex");
    if (data == nullptr)
    {
        if (m_BoundBaseMapID != 0 && m_BaseMap->HasProperty(kMainTex))
            m_BaseMap->SetTexture(kMainTex, nullptr);
        m_BoundBaseMapID = 0;
        return;
    }
    // The map is made on first use and kept (refilled in place) after: bind it when it changes.
    const Texture* baseMap = data->GetSplatDatabase().GetBasemap();
    const int baseMapID = baseMap != nullptr ? baseMap->GetInstanceID() : 0;
    if (baseMapID == m_BoundBaseMapID)
        return;
    BindBaseMap(*m_BaseMap, m_FirstPass, data->GetSplatDatabase());
    m_BoundBaseMapID = baseMapID;
}

void SplatMaterials::GetMaterials(dynamic_array<Material*>& out) const
{
    if (m_FirstPass != nullptr)
        out.push_back(m_FirstPass);
}

void SplatMaterials::DestroyMaterials()
{
    if (m_FirstPass != nullptr)
        DestroySingleObject(m_FirstPass);
    if (m_BaseMap != nullptr)
        DestroySingleObject(m_BaseMap);
    m_FirstPass = nullptr;
    m_BaseMap = nullptr;
}
