/*
 * Serves requests for temporary textures from two containers: a map of taken textures and a list
 * of free ones in order of release. A request is first resolved to concrete values (default
 * formats, viewport-relative sizes, sRGB), and those values are the key that is compared with the
 * free list; a miss produces a new object. The key travels with the texture from map to list and
 * back, so matching never has to query the texture. GarbageCollectFrames moves the frame counter
 * that stamps releases, so the age of a free texture counts collections.
 */
#include "Runtime/Textures/RenderBufferManager.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;
// Hide, do not save, do not unload: the pool decides when its textures go.
const int kTempBufferHideFlags = 61;
// What code that creates an object and then awakes it passes.
const AwakeFromLoadMode kAwakeCreatedFromCode = 4;

// x & (x - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero would pass
// that test, hence the check for a positive value.
bool IsPowerOfTwoSide(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}

int RelativeExtent(int requested, int viewportExtent)
{
    return requested < 0 ? viewportExtent / -requested : viewportExtent;
}
} // namespace

void RenderBufferManager::InitRenderBufferManager()
{
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = TAVLO_NEW(RenderBufferManager, kMemRenderer)();
}

void RenderBufferManager::CleanupRenderBufferManager()
{
    // The null pointer turns later GarbageCollect calls into no-ops and lets
    // InitRenderBufferManager build a new pool.
    TAVLO_DELETE(gRenderBufferManager, kMemRenderer);
    gRenderBufferManager = nullptr;
}

void RenderBufferManager::GarbageCollect(int framesDelay)
{
    if (gRenderBufferManager != nullptr)
        gRenderBufferManager->GarbageCollectFrames(framesDelay);
}

RenderBufferManager& GetRenderBufferManager()
{
    // Valid only between InitRenderBufferManager and CleanupRenderBufferManager; code that may run
    // outside that span tests GetRenderBufferManagerPtr instead.
    return *gRenderBufferManager;
}

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return gRenderBufferManager;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  uint32_t flags, int readWrite, int vrUsage, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    // Defaults are resolved before matching, so a request for the default format and one naming
    // the same format outright share textures.
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRTFormat();
    else if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    const bool sRGB = readWrite != 1 && GetActiveColorSpace() == 1 && colorFormat != device.GetDefaultHDRRTFormat();
    const bool cube = (flags & kRBCubemap) != 0;

    if (width < 1 || height < 1)
    {
        RectInt viewport;
        const RenderTexture::CameraHooks& hooks = RenderTexture::GetCameraHooks();
        if (cube || hooks.currentCameraViewport == nullptr || !hooks.currentCameraViewport(viewport))
            return nullptr;
        // One side below 1 makes both relative: 256 x -2 in a 1920 x 1080 viewport becomes 1920 x
        // 540, as the positive width also takes the whole extent.
        width = RelativeExtent(width, viewport.width);
        height = RelativeExtent(height, viewport.height);
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;
    if (cube && (width != height || !IsPowerOfTwoSide(width)))
        return nullptr;

    RenderTextureParameters parameters;
    parameters.depthFormat = depthFormat;
    parameters.colorFormat = colorFormat;
    parameters.dimension = cube ? kTexDimCUBE : kTexDim2D;
    parameters.sRGB = sRGB;
    parameters.vrUsage = vrUsage;
    parameters.antiAliasing = antiAliasing;
    parameters.depthResolve = (flags & kRBDepthResolve) != 0;
    parameters.width = width;
    parameters.height = height;
    // The filter sees the resolved request and runs before either container changes, so a refusal
    // leaves the pool as it was.
    if (m_RequestFilter != nullptr && !m_RequestFilter(parameters, m_RequestFilterUser))
        return nullptr;

    const bool onDemand = (flags & kRBCreatedOnDemand) != 0;
    for (std::list<FreeEntry>::iterator entry = m_FreeTextures.begin(); entry != m_FreeTextures.end(); ++entry)
    {
        if (!IsReusableWithParameters(*entry, parameters))
            continue;
        RenderTexture* texture = entry->texture;
        // The entry is read before the erase that invalidates it.
        m_TakenTextures[entry->texture] = parameters;
        m_FreeTextures.erase(entry);
        // Sampler settings are not part of the key, so whatever the last borrower set is put back
        // to the pool's defaults here.
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = 1;
        texture->GetSettings().m_Aniso = 0;
        texture->ApplySettings();
        texture->SetMarkSurfacesOnCreate(onDemand);
        if (onDemand)
            texture->DiscardContents();
        // A past borrower may have left the vertical texel size negative.
        texture->CorrectVerticalTexelSize(true);
        return texture;
    }

    ++m_TempBufferCounter;
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_TempBufferCounter, width, height);
    texture->SetName(name);
    texture->SetWidth(width);
    texture->SetHeight(height);
    // The format goes before the sRGB mode, because SetSRGBReadWrite compares the stored format
    // with the HDR default.
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(parameters.dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetVRUsage(vrUsage);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthResolveSurfaceFlag(parameters.depthResolve);
    // Awaking comes before Create: it clamps the sizes and links the texture into the live list.
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    if (!onDemand)
        texture->Create();
    m_TakenTextures[PPtr<RenderTexture>(texture)] = parameters;
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const std::map<PPtr<RenderTexture>, RenderTextureParameters>::iterator taken =
        m_TakenTextures.find(PPtr<RenderTexture>(texture));
    // A second release of the same texture ends here too, since the first one took it out of the
    // map.
    if (taken == m_TakenTextures.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          texture->GetInstanceID());
        return;
    }
    m_FreeTextures.push_back(FreeEntry{m_CurrentFrame, taken->first, taken->second});
    m_TakenTextures.erase(taken);
}

void RenderBufferManager::GarbageCollectFrames(int framesDelay)
{
    ++m_CurrentFrame;
    for (std::list<FreeEntry>::iterator entry = m_FreeTextures.begin(); entry != m_FreeTextures.end();)
    {
        // With a delay of 2, a texture released at frame 10 has age 2 at frame 12 and stays; at
        // frame 13 its age is 3 and it goes.
        const int age = m_CurrentFrame - entry->releaseFrame;
        if (age > framesDelay || age < 0)
        {
            DestroySingleObject(entry->texture);
            entry = m_FreeTextures.erase(entry);
        }
        else
            ++entry;
    }
}

void RenderBufferManager::Cleanup()
{
    // Borrowed textures are destroyed as well, so their holders must have dropped them by now.
    for (const auto& taken : m_TakenTextures)
        DestroySingleObject(taken.first);
    for (const FreeEntry& entry : m_FreeTextures)
        DestroySingleObject(entry.texture);
    m_TakenTextures.clear();
    m_FreeTextures.clear();
}

bool RenderBufferManager::IsReusableWithParameters(const FreeEntry& entry, const RenderTextureParameters& parameters)
{
    // The object may have been destroyed elsewhere while it lay in the list; such an entry is
    // passed over until its age removes it.
    if (entry.texture.GetInstanceID() == 0 || static_cast<RenderTexture*>(entry.texture) == nullptr)
        return false;
    return entry.parameters == parameters;
}
