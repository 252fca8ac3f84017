#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class MetalSurfaceTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Metal.devices = {StandInMetal::Device{}};
        g_MetalDevice = 1;
    }
    void TearDown() override
    {
        DestroySurface();
        g_MetalDevice = 0;
        g_MetalLayer = 0;
        g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 0;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetPlayerSettingsPtr(nullptr);
        static const char* kNone[] = {"Marrowyn"};
        SetupArgv(1, kNone);
        RuntimeStartupTest::TearDown();
    }
    // The drawable is system x system pixels; the engine asks for the target (0: the drawable's).
    DisplaySurfaceMTL& Build(int system, int target, int samples, int sRGB = 0)
    {
        g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = system;
        MetalSurfaceParams params;
        params.sampleCount = samples;
        params.targetWidth = params.targetHeight = target;
        params.sRGB = sRGB;
        RecreateSurface(params);
        return *g_MetalSurface;
    }
    const StandInMetal::Surface& SurfaceOf(MetalObject handle) { return m_Metal.surfaces.at(handle); }
    StandInMetal m_Metal;
};

class RendererDevice : public NullGfxDevice
{
public:
    explicit RendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

TEST_F(MetalSurfaceTest, TheEngineStartedDeviceIsRecordedAndOnlyMetalBuildsTheSurface)
{
    GfxDevice* saved = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 64;
    RendererDevice openGL(kGfxRendererOpenGLCore);
    SetGfxDevice(&openGL);
    TavloGfxInitedCallback();
    EXPECT_EQ(int(kGfxRendererOpenGLCore), g_Renderer);
    EXPECT_EQ(nullptr, g_MetalSurface);
    RendererDevice metal(kGfxRendererMetal);
    SetGfxDevice(&metal);
    TavloGfxInitedCallback();
    EXPECT_EQ(int(kGfxRendererMetal), g_Renderer);
    ASSERT_NE(nullptr, g_MetalSurface);
    EXPECT_EQ(64, g_MetalSurface->targetWidth);
    SetGfxDevice(saved);
    g_Renderer = kGfxRendererNull;
}

TEST_F(MetalSurfaceTest, TheDeviceFollowsTheLowPowerOption)
{
    struct Case
    {
        std::vector<bool> lowPower;
        bool option;
        MetalObject chosen;
    };
    const Case cases[] = {
        {{true, false}, false, 2}, {{true, false}, true, 1}, {{false, false}, true, 1}, {{}, false, 0},
    };
    for (const Case& c : cases)
    {
        m_Metal.devices.clear();
        for (bool lowPower : c.lowPower)
            m_Metal.devices.push_back(StandInMetal::Device{lowPower, -1});
        static const char* kWith[] = {"Marrowyn", "-force-low-power-device"};
        SetupArgv(c.option ? 2 : 1, kWith);
        EXPECT_EQ(c.chosen, GetMetalDevice()) << c.lowPower.size() << c.option;
    }
}

TEST_F(MetalSurfaceTest, EachSizeAndSampleCountGetsItsTexturesAndFrameSurfaces)
{
    struct Case
    {
        const char* name;
        int system, target, samples, deviceAnswer;
        bool targetColor, aaColor;
        int aaSamples;
        bool blitAtPresent;
    };
    const Case cases[] = {
        {"equal size", 100, 0, 0, -1, false, false, 0, false},
        {"equal size, 4 samples", 100, 100, 4, -1, false, true, 4, false},
        {"scale 2, 4 samples", 200, 100, 4, -1, true, true, 4, true},
        {"8 samples, device silent", 100, 0, 8, -1, false, true, 4, false},
        {"8 samples, device refuses", 100, 0, 8, 4, false, true, 4, false},
        {"8 samples, device agrees", 100, 0, 8, 8, false, true, 8, false},
    };
    for (const Case& c : cases)
    {
        m_Metal.devices = {StandInMetal::Device{false, c.deviceAnswer}};
        DisplaySurfaceMTL& surface = Build(c.system, c.target, c.samples);
        EXPECT_EQ(c.targetColor, surface.targetColor != 0) << c.name;
        EXPECT_EQ(c.aaColor, surface.targetAAColor != 0) << c.name;
        EXPECT_EQ(surface.depth, surface.stencil) << c.name;
        ASSERT_NE(0u, surface.depth) << c.name;
        const StandInMetal::Texture& depth = m_Metal.textures.at(surface.depth);
        EXPECT_EQ(kMetalPixelFormatDepth32FloatStencil8, depth.desc.pixelFormat) << c.name;
        EXPECT_EQ(kMetalStorageModePrivate, depth.desc.storageMode) << c.name;
        if (surface.targetColor != 0)
        {
            const StandInMetal::Texture& color = m_Metal.textures.at(surface.targetColor);
            EXPECT_EQ("targetColorRT", color.label);
            EXPECT_EQ(kMetalStorageModeManaged, color.desc.storageMode);
            EXPECT_EQ(kMetalUsageShaderReadWriteRenderTarget, color.desc.usage);
            EXPECT_EQ(c.target, color.desc.width);
        }
        if (surface.targetAAColor != 0)
        {
            const StandInMetal::Texture& aa = m_Metal.textures.at(surface.targetAAColor);
            EXPECT_EQ("targetAAColorRT", aa.label) << c.name;
            EXPECT_TRUE(aa.desc.multisample) << c.name;
            EXPECT_EQ(c.aaSamples, aa.desc.sampleCount) << c.name;
            EXPECT_EQ(c.aaSamples, depth.desc.sampleCount) << c.name;
            EXPECT_EQ(kMetalUsageRenderTarget, aa.desc.usage) << c.name;
        }

        // One frame: the engine renders into the drawable unless an intermediate target exists.
        const int blits = m_Metal.blits;
        StartFrameRenderingMTL(surface);
        ASSERT_NE(0u, surface.drawableTexture) << c.name;
        EXPECT_EQ(surface.drawableTexture, SurfaceOf(surface.systemColor).texture) << c.name;
        const StandInMetal::Surface& engine = SurfaceOf(surface.engineColor);
        if (c.targetColor)
            EXPECT_EQ(c.aaColor ? surface.targetAAColor : surface.targetColor, engine.texture) << c.name;
        else if (c.aaColor)
        {
            EXPECT_EQ(surface.targetAAColor, engine.texture) << c.name;
            EXPECT_EQ(surface.drawableTexture, engine.resolveOrStencil) << c.name;
        }
        else
            EXPECT_EQ(surface.drawableTexture, engine.texture) << c.name;
        PreparePresentMTL(surface);
        PresentMTL(surface);
        EXPECT_EQ(surface.drawable, m_Metal.presented) << c.name;
        EndFrameRenderingMTL(surface);
        EXPECT_EQ(c.blitAtPresent ? blits + 1 : blits, m_Metal.blits) << c.name;
        EXPECT_EQ(0u, surface.drawable) << c.name;
        DestroySurface();
    }
}

TEST_F(MetalSurfaceTest, SettingsGiveSamplesAndTheColorFormat)
{
    EXPECT_EQ(3, TavloGetDesiredMSAASampleCount(3)); // no quality settings
    EXPECT_EQ(0, TavloGetSRGBRequested());
    QualitySettings quality{kMemBaseObject, kCreateObjectDefault};
    QualitySetting level;
    quality.GetQualitySettingsTable() = {level};
    quality.SetCurrentIndexRaw(0);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, &quality);
    for (const auto& [antiAliasing, samples] : {std::pair{16, 8}, std::pair{-1, 0}, std::pair{4, 4}})
    {
        quality.GetQualitySettingsTable()[0].antiAliasing = antiAliasing;
        EXPECT_EQ(samples, TavloGetDesiredMSAASampleCount(2)) << antiAliasing;
    }
    PlayerSettings settings;
    settings.SetColorSpace(PlayerSettings::kLinearColorSpace);
    SetPlayerSettingsPtr(&settings);
    EXPECT_EQ(1, TavloGetSRGBRequested());
    DisplaySurfaceMTL& surface = Build(200, 100, 0, TavloGetSRGBRequested());
    EXPECT_EQ(kMetalPixelFormatBGRA8UnormSRGB, m_Metal.lastLayerFormat);
    EXPECT_EQ(kMetalPixelFormatBGRA8UnormSRGB, m_Metal.textures.at(surface.targetColor).desc.pixelFormat);
}

TEST_F(MetalSurfaceTest, RebuildsHappenWhenSomethingChangedAndDestroyReleasesEverything)
{
    SetPlayerSettingsPtr(nullptr);
    g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 0;
    m_Metal.drawableWidth = m_Metal.drawableHeight = 0;
    RecreateSurfaceIfNeeded(); // no record: not Metal yet
    EXPECT_EQ(nullptr, g_MetalSurface);
    DisplaySurfaceMTL& surface = Build(100, 0, 0);
    m_Metal.drawableWidth = m_Metal.drawableHeight = 100;
    g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 0; // follow the drawable
    RecreateSurface();
    const MetalObject depth = surface.depth;
    const int configurations = m_Metal.layerConfigurations;
    RecreateSurfaceIfNeeded();
    EXPECT_EQ(depth, surface.depth); // nothing changed: no rebuild
    EXPECT_EQ(configurations, m_Metal.layerConfigurations);
    m_Metal.drawableWidth = 120;
    RecreateSurfaceIfNeeded();
    EXPECT_EQ(120, surface.systemWidth);
    EXPECT_EQ(120, surface.targetWidth);
    EXPECT_NE(depth, surface.depth);

    // No drawable, then a drawable without texture: the handles stay as they were.
    const MetalObject engineColor = surface.engineColor;
    const StandInMetal::Surface before = SurfaceOf(engineColor);
    m_Metal.giveDrawable = false;
    StartFrameRenderingMTL(surface);
    PresentMTL(surface);
    EXPECT_EQ(0, m_Metal.presents);
    m_Metal.giveDrawable = true;
    m_Metal.giveDrawableTexture = false;
    StartFrameRenderingMTL(surface);
    EXPECT_EQ(1, m_Metal.disabledBuffers);
    EXPECT_EQ(before.texture, SurfaceOf(engineColor).texture);
    EndFrameRenderingMTL(surface);

    DestroySurface();
    DestroySurface();
    EXPECT_EQ(nullptr, g_MetalSurface);
    EXPECT_TRUE(m_Metal.surfaces.empty());
    EXPECT_TRUE(m_Metal.textures.empty());
    // Only the layer is left: it stays for the view.
    ASSERT_EQ(1u, m_Metal.live.size());
    EXPECT_EQ(g_MetalLayer, m_Metal.live.begin()->first);
}
} // namespace
