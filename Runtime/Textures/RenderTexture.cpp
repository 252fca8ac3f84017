#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
std::vector<RenderTexture*>& AllRenderTextures()
{
    static std::vector<RenderTexture*> s_All;
    return s_All;
}
RenderTexture* s_Active = nullptr;
} // namespace

RenderTexture::RenderTexture()
{
    AllRenderTextures().push_back(this);
}

RenderTexture::~RenderTexture()
{
    if (s_Active == this)
        s_Active = nullptr;
    std::vector<RenderTexture*>& all = AllRenderTextures();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void RenderTexture::ReleaseAll()
{
    for (RenderTexture* texture : AllRenderTextures())
    {
        if (texture == s_Active)
        {
            ErrorString("Releasing render texture that is set to be RenderTexture.active!");
            SetActive(nullptr);
        }
        texture->Release();
    }
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, int depthSlice, unsigned flags)
{
    s_Active = texture;
    if (texture != nullptr || !IsGfxDevice())
        return true;
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
    return true;
}

RenderTexture* RenderTexture::GetActive()
{
    return s_Active;
}
