#pragma once
// The materials a terrain's patches are drawn with: one first-pass material for patches near the
// camera and one base-map material for far ones, created hidden and unsaved from the shaders found
// by name ("Nature/Terrain/Diffuse" near, "Diffuse" far, "Diffuse" also standing in for a missing
// near shader with an error). Owned by a registered Terrain. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"

class Material;

class SplatMaterials
{
public:
    SplatMaterials() = default;
    ~SplatMaterials() { DestroyMaterials(); }
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    // Makes missing materials; a material that cannot be made stays null.
    void UpdateMaterials();
    // Appends the splat materials (the first pass only for now).
    void GetMaterials(dynamic_array<Material*>& out) const;
    Material* GetSplatBaseMaterial() const { return m_BaseMap; }
    void DestroyMaterials();

private:
    Material* m_FirstPass = nullptr;
    Material* m_BaseMap = nullptr;
    bool m_ReportedMissing = false;
};
