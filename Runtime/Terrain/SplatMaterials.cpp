#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Hidden, not saved, not editable, kept through the unloading of unused assets.
constexpr int kTerrainHideFlags = 61;
} // namespace

void SplatMaterials::SetTemplateMaterial(PPtr<Material> templateMaterial)
{
    if (templateMaterial.GetInstanceID() == m_Template.GetInstanceID())
        return;
    m_Template = templateMaterial;
    DestroyMaterials();
}

void SplatMaterials::UpdateMaterials()
{
    if (m_FirstPass != nullptr && m_BaseMap != nullptr)
        return;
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
