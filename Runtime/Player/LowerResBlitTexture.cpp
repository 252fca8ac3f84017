#include "Runtime/Player/LowerResBlitTexture.h"

void LowerResBlitTexture::MainThreadCleanup()
{
    if (TextureIdMap::Contains(m_TexID))
        TextureIdMap::Remove(m_TexID);
    Texture::MainThreadCleanup();
}
