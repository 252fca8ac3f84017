// Real-time reflection probes on the real OpenGL core device of a private X server: the probe
// manager's hidden camera captures a six-sided sky into the probe's cube, the result is copied into
// the probe's own render texture, each face read back shows the sky in its direction, and the
// render loops' sample tables point at that texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
class ReflectionProbeGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Probe";
        options.windowSize = 32;
        options.serverSize = 64;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        Install<RenderSettings>(ManagerContext::kRenderSettings, 0);
        Install<ScriptMapper>(ManagerContext::kScriptMapper, 1);
        Install<QualitySettings>(ManagerContext::kQualitySettings, 2);
        static_cast<QualitySettings*>(m_Own[2])->SetRealtimeReflectionProbes(true);
        AddHiddenShaders({SkyAndFilter::MakeBlitCopyShader(), SkyAndFilter::MakeCubeBlendShader()});
    }
    void TearDown() override
    {
        if (m_Started)
        {
            for (GameObject* go : m_GameObjects)
                DestroyObjectHighLevel(go);
            m_GameObjects.clear();
            // The pooled render textures go while their device is there.
            if (ReflectionProbes* probes = GetReflectionProbesPtr())
                probes->CleanupRendererPool(true);
            Skybox::s_DisableSun = 0;
            SkyboxGenerator::ReleaseSkyboxVertexBuffers();
            ReleaseCubemapGPUBuffers();
            for (int i = 2; i >= 0; --i)
                SetManagerPtrInContext(m_Slots[i], m_Saved[i]);
        }
        GLCameraFixture::TearDown();
    }
    template<class T>
    void Install(int slot, int index)
    {
        m_Slots[index] = slot;
        m_Saved[index] = GetManagerPtrFromContext(slot);
        T* own = Keep(static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)));
        own->Reset();
        m_Own[index] = own;
        SetManagerPtrInContext(slot, own);
    }

    // The script mapper's hidden shaders besides the copy and blend.
    void AddHiddenShaders(std::initializer_list<SampleScene::StoredShader> shaders)
    {
        for (SampleScene::StoredShader stored : shaders)
        {
            Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
            ASSERT_NE(nullptr, shader);
            static_cast<ScriptMapper*>(m_Own[1])->AddShader(*shader);
        }
    }
    void SetSky(const ColorRGBA32 (&sky)[6])
    {
        Material* material = MakeMaterial(SkyAndFilter::MakeSixSidedSkyShader(sky));
        ASSERT_NE(nullptr, material);
        static_cast<RenderSettings*>(m_Own[0])->SetSkyboxMaterial(material);
    }
    // A real-time LDR probe of the type and size at a place, rendered when a script asks.
    ReflectionProbe& MakeProbe(int type, int resolution, const Vector3f& position = Vector3f(0.0F, 0.0F, 0.0F))
    {
        GameObject& go = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(position);
        ReflectionProbe& probe = *go.QueryComponent<ReflectionProbe>();
        probe.m_HDR = false;
        probe.m_Type = type;
        probe.SetResolution(resolution);
        probe.SetMode(ReflectionProbe::kModeRealtime);
        probe.SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
        return probe;
    }
    // Renders the probe at once; false (a failure) when it did not finish.
    static bool Render(ReflectionProbe& probe)
    {
        Renderer::UpdateAllRenderersInternal(true);
        const int id = probe.ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, false);
        GetReflectionProbesPtr()->Update();
        EXPECT_TRUE(probe.IsFinishedRendering(id));
        return probe.IsFinishedRendering(id);
    }
    // A probe of the type and size at the origin under a six-sided sky of these colours, rendered;
    // null (a failure) when it did not finish.
    ReflectionProbe* CaptureSky(const ColorRGBA32 (&sky)[6], int type, int resolution)
    {
        SetSky(sky);
        if (HasFatalFailure())
            return nullptr;
        ReflectionProbe& probe = MakeProbe(type, resolution);
        return Render(probe) ? &probe : nullptr;
    }
    // The texels of one face and mip level of a render texture (size x size).
    static std::vector<uint8_t> ReadBack(RenderTexture* texture, int mip, int face, int size)
    {
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        EXPECT_TRUE(RenderTexture::SetActive(texture, mip, face));
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, size, size, pixels.data()));
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
    static bool IsNear(const uint8_t* p, const ColorRGBA32& want, int tolerance)
    {
        return std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
               std::abs(p[2] - want.b) <= tolerance;
    }

    int m_Slots[3] = {};
    Object* m_Saved[3] = {};
    Object* m_Own[3] = {};
};

const ColorRGBA32 kSky[6] = {{200, 30, 30, 255},  {30, 200, 30, 255},  {30, 30, 200, 255},
                             {200, 200, 30, 255}, {30, 200, 200, 255}, {200, 30, 200, 255}};

TEST_F(ReflectionProbeGLTest, ARealtimeProbeCapturesTheSkyAroundItIntoItsOwnCubeAndRenderersSampleIt)
{
    LogCapture log;
    ReflectionProbe* probe = CaptureSky(kSky, 0, 16);
    ASSERT_NE(nullptr, probe);
    RenderTexture* result = probe->GetRealtimeTexture();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(result->GetInstanceID(), probe->GetTexture());
    EXPECT_EQ(16, result->GetWidth());

    // Cube faces +x, -x, +y, -y, +z, -z; the sky's passes +z, -z, +x, -x, +y, -y.
    const int skyFace[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> pixels = ReadBack(result, 0, face, 16);
        for (const int texel : {0, 8 * 16 + 8, 16 * 16 - 1})
        {
            const uint8_t* p = &pixels[size_t(texel) * 4];
            EXPECT_TRUE(IsNear(p, kSky[skyFace[face]], 2))
                << "face " << face << " texel " << texel << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();

    // The render loops' tables show the probe's own render.
    ReflectionProbes& probes = *GetReflectionProbesPtr();
    ReflectionProbesContext context(kMemTempAlloc);
    BuildReflectionProbesContext(&probes, context);
    ASSERT_EQ(1u, context.cubeInfos.size());
    EXPECT_EQ(result->GetTextureID(), context.cubeInfos[0].texture);
    EXPECT_EQ(0u, probes.GetRenderersInUse());
    EXPECT_EQ(1u, probes.GetRendererPoolSize());
}

// With the hidden copy and blur shaders, a capture's mip chain is blurred: level 0 keeps the sky's
// sharp edges between faces, while level 1 mixes a face's border with the faces beside it and
// still shows the face's own colour in its middle.
TEST_F(ReflectionProbeGLTest, TheHiddenBlurShadersBlurACapturesMipChainAcrossTheFacesEdges)
{
    AddHiddenShaders({SkyAndFilter::MakeCubeCopyShader(), SkyAndFilter::MakeCubeBlurShader()});
    const ColorRGBA32 sky[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    LogCapture log;
    constexpr int kSize = 128;
    ReflectionProbe* probe = CaptureSky(sky, 0, kSize);
    ASSERT_NE(nullptr, probe);
    RenderTexture* result = probe->GetRealtimeTexture();
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(result->GetMipMap());

    // Face +x shows the sky's third pass (blue).
    const ColorRGBA32 want = sky[2];
    const auto distance = [&](const uint8_t* p)
    { return std::abs(p[0] - want.r) + std::abs(p[1] - want.g) + std::abs(p[2] - want.b); };
    const int half = kSize / 2;
    const std::vector<uint8_t> level0 = ReadBack(result, 0, 0, kSize), level1 = ReadBack(result, 1, 0, half);
    EXPECT_LE(distance(&level0[0]), 6) << "level 0's corner is the face's own colour";
    EXPECT_LE(distance(&level0[(size_t(half / 2) * kSize + half) * 4]), 6);
    EXPECT_LE(distance(&level1[(size_t(half / 2) * half + half / 2) * 4]), 12) << "level 1's middle";
    const uint8_t* corner = &level1[0];
    EXPECT_GT(distance(corner), 60) << "level 1's corner mixes the faces beside it: " << int(corner[0]) << " "
                                    << int(corner[1]) << " " << int(corner[2]);
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// A quad probe captures with its camera looking along -z: its flat texture shows the sky's -z pass,
// and the quad tables point at it.
TEST_F(ReflectionProbeGLTest, AQuadProbeCapturesTheSkyAlongMinusZIntoAFlatTexture)
{
    LogCapture log;
    ReflectionProbe* probe = CaptureSky(kSky, 1, 16);
    ASSERT_NE(nullptr, probe);
    RenderTexture* result = probe->GetRealtimeTexture();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(2, result->GetDimension());
    const std::vector<uint8_t> pixels = ReadBack(result, 0, 0, 16);
    for (const int texel : {0, 8 * 16 + 8, 16 * 16 - 1})
    {
        const uint8_t* p = &pixels[size_t(texel) * 4];
        EXPECT_TRUE(IsNear(p, kSky[1], 2))
            << "texel " << texel << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
    ReflectionProbesContext context(kMemTempAlloc);
    BuildReflectionProbesContext(GetReflectionProbesPtr(), context);
    EXPECT_TRUE(context.cubeInfos.empty());
    ASSERT_EQ(1u, context.texturedQuads.size());
    EXPECT_EQ(result->GetTextureID(), context.texturedQuads[0].texture);
}

// A probe's capture sees a mirrored cube that samples another probe: with two bounces it shows that
// probe's capture of the sky, with one every probe is black while a probe captures.
TEST_F(ReflectionProbeGLTest, WithOneBounceACaptureSeesOtherProbesBlackAndWithTwoTheirCaptures)
{
    SetSky(kSky);
    ASSERT_FALSE(HasFatalFailure());
    Material* mirror = MakeMaterial(SkyAndFilter::MakeReflectedNormalShader());
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    ASSERT_TRUE(mirror != nullptr && cube != nullptr);
    constexpr int kMirrorLayer = 9;
    MakeRenderer(cube, mirror, Vector3f(0.0F, 0.0F, 0.0F), 2.0F, kMirrorLayer);
    // The mirror samples the probe at its centre, which leaves it out; the second probe's small box
    // lies beyond the mirror's reach.
    ReflectionProbe& inner = MakeProbe(0, 16);
    inner.m_CullingMask = ~(1u << kMirrorLayer);
    ReflectionProbe& outer = MakeProbe(0, 16, Vector3f(4.0F, 0.0F, 0.0F));
    outer.m_BoxSize = Vector3f(2.0F, 2.0F, 2.0F);
    RenderSettings& settings = *static_cast<RenderSettings*>(m_Own[0]);
    LogCapture log;
    for (const int bounces : {2, 1})
    {
        SCOPED_TRACE(bounces);
        settings.SetReflectionBounces(bounces);
        ASSERT_TRUE(Render(inner));
        ASSERT_TRUE(Render(outer));
        // Face -x of the outer probe: the mirror's +x face in the middle, the sky's -x pass around it.
        const std::vector<uint8_t> pixels = ReadBack(outer.GetRealtimeTexture(), 0, 1, 16);
        const uint8_t* middle = &pixels[size_t(8 * 16 + 8) * 4];
        const ColorRGBA32 black(0, 0, 0, 255);
        EXPECT_TRUE(IsNear(middle, bounces == 2 ? kSky[2] : black, 3))
            << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
        EXPECT_TRUE(IsNear(&pixels[0], kSky[3], 2)) << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}
} // namespace

namespace
{
// The hidden camera keeps what the last capture set: a quad probe's camera stands its near plane in
// front of the probe looking back along -z, orthographic over the probe's height with its width's
// share as aspect (a flat width held to 0.01), the background cut to 8 bits with alpha 1; the
// quality's shadow distance and the sun come back afterwards. A cube probe's camera is upright,
// perspective and square at the probe.
TEST_F(ReflectionProbeGLTest, ACaptureSetsTheHiddenCameraAsTheProbeAsksAndPutsTheSharedSettingsBack)
{
    SetSky(kSky);
    ASSERT_FALSE(HasFatalFailure());
    QualitySettings& quality = *static_cast<QualitySettings*>(m_Own[2]);
    quality.SetShadowDistanceTemporarily(40.0F);
    LogCapture log;
    ReflectionProbe& quad = MakeProbe(1, 16, Vector3f(1.0F, 2.0F, 3.0F));
    quad.GetGameObjectPtr()->QueryComponentTransform()->SetLocalScale(Vector3f(0.0F, 2.0F, 1.0F));
    quad.m_BackGroundColor = ColorRGBAf(1.2F, 0.5F, -1.0F, 0.3F);
    quad.m_NearClip = 0.5F;
    quad.m_ShadowDistance = 7.0F;
    ASSERT_TRUE(Render(quad));
    Camera* camera = GetReflectionProbesPtr()->GetCamera();
    ASSERT_NE(nullptr, camera);
    const Transform& place = *camera->GetGameObjectPtr()->QueryComponentTransform();
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_FLOAT_EQ(2.0F, camera->GetOrthographicSize());
    EXPECT_FLOAT_EQ(0.005F, camera->GetAspect());
    EXPECT_FLOAT_EQ(0.5F, camera->GetNear());
    const ColorRGBAf background = camera->GetBackgroundColor();
    EXPECT_EQ(1.0F, background.r);
    EXPECT_EQ(128.0F / 255.0F, background.g);
    EXPECT_EQ(0.0F, background.b);
    EXPECT_EQ(1.0F, background.a);
    const Vector3f at = place.GetPosition();
    EXPECT_NEAR(1.0F, at.x, 1e-5F);
    EXPECT_NEAR(2.0F, at.y, 1e-5F);
    EXPECT_NEAR(3.5F, at.z, 1e-5F);
    const Vector3f forward = RotateVectorByQuat(place.GetRotation(), Vector3f(0.0F, 0.0F, 1.0F));
    const Vector3f up = RotateVectorByQuat(place.GetRotation(), Vector3f(0.0F, 1.0F, 0.0F));
    EXPECT_NEAR(-1.0F, forward.z, 1e-5F) << "looks back along -z";
    EXPECT_NEAR(-1.0F, up.y, 1e-5F) << "with -y up";
    EXPECT_FLOAT_EQ(40.0F, quality.GetCurrent().shadowDistance);
    EXPECT_EQ(0, Skybox::s_DisableSun);

    ReflectionProbe& cube = MakeProbe(0, 16, Vector3f(-2.0F, 0.5F, 4.0F));
    ASSERT_TRUE(Render(cube));
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_FLOAT_EQ(1.0F, camera->GetAspect());
    const Vector3f cubeAt = place.GetPosition();
    EXPECT_NEAR(-2.0F, cubeAt.x, 1e-5F);
    EXPECT_NEAR(0.5F, cubeAt.y, 1e-5F);
    EXPECT_NEAR(4.0F, cubeAt.z, 1e-5F);
    EXPECT_FLOAT_EQ(40.0F, quality.GetCurrent().shadowDistance);
    EXPECT_EQ(0, Skybox::s_DisableSun);
    EXPECT_EQ(0u, log.Count()) << log.Text();
}
} // namespace
