#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class WindowScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 100; }
    int GetHeight() const override { return 100; }
};

ScreenManager* MakePlainScreen()
{
    return new WindowScreen();
}

// The shell over the stand-in platform, whose one device is the validating stand-in of Metal; the
// Metal graphics device is made through the shell as the engine makes it.
class MetalSurfaceTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Metal.devices = {StandInMetal::Device{}};
        m_Metal.gpu = &m_Gpu;
        g_MetalDevice = 1;
        m_SavedFactory = GetScreenManagerFactory();
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakePlainScreen);
        InitScreenManager();
        m_Quality.emplace(kMemBaseObject, kCreateObjectDefault);
        m_Quality->GetQualitySettingsTable() = {QualitySetting()};
        m_Quality->SetCurrentIndexRaw(0);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, &*m_Quality);
        m_Settings.emplace();
        SetPlayerSettingsPtr(&*m_Settings);
        m_SavedDevice = GetUncheckedGfxDevice();
        InstallMetalShell();
        m_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        DestroySurface();
        if (m_Device != nullptr)
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Gpu.WaitForIdle();
        // Every texture the shell and the device made or held was let go.
        EXPECT_EQ(0, m_Gpu.LiveTextures());
        metal::SetMetalShell(nullptr);
        SetGfxDevice(m_SavedDevice);
        g_Renderer = kGfxRendererNull;
        g_MetalBundle = 0;
        g_MetalDevice = 0;
        g_MetalLayer = 0;
        g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 0;
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetPlayerSettingsPtr(nullptr);
        m_Quality.reset();
        m_Settings.reset();
        static const char* kNone[] = {"Marrowyn"};
        SetupArgv(1, kNone);
        RuntimeStartupTest::TearDown();
    }
    // The drawable is system x system pixels and the engine asks for the target (0: the drawable's),
    // as after a move to a display of another scale: the first rebuild makes the record, the second
    // follows the request.
    DisplaySurfaceMTL& Build(int system, int target, int antiAliasing, bool linear = false)
    {
        m_Quality->GetQualitySettingsTable()[0].antiAliasing = antiAliasing;
        m_Settings->SetColorSpace(linear ? PlayerSettings::kLinearColorSpace : PlayerSettings::kGammaColorSpace);
        g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = system;
        TavloGfxInitedCallback();
        g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = target;
        RecreateSurfaceIfNeeded();
        return *g_MetalSurface;
    }
    // One frame of the engine: the drawable taken, the back buffer cleared, presented.
    void Frame()
    {
        m_Device->BeginFrame();
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        m_Device->Clear(7, grey, 1.0f, 0);
        m_Device->EndFrame();
        m_Device->PresentFrame();
        m_Gpu.WaitForIdle();
    }
    metal::StandInMetal m_Gpu;
    StandInMetal m_Metal;
    GfxDeviceMetal* m_Device = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    std::optional<QualitySettings> m_Quality;
    std::optional<PlayerSettings> m_Settings;
};

TEST_F(MetalSurfaceTest, OnlyAMetalDeviceGetsTheSurface)
{
    class OpenGLDevice : public NullGfxDevice
    {
    public:
        OpenGLDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    } openGL;
    g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 64;
    SetGfxDevice(&openGL);
    TavloGfxInitedCallback();
    EXPECT_EQ(int(kGfxRendererOpenGLCore), g_Renderer);
    EXPECT_EQ(nullptr, g_MetalSurface);
    SetGfxDevice(m_Device);
    TavloGfxInitedCallback();
    EXPECT_EQ(int(kGfxRendererMetal), g_Renderer);
    ASSERT_NE(nullptr, g_MetalSurface);
    EXPECT_EQ(64, g_MetalSurface->targetWidth);
    // The device's back buffer is the engine colour buffer, and so is its next frame's.
    m_Device->BeginFrame();
    EXPECT_EQ(64, metal::g_BackBufferColorSurface.width);
    EXPECT_TRUE(metal::g_BackBufferColorSurface.backBuffer);
}

// The device's creation starts the requested size at the main screen's frame, and prints it
// truncated; without a main screen it is 0 x 0 (the surface then follows the drawable).
TEST_F(MetalSurfaceTest, TheRequestedSizeStartsAsTheMainScreensFrame)
{
    struct Case
    {
        bool mainScreen;
        double width, height;
        const char* line;
    };
    const Case cases[] = {{true, 1280.7, 720.9, "Init: screen size 1280x720\n"},
                          {false, 1280.7, 720.9, "Init: screen size 0x0\n"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        m_Metal.mainScreen = c.mainScreen;
        m_Metal.mainScreenWidth = c.width;
        m_Metal.mainScreenHeight = c.height;
        g_MetalSurfaceRequestedSize[0] = g_MetalSurfaceRequestedSize[1] = 64;
        LogCapture log;
        m_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        EXPECT_NE(std::string::npos, log.Text().find(c.line)) << log.Text();
        EXPECT_EQ(c.mainScreen ? c.width : 0.0, g_MetalSurfaceRequestedSize[0]);
        EXPECT_EQ(c.mainScreen ? c.height : 0.0, g_MetalSurfaceRequestedSize[1]);
    }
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
        {{true, false}, false, 2},
        {{true, false}, true, 1},
        {{false, false}, true, 1},
        {{}, false, 0},
    };
    for (const Case& c : cases)
    {
        m_Metal.devices.clear();
        for (bool lowPower : c.lowPower)
            m_Metal.devices.push_back(StandInMetal::Device{lowPower});
        static const char* kWith[] = {"Marrowyn", "-force-low-power-device"};
        SetupArgv(c.option ? 2 : 1, kWith);
        EXPECT_EQ(c.chosen, GetMetalDevice()) << c.lowPower.size() << c.option;
    }
}

TEST_F(MetalSurfaceTest, TheFrameworkBundleIsLoadedOnceFromItsSystemPath)
{
    const std::string path = "/System/Library/Frameworks/Metal.framework";
    // Without the framework there is no bundle, and each call asks again.
    EXPECT_EQ(0u, TavloGetMetalBundle());
    m_Metal.bundles[path] = 77;
    EXPECT_EQ(77u, TavloGetMetalBundle());
    EXPECT_EQ(77u, TavloGetMetalBundle());
    EXPECT_EQ((std::vector<std::string>{path, path}), m_Metal.bundleLoads);
}

// Each size, sample count and colour space through whole frames of the device: the pass the
// engine renders in, the copy into the drawable where the sizes differ, the presentation on the
// frame's command buffer. The stand-in fails the test on textures, resolves and pipelines that
// Metal would refuse.
TEST_F(MetalSurfaceTest, EachSizeAndSampleCountRendersIntoTheDrawableOrIsCopiedThere)
{
    struct Case
    {
        const char* name;
        int system, target, antiAliasing, deviceAnswer8;
        bool linear;
        bool targetColor, aaColor;
        int samples, format;
    };
    const Case cases[] = {
        {"equal size", 100, 0, 0, 1, false, false, false, 1, 80},
        {"equal size, 4 samples", 100, 100, 4, 1, false, false, true, 4, 80},
        {"scale 2, 4 samples", 200, 100, 4, 1, false, true, true, 4, 80},
        {"scale 2, linear", 200, 100, 0, 1, true, true, false, 1, 81},
        {"anti-aliasing 16, device silent", 100, 0, 16, -1, false, false, true, 4, 80},
        {"8 samples, device refuses", 100, 0, 8, 0, false, false, true, 4, 80},
        {"8 samples, device agrees", 100, 0, 8, 1, false, false, true, 8, 80},
        {"anti-aliasing -1", 100, 0, -1, 1, false, false, false, 1, 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Gpu.m_SampleAnswer[2] = c.deviceAnswer8;
        const size_t passesBefore = m_Gpu.Passes().size();
        const int commitsBefore = m_Gpu.Commits();
        DisplaySurfaceMTL& surface = Build(c.system, c.target, c.antiAliasing, c.linear);
        const int target = c.target > 0 ? c.target : c.system;
        EXPECT_EQ(target, surface.targetWidth);
        EXPECT_EQ(c.system, surface.systemWidth);
        EXPECT_EQ(c.format, m_Metal.lastLayerFormat);
        EXPECT_EQ(c.targetColor, surface.targetColor != nullptr);
        EXPECT_EQ(c.aaColor, surface.targetAAColor != nullptr);
        ASSERT_NE(nullptr, surface.depth);
        EXPECT_EQ(surface.depth, surface.stencil);
        const metal::TextureDescriptor depth = m_Gpu.TextureOf(surface.depth);
        EXPECT_EQ(kMetalPixelFormatDepth32FloatStencil8, depth.pixelFormat);
        EXPECT_EQ(int(kMetalStorageModePrivate), depth.resourceOptions);
        EXPECT_EQ(c.samples, depth.sampleCount);
        if (surface.targetColor != nullptr)
        {
            const metal::TextureDescriptor color = m_Gpu.TextureOf(surface.targetColor);
            EXPECT_EQ("targetColorRT", m_Gpu.LabelOf(surface.targetColor));
            EXPECT_EQ(int(kMetalStorageModeManaged), color.resourceOptions);
            EXPECT_EQ(int(kMetalUsageShaderReadWriteRenderTarget), color.usage);
            EXPECT_EQ(c.format, color.pixelFormat);
            EXPECT_EQ(target, color.width);
        }
        if (surface.targetAAColor != nullptr)
        {
            const metal::TextureDescriptor aa = m_Gpu.TextureOf(surface.targetAAColor);
            EXPECT_EQ("targetAAColorRT", m_Gpu.LabelOf(surface.targetAAColor));
            EXPECT_EQ(metal::kTextureType2DMultisample, aa.textureType);
            EXPECT_EQ(c.samples, aa.sampleCount);
            EXPECT_EQ(int(kMetalUsageRenderTarget), aa.usage);
        }

        Frame();
        ASSERT_FALSE(m_Metal.drawableTextures.empty());
        const metal::TextureHandle drawable = m_Metal.drawableTextures.back();
        const std::vector<metal::StandInMetal::Pass> passes = m_Gpu.Passes();
        ASSERT_EQ(passesBefore + (c.targetColor ? 2 : 1), passes.size());
        const metal::RenderPassAttachment& engine = passes[passesBefore].descriptor.color[0];
        EXPECT_EQ(metal::kLoadActionClear, engine.loadAction);
        if (c.aaColor)
        {
            EXPECT_EQ(surface.targetAAColor, engine.texture);
            EXPECT_EQ(c.targetColor ? surface.targetColor : drawable, engine.resolveTexture);
            EXPECT_EQ(metal::kStoreActionMultisampleResolve, engine.storeAction);
        }
        else
            EXPECT_EQ(c.targetColor ? surface.targetColor : drawable, engine.texture);
        if (c.targetColor)
        {
            // The copy: its own pass over the drawable, the blit pipeline, the target as texture 0.
            const metal::StandInMetal::Pass& blit = passes.back();
            EXPECT_EQ(drawable, blit.descriptor.color[0].texture);
            EXPECT_EQ(metal::kLoadActionDontCare, blit.descriptor.color[0].loadAction);
            EXPECT_EQ(metal::kStoreActionStore, blit.descriptor.color[0].storeAction);
            ASSERT_EQ(1u, blit.draws.size());
            EXPECT_EQ(6, blit.draws[0].count);
            EXPECT_EQ(surface.targetColor, blit.draws[0].textures[1][0]);
            const auto* pipeline = static_cast<const metal::RenderPipelineDescriptor*>(blit.draws[0].pipeline);
            EXPECT_EQ("Final Blit", std::string(pipeline->label.c_str()));
            EXPECT_EQ(uint64_t(c.format), pipeline->colors[0].pixelFormat);
            const LowerResBlitTexture* texture = GetScreenManager().GetBlitTexture();
            EXPECT_EQ(target, texture->GetDataWidth());
            EXPECT_FLOAT_EQ(-1.0f / float(target), texture->GetTexelSizeY());
        }
        EXPECT_EQ(commitsBefore + 1, m_Gpu.Commits());
        EXPECT_NE(nullptr, m_Metal.presentedOn);
        EXPECT_EQ(0u, surface.drawable);
        EXPECT_EQ(nullptr, surface.drawableTexture);
        DestroySurface();
        // The surfaces that wrapped it let it go with the record.
        EXPECT_EQ(0, m_Gpu.ReferencesOf(drawable));
    }
}

// Behind a render-thread client the frame steps run on the render thread and the rebuilds on
// this one, which owns the real device meanwhile: the same passes, copies and commits.
TEST_F(MetalSurfaceTest, BehindTheRenderThreadEachFrameIsRenderedCopiedAndPresented)
{
    SetGfxDevice(nullptr);
    TAVLO_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererMetal, kGfxCreateDeviceThreaded);
    ASSERT_NE(nullptr, client);
    ASSERT_NE(nullptr, GfxDeviceClient::FromDevice(*client));
    SetGfxDevice(client);
    DisplaySurfaceMTL& surface = Build(200, 100, 4);
    ASSERT_NE(nullptr, surface.targetColor);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (int frame = 0; frame < 3; ++frame)
    {
        client->BeginFrame();
        client->Clear(7, grey, 1.0f, 0);
        client->EndFrame();
        client->PresentFrame();
    }
    client->FinishRendering();
    m_Gpu.WaitForIdle();
    const std::vector<metal::StandInMetal::Pass> passes = m_Gpu.Passes();
    ASSERT_EQ(6u, passes.size());
    for (size_t frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(surface.targetAAColor, passes[2 * frame].descriptor.color[0].texture);
        EXPECT_EQ(surface.targetColor, passes[2 * frame].descriptor.color[0].resolveTexture);
        EXPECT_EQ(m_Metal.drawableTextures[frame], passes[2 * frame + 1].descriptor.color[0].texture);
        ASSERT_EQ(1u, passes[2 * frame + 1].draws.size());
        EXPECT_EQ(surface.targetColor, passes[2 * frame + 1].draws[0].textures[1][0]);
    }
    EXPECT_EQ(3, m_Gpu.Commits());
    EXPECT_EQ(3, m_Metal.presents);
    DestroySurface();
    DestroyGfxDevice();
    SetGfxDevice(nullptr);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST_F(MetalSurfaceTest, TwoCopiesToOneFormatBuildOnePipeline)
{
    Build(200, 100, 0);
    const size_t pipelines = m_Gpu.Pipelines().size();
    Frame();
    Frame();
    size_t blits = 0;
    for (const metal::RenderPipelineDescriptor& pipeline : m_Gpu.Pipelines())
        blits += std::string(pipeline.label.c_str()) == "Final Blit" ? 1 : 0;
    EXPECT_EQ(1u, blits);
    EXPECT_LE(m_Gpu.Pipelines().size(), pipelines + 2); // the blit and the clear at most
}

TEST_F(MetalSurfaceTest, TheStandInRefusesTexturesMetalRefuses)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        int samples, levels, options, format;
    };
    const Case refused[] = {
        {"samples on a 2D texture", metal::kTextureType2D, 4, 1, 32, 80},
        {"multisampled with one sample", metal::kTextureType2DMultisample, 1, 1, 32, 80},
        {"multisampled in managed storage", metal::kTextureType2DMultisample, 4, 1, 16, 80},
        {"multisampled with mipmaps", metal::kTextureType2DMultisample, 4, 2, 32, 80},
        {"a count the device refuses", metal::kTextureType2DMultisample, 8, 1, 32, 80},
        {"depth in managed storage", metal::kTextureType2D, 1, 1, 16, 260},
    };
    m_Gpu.m_SampleAnswer[2] = 0;
    for (const Case& c : refused)
    {
        metal::TextureDescriptor desc;
        desc.textureType = c.type;
        desc.width = desc.height = 16;
        desc.sampleCount = c.samples;
        desc.mipmapLevelCount = c.levels;
        desc.resourceOptions = c.options;
        desc.pixelFormat = c.format;
        SCOPED_TRACE(c.name);
        metal::TextureHandle texture = nullptr;
        EXPECT_NONFATAL_FAILURE(texture = m_Gpu.NewTexture(desc), "Metal: texture");
        EXPECT_EQ(nullptr, texture);
    }
}

// Before a screenshot's read the engine's buffers are the target again, whatever the frame set
// last (here the copy into the drawable); plug-ins see the rendering API and the native surfaces.
TEST_F(MetalSurfaceTest, AScreenshotReadsTheEngineBuffersAndPluginsSeeTheNativeSurfaces)
{
    DisplaySurfaceMTL& surface = Build(64, 32, 0);
    ASSERT_NE(nullptr, surface.targetColor);
    Frame();
    m_Device->BeginFrame();
    PreparePresentMTL(surface);
    ASSERT_EQ(surface.systemColor, m_Device->GetActiveRenderColorSurface(0).object);
    TavloPrepareScreenshot();
    EXPECT_EQ(surface.engineColor, m_Device->GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(surface.engineDepth, m_Device->GetActiveRenderDepthSurface().object);
    EXPECT_EQ(4, TavloSelectedRenderingAPI());
    EXPECT_EQ(nullptr, TavloNativeRenderBufferFromHandle(nullptr));
    EXPECT_EQ(static_cast<void*>(surface.engineDepth), TavloNativeRenderBufferFromHandle(surface.engineDepth));
    EXPECT_FALSE(TavloIsCaptureScreenshotRequested());
    // The screenshot reads what the frame drew into the engine's colour buffer (BGRA), as RGBA.
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(1, green, 1.0f, 0);
    PreparePresentMTL(surface);
    uint8_t pixels[2 * 2 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(30, 30, 2, 2, pixels));
    for (int i = 0; i < 16; i += 4)
        EXPECT_EQ(0x00FF00FFu, uint32_t(pixels[i]) << 24 | uint32_t(pixels[i + 1]) << 16 |
                                   uint32_t(pixels[i + 2]) << 8 | pixels[i + 3]);
    EXPECT_EQ(surface.engineColor, m_Device->GetActiveRenderColorSurface(0).object);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    m_Gpu.WaitForIdle();
}

TEST_F(MetalSurfaceTest, RebuildsHappenWhenSomethingChangedAndDestroyReleasesEverything)
{
    RecreateSurfaceIfNeeded(); // no record: not made yet
    EXPECT_EQ(nullptr, g_MetalSurface);
    DisplaySurfaceMTL& surface = Build(100, 0, 0);
    const metal::TextureHandle depth = surface.depth;
    const int configurations = m_Metal.layerConfigurations;
    RecreateSurfaceIfNeeded();
    EXPECT_EQ(depth, surface.depth); // nothing changed: no rebuild
    EXPECT_EQ(configurations, m_Metal.layerConfigurations);
    m_Metal.drawableWidth = 120;
    RecreateSurfaceIfNeeded();
    EXPECT_EQ(120, surface.systemWidth);
    EXPECT_EQ(120, surface.targetWidth);
    EXPECT_NE(depth, surface.depth);

    // No drawable: nothing presented. A drawable without texture: the cameras that render into
    // the engine's buffers lose their target, the handles stay as they were.
    if (Tavlo::Type::FindTypeByName("Camera") == nullptr || TypeOf<Camera>()->factory == nullptr)
    {
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
    }
    Camera* camera = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
    Camera* other = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(camera != nullptr && other != nullptr);
    const RenderSurfaceHandle engineColor(surface.engineColor);
    RenderTexture* const owners[1] = {nullptr};
    camera->SetTargetBuffers(1, &engineColor, RenderSurfaceHandle(surface.engineDepth), owners);
    const RenderSurfaceHandle otherTarget = other->GetTargetColorBuffer(0);
    Frame();
    const metal::TextureHandle engineTexture = surface.engineColor->texture;
    ASSERT_NE(nullptr, engineTexture);
    const int presents = m_Metal.presents;
    m_Metal.giveDrawable = false;
    Frame();
    EXPECT_EQ(presents, m_Metal.presents);
    EXPECT_TRUE(camera->GetTargetColorBuffer(0).object == surface.engineColor);
    m_Metal.giveDrawable = true;
    m_Metal.giveDrawableTexture = false;
    Frame();
    EXPECT_TRUE(camera->GetTargetColorBuffer(0).object != surface.engineColor);
    EXPECT_TRUE(camera->GetTargetDepthBuffer().object != surface.engineDepth);
    EXPECT_TRUE(other->GetTargetColorBuffer(0) == otherTarget);
    EXPECT_EQ(engineTexture, surface.engineColor->texture);
    DestroySingleObject(camera);
    DestroySingleObject(other);

    DestroySurface();
    DestroySurface();
    EXPECT_EQ(nullptr, g_MetalSurface);
    // Only the layer is left of the platform's objects: it stays for the view.
    ASSERT_EQ(1u, m_Metal.live.size());
    EXPECT_EQ(g_MetalLayer, m_Metal.live.begin()->first);
}

TEST_F(MetalSurfaceTest, ExternalAndDummySurfacesWrapTexturesInPlaceAndLetThemGo)
{
    metal::RenderSurfaceDesc desc;
    desc.width = 64;
    desc.height = 32;
    metal::TextureDescriptor colorDesc;
    colorDesc.width = 64;
    colorDesc.height = 32;
    colorDesc.pixelFormat = kMetalPixelFormatBGRA8UnormSRGB;
    colorDesc.usage = metal::kTextureUsageRenderTarget;
    metal::TextureDescriptor depthDesc = colorDesc;
    depthDesc.pixelFormat = kMetalPixelFormatDepth32FloatStencil8;
    depthDesc.resourceOptions = int(kMetalStorageModePrivate);
    metal::TextureHandle color = m_Gpu.NewTexture(colorDesc), resolve = m_Gpu.NewTexture(colorDesc);
    metal::TextureHandle depth = m_Gpu.NewTexture(depthDesc);

    RenderSurfaceBase* colorHandle = TavloCreateExternalColorSurfaceMTL(nullptr, color, resolve, desc);
    RenderSurfaceBase* depthHandle = TavloCreateExternalDepthSurfaceMTL(nullptr, depth, depth, desc);
    ASSERT_NE(nullptr, colorHandle);
    ASSERT_NE(nullptr, depthHandle);
    // The surfaces hold their own references.
    m_Gpu.ReleaseTexture(color);
    m_Gpu.ReleaseTexture(resolve);
    m_Gpu.ReleaseTexture(depth);
    auto& colorSurface = static_cast<metal::RenderSurfaceMetal&>(*colorHandle);
    auto& depthSurface = static_cast<metal::RenderSurfaceMetal&>(*depthHandle);
    EXPECT_EQ(color, colorSurface.texture);
    EXPECT_EQ(resolve, colorSurface.resolveTexture);
    EXPECT_EQ(uint64_t(kMetalPixelFormatBGRA8UnormSRGB), colorSurface.pixelFormat);
    EXPECT_NE(0u, colorSurface.textureID);
    EXPECT_EQ(64, colorSurface.width);
    EXPECT_EQ(depth, depthSurface.texture);
    EXPECT_EQ(depth, depthSurface.stencilTexture);
    EXPECT_EQ(uint64_t(kMetalPixelFormatDepth32FloatStencil8), depthSurface.pixelFormat);
    EXPECT_EQ(uint64_t(kMetalPixelFormatDepth32FloatStencil8), depthSurface.stencilFormat);
    EXPECT_EQ(3, m_Gpu.LiveTextures());

    // In place: the same record over the other texture, the first one let go.
    EXPECT_EQ(colorHandle, TavloCreateExternalSurfaceMTL(colorHandle, true, resolve, desc));
    EXPECT_EQ(resolve, colorSurface.texture);
    // A dummy in place owns nothing and has no identifier.
    EXPECT_EQ(colorHandle, TavloCreateDummySurface(colorHandle, true, desc));
    EXPECT_TRUE(metal::IsDummySurface(&colorSurface));
    EXPECT_EQ(uint32_t(metal::kSurfaceCreateDummy), colorSurface.createFlags);
    EXPECT_EQ(nullptr, colorSurface.texture);
    EXPECT_EQ(nullptr, colorSurface.resolveTexture);
    EXPECT_EQ(0u, colorSurface.textureID);
    EXPECT_EQ(1, m_Gpu.LiveTextures());
    TavloDestroyExternalSurface(depthHandle);
    TavloDestroyExternalSurface(nullptr);
    EXPECT_EQ(nullptr, depthSurface.texture);
    EXPECT_EQ(nullptr, depthSurface.stencilTexture);
    EXPECT_EQ(0, m_Gpu.LiveTextures());
    m_Device->DeallocRenderSurface(colorHandle);
    m_Device->DeallocRenderSurface(depthHandle);
}

TEST_F(MetalSurfaceTest, TheCommandQueueIsTheRecordsAndOnlyAMetalRendererDestroysTheSurface)
{
    EXPECT_EQ(0u, TavloGetMetalCommandQueue());
    Build(64, 0, 0);
    const MetalObject queue = TavloGetMetalCommandQueue();
    ASSERT_NE(0u, queue);
    EXPECT_EQ(1u, m_Metal.live.count(queue));
    g_Renderer = kGfxRendererNull;
    TavloDestroySurface();
    EXPECT_NE(nullptr, g_MetalSurface);
    g_Renderer = kGfxRendererMetal;
    TavloDestroySurface();
    EXPECT_EQ(nullptr, g_MetalSurface);
    EXPECT_EQ(0u, m_Metal.live.count(queue));
    EXPECT_EQ(0u, TavloGetMetalCommandQueue());
    TavloDestroySurface();
}

// A plug-in's handle of a render-thread client is the client's: the call reaches the real surface
// behind it.
TEST_F(MetalSurfaceTest, AnExternalSurfaceOfAClientsHandleIsTheRealSurfaceBehindIt)
{
    SetGfxDevice(nullptr);
    TAVLO_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererMetal, kGfxCreateDeviceThreaded);
    ASSERT_NE(nullptr, client);
    SetGfxDevice(client);
    RenderSurfaceHandle handle = client->CreateRenderColorSurface(TextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    client->FinishRendering();
    metal::TextureDescriptor desc;
    desc.width = desc.height = 16;
    desc.pixelFormat = kMetalPixelFormatBGRA8Unorm;
    desc.usage = metal::kTextureUsageRenderTarget;
    metal::TextureHandle texture = m_Gpu.NewTexture(desc);
    metal::RenderSurfaceDesc surfaceDesc;
    surfaceDesc.width = surfaceDesc.height = 16;
    {
        GfxDeviceOwnershipScope owning;
        RenderSurfaceBase* native = TavloCreateExternalColorSurfaceMTL(handle.object, texture, nullptr, surfaceDesc);
        ASSERT_NE(nullptr, native);
        EXPECT_NE(handle.object, native);
        EXPECT_EQ(reinterpret_cast<RenderSurfaceBase*>(client->GetNativeRenderSurfacePointer(handle.object)), native);
        EXPECT_EQ(texture, static_cast<metal::RenderSurfaceMetal*>(native)->texture);
    }
    m_Gpu.ReleaseTexture(texture);
    client->DestroyRenderSurface(handle);
    client->FinishRendering();
    DestroyGfxDevice();
    SetGfxDevice(nullptr);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// On Metal a resolution is the surface rebuilt at the requested size.
TEST_F(MetalSurfaceTest, TheStandaloneScreenRebuildsTheSurfaceAtEachResolution)
{
    DisplaySurfaceMTL& surface = Build(200, 0, 0);
    ASSERT_EQ(nullptr, surface.targetColor);
    ScreenManagerOSXStandalone screen;
    ASSERT_TRUE(screen.SetResolutionImmediate(120, 80, true, 0));
    EXPECT_EQ(120, g_MetalSurfaceRequestedSize[0]);
    EXPECT_EQ(80, g_MetalSurfaceRequestedSize[1]);
    EXPECT_EQ(120, surface.targetWidth);
    EXPECT_EQ(80, surface.targetHeight);
    EXPECT_NE(nullptr, surface.targetColor);
    Frame();
    EXPECT_EQ(1, m_Metal.presents);
}
} // namespace
