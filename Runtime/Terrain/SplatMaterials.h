#pragma once
// The materials a terrain's patches are drawn with: one splat pass per alpha map (at most eight)
// for patches near the camera, each blending four layers, and one base-map material for far ones,
// created hidden and unsaved. The first pass uses a template material's shader when one is given,
// else the first name of the shader set; the add-pass and base-map shaders are that shader's
// "AddPassShader" and "BaseMapShader" dependencies, else the set's names, else "Diffuse" (with an
// error). A template's properties are copied in when it changes (its CRC), and a change of its
// shader makes every material anew. Pass p takes alpha map p ("_Control") and layers 4p ... 4p + 3
// ("_Splat0" ... "_Splat3" tiled over the terrain's size, their normal maps, specular, metallic and
// smoothness) where it has those properties, and draws after the passes before it; the base-map
// material takes the data's base map ("_MainTex") and its specular/metallic map. Owned by a
// registered Terrain. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Shader;
class TerrainData;

class SplatMaterials
{
public:
    static constexpr int kMaxSplatPasses = 8;
    static constexpr int kBaseMapSlot = kMaxSplatPasses;

    // Shader sets: first pass, add pass, base map.
    static const char* const kStandardShaders[3];
    static const char* const kLegacyDiffuseShaders[3];
    static const char* const kLegacySpecularShaders[3];

    // shaderNames: one of the sets above (kept by address).
    SplatMaterials(PPtr<TerrainData> data, PPtr<Material> templateMaterial, const char* const* shaderNames,
                   const ColorRGBA32& specular, float shininess);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void SetTerrainData(PPtr<TerrainData> data);
    // A different template or set makes the materials anew.
    void SetTemplateMaterial(PPtr<Material> templateMaterial, const char* const* shaderNames);
    // The legacy specular colour ("_SpecColor", each byte / 255) and shininess ("_Shininess") of
    // every material that has them, unless a template gives the materials their values.
    void SetSpecular(const ColorRGBA32& specular, float shininess);

    void LoadSplatShaders();
    // Brings every material up to date with the template and the data (bindings each call).
    void UpdateMaterials();
    // templateMaterial: copied in when given (it changed); legacySpecular: no template is in use.
    void UpdateSplatMaterials(Material* templateMaterial, bool legacySpecular);
    void UpdateBaseMapMaterials(Material* templateMaterial, bool legacySpecular);

    // Appends the splat passes, from the first up to the first missing one.
    void GetMaterials(dynamic_array<Material*>& out) const;
    Material* GetSplatBaseMaterial() const { return m_Materials[kBaseMapSlot]; }
    bool HasSmoothness() const;
    bool HasMetallic() const;
    bool HasSpecular() const;
    void DestroyMaterials();

    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }

private:
    PPtr<TerrainData> m_TerrainData;
    PPtr<Material> m_TemplateMaterial;
    uint32_t m_TemplateCRC = 0xFFFFFFFFu;
    int m_TemplateShader = 0;
    const char* const* m_ShaderNames;
    ColorRGBA32 m_Specular;
    float m_Shininess;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_Materials[kMaxSplatPasses + 1] = {};
};
