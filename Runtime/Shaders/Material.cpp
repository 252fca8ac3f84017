#include "Runtime/Shaders/Material.h"

#include <cstring>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS(Material, "Material", "", 21, kClassNone);

namespace
{
int s_CachedPassResetCount = 0;
} // namespace

void Material::ResetAllMaterialsCachedPasses()
{
    ++s_CachedPassResetCount;
}

int Material::GetResetAllMaterialsCachedPassesCount()
{
    return s_CachedPassResetCount;
}

Material* Material::CreateMaterial(Shader& shader, int hideFlags)
{
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->m_Shader = shader.GetInstanceID();
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    return material;
}

Shader* Material::GetShader() const
{
    return dynamic_pptr_cast<Shader>(PPtrDetail::InstanceIDToObject(m_Shader));
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
}

void Material::SetTexture(const char* property, Texture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    for (auto& entry : m_Textures)
        if (strcmp(entry.first, property) == 0)
        {
            entry.second = id;
            return;
        }
    m_Textures.emplace_back(property, id);
}

Texture* Material::GetTexture(const char* property) const
{
    for (const auto& entry : m_Textures)
        if (strcmp(entry.first, property) == 0)
            return dynamic_pptr_cast<Texture>(PPtrDetail::InstanceIDToObject(entry.second));
    return nullptr;
}

const ChannelAssigns* Material::SetPassSlow(int pass, ShaderPassContext&)
{
    m_LastSetPass = pass;
    ++m_SetPassCount;
    return &m_Channels;
}
