#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Player/Plugins.h"

GfxDevice::GfxDevice() = default;

GfxDevice::~GfxDevice() = default;

void GfxDevice::InvalidateState()
{
    // The base caches no state yet; the backends forget theirs in their own overrides.
}

void GfxDevice::InsertCustomMarker(int eventID)
{
    PluginsRenderMarker(eventID);
}

void GfxDevice::InsertCustomMarkerCallback(void (*callback)(int), int eventID)
{
    if (callback == nullptr)
        return;
    BeforePluginRender();
    callback(eventID);
    AfterPluginRender();
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    const size_t size = RenderSurfaceStructMemorySize(colorSurface);
    void* memory = TAVLO_MALLOC_ALIGNED(
        kMemGfxDevice, size < sizeof(RenderSurfaceBase) ? sizeof(RenderSurfaceBase) : size, alignof(RenderSurfaceBase));
    memset(memory, 0, size < sizeof(RenderSurfaceBase) ? sizeof(RenderSurfaceBase) : size);
    RenderSurfaceBase* surface = new (memory) RenderSurfaceBase();
    surface->colorSurface = colorSurface;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        TAVLO_FREE(kMemGfxDevice, surface);
}

RenderSurfaceBase* GfxDevice::CloneRenderSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    RenderSurfaceBase* clone = AllocRenderSurface(surface->colorSurface);
    memcpy(static_cast<void*>(clone), surface, RenderSurfaceStructMemorySize(surface->colorSurface));
    return clone;
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(uint32_t textureID, int width, int height, int samples,
                                                        int depth, int dimension, int format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples > 0 ? samples : 1;
    surface->depth = depth;
    surface->dim = dimension;
    surface->createFlags = createFlags;
    if (!CreateColorRenderSurfacePlatform(surface, format))
    {
        DeallocRenderSurface(surface);
        return RenderSurfaceHandle();
    }
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(uint32_t textureID, int width, int height, int samples,
                                                        int dimension, int depthFormat, uint32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples > 0 ? samples : 1;
    surface->dim = dimension;
    surface->createFlags = createFlags;
    if (!CreateDepthRenderSurfacePlatform(surface, depthFormat))
    {
        DeallocRenderSurface(surface);
        return RenderSurfaceHandle();
    }
    return RenderSurfaceHandle(surface);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    if (!handle.IsValid() || handle.object->backBuffer)
        return;
    DestroyRenderSurfacePlatform(handle.object);
    DeallocRenderSurface(handle.object);
    handle = RenderSurfaceHandle();
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr && m_BackBufferColor.IsValid())
    {
        memcpy(static_cast<void*>(m_BackBufferColor.object), color, RenderSurfaceStructMemorySize(true));
        m_BackBufferColor.object->backBuffer = true;
    }
    if (depth != nullptr && m_BackBufferDepth.IsValid())
    {
        memcpy(static_cast<void*>(m_BackBufferDepth.object), depth, RenderSurfaceStructMemorySize(false));
        m_BackBufferDepth.object->backBuffer = true;
    }
}

void GfxDevice::SetBackBufferSize(int width, int height, int, int, int, int samples)
{
    m_BackBufferWidth = width;
    m_BackBufferHeight = height;
    if (m_BackBufferColor.IsValid())
    {
        m_BackBufferColor.object->width = width;
        m_BackBufferColor.object->height = height;
        m_BackBufferColor.object->samples = samples > 0 ? samples : 1;
    }
    if (m_BackBufferDepth.IsValid())
    {
        m_BackBufferDepth.object->width = width;
        m_BackBufferDepth.object->height = height;
        m_BackBufferDepth.object->samples = samples > 0 ? samples : 1;
    }
}
