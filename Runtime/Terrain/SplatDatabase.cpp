#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/Textures/Texture.h"

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return m_AlphaTextures[size_t(index)];
}
