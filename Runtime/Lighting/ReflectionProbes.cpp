#include "Runtime/Lighting/ReflectionProbes.h"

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
