#include "Runtime/Lighting/ReflectionProbes.h"

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
}

void ReflectionProbes::InitializeClass()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = new ReflectionProbes();
}

void ReflectionProbes::CleanupClass()
{
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
}

void ReflectionProbes::SetDefaultTexture(int textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    ++m_SetDefaultCount;
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

Texture* ReflectionProbe::GetTexture() const
{
    return m_TextureInstanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(m_TextureInstanceID)) : nullptr;
}

Texture* ReflectionProbes::GetDefaultTexture(bool& isBlack) const
{
    Texture* texture = m_DefaultTexture != 0 ? static_cast<Texture*>(PPtr<Texture>(m_DefaultTexture)) : nullptr;
    isBlack = texture == nullptr;
    return texture;
}
