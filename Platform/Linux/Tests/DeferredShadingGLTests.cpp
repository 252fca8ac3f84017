// The deferred shading path drawn for real on the OpenGL device over Xvfb's software renderer: a
// floor written into the G-buffer, lit by a point light in the light buffer and composed into the
// camera's target by the final pass, read back pixel by pixel. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kDeferredSceneSize = 32;

class DeferredShadingGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Deferred";
        options.windowSize = kDeferredSceneSize;
        options.serverSize = 64;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        // As the graphics start-up does after making the device: this device draws four targets.
        GetGraphicsCaps().SharedCapsPostInitialize(0);
        ASSERT_TRUE(GetGraphicsCaps().hasDeferredShading);
        // Its targets may differ in bit depth (the GL caps do not say so yet), which HDR needs.
        GetGraphicsCaps().hasMixedBitDepthRenderTargets = true;
        m_Graphics = Keep(static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemDefault, kCreateObjectDefault)));
        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        ResetDeferredMaterials();
    }
    void TearDown() override
    {
        if (m_Started)
        {
            // The loop's materials go with the device that drew them.
            if (Material* light = DeferredPrivate::s_LightMaterial)
                DestroySingleObject(light);
            if (Material* reflections = DeferredPrivate::s_ReflectionsMaterial)
                DestroySingleObject(reflections);
            ResetDeferredMaterials();
            SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        }
        GLCameraFixture::TearDown();
    }
    MeshRenderer& MakeFloor(Material* material, uint32_t layer)
    {
        GameObject& go = CreateGameObject("Floor", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.SetLayer(int(layer));
        go.SetSupportedMessagesDirty();
        Transform& transform = *go.QueryComponentTransform();
        transform.SetPosition(Vector3f(0, 0, 0));
        transform.SetLocalScale(Vector3f(4, 4, 4));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(Keep(SampleScene::MakeQuadMesh()));
        renderer.SetMaterial(material, 0);
        return renderer;
    }
    // A deferred camera at (0, 0, -2) looking along +z with a square 90 degree view whose far plane
    // lies just behind the floor, into a render texture of the window's size; the pixels read back,
    // bottom row first.
    std::vector<uint8_t> RenderAndRead(bool hdr, bool& usedHDR)
    {
        RenderTexture* target = Keep(static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
        target->Reset();
        target->SetWidth(kDeferredSceneSize);
        target->SetHeight(kDeferredSceneSize);
        target->SetColorFormat(kRTFormatARGB32);
        target->SetDepthFormat(kDepthFormat24);
        target->AwakeFromLoad(kDefaultAwakeFromLoad);
        Camera& camera = MakeCamera();
        TransformOf(camera).SetPosition(Vector3f(0, 0, -2));
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.4f, 1.0f));
        camera.SetFov(90.0f);
        camera.SetNear(0.3f);
        camera.SetFar(2.5f);
        camera.SetRenderingPath(kRenderPathDeferred);
        camera.SetTargetTexture(target);
        camera.SetHDR(hdr);
        CullAndRender(camera);
        usedHDR = camera.GetUsingHDR();
        EXPECT_TRUE(RenderTexture::SetActive(target));
        std::vector<uint8_t> pixels(size_t(kDeferredSceneSize) * kDeferredSceneSize * 4);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kDeferredSceneSize, kDeferredSceneSize, pixels.data()));
        RenderTexture::SetActive(nullptr);
        return pixels;
    }

    GraphicsSettings* m_Graphics = nullptr;
    Object* m_SavedGraphics = nullptr;
};

// The colour the shaders give a floor pixel: a quarter of the albedo as ambient plus the albedo
// times the light's colour, attenuated by 1 - d² / range² (0 outside the light's sphere).
Vector3f ExpectedFloor(int x, int y, const Vector3f& albedo, const Vector3f& light, const Vector3f& lightPos,
                       float range, bool lit)
{
    const float u = (float(x) + 0.5f) / kDeferredSceneSize, v = (float(y) + 0.5f) / kDeferredSceneSize;
    const Vector3f world((u * 2.0f - 1.0f) * 2.0f, (v * 2.0f - 1.0f) * 2.0f, 0.0f);
    const float attenuation =
        lit ? std::clamp(1.0f - SqrMagnitude(world - lightPos) / (range * range), 0.0f, 1.0f) : 0.0f;
    Vector3f colour;
    for (int c = 0; c < 3; ++c)
        colour[c] = std::min(0.25f * albedo[c] + albedo[c] * light[c] * attenuation, 1.0f) * 255.0f;
    return colour;
}
} // namespace

// An LDR camera composes its log-encoded light buffer into the target with the final pass; an HDR
// camera lights its own target (one, one) and has no final pass. Both give the floor the shaders'
// arithmetic, and the same image.
TEST_F(DeferredShadingGLTest, APointLightAddsItsLightInsideItsSphereAndALayerItDoesNotLightKeepsTheAmbient)
{
    const Vector3f albedo(0.8f, 0.6f, 0.4f);
    Material* lights[2] = {MakeMaterial(SkyAndFilter::MakeDeferredLightShader(false)),
                           MakeMaterial(SkyAndFilter::MakeDeferredLightShader(true))};
    Material* surfaces[2] = {MakeMaterial(SkyAndFilter::MakeDeferredSurfaceShader(false)),
                             MakeMaterial(SkyAndFilter::MakeDeferredSurfaceShader(true))};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(nullptr, lights[i]);
        ASSERT_NE(nullptr, surfaces[i]);
        surfaces[i]->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(albedo.x, albedo.y, albedo.z, 1.0f));
    }
    m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode = 0;
    const Vector3f lightPos(0.0f, 0.0f, -0.5f), lightColour(1.0f, 0.5f, 0.25f);
    const float range = 2.0f;
    // The light's shader colour is its colour in linear space, whatever the colour space.
    const Vector3f linearLight(GammaToLinearSpace(lightColour.x), GammaToLinearSpace(lightColour.y),
                               GammaToLinearSpace(lightColour.z));
    MeshRenderer& floor = MakeFloor(surfaces[0], 0);
    Light& lamp = MakePointLight(lightPos, range, ColorRGBAf(lightColour.x, lightColour.y, lightColour.z, 1.0f));

    struct Case
    {
        const char* what;
        bool hdr;
        uint32_t floorLayer;
        uint32_t lightMask;
        bool lit;
    };
    std::vector<uint8_t> litImages[2];
    for (const Case& c :
         {Case{"LDR", false, 0, ~0u, true}, Case{"LDR, a layer the light leaves out", false, 9, ~(1u << 9), false},
          Case{"HDR", true, 0, ~0u, true}, Case{"HDR, a layer the light leaves out", true, 9, ~(1u << 9), false}})
    {
        m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader = lights[c.hdr]->GetShader();
        floor.SetMaterial(surfaces[c.hdr], 0);
        floor.GetGameObject().SetLayer(int(c.floorLayer));
        lamp.SetCullingMask(c.lightMask);
        bool usedHDR = false;
        const std::vector<uint8_t> pixels = RenderAndRead(c.hdr, usedHDR);
        ASSERT_EQ(c.hdr, usedHDR) << c.what;
        int litPixels = 0;
        for (int y = 0; y < kDeferredSceneSize; ++y)
            for (int x = 0; x < kDeferredSceneSize; ++x)
            {
                const uint8_t* p = &pixels[(size_t(y) * kDeferredSceneSize + size_t(x)) * 4];
                const Vector3f want = ExpectedFloor(x, y, albedo, linearLight, lightPos, range, c.lit);
                if (want.x > 0.25f * albedo.x * 255.0f + 1.0f)
                    ++litPixels;
                // An LDR light buffer holds exp2(-light) in eight bits: each of its two roundings (the
                // G-buffer write and the light's blend) may move the decoded light by about one step.
                ASSERT_TRUE(std::fabs(p[0] - want.x) <= 2.0f && std::fabs(p[1] - want.y) <= 2.0f &&
                            std::fabs(p[2] - want.z) <= 2.0f)
                    << c.what << " at (" << x << ", " << y << "): got " << int(p[0]) << " " << int(p[1]) << " "
                    << int(p[2]) << ", want " << want.x << " " << want.y << " " << want.z;
            }
        // The sphere meets the floor in a disc of radius 1.94: lit inside, the corners ambient only.
        if (c.lit)
        {
            EXPECT_GT(litPixels, 500) << c.what;
            litImages[c.hdr] = pixels;
        }
    }
    int largest = 0;
    for (size_t i = 0; i < litImages[0].size() && i < litImages[1].size(); ++i)
        if (i % 4 != 3)
            largest = std::max(largest, std::abs(int(litImages[0][i]) - int(litImages[1][i])));
    EXPECT_LE(largest, 1) << "LDR and HDR give the same image within 1 per channel";
}
