#include "Runtime/Cameras/ImageFilters.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
bool SameFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.component == b.component && a.callback == b.callback;
}

void EraseFilter(dynamic_array<ImageFilter>& chain, const ImageFilter& filter)
{
    for (size_t i = chain.size(); i-- > 0;)
        if (SameFilter(chain[i], filter))
            chain.erase(chain.begin() + i);
}

bool SupportsImageFilters()
{
    return GetGraphicsCaps().npotRT != 0;
}

// A temporary of the current camera's pixel size; null when the pool refuses.
RenderTexture* GetCameraSizedTemporary(int depthFormat, bool hdr, int antiAliasing)
{
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    if (manager == nullptr || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const int format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    RenderTexture* texture = manager->GetTempBuffer(-1, -1, depthFormat, format, 0, 0, 0, antiAliasing);
    if (texture != nullptr)
    {
        texture->CorrectVerticalTexelSize(true);
        texture->SetName("ImageEffects Temp");
    }
    return texture;
}

void ReleaseTemporary(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->ReleaseTempBuffer(texture);
    texture = nullptr;
}
} // namespace

ImageFilters::ImageFilters() : m_OpaqueFilters(kMemRenderer), m_FinalFilters(kMemRenderer)
{
}

ImageFilters::~ImageFilters()
{
    ReleaseTargets();
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    RemoveImageFilter(filter);
    (filter.afterOpaque ? m_OpaqueFilters : m_FinalFilters).push_back(filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    EraseFilter(m_OpaqueFilters, filter);
    EraseFilter(m_FinalFilters, filter);
}

void ImageFilters::Prepare(bool renderIntoTexture, bool hdr, int antiAliasing)
{
    if (m_OpaqueFilters.empty() && m_FinalFilters.empty() && !renderIntoTexture)
        return;
    if (!SupportsImageFilters())
    {
        static bool s_ErrorShown = false;
        if (!s_ErrorShown)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_ErrorShown = true;
        return;
    }
    // A render that stopped early still holds last frame's pair.
    ReleaseTargets();
    m_TargetBeforeOpaque = GetCameraSizedTemporary(kDepthFormat24, hdr, antiAliasing);
    for (const ImageFilter& filter : m_OpaqueFilters)
        if (filter.transformsToLDR)
            hdr = false;
    m_TargetAfterOpaque = GetCameraSizedTemporary(kDepthFormatNone, hdr, antiAliasing);
}

RenderTexture* ImageFilters::GetTargetAfterOpaque(bool renderIntoTexture, bool usesScreen) const
{
    if (!m_OpaqueFilters.empty() && (renderIntoTexture || (!m_FinalFilters.empty() && !usesScreen)))
        return m_TargetAfterOpaque;
    return m_TargetBeforeOpaque;
}

void ImageFilters::DoRender(ShaderPassContext& pass, RenderTexture* destination, bool renderIntoTexture,
                            bool opaquePass, bool usesScreen, bool)
{
    if (!SupportsImageFilters())
        return;
    m_TargetFinal = RenderTexture::GetActive(0);
    RenderTexture* source = opaquePass ? m_TargetBeforeOpaque : GetTargetAfterOpaque(renderIntoTexture, usesScreen);
    const dynamic_array<ImageFilter>& chain = opaquePass ? m_OpaqueFilters : m_FinalFilters;
    if (!opaquePass && chain.empty() && renderIntoTexture && source != nullptr)
    {
        // The camera drew into an intermediate texture: its image goes to the real target.
        Blit(pass, source, destination);
        m_TargetFinal = destination;
    }
    if (opaquePass)
        return;
    if (m_TargetFinal == m_TargetAfterOpaque)
        m_TargetFinal = nullptr;
    ReleaseTargets();
}

void ImageFilters::ReleaseTargets()
{
    ReleaseTemporary(m_TargetBeforeOpaque);
    ReleaseTemporary(m_TargetAfterOpaque);
}

void ImageFilters::Blit(ShaderPassContext&, RenderTexture* source, RenderTexture* destination)
{
    if (source == nullptr || source == destination || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture::EnsureRenderTextureIsCreated(source);
    RenderSurfaceHandle target = device.GetBackBufferColorSurface();
    if (destination != nullptr)
    {
        RenderTexture::EnsureRenderTextureIsCreated(destination);
        target = destination->GetColorSurfaceHandle();
    }
    if (source->GetColorSurfaceHandle().IsValid() && target.IsValid())
        device.ResolveColorSurface(source->GetColorSurfaceHandle(), target);
    // Drawing goes on in the destination, as after any blit.
    RenderTexture::SetActive(destination);
}
