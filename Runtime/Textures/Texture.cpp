#include "Runtime/Textures/Texture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

TAVLO_IMPLEMENT_CLASS(Texture, "Texture", "", 27, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(Texture2D, "Texture2D", "", 28, kClassNone);

namespace
{
int s_AnisoMode = 0;
int s_MasterTextureLimit = 0;
int s_ChangeCount = 0;
int s_AnisoMin = 1;
int s_AnisoMax = 16;
} // namespace

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // Identifiers come from the device's process-wide counter; a texture made before any device
    // exists (loading, tests) takes the next one all the same.
    GfxDevice* device = GetUncheckedGfxDevice();
    m_TexID = device != nullptr ? device->CreateTextureID() : GfxDevice::NextTextureID();
}

Texture::~Texture()
{
    ThreadedCleanup();
}

void Texture::SetAnisoLimit(int mode)
{
    if (mode == s_AnisoMode)
        return;
    s_AnisoMode = mode;
    ++s_ChangeCount;
}

int Texture::GetAnisoLimit()
{
    return s_AnisoMode;
}

void Texture::SetMasterTextureLimit(int limit, bool)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    ++s_ChangeCount;
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

int Texture::GetGlobalSettingsChangeCount()
{
    return s_ChangeCount;
}

void Texture::ResetGlobalSettings()
{
    s_AnisoMode = 0;
    s_MasterTextureLimit = 0;
}

void TextureSettings::SetAnisoLimits(int minAniso, int maxAniso)
{
    s_AnisoMin = minAniso;
    s_AnisoMax = maxAniso;
}

void TextureSettings::GetAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = s_AnisoMin;
    maxAniso = s_AnisoMax;
}

void Texture2D::InitTexture(int width, int height, int mipCount)
{
    m_Width = width > 0 ? width : 0;
    m_Height = height > 0 ? height : 0;
    m_MipCount = mipCount > 1 ? mipCount : 1;
    if (m_ReadablePixels.size() != size_t(m_Width) * size_t(m_Height) * 4)
        m_ReadablePixels.clear();
}

void Texture2D::SetPixelsBGRA32(int width, int height, const uint8_t* pixels)
{
    InitTexture(width, height, 1);
    const size_t size = size_t(m_Width) * size_t(m_Height) * 4;
    m_ReadablePixels.assign(pixels, pixels + (pixels != nullptr ? size : 0));
}

bool Texture2D::ReadPixelsBGRA32(std::vector<uint8_t>& pixels) const
{
    if (m_ReadablePixels.empty())
        return false;
    pixels = m_ReadablePixels;
    return true;
}
