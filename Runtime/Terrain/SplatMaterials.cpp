#include "Runtime/Terrain/SplatMaterials.h"

#include <algorithm>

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

// Tiles the layer's texture tile size apart over the terrain. A tile size of zero would scale to
// infinity: such a layer is drawn untiled.
void BindLayer(Material& material, const Lumivex::FastPropertyName& name, const SplatPrototype& layer,
               const Vector3f& size)
{
    material.SetTexture(name, layer.texture);
    const float tx = layer.tileSize.x != 0.0F ? layer.tileSize.x : size.x;
    const float tz = layer.tileSize.y != 0.0F ? layer.tileSize.y : size.z;
    if (tx != 0.0F && tz != 0.0F)
        material.SetTextureScaleAndOffset(name, Vector2f(size.x / tx, size.z / tz),
                                          Vector2f(layer.tileOffset.x / tx, layer.tileOffset.y / tz));
}

// Pass p of the data: alpha map p as the control texture and layers 4p ... 4p + 3; without data,
// none.
void BindPassLayers(Material& material, TerrainData* data, int pass)
{
    const Lumivex::FastPropertyName kControl("_Control");
    const Lumivex::FastPropertyName kSplats[4] = {Lumivex::FastPropertyName("_Splat0"),
                                                  Lumivex::FastPropertyName("_Splat1"),
                                                  Lumivex::FastPropertyName("_Splat2"),
                                                  Lumivex::FastPropertyName("_Splat3")};
    if (material.HasProperty(kControl))
        material.SetTexture(kControl, data != nullptr ? data->GetSplatDatabase().GetAlphaTexture(pass) : nullptr);
    const std::vector<SplatPrototype>* layers = data != nullptr ? &data->GetSplatDatabase().GetSplatPrototypes() : nullptr;
    for (int i = 0; i < 4; ++i)
    {
        if (!material.HasProperty(kSplats[i]))
            continue;
        const size_t j = size_t(4 * pass + i);
        if (layers != nullptr && j < layers->size())
            BindLayer(material, kSplats[i], (*layers)[j], data->GetHeightmap().GetSize());
        else
            material.SetTexture(kSplats[i], nullptr);
    }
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

void SplatMaterials::SetSpecular(const ColorRGBA32& specular, float shininess)
{
    if (specular == m_Specular && shininess == m_Shininess)
        return;
    m_Specular = specular;
    m_Shininess = shininess;
    m_SpecularApplied = false;
    ApplySpecular();
}

void SplatMaterials::ApplySpecular()
{
    if (m_SpecularApplied)
        return;
    m_SpecularApplied = true;
    if (m_Template.GetInstanceID() != 0)
        return;
    const Lumivex::FastPropertyName kSpecColor("_SpecColor"), kShininess("_Shininess");
    const ColorRGBAf color(m_Specular.r / 255.0F, m_Specular.g / 255.0F, m_Specular.b / 255.0F, m_Specular.a / 255.0F);
    const auto apply = [&](Material* material)
    {
        if (material == nullptr)
            return;
        if (material->HasProperty(kSpecColor))
            material->SetColor(kSpecColor, color);
        if (material->HasProperty(kShininess))
            material->SetFloat(kShininess, m_Shininess);
    };
    for (Material* pass : m_Passes)
        apply(pass);
    apply(m_BaseMap);
}

void SplatMaterials::UpdateMaterials(TerrainData* data)
{
    if (m_Passes[0] != nullptr && m_BaseMap != nullptr)
    {
        BindPassLayers(*m_Passes[0], data, 0);
        UpdateAddPasses(data);
        UpdateBaseMapMaterial(data);
        ApplySpecular();
        return;
    }
    // Materials made here take the colour and shininess too.
    m_SpecularApplied = false;
    Material* templateMaterial = m_Template;
    if (m_Passes[0] == nullptr && templateMaterial != nullptr && templateMaterial->GetShader() != nullptr)
        m_Passes[0] = Material::CreateMaterial(*templateMaterial, kTerrainHideFlags);
    // Without the global managers (nothing loaded yet) there are no shaders to find.
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* firstPass = mapper != nullptr ? mapper->FindShader("Nature/Terrain/Diffuse") : nullptr;
    Shader* fallback = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    bool missing = fallback == nullptr;
    if (m_Passes[0] != nullptr)
        missing = false;
    else if (firstPass == nullptr)
    {
        firstPass = fallback;
        missing = true;
    }
    if (missing)
        ReportMissingShaders();
    if (m_Passes[0] == nullptr && firstPass != nullptr)
        m_Passes[0] = Material::CreateMaterial(*firstPass, kTerrainHideFlags);
    if (m_BaseMap == nullptr && fallback != nullptr)
        m_BaseMap = Material::CreateMaterial(*fallback, kTerrainHideFlags);
    if (m_Passes[0] != nullptr)
        BindPassLayers(*m_Passes[0], data, 0);
    m_BoundBaseMapID = -1;
    UpdateAddPasses(data);
    UpdateBaseMapMaterial(data);
    ApplySpecular();
}

void SplatMaterials::ReportMissingShaders()
{
    if (m_ReportedMissing)
        return;
    m_ReportedMissing = true;
    ErrorStringObject("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                      "shader in Graphics settings.",
                      0);
}

void SplatMaterials::UpdateAddPasses(TerrainData* data)
{
    const int alphaMaps = data != nullptr ? data->GetSplatDatabase().GetAlphaTextureCount() : 0;
    const int passes = std::min(std::max(alphaMaps, 1), kMaxSplatPasses);
    for (int p = 1; p < kMaxSplatPasses; ++p)
    {
        if (p >= passes || m_Passes[0] == nullptr)
        {
            if (m_Passes[p] != nullptr)
                DestroySingleObject(m_Passes[p]);
            m_Passes[p] = nullptr;
            continue;
        }
        if (m_Passes[p] == nullptr)
        {
            // The first pass names its add pass; else the add pass of its family, else "Diffuse".
            Shader* first = m_Passes[0]->GetShader();
            Shader* shader = first != nullptr ? first->GetDependency("AddPassShader") : nullptr;
            ScriptMapper* mapper = GetScriptMapperPtr();
            if (shader == nullptr && mapper != nullptr)
                shader = mapper->FindShader("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass");
            if (shader == nullptr)
            {
                shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
                ReportMissingShaders();
            }
            if (shader == nullptr)
                continue;
            m_Passes[p] = Material::CreateMaterial(*shader, kTerrainHideFlags);
            if (m_Passes[p] == nullptr)
                continue;
            // The passes draw in order, each after the ones before it.
            m_Passes[p]->SetCustomRenderQueue(m_Passes[p]->GetActualRenderQueue() + p);
            m_SpecularApplied = false;
        }
        BindPassLayers(*m_Passes[p], data, p);
    }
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
    BindBaseMap(*m_BaseMap, m_Passes[0], data->GetSplatDatabase());
    m_BoundBaseMapID = baseMapID;
}

void SplatMaterials::GetMaterials(dynamic_array<Material*>& out) const
{
    for (Material* pass : m_Passes)
    {
        if (pass == nullptr)
            break;
        out.push_back(pass);
    }
}

void SplatMaterials::DestroyMaterials()
{
    for (Material*& pass : m_Passes)
    {
        if (pass != nullptr)
            DestroySingleObject(pass);
        pass = nullptr;
    }
    if (m_BaseMap != nullptr)
        DestroySingleObject(m_BaseMap);
    m_BaseMap = nullptr;
}
