/*
 * Checks which rendering path a camera ends up with and which HDR warnings it reports, with device
 * capabilities, graphics settings and quality settings under the tests' control. The fixture saves
 * the globals it overwrites, installs a null device and new settings objects, and puts the old
 * ones back afterwards. Each test then changes the shared capabilities or settings, configures a
 * camera and compares CalculateRenderingPath or GetHDRWarnings with expected values. The rows of a
 * table share one fixture set-up, so a loop has to write all the capabilities that its table
 * varies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// The three texts are compared whole with what GetHDRWarnings returns, so a change of one
// character or space on either side fails the test.
const char kAntiAliasingWarning[] =
    "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without "
    "HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
const char kFormatWarning[] =
    "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
const char kMixedDepthWarning[] =
    "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available "
    "on this platform. This camera will render without HDR buffers.";
} // namespace

class CameraRenderingPathTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The old device has to be remembered before m_Device replaces it. m_Device dies with the
        // fixture, so the global must not keep pointing at it.
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedCaps = {caps.hasDeferredLighting, caps.hasDeferredShading, caps.hasMixedBitDepthRenderTargets,
                       caps.activeTier};
        // The format is asked of the test's own device. It indexes supportsRenderTextureFormat,
        // hence the range checks before the first access.
        m_HDRFormat = m_Device.GetDefaultHDRRTFormat();
        ASSERT_GE(m_HDRFormat, 0);
        ASSERT_LT(m_HDRFormat, int(kRTFormatCount));
        m_SavedFormatSupport = caps.supportsRenderTextureFormat[m_HDRFormat];
        // All capabilities start as supported, so a test switches off just the one it is about.
        caps.hasDeferredLighting = caps.hasDeferredShading = true;
        caps.hasMixedBitDepthRenderTargets = true;
        caps.supportsRenderTextureFormat[m_HDRFormat] = true;

        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        // Anti-aliasing starts at 0, which keeps its warning out of tests that do not ask for it.
        m_Quality->SetAntiAliasing(0);
    }
    void TearDown() override
    {
        // The saved managers go back into the context before the test's own objects are destroyed,
        // so the context does not refer to destroyed objects. This also undoes a test that set the
        // graphics settings to null.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        DestroySingleObject(m_Graphics);
        DestroySingleObject(m_Quality);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredLighting = m_SavedCaps.deferredLighting;
        caps.hasDeferredShading = m_SavedCaps.deferredShading;
        caps.hasMixedBitDepthRenderTargets = m_SavedCaps.mixedDepth;
        // SetUp leaves the tier as it found it, but the tier test changes it.
        caps.activeTier = m_SavedCaps.tier;
        caps.supportsRenderTextureFormat[m_HDRFormat] = m_SavedFormatSupport;
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    // SetUp fills this with a brace list, so the member order has to match the order of the values
    // there.
    struct
    {
        bool deferredLighting, deferredShading, mixedDepth;
        int tier;
    } m_SavedCaps = {};
    int m_HDRFormat = 0;
    bool m_SavedFormatSupport = false;
    Object* m_SavedGraphics = nullptr;
    Object* m_SavedQuality = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
};

TEST_F(CameraRenderingPathTest, DeferredPathsFallBackToForwardWhereTheyCannotRun)
{
    Matrix4x4f oblique;
    oblique.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    // An element of row 2 outside the z and w columns makes clip depth depend on the view-space y,
    // which tilts the near plane and makes the projection oblique.
    oblique.Get(2, 1) = 0.25f;
    // A missing capability matters for its own path alone: path 3 without deferred shading gives
    // 1, but path 3 without deferred lighting stays 3. An orthographic or oblique camera turns 2
    // and 3 into 1 even with full support, while 0 and 1 pass through unchanged.
    const struct Case
    {
        const char* what;
        int path;
        bool deferredLighting, deferredShading, orthographic, obliqueProjection;
        int expected;
    } cases[] = {
        {"vertex lit", 0, true, true, false, false, 0},
        {"forward", 1, true, true, false, false, 1},
        {"deferred lighting", 2, true, true, false, false, 2},
        {"deferred shading", 3, true, true, false, false, 3},
        {"deferred lighting unsupported", 2, false, true, false, false, 1},
        {"deferred shading unsupported", 3, true, false, false, false, 1},
        {"deferred shading without deferred lighting", 3, false, true, false, false, 3},
        {"deferred lighting without deferred shading", 2, true, false, false, false, 2},
        {"orthographic deferred lighting", 2, true, true, true, false, 1},
        {"orthographic deferred shading", 3, true, true, true, false, 1},
        {"oblique deferred shading", 3, true, true, false, true, 1},
        {"oblique deferred lighting", 2, true, true, false, true, 1},
        {"orthographic vertex lit stays", 0, false, false, true, true, 0},
        {"oblique forward stays", 1, true, true, false, true, 1},
    };
    for (const Case& c : cases)
    {
        // A new camera per row is needed because the explicit projection is set for oblique rows
        // and not removed again. A reused camera would carry it into the next row.
        Camera& camera = MakeCamera();
        GetGraphicsCaps().hasDeferredLighting = c.deferredLighting;
        GetGraphicsCaps().hasDeferredShading = c.deferredShading;
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        if (c.obliqueProjection)
            camera.SetProjectionMatrix(oblique);
        EXPECT_EQ(c.expected, camera.CalculateRenderingPath()) << c.what;
    }
}

TEST_F(CameraRenderingPathTest, TheProjectsPathComesFromTheActiveTier)
{
    // No tier's path equals its own index, so returning the tier number instead of the tier's path
    // would fail.
    m_Graphics->GetTierSettings(0).renderingPath = 2;
    m_Graphics->GetTierSettings(1).renderingPath = 3;
    m_Graphics->GetTierSettings(2).renderingPath = 0;
    Camera& camera = MakeCamera();
    camera.SetRenderingPath(kRenderPathUseProjectSettings);
    for (const auto& t : {std::pair<int, int>{0, 2}, {1, 3}, {2, 0}})
    {
        // The camera is not touched between tiers, so the path has to be worked out from the
        // active tier at the time of the call.
        GetGraphicsCaps().activeTier = t.first;
        EXPECT_EQ(t.second, camera.CalculateRenderingPath()) << "tier " << t.first;
    }
    // The tier's path goes through the same fall-backs.
    GetGraphicsCaps().activeTier = 1;
    // Tier 1 asks for path 3, which an orthographic camera cannot use. The next check makes the
    // camera perspective again, so the missing capability is the sole reason for forward there.
    camera.SetOrthographic(true);
    EXPECT_EQ(kRenderPathForward, camera.CalculateRenderingPath());
    camera.SetOrthographic(false);
    GetGraphicsCaps().hasDeferredShading = false;
    EXPECT_EQ(kRenderPathForward, camera.CalculateRenderingPath());
    // Without graphics settings the tier's default path applies.
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
    // The expected value comes from a default-constructed tier, so the test follows a change of
    // that default. Deferred shading is still off at this point, so the default must be a path
    // that the fall-backs leave alone.
    EXPECT_EQ(TierGraphicsSettings().renderingPath, camera.CalculateRenderingPath());
}

TEST_F(CameraRenderingPathTest, HDRWarningsComeInTheirOrderAndOnlyWhenTheyApply)
{
    // Anti-aliasing is reported for forward, a missing format for any path tried here, and missing
    // mixed depths for path 3 alone. With everything wrong, path 1 gives the anti-aliasing and
    // format texts, and path 3 the format and mixed-depth texts. The vectors are compared in
    // order, so swapped warnings fail too.
    const struct Case
    {
        const char* what;
        int path;
        int antiAliasing;
        bool formatSupported, mixedDepth;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing wrong", 1, 0, true, true, {}},
        {"forward with anti-aliasing", 1, 4, true, true, {kAntiAliasingWarning}},
        {"deferred with anti-aliasing", 3, 4, true, true, {}},
        {"no HDR format", 0, 0, false, true, {kFormatWarning}},
        {"deferred shading without mixed depths", 3, 0, true, false, {kMixedDepthWarning}},
        {"deferred lighting without mixed depths", 2, 0, true, false, {}},
        {"forward without mixed depths", 1, 0, true, false, {}},
        {"forward, all wrong", 1, 2, false, false, {kAntiAliasingWarning, kFormatWarning}},
        {"deferred shading, all wrong", 3, 8, false, false, {kFormatWarning, kMixedDepthWarning}},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera();
        camera.SetRenderingPath(c.path);
        m_Quality->SetAntiAliasing(c.antiAliasing);
        GetGraphicsCaps().supportsRenderTextureFormat[m_HDRFormat] = c.formatSupported;
        GetGraphicsCaps().hasMixedBitDepthRenderTargets = c.mixedDepth;
        EXPECT_EQ(c.expected, camera.GetHDRWarnings()) << c.what;
    }
    // The path is the one the camera would use: deferred shading on an orthographic camera is
    // forward, so anti-aliasing is what it warns about.
    Camera& orthographic = MakeCamera();
    orthographic.SetRenderingPath(kRenderPathDeferred);
    orthographic.SetOrthographic(true);
    m_Quality->SetAntiAliasing(4);
    GetGraphicsCaps().supportsRenderTextureFormat[m_HDRFormat] = true;
    // Mixed depths are switched off to tell the two paths apart: judged by the path that was set,
    // the camera would report mixed depths instead of anti-aliasing.
    GetGraphicsCaps().hasMixedBitDepthRenderTargets = false;
    EXPECT_EQ(std::vector<std::string>{kAntiAliasingWarning}, orthographic.GetHDRWarnings());
}
