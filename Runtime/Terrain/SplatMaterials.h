#pragma once
// The materials a terrain's patches are drawn with: one first-pass material for patches near the
// camera and one base-map material for far ones, created hidden and unsaved from the shaders found
// by name ("Nature/Terrain/Diffuse" near, "Diffuse" far, "Diffuse" also standing in for a missing
// near shader with an error). A template material, when given, is copied as the first pass. The
// first pass takes the terrain data's layer 0 ("_Splat0", tiled over the terrain's size) where it
// has that property; the base-map material takes the data's base map ("_MainTex") and its
// specular/metallic map. Owned by a registered Terrain. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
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

    // Makes missing materials (a material that cannot be made stays null) and binds the layers of
    // data (none without data) to a first pass just made or made for other data.
    void UpdateMaterials(TerrainData* data);
    // A changed template remakes the materials at the next update.
    void SetTemplateMaterial(PPtr<Material> templateMaterial);
    // Appends the splat materials (the first pass only for now).
    void GetMaterials(dynamic_array<Material*>& out) const;
    Material* GetSplatBaseMaterial() const { return m_BaseMap; }
    void DestroyMaterials();

private:
    void UpdateBaseMapMaterial(TerrainData* data);

    PPtr<Material> m_Template;
    Material* m_FirstPass = nullptr;
    Material* m_BaseMap = nullptr;
    int m_BoundDataID = 0;
    int m_BoundBaseMapID = -1; // the base map bound to the far material; -1 none bound yet
    bool m_ReportedMissing = false;
};
