#pragma once
// Material's stored form, included by Material.h.
#include <map>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Shaders/ShaderTags.h"

class Shader;

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    if (transfer.IsWriting())
        AddDefaultShaderPropertiesToSavedProperties();
    Super::Transfer(transfer);
    PPtr<Shader> shader(m_Shader);
    transfer.Transfer(shader, "m_Shader");
    m_Shader = shader.GetInstanceID();
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    // Tags travel as names; the map orders them byte-wise.
    std::map<TavloStr, TavloStr> tags;
    if (transfer.IsWriting() && m_SharedMaterialData != nullptr)
        for (const auto& [tag, value] : m_SharedMaterialData->overrideTags)
        {
            const std::string tagName = shadertag::GetShaderTagName(tag);
            const std::string valueName = shadertag::GetShaderTagName(value);
            tags.emplace(TavloStr(tagName.c_str()), TavloStr(valueName.c_str()));
        }
    transfer.Transfer(tags, "stringTagMap");
    if (transfer.IsReading())
    {
        // The stored map replaces every override, even when the field is absent; an empty value
        // is a value like any other here.
        CreateSharedDataIfNeeded();
        UnshareMaterialData();
        m_SharedMaterialData->overrideTags.clear();
        for (const auto& [tag, value] : tags)
            SetOverrideTag(shadertag::GetShaderTagID(tag.c_str()), shadertag::GetShaderTagID(value.c_str()));
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
