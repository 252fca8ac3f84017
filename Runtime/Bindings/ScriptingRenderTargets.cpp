#include "Runtime/Bindings/ScriptingRenderTargets.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr uint32_t kMaxScriptColorTargets = 8;

RenderTexture* RenderTextureNamed(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return dynamic_pptr_cast<RenderTexture>(Object::IDToPointer(instanceID));
}

// The surface a buffer names, or null when its pointer is none of the surfaces it may name: the
// back buffer's for identifier 0, else those of the live texture of that identifier. Nothing is
// read through the pointer before it is found.
RenderSurfaceBase* TrustedSurface(const ScriptingRenderBuffer& buffer)
{
    RenderSurfaceBase* given = buffer.m_BufferPtr;
    if (given == nullptr)
        return nullptr;
    if (buffer.m_RenderTextureInstanceID == 0)
    {
        if (!IsGfxDevice())
            return nullptr;
        GfxDevice& device = GetGfxDevice();
        return given == device.GetBackBufferColorSurface().object || given == device.GetBackBufferDepthSurface().object
                   ? given
                   : nullptr;
    }
    const RenderTexture* texture = RenderTextureNamed(buffer.m_RenderTextureInstanceID);
    if (texture == nullptr)
        return nullptr;
    return given == texture->GetColorSurfaceHandle().object ||
                   given == texture->GetResolvedColorSurfaceHandle().object ||
                   given == texture->GetDepthSurfaceHandle().object
               ? given
               : nullptr;
}
} // namespace

RenderSurfaceBase* TrustedScriptRenderSurface(const ScriptingRenderBuffer& buffer)
{
    return TrustedSurface(buffer);
}

void CheckRenderBuffersFromScript(uint32_t colorCount, const ScriptingRenderBuffer* colors,
                                  const ScriptingRenderBuffer* depth)
{
    if (colorCount == 0)
        Scripting::RaiseArgumentException(
            "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.");
    const uint32_t count = std::min(colorCount, kMaxScriptColorTargets);
    const RenderSurfaceBase* depthSurface = depth != nullptr ? TrustedSurface(*depth) : nullptr;
    if (depthSurface == nullptr)
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with bad depth RenderBuffer.");
    const RenderSurfaceBase* first = colors != nullptr ? TrustedSurface(colors[0]) : nullptr;
    const bool reference = first != nullptr && first->backBuffer;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceBase* surface = colors != nullptr ? TrustedSurface(colors[i]) : nullptr;
        if (surface == nullptr)
            Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with bad color RenderBuffer.");
        if (surface->backBuffer != reference)
            Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with the color RenderBuffer array "
                                              "having both from-RT and from-Screen RenderBuffers.");
        if (surface->backBuffer != depthSurface->backBuffer)
        {
            if (surface->backBuffer)
                Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with color RenderBuffer from "
                                                  "screen and depth RenderBuffer from RenderTexture");
            Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with depth RenderBuffer from screen "
                                              "and color RenderBuffer from RenderTexture");
        }
    }
}

void SetRenderTargetFromScript(uint64_t colorCount, const ScriptingRenderBuffer* colors,
                               const ScriptingRenderBuffer* depth, int mipLevel, int face, int depthSlice,
                               const int32_t* colorLoadActions, uint32_t colorLoadActionCount,
                               const int32_t* colorStoreActions, uint32_t colorStoreActionCount, int depthLoadAction,
                               int depthStoreAction)
{
    const uint32_t count = uint32_t(std::min<uint64_t>(colorCount, kMaxScriptColorTargets));
    if (count > 0 && (colorLoadActions == nullptr || colorStoreActions == nullptr || colorLoadActionCount < count ||
                      colorStoreActionCount < count))
        Scripting::RaiseArgumentException(
            "Graphics.SetRenderTarget called with fewer load or store actions than color RenderBuffers.");

    RenderTexture* textures[kMaxScriptColorTargets] = {};
    for (uint32_t i = 0; i < count; ++i)
        textures[i] = RenderTextureNamed(colors[i].m_RenderTextureInstanceID);
    if (count == 0 || textures[0] == nullptr || textures[0]->GetColorSurfaceHandle().object == nullptr ||
        textures[0]->GetColorSurfaceHandle().object->backBuffer)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        return;
    }
    GfxRenderTargetSetup setup;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Only surfaces the check found among their textures' are set.
        RenderSurfaceBase* surface = TrustedSurface(colors[i]);
        if (surface == nullptr)
            Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with bad color RenderBuffer.");
        setup.color[i] = RenderSurfaceHandle(surface);
        setup.colorLoadAction[i] = uint8_t(colorLoadActions[i]);
        setup.colorStoreAction[i] = uint8_t(colorStoreActions[i]);
    }
    RenderSurfaceBase* depthSurface = depth != nullptr ? TrustedSurface(*depth) : nullptr;
    if (depthSurface == nullptr)
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget called with bad depth RenderBuffer.");
    setup.depth = RenderSurfaceHandle(depthSurface);
    setup.colorCount = int32_t(count);
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    setup.depthLoadAction = uint8_t(depthLoadAction);
    setup.depthStoreAction = uint8_t(depthStoreAction);
    RenderTexture::SetActive(setup, textures, 0);
}

void SetRenderTargetFromScript(uint64_t colorCount, const ScriptingRenderBuffer* colors,
                               const ScriptingRenderBuffer* depth, int mipLevel, int face, int depthSlice)
{
    const uint32_t count = uint32_t(std::min<uint64_t>(colorCount, kMaxScriptColorTargets));
    int32_t loads[kMaxScriptColorTargets] = {};
    int32_t stores[kMaxScriptColorTargets] = {};
    // The actions are one-shot requests: read and cleared, on trusted surfaces only.
    for (uint32_t i = 0; i < count; ++i)
        if (RenderSurfaceBase* surface = TrustedSurface(colors[i]))
        {
            loads[i] = surface->loadAction;
            stores[i] = surface->storeAction;
            surface->loadAction = surface->storeAction = 0;
        }
    int depthLoad = 0, depthStore = 0;
    if (RenderSurfaceBase* surface = depth != nullptr ? TrustedSurface(*depth) : nullptr)
    {
        depthLoad = surface->loadAction;
        depthStore = surface->storeAction;
        surface->loadAction = surface->storeAction = 0;
    }
    SetRenderTargetFromScript(colorCount, colors, depth, mipLevel, face, depthSlice, loads, count, stores, count,
                              depthLoad, depthStore);
}
