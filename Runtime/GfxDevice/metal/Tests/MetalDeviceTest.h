#pragma once
// The Metal device tests' fixture: a device over the stand-in with the shell installed, and the
// plug-in events and target set-ups its tests share.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginEventHooks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestQuad.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace metal
{
// Pairs of device type and event type, in call order; one list for the whole program, so the
// fixture empties it before each test.
inline std::vector<std::pair<int, int>> s_PluginEvents;

inline void RecordPluginEvent(void*, int deviceType, int eventType)
{
    s_PluginEvents.emplace_back(deviceType, eventType);
}

// A Metal device over the stand-in, with the shell installed, the capability record and the
// plug-in hooks restored afterwards.
class MetalDeviceTest : public testing::Test
{
protected:
    MetalDeviceTest()
        : m_Shell(&m_Gpu, 640, 480), m_SavedCaps(GetGraphicsCaps()), m_SavedHooks(GetGfxDevicePluginHooks())
    {
        // The shell goes in before Device() can be called; the caps and hooks were already copied
        // in the initialiser list, before anything here changes them.
        SetMetalShell(&m_Shell);
        GfxDevicePluginHooks hooks;
        hooks.setGraphicsDevice = &RecordPluginEvent;
        SetGfxDevicePluginHooks(hooks);
        s_PluginEvents.clear();
    }
    ~MetalDeviceTest() override
    {
        DestroyDevice();
        m_Gpu.WaitForIdle();
        SetMetalShell(nullptr);
        SetGfxDevicePluginHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
    }

    GfxDeviceMetal& Device()
    {
        // Made on the first call and kept, so a test can still change the caps or the hooks before
        // it asks for the device.
        if (m_Device == nullptr)
            m_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        EXPECT_NE(m_Device, nullptr);
        return *m_Device;
    }
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    // A surface backed by stand-in textures.
    RenderSurfaceMetal& Surface(int width, int height, int dim = kTexDim2D, int samples = 1, bool resolve = false)
    {
        // A deque keeps references to earlier elements valid as it grows at the end, so a test can
        // hold several of these surfaces at once.
        m_Surfaces.emplace_back();
        RenderSurfaceMetal& surface = m_Surfaces.back();
        surface.width = width;
        surface.height = height;
        surface.dim = dim;
        surface.samples = samples;
        surface.mipCount = 4;
        surface.colorSurface = true;
        surface.texture = m_Gpu.NewTexture(width, height);
        if (resolve)
            surface.resolveTexture = m_Gpu.NewTexture(width, height);
        return surface;
    }

    // A surface over a texture of a pixel format whose pixels the stand-in holds; its texture is
    // released with ReleaseFormattedSurfaces.
    RenderSurfaceMetal& FormattedSurface(int width, int height, int format)
    {
        TextureDescriptor descriptor;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.pixelFormat = format;
        descriptor.usage = kTextureUsageRenderTarget | kTextureUsageShaderRead;
        RenderSurfaceMetal& surface = Surface(width, height);
        surface.texture = m_Gpu.NewTexture(descriptor);
        surface.pixelFormat = uint64_t(format);
        m_FormattedTextures.push_back(surface.texture);
        return surface;
    }
    void ReleaseFormattedSurfaces()
    {
        // The destructor does not do this, so a test that uses FormattedSurface calls it itself.
        for (TextureHandle texture : m_FormattedTextures)
            m_Gpu.ReleaseTexture(texture);
        m_FormattedTextures.clear();
    }
    // Writes pixel (x, y) (top down) of a 4-byte texture as (10 y, x, 7, 255).
    void WriteNumberedRows(TextureHandle texture, int width, int height)
    {
        std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < rows.size(); i += 4)
        {
            // i / 4 is the pixel's index: at width 4, byte 24 is pixel 6, so row 1, column 2,
            // written as (10, 2, 7, 255). Values wrap at 256, so row 26 would be written as 4.
            rows[i] = uint8_t(i / 4 / size_t(width) * 10);
            rows[i + 1] = uint8_t(i / 4 % size_t(width));
            rows[i + 2] = 7;
            rows[i + 3] = 255;
        }
        Region all;
        all.width = width;
        all.height = height;
        m_Gpu.ReplaceRegion(texture, all, 0, 0, rows.data(), size_t(width) * 4, 0);
    }

    // Declared before m_Shell, which is built with its address and is destroyed before it.
    StandInMetal m_Gpu;
    StandInShell m_Shell;
    std::vector<TextureHandle> m_FormattedTextures;
    GraphicsCaps m_SavedCaps;
    GfxDevicePluginHooks m_SavedHooks;
    GfxDeviceMetal* m_Device = nullptr;
    std::deque<RenderSurfaceMetal> m_Surfaces;
};

inline GfxRenderTargetSetup TargetSetup(RenderSurfaceMetal& color, RenderSurfaceMetal* depth = nullptr)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&color);
    // With no depth surface this is a handle made from null, and the set-up has colour only.
    setup.depth = RenderSurfaceHandle(depth);
    setup.colorCount = 1;
    return setup;
}
} // namespace metal
