// Where a camera render draws: the back buffer, its target texture or an intermediate texture
// copied to the target at the end; the HDR keyword; the camera events of the render's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
// The pointers serve only to tell surfaces apart by address; the record does not own them.
struct TargetCopy
{
    RenderSurfaceBase* from;
    RenderSurfaceBase* to;
};

// What the device saw of one render: where the opaque pass drew, its viewport, the copies.
struct TargetRecord
{
    // Stays null until the opaque part has run, so a null here after a render means that the stage
    // was never reached.
    RenderSurfaceBase* opaqueColor = nullptr;
    RectInt opaqueViewport;
    RenderTexture* opaqueTarget = nullptr;
    RenderTexture* transparentTarget = nullptr;
    std::vector<TargetCopy> copies;
    std::vector<int> events;
};
// The hooks are plain functions without user data, so they and the device write to this shared
// record. RenderOnce replaces it before each render.
TargetRecord s_TargetRecord;

class TargetRecordingDevice : public TestNullDevice
{
public:
    // Notes the two surfaces and copies nothing, so a test sees which copies were asked for and in
    // what order.
    void ResolveColorSurface(RenderSurfaceHandle from, RenderSurfaceHandle to) override
    {
        s_TargetRecord.copies.push_back({from.object, to.object});
    }
};

// Right after the opaque part of every path.
void TargetMotionVectors(RenderLoopContext& context)
{
    // The hook stands in for the motion vector stage and draws nothing. It reads the camera's
    // target and the device's colour surface and viewport as the opaque part left them.
    s_TargetRecord.opaqueTarget = context.camera->GetCurrentTargetTexture();
    GfxDevice& device = GetGfxDevice();
    s_TargetRecord.opaqueColor = device.GetActiveRenderColorSurface(0).object;
    s_TargetRecord.opaqueViewport = device.GetViewport();
}

// Takes the place of the forward stage and draws nothing. The transparent call notes the camera's
// target; the opaque one is ignored, as TargetMotionVectors records that side.
void TargetForward(RenderLoopContext& context, RenderObjectList&, const CullResults&, bool opaque, bool, bool, int)
{
    if (!opaque)
        s_TargetRecord.transparentTarget = context.camera->GetCurrentTargetTexture();
}

void TargetCameraEvent(Camera&, int event, ShaderPassContext&)
{
    s_TargetRecord.events.push_back(event);
}

// Post layers and the GUI layer enter the event list with numbers of their own.
const int kTargetHalos = 100, kTargetFlares = 101, kTargetGUILayer = 102;
// Kept outside TargetRecord, so RenderOnce does not reset the rectangle or the mask. They hold the
// values of the last GUI layer call.
Rectf s_TargetGUIRect;
unsigned s_TargetGUIMask = 0;

// Halos, flares and the GUI layer write to the same list as the camera events, which lets a test
// check their order relative to those events.
void TargetHalos(const CullResults*, ShaderPassContext&, const Matrix4x4f&)
{
    s_TargetRecord.events.push_back(kTargetHalos);
}

void TargetFlares(Camera&, const Matrix4x4f&)
{
    s_TargetRecord.events.push_back(kTargetFlares);
}

void TargetGUILayer(Camera&, const Rectf& rect, unsigned mask, ShaderPassContext&)
{
    s_TargetRecord.events.push_back(kTargetGUILayer);
    s_TargetGUIRect = rect;
    s_TargetGUIMask = mask;
}

class CameraRenderTargetTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // A full copy taken before the writes below, which go through a reference to the live
        // caps. TearDown assigns it back as a whole.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredLighting = caps.hasDeferredShading = caps.hasMixedBitDepthRenderTargets = true;
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        // Support is switched on for the device's default format and its default HDR format, so
        // the render can create textures of either kind.
        caps.supportsRenderTextureFormat[m_Device.GetDefaultRTFormat()] = true;
        caps.supportsRenderTextureFormat[m_Device.GetDefaultHDRRTFormat()] = true;
        m_SavedHooks = GetRenderLoopStageHooks();
        // Three stages of the default set are replaced, and they fill s_TargetRecord; the others
        // keep their defaults.
        RenderLoopStageHooks hooks = GetDefaultRenderLoopStageHooks();
        hooks.motionVectors = &TargetMotionVectors;
        hooks.forward = &TargetForward;
        hooks.cameraEvent = &TargetCameraEvent;
        SetRenderLoopStageHooks(hooks);
        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_Quality->Reset();
        // Multisampling starts off, and the tests that need it set their own count.
        m_Quality->SetAntiAliasing(0);
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        s_TargetRecord = TargetRecord();
    }
    void TearDown() override
    {
        // The previous managers return before the fixture's own are destroyed, so the context does
        // not point at a dead object in between.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        DestroySingleObject(m_Graphics);
        DestroySingleObject(m_Quality);
        SetRenderLoopStageHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // The texture goes into m_RenderTextures, a list of the base fixture, and not to the caller.
    // Its 256 by 128 size differs from the screen's, so viewports of the two cannot be confused.
    RenderTexture* NewTargetTexture()
    {
        RenderTexture* texture =
            static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemDefault, kCreateObjectDefault));
        texture->SetWidth(256);
        texture->SetHeight(128);
        m_RenderTextures.push_back(texture);
        return texture;
    }
    // Culls and renders once with a fresh CullResults. A failed ASSERT returns from this helper
    // only; the test that called it goes on.
    void RenderOnce(Camera& camera, int flags)
    {
        CullResults cull;
        camera.StandaloneCull(nullptr, "", cull);
        ASSERT_TRUE(cull.culled);
        // Reset after the cull, so the record holds what Render did and nothing from the cull or
        // an earlier render.
        s_TargetRecord = TargetRecord();
        camera.Render(cull, m_Pass, flags);
    }

    TargetRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    RenderLoopStageHooks m_SavedHooks;
    Object* m_SavedGraphics = nullptr;
    Object* m_SavedQuality = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    // The tests render with this context instead of the default one. It lives through a whole
    // test, so a keyword set by one render stays until another render changes it.
    ShaderPassContext m_Pass;
};

TEST_F(CameraRenderTargetTest, TheRenderDrawsWhereItsPathClearAndTargetSendIt)
{
    // Names the surface the opaque part is expected to draw on: the screen, the camera's own
    // texture, or a temporary that is neither.
    enum Where
    {
        kBackBuffer,
        kTargetTexture,
        kIntermediate
    };
    // In these rows forward draws straight to its destination, while both deferred paths use an
    // intermediate texture. The old contents are copied in when the clear keeps the colour of a
    // target texture, as with kClearDepthOnly. A solid colour clear overwrites them, and
    // kRenderFlagDontCopyExistingTarget declines the copy.
    const struct
    {
        const char* name;
        int path;
        bool targetTexture;
        int clearFlags;
        int extraFlags;
        Where where;
        bool copiedIn; // the target's contents copied into the intermediate texture first
    } kCases[] = {
        {"forward to the screen", kRenderPathForward, false, kClearSkybox, 0, kBackBuffer, false},
        {"forward to a texture", kRenderPathForward, true, kClearSolidColor, 0, kTargetTexture, false},
        {"deferred to the screen", kRenderPathDeferred, false, kClearSolidColor, 0, kIntermediate, false},
        {"legacy deferred to the screen", kRenderPathPrePass, false, kClearSkybox, 0, kIntermediate, false},
        {"deferred over a kept texture", kRenderPathDeferred, true, kClearDepthOnly, 0, kIntermediate, true},
        {"deferred over a kept texture, no copy", kRenderPathDeferred, true, kClearNothing,
         kRenderFlagDontCopyExistingTarget, kIntermediate, false},
        {"deferred over a cleared texture", kRenderPathDeferred, true, kClearSolidColor, 0, kIntermediate, false},
    };
    Camera& camera = MakeCamera();
    // On the 1920 by 1080 screen this is the rectangle (480, 270, 960, 540), on the 256 by 128
    // target (64, 32, 128, 64). The non-zero corner tells a direct draw from one into an
    // intermediate texture, which starts at 0.
    camera.SetNormalizedViewportRect(Rectf(0.25F, 0.25F, 0.5F, 0.5F));
    RenderTexture* target = NewTargetTexture();
    RenderBufferManager& pool = GetRenderBufferManager();
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        camera.SetRenderingPath(c.path);
        camera.SetClearFlags(c.clearFlags);
        camera.SetTargetTexture(c.targetTexture ? target : nullptr);
        // Taken for each row, so a temporary that is not returned is reported under the row that
        // kept it.
        const size_t takenBefore = pool.GetTakenCount();
        RenderOnce(camera, kRenderFlagSetRenderTarget | c.extraFlags);
        // Looked up after the render, by which time the target texture has its surfaces.
        RenderSurfaceBase* targetColor =
            c.targetTexture ? target->GetColorSurfaceHandle().object : m_Device.GetBackBufferColorSurface().object;
        ASSERT_NE(nullptr, s_TargetRecord.opaqueColor);
        const Rectf rect = camera.GetCameraRect(false);
        switch (c.where)
        {
        case kBackBuffer:
            // The viewport on the back buffer is the camera's rectangle, so its x is 480 here, and
            // there is no need for a copy.
            EXPECT_TRUE(s_TargetRecord.opaqueColor->backBuffer);
            EXPECT_EQ(RectfToRectInt(rect).x, s_TargetRecord.opaqueViewport.x);
            EXPECT_EQ(RectfToRectInt(rect).width, s_TargetRecord.opaqueViewport.width);
            EXPECT_TRUE(s_TargetRecord.copies.empty());
            break;
        case kTargetTexture:
            EXPECT_EQ(targetColor, s_TargetRecord.opaqueColor);
            EXPECT_TRUE(s_TargetRecord.copies.empty());
            break;
        case kIntermediate:
        {
            EXPECT_FALSE(s_TargetRecord.opaqueColor->backBuffer);
            // Neither the back buffer nor the target's own surface may be the one drawn on;
            // together with the check above this leaves a temporary texture.
            EXPECT_NE(targetColor, s_TargetRecord.opaqueColor);
            // The intermediate texture is covered whole, from its corner.
            EXPECT_EQ(0, s_TargetRecord.opaqueViewport.x);
            // The width is still the camera's, 960 on the screen or 128 on the target; only the
            // position moves to the corner.
            EXPECT_EQ(int(camera.GetCameraRect(true).width), s_TargetRecord.opaqueViewport.width);
            // The target's contents are copied in before anything is drawn, or not at all. The copy
            // out at the end is shown by its pixels (CameraRenderGLTests), not by a record of it.
            const bool copiedIn = !s_TargetRecord.copies.empty() && s_TargetRecord.copies[0].from == targetColor &&
                                  s_TargetRecord.copies[0].to == s_TargetRecord.opaqueColor;
            // Just the first copy is examined, because copying in has to precede everything else.
            // Its source must be the target and its destination the surface drawn on.
            EXPECT_EQ(c.copiedIn, copiedIn);
            break;
        }
        }
        // Without image filters the transparent part draws where the opaque part did.
        EXPECT_EQ(s_TargetRecord.opaqueTarget, s_TargetRecord.transparentTarget);
        if (c.where == kTargetTexture)
        {
            EXPECT_EQ(target, s_TargetRecord.transparentTarget);
        }
        // What the render leaves active is its real target, not a texture given back to the pool.
        EXPECT_EQ(targetColor, m_Device.GetActiveRenderColorSurface(0).object);
        // Every temporary of the render went back to the pool.
        EXPECT_EQ(takenBefore, pool.GetTakenCount());
        // For a screen row both are null, for a texture row both are the target, so the
        // intermediate texture is no longer the camera's current one.
        EXPECT_EQ(camera.GetTargetTexture(), camera.GetCurrentTargetTexture());
    }
}

// A destroyed camera kept its target texture's surfaces on the device.
TEST_F(CameraRenderTargetTest, ADestroyedCameraReleasesItsTargetsSurfacesButNotTheTexture)
{
    Camera& camera = MakeCamera();
    RenderTexture* target = NewTargetTexture();
    camera.SetTargetTexture(target);
    RenderOnce(camera, kRenderFlagSetRenderTarget);
    // The surfaces must exist first, or the check after the destruction would pass without showing
    // anything.
    ASSERT_TRUE(target->IsCreated());
    GameObject* go = &camera.GetGameObject();
    // The object is taken off the fixture's list because the test destroys it itself; left there,
    // TearDown would destroy it a second time.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
    DestroyObjectHighLevel(go);
    EXPECT_FALSE(target->IsCreated());
    // Looking the object up by its ID shows that the texture itself is still alive, merely without
    // its surfaces.
    EXPECT_EQ(target, Object::IDToPointer(target->GetInstanceID()));
}

TEST_F(CameraRenderTargetTest, HDRIsOnForADeferredCameraAndOffUnderForwardMultisampling)
{
    Camera& camera = MakeCamera();
    // HDR is asked for throughout, so a false in the table comes from the path and the sample
    // count together.
    camera.SetHDR(true);
    const int keyword = keywords::Create("TAVLO_HDR_ON");
    // The deferred paths keep HDR whatever the quality's sample count, while forward and vertex
    // lose it at 2 samples. A row that has it on comes before the rows that have it off, so the
    // render must also clear the keyword left in m_Pass.
    const struct
    {
        int path;
        int antiAliasing;
        bool hdr;
    } kCases[] = {{kRenderPathDeferred, 4, true},
                  {kRenderPathPrePass, 2, true},
                  {kRenderPathForward, 0, true},
                  {kRenderPathForward, 2, false},
                  {kRenderPathVertex, 2, false}};
    for (const auto& c : kCases)
    {
        camera.SetRenderingPath(c.path);
        m_Quality->SetAntiAliasing(c.antiAliasing);
        RenderOnce(camera, kRenderFlagSetRenderTarget);
        EXPECT_EQ(c.hdr, camera.GetUsingHDR()) << c.path << " " << c.antiAliasing;
        EXPECT_EQ(c.hdr, m_Pass.keywords.IsEnabled(keyword)) << c.path << " " << c.antiAliasing;
    }
}

TEST_F(CameraRenderTargetTest, MultisamplingDecidesTheIntermediateTextureAndItsSampleCount)
{
    Camera& camera = MakeCamera();
    camera.SetRenderingPath(kRenderPathForward);
    GraphicsCaps& caps = GetGraphicsCaps();
    // In the first row the quality asks for 4 samples, but without multisampled targets the count
    // is 1 and the screen is not used. In the third row targets can resolve by themselves, so the
    // full 4 is taken. With a quality of 0 the clear decides: depth-only uses the screen, a solid
    // colour does not.
    const struct
    {
        bool multiSample, autoResolve;
        int antiAliasing, clearFlags;
        int expectedSamples;
        bool usesScreen;
    } kCases[] = {
        {false, true, 4, kClearSkybox, 1, false},  // no multisampled targets
        {true, false, 4, kClearSkybox, 1, true},   // multisampling applies: draws on the screen
        {true, true, 4, kClearSkybox, 4, true},    // resolving targets take the quality's count
        {true, true, 0, kClearDepthOnly, 1, true}, // a depth-only clear composites over the screen
        {true, true, 0, kClearSolidColor, 1, false},
    };
    for (const auto& c : kCases)
    {
        caps.hasMultiSample = c.multiSample;
        caps.hasMultiSampleAutoResolve = c.autoResolve;
        m_Quality->SetAntiAliasing(c.antiAliasing);
        camera.SetClearFlags(c.clearFlags);
        SCOPED_TRACE(testing::Message() << c.multiSample << c.autoResolve << " aa " << c.antiAliasing);
        EXPECT_FALSE(camera.CalculateNeedsToRenderIntoRT()); // no image filters
        EXPECT_EQ(c.expectedSamples, camera.CalculateAntiAliasingForRT());
        EXPECT_EQ(c.usesScreen, camera.GetUsesScreenForCompositing(false));
        // Passing true rules out the screen in each row, including those where passing false
        // allows it.
        EXPECT_FALSE(camera.GetUsesScreenForCompositing(true));
    }
    // A target texture decides its own sample count and never composites over the screen.
    RenderTexture* target = NewTargetTexture();
    // The quality's count is 0 after the last row, so the 2 expected below can come only from the
    // texture.
    target->SetAntiAliasing(2);
    camera.SetTargetTexture(target);
    EXPECT_EQ(2, camera.CalculateAntiAliasingForRT());
    EXPECT_FALSE(camera.GetUsesScreenForCompositing(false));
}

TEST_F(CameraRenderTargetTest, TheEndOfARenderRunsItsLayersAndEventsOnlyForAnEnabledOrStandaloneCamera)
{
    // Starts from the hooks that SetUp installed, so the event recording stays, and adds the three
    // layers. TearDown restores the original set.
    RenderLoopStageHooks hooks = GetRenderLoopStageHooks();
    hooks.halos = &TargetHalos;
    hooks.flares = &TargetFlares;
    hooks.guiLayer = &TargetGUILayer;
    SetRenderLoopStageHooks(hooks);
    Camera& camera = MakeCamera();
    camera.SetClearFlags(kClearSolidColor);
    // The right half of the screen: x = 0.5 * 1920 = 960 and an equal width, as checked on the GUI
    // rectangle at the end.
    camera.SetNormalizedViewportRect(Rectf(0.5F, 0, 0.5F, 1));
    camera.SetCullingMask(0x5u);
    const int opaque[] = {kCameraEventBeforeImageEffectsOpaque, kCameraEventAfterImageEffectsOpaque};
    const int layersAndFilters[] = {kTargetHalos, kTargetFlares, kCameraEventBeforeImageEffects,
                                    kCameraEventAfterImageEffects};
    // Builds the expected order. The two opaque events always come first; halos, flares and the
    // image effect events follow. The GUI layer stands between these and
    // kCameraEventAfterEverything, which depends on layers and not on gui. So events(true, true)
    // has 8 entries, events(true, false) 7 and events(false, false) 2.
    const auto events = [&](bool layers, bool gui)
    {
        std::vector<int> list(std::begin(opaque), std::end(opaque));
        if (layers)
            list.insert(list.end(), std::begin(layersAndFilters), std::end(layersAndFilters));
        if (gui)
            list.push_back(kTargetGUILayer);
        if (layers)
            list.push_back(kCameraEventAfterEverything);
        return list;
    };
    // A disabled camera stops after the opaque events unless kRenderFlagStandalone is set, which
    // gives it the same list as an enabled one.
    const struct
    {
        bool enabled;
        int flags;
        std::vector<int> events;
    } kCases[] = {{true, 0, events(true, true)},
                  // Without script work there is no GUI layer; the rest runs.
                  {true, kRenderFlagNoScriptCallbacks, events(true, false)},
                  {false, 0, events(false, false)},
                  {false, kRenderFlagStandalone, events(true, true)}};
    for (const auto& c : kCases)
    {
        camera.SetEnabled(c.enabled);
        RenderOnce(camera, c.flags);
        EXPECT_EQ(c.events, s_TargetRecord.events) << c.enabled << " " << c.flags;
    }
    // These values come from the last row, the standalone render, since it runs the GUI layer.
    // They show that the layer gets the camera's pixel rectangle and culling mask.
    EXPECT_EQ(960.0F, s_TargetGUIRect.x);
    EXPECT_EQ(960.0F, s_TargetGUIRect.width);
    EXPECT_EQ(0x5u, s_TargetGUIMask);
}

TEST_F(CameraRenderTargetTest, ASavedMatrixStateComesBackWithItsImplicitFlags)
{
    Camera& camera = MakeCamera();
    Transform& transform = *camera.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(1, 2, 3));
    // Both matrices are copied by value, so they keep the implicit state for comparison while the
    // camera's own are overridden below.
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    Camera::MatrixState state;
    camera.SaveMatrixState(state);

    Matrix4x4f light;
    // A scale of 3 resembles neither matrix of this camera, so the override is easy to tell from
    // the originals.
    light.SetScale(Vector3f(3, 3, 3));
    camera.SetWorldToCameraMatrix(light);
    camera.SetProjectionMatrix(light);
    EXPECT_EQ(3.0F, camera.GetWorldToCameraMatrix().Get(0, 0));
    camera.RestoreMatrixState(state);
    for (int i = 0; i < 16; ++i)
    {
        // The comparison is exact, without a tolerance, so the restored matrices may not drift
        // even by rounding.
        EXPECT_EQ(view.GetPtr()[i], camera.GetWorldToCameraMatrix().GetPtr()[i]) << i;
        EXPECT_EQ(projection.GetPtr()[i], camera.GetProjectionMatrix().GetPtr()[i]) << i;
    }
    // Implicit again: the view follows the transform, and the projection the field of view.
    EXPECT_FALSE(camera.IsProjectionMatrixCustom());
    // Moving x from 1 to 5 must change the view's translation. A matrix that had come back as an
    // explicit one would ignore the transform.
    transform.SetPosition(Vector3f(5, 2, 3));
    EXPECT_NE(view.Get(0, 3), camera.GetWorldToCameraMatrix().Get(0, 3));
    // Element (1, 1) of a perspective matrix is 1 / tan(fov / 2), about 3.73 at 30 degrees, so it
    // changes only if the projection is rebuilt from the field of view.
    camera.SetFov(30.0F);
    EXPECT_NE(projection.Get(1, 1), camera.GetProjectionMatrix().Get(1, 1));
}
} // namespace
