// Skies drawn for real on the OpenGL device over Xvfb's software renderer: a camera clearing with the
// render settings' skybox material, a six-sided sky seen along each axis and a sphere sky lit by the
// sun, read back at fixed pixels; image filters and blits; cubemaps blended on the GPU and a camera
// rendered into a cubemap's six faces. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/AmbientProbeBaker.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kSkySceneSize = 32;

class SkyboxGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Sky";
        options.windowSize = kSkySceneSize;
        options.serverSize = 64;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Settings = Keep(static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemDefault, kCreateObjectDefault)));
        m_Settings->Reset();
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        if (m_Started)
        {
            Skybox::s_DisableSun = 0;
            SetManagerPtrInContext(ManagerContext::kRenderSettings, m_SavedSettings);
            // The sky's buffers belong to the device that goes with the fixture.
            SkyboxGenerator::ReleaseSkyboxVertexBuffers();
        }
        GLCameraFixture::TearDown();
    }
    // A camera at the origin with a 60 degree view clearing with the skybox, turned by the Euler angles.
    Camera& MakeSkyCamera(const Vector3f& eulerDegrees)
    {
        Camera& camera = MakeCamera();
        TransformOf(camera).SetLocalEulerAngles(eulerDegrees);
        camera.SetClearFlags(kClearSkybox);
        camera.SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        camera.SetFov(60.0f);
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        camera.SetRenderingPath(kRenderPathForward);
        return camera;
    }
    std::vector<uint8_t> RenderSkyAndRead(Camera& camera)
    {
        Renderer::UpdateAllRenderersInternal(true);
        GfxDevice& device = GetGfxDevice();
        const float black[4] = {0, 0, 0, 1};
        device.Clear(7, black, 1.0F, 0);
        CullResults results;
        camera.Cull(results, 0);
        {
            LogCapture log;
            camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
            EXPECT_EQ(0u, log.Count()) << log.Text();
        }
        RenderTexture::SetActive(nullptr);
        std::vector<uint8_t> pixels(kSkySceneSize * kSkySceneSize * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSkySceneSize, kSkySceneSize, pixels.data()));
        return pixels;
    }
    static testing::AssertionResult PixelNear(const std::vector<uint8_t>& pixels, int x, int y, ColorRGBA32 want,
                                              int tolerance)
    {
        const uint8_t* p = &pixels[size_t(y * kSkySceneSize + x) * 4];
        if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
            std::abs(p[2] - want.b) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "at (" << x << ", " << y << ") got (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
               << "), want (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b) << ") within " << tolerance;
    }

    RenderSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
};

// A camera clearing with a skybox material drew no sky: its skybox stage did nothing, so the view
// kept whatever the target held before.
TEST_F(SkyboxGLTest, ASixSidedSkyShowsEachFaceAlongItsAxisAroundAnObject)
{
    const ColorRGBA32 faces[6] = {{200, 30, 30, 255},  {30, 200, 30, 255},  {30, 30, 200, 255},
                                  {200, 200, 30, 255}, {30, 200, 200, 255}, {200, 30, 200, 255}};
    Material* sky = MakeMaterial(SkyAndFilter::MakeSixSidedSkyShader(faces));
    ASSERT_NE(nullptr, sky);
    m_Settings->SetSkyboxMaterial(sky);

    // Along +z an unlit cube covers the middle of the view; the sky shows round it.
    SampleScene::StoredShader unlitStored = SampleScene::MakeUnlitColorShader();
    Shader* unlit = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(unlitStored)));
    ASSERT_NE(nullptr, unlit);
    Material* white = Keep(Material::CreateMaterial(*unlit, 0));
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    GameObject& go = CreateGameObject("Cube", "Transform", "MeshRenderer", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    go.QueryComponentTransform()->SetPosition(Vector3f(0, 0, 4));
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(Keep(SampleScene::MakeCubeMesh()));
    renderer.SetMaterial(white, 0);
    {
        const std::vector<uint8_t> pixels = RenderSkyAndRead(MakeSkyCamera(Vector3f(0, 0, 0)));
        EXPECT_TRUE(PixelNear(pixels, 16, 16, ColorRGBA32(255, 255, 255, 255), 0)) << "the cube";
        for (const auto& corner : {std::pair<int, int>{1, 1}, {30, 1}, {1, 30}, {30, 30}})
            EXPECT_TRUE(PixelNear(pixels, corner.first, corner.second, faces[0], 0)) << "the +z face";
    }
    // The sky camera made since is the list's last entry: take the cube out by its address.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &go));
    DestroyObjectHighLevel(&go);

    // Looking along each axis the whole 60 degree view lies on that axis's face.
    const struct
    {
        Vector3f euler;
        int face;
        const char* name;
    } views[] = {{Vector3f(0, 0, 0), 0, "+z"},   {Vector3f(0, 180, 0), 1, "-z"}, {Vector3f(0, 90, 0), 2, "+x"},
                 {Vector3f(0, -90, 0), 3, "-x"}, {Vector3f(-90, 0, 0), 4, "+y"}, {Vector3f(90, 0, 0), 5, "-y"}};
    for (const auto& view : views)
    {
        const std::vector<uint8_t> pixels = RenderSkyAndRead(MakeSkyCamera(view.euler));
        for (const auto& probe : {std::pair<int, int>{16, 16}, {2, 2}, {29, 29}})
            EXPECT_TRUE(PixelNear(pixels, probe.first, probe.second, faces[view.face], 0)) << view.name;
    }
}

// A sphere sky takes the sun's colour through "_LightColor0", and black while the sun is disabled;
// its view directions tell the upper half of the view from the lower.
TEST_F(SkyboxGLTest, ASphereSkyIsLitByTheSunUnlessTheSunIsDisabled)
{
    Material* sky = MakeMaterial(SkyAndFilter::MakeSunSkyShader());
    ASSERT_NE(nullptr, sky);
    m_Settings->SetSkyboxMaterial(sky);
    GameObject& go = CreateGameObject("Sun", "Transform", "Light", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    Light& sun = *go.QueryComponent<Light>();
    sun.SetLightType(kLightDirectional);
    sun.SetColor(ColorRGBAf(0.8f, 0.4f, 1.0f, 1.0f));
    sun.SetIntensity(1.0f);
    m_Settings->SetSunInstanceID(sun.GetInstanceID());

    const std::vector<uint8_t> lit = RenderSkyAndRead(MakeSkyCamera(Vector3f(0, 0, 0)));
    EXPECT_TRUE(PixelNear(lit, 16, 28, ColorRGBA32(204, 102, 255, 255), 1)) << "above the horizon";
    EXPECT_TRUE(PixelNear(lit, 16, 3, ColorRGBA32(51, 26, 64, 255), 1)) << "below the horizon";

    Skybox::s_DisableSun = 1;
    const std::vector<uint8_t> dark = RenderSkyAndRead(MakeSkyCamera(Vector3f(0, 0, 0)));
    EXPECT_TRUE(PixelNear(dark, 16, 28, ColorRGBA32(0, 0, 0, 255), 0)) << "disabled sun";
}

class ImageFilterGLTest : public SkyboxGLTest
{
protected:
    RenderTexture* MakeTarget(int size)
    {
        RenderTexture* texture = Keep(static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
        texture->Reset();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        return texture;
    }
    std::vector<uint8_t> ReadActive(int size)
    {
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, size, size, pixels.data()));
        return pixels;
    }
};

// Blits drew nothing through a material: the only copy was a surface resolve, so a filter's
// shader never ran over its source.
TEST_F(ImageFilterGLTest, ABlitThroughAnInvertingShaderInvertsASolidClear)
{
    Material* invert = MakeMaterial(SkyAndFilter::MakeInvertShader());
    ASSERT_NE(nullptr, invert);
    RenderTexture* source = MakeTarget(16);
    RenderTexture* middle = MakeTarget(16);
    ASSERT_TRUE(RenderTexture::SetActive(source));
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GetGfxDevice().Clear(1, colour, 1.0f, 0);

    LogCapture log;
    ImageFilters::Blit(m_Pass, source, middle, invert, -1);
    EXPECT_EQ(middle, RenderTexture::GetActive()) << "the destination stays bound";
    const std::vector<uint8_t> inverted = ReadActive(16);
    for (size_t i = 0; i < inverted.size(); i += 4)
        ASSERT_TRUE(inverted[i] == 204 && inverted[i + 1] == 153 && inverted[i + 2] == 102)
            << "texel " << i / 4 << ": " << int(inverted[i]) << " " << int(inverted[i + 1]) << " "
            << int(inverted[i + 2]);

    // Inverted again onto the back buffer: the colour the source was cleared to, over the whole window.
    ImageFilters::Blit(m_Pass, middle, nullptr, invert, 0);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    const std::vector<uint8_t> back = ReadActive(kSkySceneSize);
    for (size_t i = 0; i < back.size(); i += 4)
        ASSERT_TRUE(back[i] == 51 && back[i + 1] == 102 && back[i + 2] == 153)
            << "pixel " << i / 4 << ": " << int(back[i]) << " " << int(back[i + 1]) << " " << int(back[i + 2]);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // The material's own source is as it was.
    EXPECT_EQ(nullptr, invert->GetTexture("_MainTex"));
}

// The quad a script draws between GL.Begin and GL.End: vertices one at a time, with the channels of
// the pass it set up, into the active render texture.
TEST_F(ImageFilterGLTest, AnImmediateQuadDrawsIntoTheActiveRenderTexture)
{
    Material* invert = MakeMaterial(SkyAndFilter::MakeInvertShader());
    ASSERT_NE(nullptr, invert);
    RenderTexture* target = MakeTarget(16);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    GfxDevice& device = GetGfxDevice();
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device.Clear(1, colour, 1.0f, 0);
    LogCapture log;
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    const ChannelAssigns* channels = invert->SetPassSlow(0, m_Pass);
    ASSERT_NE(nullptr, channels);
    // The left half of the target: one minus the default white texture is black there.
    device.ImmediateBegin(kPrimitiveQuads, channels);
    const float corners[4][2] = {{0, 0}, {0, 1}, {0.5f, 1}, {0.5f, 0}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
    const std::vector<uint8_t> pixels = ReadActive(16);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
        {
            const uint8_t* p = &pixels[(size_t(row) * 16 + size_t(column)) * 4];
            const bool drawn = column < 8;
            ASSERT_TRUE(drawn ? (p[0] == 0 && p[1] == 0 && p[2] == 0) : (p[0] == 51 && p[1] == 102 && p[2] == 153))
                << "texel " << column << "," << row << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                << log.Text();
        }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// A mesh with a triangle sub-mesh and a quad sub-mesh (drawn as its uploaded triangle form), and a
// dynamic-buffer chunk of two non-indexed quads (emulated as triangles), into a render texture; the
// read-back texels are exactly the union of the shapes. The triangle's long edge passes no texel
// centre.
TEST_F(ImageFilterGLTest, MeshSubMeshesAndADynamicQuadChunkCoverExactlyTheirTexels)
{
    Material* invert = MakeMaterial(SkyAndFilter::MakeInvertShader());
    ASSERT_NE(nullptr, invert);
    RenderTexture* target = MakeTarget(16);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    GfxDevice& device = GetGfxDevice();
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device.Clear(1, colour, 1.0f, 0);
    LogCapture log;
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    const ChannelAssigns* channels = invert->SetPassSlow(0, m_Pass);
    ASSERT_NE(nullptr, channels);

    Mesh* mesh = Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
    const float edge = 8.25f / 16.0f;
    const Vector3f positions[7] = {Vector3f(0, 0, 0),          Vector3f(edge, 0, 0),
                                   Vector3f(0, edge, 0),       Vector3f(10 / 16.0f, 10 / 16.0f, 0),
                                   Vector3f(10 / 16.0f, 1, 0), Vector3f(1, 1, 0),
                                   Vector3f(1, 10 / 16.0f, 0)};
    mesh->SetVertices(positions, 7);
    mesh->SetSubMeshCount(2);
    const uint16_t triangle[3] = {0, 1, 2};
    const uint16_t quad[4] = {3, 4, 5, 6};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(quad, 4, 1, kPrimitiveQuads));
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, channels->GetSourceMap()));
    for (uint32_t subMesh = 0; subMesh < 2; ++subMesh)
    {
        const DrawBuffersRange range = mesh->GetSubMeshDrawBuffersRange(subMesh, false);
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                           buffers.vertexDecl, *channels);
    }

    // Columns 10-15 of rows 0-3, and columns 0-3 of rows 12-15.
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, handle));
    const Vector3f quads[8] = {Vector3f(10 / 16.0f, 0, 0), Vector3f(10 / 16.0f, 4 / 16.0f, 0),
                               Vector3f(1, 4 / 16.0f, 0),  Vector3f(1, 0, 0),
                               Vector3f(0, 12 / 16.0f, 0), Vector3f(0, 1, 0),
                               Vector3f(4 / 16.0f, 1, 0),  Vector3f(4 / 16.0f, 12 / 16.0f, 0)};
    memcpy(handle.vbPtr, quads, sizeof(quads));
    vbo.ReleaseChunk(handle, 8, 0);
    MeshVertexFormat* positionsOnly = GetMeshVertexFormatManager().GetDefault(1u << kShaderChannelVertex);
    ASSERT_NE(nullptr, positionsOnly);
    vbo.DrawChunk(handle, *channels, 1u << kShaderChannelVertex,
                  positionsOnly->GetVertexDeclaration(channels->GetSourceMap()));

    const std::vector<uint8_t> pixels = ReadActive(16);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
        {
            const bool drawn = column + row <= 7 || (column >= 10 && row >= 10) || (column >= 10 && row < 4) ||
                               (column < 4 && row >= 12);
            const uint8_t* p = &pixels[(size_t(row) * 16 + size_t(column)) * 4];
            ASSERT_TRUE(drawn ? (p[0] == 0 && p[1] == 0 && p[2] == 0) : (p[0] == 51 && p[1] == 102 && p[2] == 153))
                << "texel " << column << "," << row << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                << log.Text();
        }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

Material* s_InvertFilterMaterial = nullptr;

void InvertingFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::Blit(*g_SharedPassContext, source, destination, s_InvertFilterMaterial, -1);
}

void InvertingFilterAgain(Object* component, RenderTexture* source, RenderTexture* destination)
{
    InvertingFilter(component, source, destination);
}

void InvertingFilterOnceMore(Object* component, RenderTexture* source, RenderTexture* destination)
{
    InvertingFilter(component, source, destination);
}

// A camera's filters were never called: its image went to the screen untouched.
TEST_F(ImageFilterGLTest, ACamerasInvertingFilterInvertsItsSolidClear)
{
    s_InvertFilterMaterial = MakeMaterial(SkyAndFilter::MakeInvertShader());
    ASSERT_NE(nullptr, s_InvertFilterMaterial);
    Camera& camera = MakeSkyCamera(Vector3f(0, 0, 0));
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    const std::vector<uint8_t> plain = RenderSkyAndRead(camera);
    EXPECT_TRUE(PixelNear(plain, 16, 16, ColorRGBA32(51, 102, 153, 255), 0)) << "without the filter";
    ASSERT_NE(nullptr, camera.GetRenderLoop());
    ImageFilters& filters = GetRenderLoopImageFilters(*camera.GetRenderLoop());
    filters.AddImageFilter({&camera, &InvertingFilter, false, false});
    const std::vector<uint8_t> inverted = RenderSkyAndRead(camera);
    for (const auto& probe : {std::pair<int, int>{16, 16}, {0, 0}, {31, 31}})
        EXPECT_TRUE(PixelNear(inverted, probe.first, probe.second, ColorRGBA32(204, 153, 102, 255), 0));
    // Three filters: each draws from the one before, so the image ends inverted three times.
    filters.AddImageFilter({&camera, &InvertingFilterAgain, false, false});
    filters.AddImageFilter({&camera, &InvertingFilterOnceMore, false, false});
    const std::vector<uint8_t> thrice = RenderSkyAndRead(camera);
    EXPECT_TRUE(PixelNear(thrice, 16, 16, ColorRGBA32(204, 153, 102, 255), 0)) << "three filters";
    filters.RemoveImageFilter({&camera, &InvertingFilterOnceMore, false, false});
    const std::vector<uint8_t> twice = RenderSkyAndRead(camera);
    EXPECT_TRUE(PixelNear(twice, 16, 16, ColorRGBA32(51, 102, 153, 255), 0)) << "two filters";
    filters.RemoveImageFilter({&camera, &InvertingFilter, false, false});
    filters.RemoveImageFilter({&camera, &InvertingFilterAgain, false, false});
    s_InvertFilterMaterial = nullptr;
}

// What each filter of the HDR chain was handed: "<source format>><destination format>", "screen"
// for the back buffer.
std::vector<std::string> s_FilterFormats;

std::string FilterTargetName(const RenderTexture* texture)
{
    return texture != nullptr ? std::to_string(texture->GetColorFormat()) : "screen";
}

void RecordingInvertFilter(Object* component, RenderTexture* source, RenderTexture* destination)
{
    s_FilterFormats.push_back(FilterTargetName(source) + ">" + FilterTargetName(destination));
    InvertingFilter(component, source, destination);
}
void RecordingInvertFilterToLDR(Object* component, RenderTexture* source, RenderTexture* destination)
{
    RecordingInvertFilter(component, source, destination);
}
void RecordingInvertFilterLast(Object* component, RenderTexture* source, RenderTexture* destination)
{
    RecordingInvertFilter(component, source, destination);
}

// An HDR camera's chain (A, B turning HDR to LDR, C): A draws HDR to HDR, B HDR to a new LDR
// temporary, C LDR to the screen.
TEST_F(ImageFilterGLTest, AnHDRChainSwitchesToLDRAtTheFilterThatAsksForIt)
{
    s_InvertFilterMaterial = MakeMaterial(SkyAndFilter::MakeInvertShader());
    ASSERT_NE(nullptr, s_InvertFilterMaterial);
    Camera& camera = MakeSkyCamera(Vector3f(0, 0, 0));
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    camera.SetHDR(true);
    RenderSkyAndRead(camera);
    ASSERT_TRUE(camera.GetUsingHDR()) << "the device offers no HDR target";
    ImageFilters& filters = GetRenderLoopImageFilters(*camera.GetRenderLoop());
    filters.AddImageFilter({&camera, &RecordingInvertFilter, false, false});
    filters.AddImageFilter({&camera, &RecordingInvertFilterToLDR, true, false});
    filters.AddImageFilter({&camera, &RecordingInvertFilterLast, false, false});
    s_FilterFormats.clear();
    const std::vector<uint8_t> pixels = RenderSkyAndRead(camera);
    const std::string hdr = std::to_string(GetGfxDevice().GetDefaultHDRRTFormat());
    const std::string ldr = std::to_string(GetGfxDevice().GetDefaultRTFormat());
    ASSERT_EQ(3u, s_FilterFormats.size());
    EXPECT_EQ(hdr + ">" + hdr, s_FilterFormats[0]);
    EXPECT_EQ(hdr + ">" + ldr, s_FilterFormats[1]);
    EXPECT_EQ(ldr + ">screen", s_FilterFormats[2]);
    EXPECT_TRUE(PixelNear(pixels, 16, 16, ColorRGBA32(204, 153, 102, 255), 1)) << "inverted three times";
    filters.RemoveImageFilter({&camera, &RecordingInvertFilter, false, false});
    filters.RemoveImageFilter({&camera, &RecordingInvertFilterToLDR, false, false});
    filters.RemoveImageFilter({&camera, &RecordingInvertFilterLast, false, false});
    s_InvertFilterMaterial = nullptr;
}

class CubemapGLTest : public SkyboxGLTest
{
protected:
    void SetUp() override
    {
        SkyboxGLTest::SetUp();
        if (!m_Started)
            return;
        m_Mapper = Keep(static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault)));
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        if (m_Started)
        {
            // The face quad's buffer belongs to the device that goes now.
            ReleaseCubemapGPUBuffers();
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        }
        SkyboxGLTest::TearDown();
    }
    // A readable cubemap of 4 x 4 faces, each face one colour.
    Cubemap* MakeSolidCubemap(const ColorRGBA32 (&faces)[6], int size = 4)
    {
        Cubemap* cube =
            Keep(static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault)));
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, 0, 6, 1));
        cube->SetIsReadable(true);
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBAf colour(faces[face].r / 255.0f, faces[face].g / 255.0f, faces[face].b / 255.0f, 1.0f);
            std::vector<ColorRGBAf> pixels(size_t(size * size), colour);
            cube->SetPixels(0, 0, size, size, size * size, pixels.data(), 0, face);
        }
        cube->UpdateImageData();
        return cube;
    }
    void AddHiddenShader(SampleScene::StoredShader stored)
    {
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        ASSERT_NE(nullptr, shader);
        ASSERT_TRUE(shader->IsSupported());
        m_Mapper->AddShader(*shader);
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
};

// Two solid cubemaps blended at 0.25 into a cube render texture: every face a quarter of the way
// from the first to the second, read back face by face.
TEST_F(CubemapGLTest, TwoSolidCubemapsBlendFaceByFace)
{
    AddHiddenShader(SkyAndFilter::MakeCubeBlendShader());
    const ColorRGBA32 black[6] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
                                  {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
    const ColorRGBA32 bright[6] = {{200, 100, 40, 255}, {40, 200, 100, 255}, {100, 40, 200, 255},
                                   {240, 240, 0, 255},  {0, 240, 240, 255},  {240, 0, 240, 255}};
    Cubemap* a = MakeSolidCubemap(black);
    Cubemap* b = MakeSolidCubemap(bright);
    RenderTexture* destination = Keep(
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
    destination->Reset();
    destination->SetWidth(4);
    destination->SetHeight(4);
    destination->SetDimension(kTexDimCUBE);
    destination->SetColorFormat(kRTFormatARGB32);
    destination->SetDepthFormat(kDepthFormatNone);
    destination->AwakeFromLoad(kDefaultAwakeFromLoad);
    LogCapture log;
    ASSERT_TRUE(CubemapGPUBlend(a, b, 0.25f, destination));
    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(RenderTexture::SetActive(destination, 0, face));
        std::vector<uint8_t> pixels(4 * 4 * 4);
        ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, 4, 4, pixels.data()));
        const ColorRGBA32 want(uint8_t(bright[face].r / 4), uint8_t(bright[face].g / 4), uint8_t(bright[face].b / 4),
                               255);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint8_t* p = &pixels[size_t(y * 4 + x) * 4];
                EXPECT_TRUE(std::abs(p[0] - want.r) <= 1 && std::abs(p[1] - want.g) <= 1 &&
                            std::abs(p[2] - want.b) <= 1)
                    << "face " << face << " (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " "
                    << int(p[2]);
            }
    }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// A camera rendered into a readable RGBA32 cubemap sees one face of a six-sided sky along each
// axis: each cubemap face holds the colour of the sky face in its direction.
TEST_F(CubemapGLTest, ACameraRendersASkyIntoTheSixFacesOfACubemap)
{
    const ColorRGBA32 sky[6] = {{200, 30, 30, 255},  {30, 200, 30, 255},  {30, 30, 200, 255},
                                {200, 200, 30, 255}, {30, 200, 200, 255}, {200, 30, 200, 255}};
    Material* material = MakeMaterial(SkyAndFilter::MakeSixSidedSkyShader(sky));
    ASSERT_NE(nullptr, material);
    m_Settings->SetSkyboxMaterial(material);
    const ColorRGBA32 grey[6] = {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255},
                                 {9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}};
    Cubemap* cube = MakeSolidCubemap(grey, 16);
    Camera& camera = MakeSkyCamera(Vector3f(0, 0, 0));
    camera.SetFov(45.0f);
    Renderer::UpdateAllRenderersInternal(true);
    LogCapture log;
    ASSERT_TRUE(camera.StandaloneRenderToCubemap(cube, 63));
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // Cubemap faces +x, -x, +y, -y, +z, -z; the sky's passes +z, -z, +x, -x, +y, -y.
    const int skyFace[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
        for (const auto& probe : {std::pair<int, int>{8, 8}, {1, 1}, {14, 14}})
        {
            const ColorRGBAf got = cube->GetPixel(face, probe.first, probe.second);
            const ColorRGBA32 want = sky[skyFace[face]];
            EXPECT_TRUE(std::abs(got.r * 255.0f - want.r) <= 1.0f && std::abs(got.g * 255.0f - want.g) <= 1.0f &&
                        std::abs(got.b * 255.0f - want.b) <= 1.0f)
                << "face " << face << ": " << got.r * 255.0f << " " << got.g * 255.0f << " " << got.b * 255.0f;
        }
    EXPECT_EQ(1, cube->GetStoredColorSpace());
    EXPECT_FLOAT_EQ(45.0f, camera.GetFov()) << "the camera's own settings are back";
}
} // namespace

namespace
{
// The cubemap tests' script mapper serves the copy shader the camera's final copy draws with.
using OpaqueFilterGLTest = CubemapGLTest;

Material* s_OpaqueCopyMaterial = nullptr;
ShaderPassContext* s_OpaqueFilterPass = nullptr;

// A filter that draws as a script drawing by hand does: its destination made active (with the
// destination's own, empty depth), then the source copied into whatever is active.
void CopyIntoActiveDestination(Object*, RenderTexture* source, RenderTexture* destination)
{
    RenderTexture::SetActive(destination);
    ImageFilters::Blit(*s_OpaqueFilterPass, source, destination, s_OpaqueCopyMaterial, -1, 0);
}

// After an after-opaque filter, transparent objects drew with the filter's depth-less target bound
// and showed through the opaque objects in front of them; the chain now binds the scene's depth again.
TEST_F(OpaqueFilterGLTest, TransparentsAfterAnOpaqueFilterAreHiddenBehindTheOpaqueScene)
{
    AddHiddenShader(SkyAndFilter::MakeBlitCopyShader());
    s_OpaqueCopyMaterial = MakeMaterial(SkyAndFilter::MakeBlitCopyShader());
    Shader* unlit = LoadShader(SampleScene::MakeUnlitColorShader());
    Shader* transparent = LoadShader(SampleScene::MakeTransparentColorShader());
    ASSERT_TRUE(s_OpaqueCopyMaterial != nullptr && unlit != nullptr && transparent != nullptr);
    s_OpaqueFilterPass = &m_Pass;
    auto material = [&](Shader* shader, const ColorRGBAf& colour)
    {
        Material* made = Keep(Material::CreateMaterial(*shader, 0));
        made->SetColor(Lumivex::FastPropertyName("_Color"), colour);
        return made;
    };
    auto renderer = [&](Mesh* mesh, Material* drawnWith, float z, float scale)
    {
        GameObject& go = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        go.QueryComponentTransform()->SetPosition(Vector3f(0, 0, z));
        go.QueryComponentTransform()->SetLocalScale(Vector3f(scale, scale, scale));
        go.QueryComponent<MeshRenderer>()->SetSharedMesh(mesh);
        go.QueryComponent<MeshRenderer>()->SetMaterial(drawnWith, 0);
    };
    // A red cube in front of a larger half-white quad; the camera at the origin looks along +z.
    renderer(Keep(SampleScene::MakeCubeMesh()), material(unlit, ColorRGBAf(1, 0, 0, 1)), 3.0f, 1.0f);
    renderer(Keep(SampleScene::MakeQuadMesh()), material(transparent, ColorRGBAf(1, 1, 1, 0.5f)), 5.0f, 4.0f);
    Camera& camera = MakeSkyCamera(Vector3f(0, 0, 0));
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    const std::vector<uint8_t> plain = RenderSkyAndRead(camera);
    EXPECT_TRUE(PixelNear(plain, 16, 16, ColorRGBA32(255, 0, 0, 255), 0)) << "the cube, without a filter";
    EXPECT_TRUE(PixelNear(plain, 24, 16, ColorRGBA32(128, 128, 128, 255), 1)) << "the quad beside the cube";
    ImageFilters& filters = GetRenderLoopImageFilters(*camera.GetRenderLoop());
    filters.AddImageFilter({&camera, &CopyIntoActiveDestination, false, true});
    const std::vector<uint8_t> filtered = RenderSkyAndRead(camera);
    EXPECT_TRUE(PixelNear(filtered, 16, 16, ColorRGBA32(255, 0, 0, 255), 0)) << "the cube hides the quad";
    EXPECT_TRUE(PixelNear(filtered, 24, 16, ColorRGBA32(128, 128, 128, 255), 1)) << "the quad beside the cube";
    filters.RemoveImageFilter({&camera, &CopyIntoActiveDestination, false, true});
    s_OpaqueCopyMaterial = nullptr;
    s_OpaqueFilterPass = nullptr;
}
} // namespace

namespace
{
// The ambient probe baked on the OpenGL device from a six-sided sky drawn face by face into a
// 64 x 64 temporary texture and read back: an all-white sky gives each channel 1 in its constant
// term (over the constant basis function's normalisation on the whole sphere) and nothing else; a
// sky black but for a red +x face and a green +y face gives red its constant and x terms, green its
// constant and y terms, blue nothing.
TEST_F(SkyboxGLTest, TheAmbientProbeBakedFromASkyHoldsItsColoursAndDirections)
{
    const float constantTerm = 0.28209481f * 0.28209478f * 12.566371f;
    const ColorRGBA32 white(255, 255, 255, 255), black(0, 0, 0, 255);
    const ColorRGBA32 uniform[6] = {white, white, white, white, white, white};
    Material* whiteSky = MakeMaterial(SkyAndFilter::MakeSixSidedSkyShader(uniform));
    ASSERT_NE(nullptr, whiteSky);
    SphericalHarmonicsL2 probe;
    {
        LogCapture log;
        ASSERT_TRUE(AmbientProbeBaker::BakeAmbientProbe(whiteSky, probe));
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR(1.0f, probe.GetPtr(channel)[0] / constantTerm, 2e-2f) << "channel " << channel;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(0.0f, probe.GetPtr(channel)[k], 1e-2f) << "channel " << channel << " coefficient " << k;
    }

    // Faces in the sky's pass order: +z, -z, +x, -x, +y, -y.
    const ColorRGBA32 lit[6] = {black, black, ColorRGBA32(255, 0, 0, 255), black, ColorRGBA32(0, 255, 0, 255), black};
    Material* litSky = MakeMaterial(SkyAndFilter::MakeSixSidedSkyShader(lit));
    ASSERT_NE(nullptr, litSky);
    ASSERT_TRUE(AmbientProbeBaker::BakeAmbientProbe(litSky, probe));
    const float* red = probe.GetPtr(0);
    const float* green = probe.GetPtr(1);
    const float* blue = probe.GetPtr(2);
    EXPECT_NEAR(1.0f / 6.0f, red[0] / constantTerm, 2e-2f) << "one face of six";
    EXPECT_GT(red[3], 0.1f) << "red lies along +x";
    EXPECT_NEAR(0.0f, red[1], 1e-2f);
    EXPECT_NEAR(0.0f, red[2], 1e-2f);
    EXPECT_NEAR(1.0f / 6.0f, green[0] / constantTerm, 2e-2f);
    EXPECT_GT(green[1], 0.1f) << "green lies along +y";
    EXPECT_NEAR(0.0f, green[3], 1e-2f);
    EXPECT_NEAR(0.0f, green[2], 1e-2f);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(0.0f, blue[k], 1e-3f) << "coefficient " << k;
}
} // namespace
