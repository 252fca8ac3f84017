#pragma once
// The materials a terrain's patches are drawn with: one splat pass per alpha map (at most eight)
// for patches near the camera, each blending four layers, and one base-map material for far ones,
// created hidden and unsaved from the shaders found by name ("Nature/Terrain/Diffuse" for the first
// pass, its "AddPassShader" dependency or "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass" for the
// others, "Diffuse" far, "Diffuse" also standing in for a missing splat shader with an error). A
// template material, when given, is copied as the first pass. Pass p takes alpha map p ("_Control")
// and layers 4p ... 4p + 3 ("_Splat0" ... "_Splat3", tiled over the terrain's size) where it has
// those properties, and draws after the passes before it; the base-map material takes the data's
// base map ("_MainTex") and its specular/metallic map. Owned by a registered Terrain. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class TerrainData;

class SplatMaterials
{
public:
    SplatMaterials() = default;
    ~SplatMaterials() { DestroyMaterials(); }
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    static constexpr int kMaxSplatPasses = 8;

    // Makes the passes the data's alpha maps need (a material that cannot be made stays null),
    // destroys those beyond, and binds the layers of data (none without data) to every pass.
    void UpdateMaterials(TerrainData* data);
    // A changed template remakes the materials at the next update.
    void SetTemplateMaterial(PPtr<Material> templateMaterial);
    // The legacy specular colour ("_SpecColor", each byte / 255) and shininess ("_Shininess") of
    // every material that has them, unless a template gives the materials their values.
    void SetSpecular(const ColorRGBA32& specular, float shininess);
    // Appends the splat passes, from the first up to the first missing one.
    void GetMaterials(dynamic_array<Material*>& out) const;
    Material* GetSplatBaseMaterial() const { return m_BaseMap; }
    void DestroyMaterials();

private:
    void UpdateBaseMapMaterial(TerrainData* data);
    void UpdateAddPasses(TerrainData* data);
    void ReportMissingShaders();
    void ApplySpecular();

    PPtr<Material> m_Template;
    Material* m_Passes[kMaxSplatPasses] = {};
    Material* m_BaseMap = nullptr;
    int m_BoundBaseMapID = -1; // the base map bound to the far material; -1 none bound yet
    bool m_ReportedMissing = false;
    ColorRGBA32 m_Specular = ColorRGBA32(127, 127, 127, 255);
    float m_Shininess = 0.078125F;
    bool m_SpecularApplied = false; // every material has the colour and shininess
};
