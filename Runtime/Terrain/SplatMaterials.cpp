/*
 * Builds the hidden materials that draw a terrain, from three shaders, a template material or
 * legacy specular values, and the terrain data's splat layers. Shaders have to be loaded before
 * materials are made, since a slot is filled from the stored shader pointers and then reused until
 * it is destroyed. Each setter ends in UpdateMaterials, which compares the template's CRC and
 * shader with those of the last run, refreshes the splat passes, then the base-map material, and
 * tells the splat database what the passes need. The later steps read properties of the splat
 * materials, so that order matters.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/TextureFormat.h"

// SetTemplateMaterial tells the sets apart by the address of these arrays, not by the strings in
// them, so each set has to remain one static array.
const char* const SplatMaterials::kStandardShaders[3] = {"Nature/Terrain/Standard",
                                                         "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
const char* const SplatMaterials::kLegacyDiffuseShaders[3] = {
    "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
const char* const SplatMaterials::kLegacySpecularShaders[3] = {"Nature/Terrain/Specular",
                                                               "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                                               "Hidden/TerrainEngine/Splatmap/Specular-Base"};

namespace
{
using Lumivex::FastPropertyName;

// Hidden, not saved, not editable, kept through the unloading of unused assets.
constexpr int kTerrainHideFlags = 61;

// Property names for one material. An index into the arrays is the layer's place within its pass,
// 0 to 3, not its place in the terrain data: layer 6 belongs to pass 1 and uses the names ending
// in 2.
struct SplatPropertyNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName control{"_Control"};
    FastPropertyName splat[4] = {FastPropertyName("_Splat0"), FastPropertyName("_Splat1"), FastPropertyName("_Splat2"),
                                 FastPropertyName("_Splat3")};
    FastPropertyName normal[4] = {FastPropertyName("_Normal0"), FastPropertyName("_Normal1"),
                                  FastPropertyName("_Normal2"), FastPropertyName("_Normal3")};
    FastPropertyName specular[4] = {FastPropertyName("_Specular0"), FastPropertyName("_Specular1"),
                                    FastPropertyName("_Specular2"), FastPropertyName("_Specular3")};
    FastPropertyName metallic[4] = {FastPropertyName("_Metallic0"), FastPropertyName("_Metallic1"),
                                    FastPropertyName("_Metallic2"), FastPropertyName("_Metallic3")};
    FastPropertyName smoothness[4] = {FastPropertyName("_Smoothness0"), FastPropertyName("_Smoothness1"),
                                      FastPropertyName("_Smoothness2"), FastPropertyName("_Smoothness3")};
    FastPropertyName specColor{"_SpecColor"};
    FastPropertyName shininess{"_Shininess"};
    FastPropertyName specularTex{"_SpecularTex"};
    FastPropertyName metallicTex{"_MetallicTex"};
    FastPropertyName smoothnessAny{"_Smoothness"};
};

// Made at each use: the name table is the runtime's, and a runtime started again has a new one.
SplatPropertyNames Names()
{
    return SplatPropertyNames();
}

const char* const kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";

// Looks through the splat passes only; the base-map slot that follows them in the array is left
// out. One pass with the property is enough.
bool ContainsProperty(Material* const* materials, FastPropertyName name)
{
    if (materials == nullptr)
        return false;
    for (int i = 0; i < SplatMaterials::kMaxSplatPasses; ++i)
        if (materials[i] != nullptr && materials[i]->HasProperty(name))
            return true;
    return false;
}

// Takes the slot by reference to null it as well: the update methods treat a slot that is not null
// as a live material and would write to a destroyed one.
void DestroySlot(Material*& slot)
{
    if (slot != nullptr)
        DestroySingleObject(slot);
    slot = nullptr;
}

void ApplyLegacySpecular(const SplatPropertyNames& n, Material& material, const ColorRGBA32& specular, float shininess)
{
    if (material.HasProperty(n.specColor))
        material.SetColor(n.specColor, ColorRGBAf(specular.r / 255.0F, specular.g / 255.0F, specular.b / 255.0F,
                                                  specular.a / 255.0F));
    if (material.HasProperty(n.shininess))
        material.SetFloat(n.shininess, shininess);
}

// Layer i of the pass (layer j of the data) bound where the material has its properties.
bool BindLayer(const SplatPropertyNames& n, Material& material, int i, const SplatPrototype* layer,
               const Vector3f& size)
{
    // An empty place is cleared rather than skipped, because the material lives on between updates
    // and would still show a layer that has since been removed.
    if (layer == nullptr)
    {
        if (material.HasProperty(n.splat[i]))
            material.SetTexture(n.splat[i], nullptr);
        if (material.HasProperty(n.normal[i]))
            material.SetTexture(n.normal[i], nullptr);
        if (material.HasProperty(n.specular[i]))
            material.SetColor(n.specular[i], ColorRGBAf(0, 0, 0, 0));
        if (material.HasProperty(n.metallic[i]))
            material.SetFloat(n.metallic[i], 0.0F);
        return false;
    }
    Texture2D* texture = layer->texture;
    if (material.HasProperty(n.splat[i]))
    {
        material.SetTexture(n.splat[i], texture);
        // A tile size of zero would scale to infinity: such a layer is drawn once over the terrain.
        const float tx = layer->tileSize.x != 0.0F ? layer->tileSize.x : size.x;
        const float tz = layer->tileSize.y != 0.0F ? layer->tileSize.y : size.z;
        // Scale is how often the tile repeats, and the offset is turned from length into tiles:
        // 1000 units with a tile of 10 and an offset of 5 give scale 100 and offset 0.5. A divisor
        // is still zero here only if the terrain's own size is.
        if (tx != 0.0F && tz != 0.0F)
            material.SetTextureScaleAndOffset(n.splat[i], Vector2f(size.x / tx, size.z / tz),
                                              Vector2f(layer->tileOffset.x / tx, layer->tileOffset.y / tz));
    }
    Texture2D* normalMap = layer->normalMap;
    if (material.HasProperty(n.normal[i]))
        material.SetTexture(n.normal[i], normalMap);
    const Vector4f& sm = layer->specularMetallic;
    if (material.HasProperty(n.specular[i]))
        material.SetColor(n.specular[i], ColorRGBAf(sm.x, sm.y, sm.z, 0.0F));
    if (material.HasProperty(n.metallic[i]))
        material.SetFloat(n.metallic[i], sm.w);
    if (material.HasProperty(n.smoothness[i]))
    {
        // A texture format with an alpha channel overrides the layer's smoothness: the shader gets
        // 1 whatever the layer says.
        const bool alpha = texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat());
        material.SetFloat(n.smoothness[i], alpha ? 1.0F : layer->smoothness);
    }
    // Depends on the layer alone, even where the material has no normal map property.
    return normalMap != nullptr;
}
} // namespace

SplatMaterials::SplatMaterials(PPtr<TerrainData> data, PPtr<Material> templateMaterial, const char* const* shaderNames,
                               const ColorRGBA32& specular, float shininess)
    : m_TerrainData(data), m_TemplateMaterial(templateMaterial),
      m_ShaderNames(shaderNames != nullptr ? shaderNames : kLegacyDiffuseShaders), m_Specular(specular),
      m_Shininess(shininess)
{
    LoadSplatShaders();
    UpdateMaterials();
}

SplatMaterials::~SplatMaterials()
{
    // The shaders are not owned, so the pointers are just let go and only the materials are
    // destroyed.
    m_FirstPassShader = m_AddPassShader = m_BaseMapShader = nullptr;
    DestroyMaterials();
}

void SplatMaterials::DestroyMaterials()
{
    for (Material*& slot : m_Materials)
        DestroySlot(slot);
    // Marks the template as not copied yet. Without this, materials made anew under an unchanged
    // template would miss its properties, since UpdateMaterials copies only when the CRC differs.
    m_TemplateCRC = 0xFFFFFFFFu;
}

void SplatMaterials::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    m_TerrainData = data;
    UpdateMaterials();
}

void SplatMaterials::SetTemplateMaterial(PPtr<Material> templateMaterial, const char* const* shaderNames)
{
    // Done before the comparison, so that passing null while the legacy diffuse set is in use
    // counts as no change.
    if (shaderNames == nullptr)
        shaderNames = kLegacyDiffuseShaders;
    if (templateMaterial == m_TemplateMaterial && shaderNames == m_ShaderNames)
        return;
    m_TemplateMaterial = templateMaterial;
    m_ShaderNames = shaderNames;
    // Filled slots are reused with the shader they were made from, so they have to be emptied
    // before the new shaders can take effect.
    DestroyMaterials();
    LoadSplatShaders();
    UpdateMaterials();
}

void SplatMaterials::SetSpecular(const ColorRGBA32& specular, float shininess)
{
    if (specular == m_Specular && shininess == m_Shininess)
        return;
    m_Specular = specular;
    m_Shininess = shininess;
    UpdateMaterials();
}

void SplatMaterials::LoadSplatShaders()
{
    // Without the global managers (nothing loaded yet) there are no shaders to find.
    ScriptMapper* mapper = GetScriptMapperPtr();
    const auto find = [mapper](const char* name) { return mapper != nullptr ? mapper->FindShader(name) : nullptr; };
    Material* templateMaterial = m_TemplateMaterial;
    // The first pass is settled before the other two, since both are asked of it as dependencies.
    // A template without a shader counts as no template here.
    m_FirstPassShader = templateMaterial != nullptr ? templateMaterial->GetShader() : nullptr;
    if (m_FirstPassShader == nullptr)
        m_FirstPassShader = find(m_ShaderNames[0]);
    m_AddPassShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency("AddPassShader") : nullptr;
    m_BaseMapShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency("BaseMapShader") : nullptr;
    if (m_AddPassShader == nullptr)
        m_AddPassShader = find(m_ShaderNames[1]);
    if (m_BaseMapShader == nullptr)
        m_BaseMapShader = find(m_ShaderNames[2]);
    bool fellBack = false;
    // fellBack is set whether or not Diffuse is found, so one error covers all three. A pointer
    // may still be null afterwards, and the update methods then make no material from it.
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
        if (*shader == nullptr)
        {
            *shader = find("Diffuse");
            fellBack = true;
        }
    if (fellBack)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                    "shader in Graphics settings.");
}

void SplatMaterials::UpdateMaterials()
{
    Material* templateMaterial = m_TemplateMaterial;
    const uint32_t crc = templateMaterial != nullptr ? templateMaterial->ComputeCRC() : 0;
    const int shader = templateMaterial != nullptr ? templateMaterial->GetShaderPPtr() : 0;
    bool changed = crc != m_TemplateCRC;
    // The changed flag is set by hand in here, because it was worked out before DestroyMaterials
    // threw away the copied properties.
    if (shader != m_TemplateShader)
    {
        DestroyMaterials();
        LoadSplatShaders();
        changed = true;
    }
    // Two separate facts go to the helpers: copied is null when the template has not changed,
    // which saves the copy, while legacySpecular is true only when there is no template at all.
    Material* copied = changed ? templateMaterial : nullptr;
    const bool legacySpecular = templateMaterial == nullptr;
    UpdateSplatMaterials(copied, legacySpecular);
    UpdateBaseMapMaterials(copied, legacySpecular);
    if (TerrainData* data = m_TerrainData)
    {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(HasSmoothness());
        data->GetSplatDatabase().SetMaterialRequiresMetallic(HasMetallic());
    }
    m_TemplateCRC = crc;
    m_TemplateShader = shader;
}

void SplatMaterials::UpdateSplatMaterials(Material* templateMaterial, bool legacySpecular)
{
    const SplatPropertyNames n = Names();
    TerrainData* data = m_TerrainData;
    // One pass is kept even with no data or no alpha maps, so there is still a first material.
    const int passes = data != nullptr ? std::max(data->GetSplatDatabase().GetAlphaTextureCount(), 1) : 1;
    for (int p = 0; p < kMaxSplatPasses; ++p)
    {
        Material*& slot = m_Materials[p];
        if (p >= passes)
        {
            DestroySlot(slot);
            continue;
        }
        if (slot == nullptr)
        {
            Shader* shader = p == 0 ? m_FirstPassShader : m_AddPassShader;
            if (shader == nullptr)
                continue;
            slot = Material::CreateMaterial(*shader, kTerrainHideFlags);
            if (slot == nullptr)
                continue;
            // The passes draw in order, each after the ones before it.
            slot->SetCustomRenderQueue(slot->GetActualRenderQueue() + p);
        }
        Material& material = *slot;
        if (templateMaterial != nullptr)
        {
            // The queue set at creation keeps the passes in order, so it is saved and put back
            // around the copy, which could bring in the template's.
            const int queue = material.GetCustomRenderQueue();
            material.CopyPropertiesFromMaterial(*templateMaterial);
            material.SetCustomRenderQueue(queue);
        }
        if (data == nullptr)
        {
            for (FastPropertyName name : {n.mainTex, n.control})
                if (material.HasProperty(name))
                    material.SetTexture(name, nullptr);
            for (int i = 0; i < 4; ++i)
                for (FastPropertyName name : {n.splat[i], n.normal[i]})
                    if (material.HasProperty(name))
                        material.SetTexture(name, nullptr);
        }
        else
        {
            SplatDatabase& splats = data->GetSplatDatabase();
            if (material.HasProperty(n.mainTex))
                material.SetTexture(n.mainTex, splats.GetBasemap());
            if (material.HasProperty(n.control))
                material.SetTexture(n.control, p < splats.GetAlphaTextureCount() ? splats.GetAlphaTexture(p) : nullptr);
            const std::vector<SplatPrototype>& layers = splats.GetSplatPrototypes();
            const Vector3f size = data->GetHeightmap().GetSize();
            bool normalMaps = false;
            for (int i = 0; i < 4; ++i)
            {
                const size_t j = size_t(4 * p + i);
                // With six layers, pass 1 binds layers 4 and 5 and clears its places 2 and 3. The
                // |= does not short-circuit, so BindLayer runs for each place whatever the ones
                // before returned.
                normalMaps |= BindLayer(n, material, i, j < layers.size() ? &layers[j] : nullptr, size);
            }
            if (normalMaps)
            {
                if (!material.IsKeywordEnabled(kNormalMapKeyword))
                    material.EnableKeyword(kNormalMapKeyword);
            }
            else if (material.IsKeywordEnabled(kNormalMapKeyword))
                material.DisableKeyword(kNormalMapKeyword);
        }
        if (legacySpecular)
            ApplyLegacySpecular(n, material, m_Specular, m_Shininess);
    }
}

void SplatMaterials::UpdateBaseMapMaterials(Material* templateMaterial, bool legacySpecular)
{
    const SplatPropertyNames n = Names();
    TerrainData* data = m_TerrainData;
    Material*& slot = m_Materials[kBaseMapSlot];
    if (data == nullptr || m_BaseMapShader == nullptr)
    {
        DestroySlot(slot);
        return;
    }
    if (slot == nullptr)
        slot = Material::CreateMaterial(*m_BaseMapShader, kTerrainHideFlags);
    if (slot == nullptr)
        return;
    Material& material = *slot;
    // One splat pass with a metallic property is enough to choose the metallic texture name;
    // otherwise the specular name is used for the same map.
    const FastPropertyName specularName = ContainsProperty(m_Materials, n.metallic[0]) ? n.metallicTex : n.specularTex;
    if (templateMaterial != nullptr)
    {
        material.CopyPropertiesFromMaterial(*templateMaterial);
        // After the copy the saved sheet is given entries for the two textures bound below, since
        // the template need not have them.
        TavloPropertySheet& saved = material.GetWritableSavedProperties();
        saved.m_TexEnvs.emplace(n.mainTex, TavloPropertySheet::TavloTexEnv());
        saved.m_TexEnvs.emplace(specularName, TavloPropertySheet::TavloTexEnv());
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    if (material.HasProperty(n.mainTex))
        material.SetTexture(n.mainTex, splats.GetBasemap());
    if (material.HasProperty(specularName))
        material.SetTexture(specularName, splats.GetSpecularMetallicMap());
    if (legacySpecular)
        ApplyLegacySpecular(n, material, m_Specular, m_Shininess);
}

void SplatMaterials::GetMaterials(dynamic_array<Material*>& out) const
{
    // Adds to the list without clearing it. The pointers stay owned here and are dead once the
    // materials are destroyed or made anew.
    for (int p = 0; p < kMaxSplatPasses; ++p)
    {
        if (m_Materials[p] == nullptr)
            break;
        out.push_back(m_Materials[p]);
    }
}

bool SplatMaterials::HasSmoothness() const
{
    return ContainsProperty(m_Materials, FastPropertyName("_Smoothness0"));
}

bool SplatMaterials::HasMetallic() const
{
    return ContainsProperty(m_Materials, FastPropertyName("_Metallic0"));
}

bool SplatMaterials::HasSpecular() const
{
    return ContainsProperty(m_Materials, FastPropertyName("_Specular0"));
}
