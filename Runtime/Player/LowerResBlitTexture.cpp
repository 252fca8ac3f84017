#include "Runtime/Player/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

void LowerResBlitTexture::MainThreadCleanup()
{
    // The map belongs to the thread of the real device: a device behind a render thread takes the
    // identifier out there, in order with what it was drawing.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->UnregisterNativeTexture(m_TexID);
    else
        TextureIdMap::Remove(m_TexID);
    Texture::MainThreadCleanup();
}
