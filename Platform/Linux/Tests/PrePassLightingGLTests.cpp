// The legacy deferred-lighting path drawn for real on the OpenGL device over Xvfb's software
// renderer, with test-made GLSL shaders, read back at fixed pixels: the base pass, a point light
// added into the light buffer through its volume and stencil, the final pass reading the buffer,
// and an object without pre-pass passes drawn forward. Skipped without Xvfb.
//
// The test's base pass writes each pixel's world position (over eight units) where a real one
// writes normals and specular, so that its light pass needs no depth reconstruction. The light
// buffer holds 2^-light (cleared to white, lights multiplied in), the final pass reads the light back
// as -log2 of it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/PrePassRenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kPrePassSize = 64;

const char* const kPositionBaseGlsl = "#version 150\n"
                                      "#ifdef VERTEX\n"
                                      "uniform mat4 glstate_matrix_mvp;\n"
                                      "uniform mat4 tavlo_ObjectToWorld;\n"
                                      "in vec4 in_POSITION0;\n"
                                      "out vec3 vs_WORLD;\n"
                                      "void main() {\n"
                                      "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                      "    vs_WORLD = (tavlo_ObjectToWorld * in_POSITION0).xyz;\n"
                                      "}\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "in vec3 vs_WORLD;\n"
                                      "out vec4 SV_Target0;\n"
                                      "void main() { SV_Target0 = vec4(vs_WORLD / 8.0 + 0.5, 1.0); }\n"
                                      "#endif\n";

const char* const kLightBufferFinalGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _LightBuffer;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / 64.0).rgb, vec3(1e-4)));\n"
    "    SV_Target0 = vec4(_Color.rgb * light, 1.0);\n"
    "}\n"
    "#endif\n";

// The point light's share: its colour where the pixel's position lies inside its range.
const char* const kPointLightGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _CameraNormalsTexture;\n"
    "uniform vec4 _LightPos;\n"
    "uniform vec4 _LightColor;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec3 world = (texture(_CameraNormalsTexture, gl_FragCoord.xy / 64.0).xyz - 0.5) * 8.0;\n"
    "    vec3 d = world - _LightPos.xyz;\n"
    "    float inside = dot(d, d) * _LightPos.w < 1.0 ? 1.0 : 0.0;\n"
    "    SV_Target0 = vec4(exp2(-_LightColor.rgb * inside), 1.0);\n"
    "}\n"
    "#endif\n";

// Engine blend factors.
constexpr float kBlendZero = 0.0f;
constexpr float kBlendDstColor = 2.0f;

SampleScene::StoredShader PrePassObjectShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Test/PrePass Position";
    stored.parsed.m_Name = stored.m_Name.c_str();
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    Lumivex::SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
    subShader.m_Passes.push_back(SampleScene::GlslPass(0, 2, "PrePassBase"));
    subShader.m_Passes.push_back(SampleScene::GlslPass(1, 2, "PrePassFinal"));
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kPositionBaseGlsl),
                                                                    SampleScene::GlslBlob(kLightBufferFinalGlsl),
                                                                    SampleScene::GlslBlob("")}));
    return stored;
}

// Two passes (into an LDR and an HDR light buffer); both multiply the light into the buffer, the
// test draws LDR only. The loop sets the depth, stencil and cull states of each light draw itself.
SampleScene::StoredShader PrePassLightShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Hidden/Test PrePass Light";
    stored.parsed.m_Name = stored.m_Name.c_str();
    Lumivex::SerializedSubShader subShader;
    for (int i = 0; i < 2; ++i)
    {
        Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
        SampleScene::SetBlend(pass, kBlendDstColor, kBlendZero);
        pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
        subShader.m_Passes.push_back(pass);
    }
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(
        stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kPointLightGlsl), SampleScene::GlslBlob("")}));
    return stored;
}

struct PrePassRGB
{
    int r, g, b;
};

class PrePassLightingGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "PrePass";
        options.windowSize = kPrePassSize;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (!m_Started || HasFatalFailure())
            return;
        // As the device set-up does after the device's own caps: the deferred paths by shader level
        // and depth texture support (the fixture puts the caps back).
        GetGraphicsCaps().SharedCapsPostInitialize(0);
        if (Material* stale = ResetPrePassLightMaterial())
            DestroySingleObject(stale);
        m_Graphics = &UseOwnGraphicsSettings();
        // The camera draws into a texture of its own, copied onto the window at the end through the
        // copy shader found by name.
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        ScriptMapper* mapper = Keep(static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
        Shader* copy = LoadShader(SkyAndFilter::MakeBlitCopyShader());
        ASSERT_NE(nullptr, copy);
        mapper->AddShader(*copy);
        // The light volumes are marked in stencil through the stencil-write shader, also found by
        // name (its colour writes are masked off).
        SampleScene::StoredShader stencil = SampleScene::MakeUnlitColorShader();
        stencil.m_Name = "Hidden/Internal-StencilWrite";
        stencil.parsed.m_Name = "Hidden/Internal-StencilWrite";
        Shader* stencilWrite = LoadShader(stencil);
        ASSERT_NE(nullptr, stencilWrite);
        mapper->AddShader(*stencilWrite);
    }
    void TearDown() override
    {
        if (m_Graphics != nullptr)
        {
            // The copy material made on first use goes before its shader too.
            Material* copy = ImageFilters::FindCopyMaterial(false);
            ImageFilters::CleanupImageFilterGlobals();
            if (copy != nullptr)
                m_Objects.push_back(copy);
            if (g_StencilWriteMaterial != nullptr)
                m_Objects.push_back(g_StencilWriteMaterial);
            g_StencilWriteMaterial = nullptr;
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        }
        // The light material goes before its shader.
        if (Material* light = ResetPrePassLightMaterial())
            m_Objects.push_back(light);
        GLCameraFixture::TearDown();
    }
    // The built-in light volume meshes a game's resources hold: a sphere around the origin whose
    // faces lie outside the unit sphere, made under the built-in resources' identifiers.
    void MakeLightVolumes()
    {
        BuiltinResourceManager& manager = *GetBuiltinResourceManager();
        const int rings = 12, segments = 16;
        // Each face's centre is at least cos(pi / rings) * cos(pi / segments) from the origin.
        const float grow = 1.0f / (std::cos(float(M_PI) / rings) * std::cos(float(M_PI) / segments));
        std::vector<Vector3f> positions;
        for (int r = 0; r <= rings; ++r)
            for (int k = 0; k <= segments; ++k)
            {
                const float theta = float(M_PI) * float(r) / float(rings);
                const float phi = 2.0f * float(M_PI) * float(k) / float(segments);
                positions.push_back(Vector3f(std::sin(theta) * std::cos(phi), std::cos(theta),
                                             std::sin(theta) * std::sin(phi)) *
                                    grow);
            }
        std::vector<uint16_t> indices;
        for (int r = 0; r < rings; ++r)
            for (int k = 0; k < segments; ++k)
            {
                const uint16_t a = uint16_t(r * (segments + 1) + k), b = uint16_t(a + segments + 1);
                for (uint16_t i : {a, uint16_t(a + 1), b, uint16_t(a + 1), uint16_t(b + 1), b})
                    indices.push_back(i);
            }
        // Entries of the built-in table without the rest of it (whose missing objects would be
        // reported on use), in name order as the table keeps them.
        const struct
        {
            const char* name;
            int64_t fileID;
        } kVolumes[] = {{"icosahedron.fbx", 10212}, {"icosphere.fbx", 10211}};
        for (const auto& volume : kVolumes)
        {
            const char* name = volume.name;
            int id = manager.GetResourceInstanceID(TypeOf<Mesh>(), name);
            if (id == 0)
                id = manager.RegisterResourceInternal(volume.fileID, name, TypeOf<Mesh>());
            ASSERT_EQ(id, manager.GetResourceInstanceID(TypeOf<Mesh>(), name)) << name;
            ASSERT_EQ(nullptr, Object::IDToPointer(id)) << name;
            Mesh* mesh = Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), id, kMemBaseObject,
                                                                 kCreateObjectDefault)));
            ASSERT_NE(nullptr, mesh);
            mesh->SetVertices(positions.data(), uint32_t(positions.size()));
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
            // As a loaded mesh: on the device before anything draws it.
            mesh->UploadMeshData(false);
        }
    }
    static PrePassRGB At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[size_t(y * kPrePassSize + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static testing::AssertionResult Near(const PrePassRGB& got, const PrePassRGB& want, int tolerance)
    {
        if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
            std::abs(got.b - want.b) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                           << want.r << ", " << want.g << ", " << want.b << ") within " << tolerance;
    }

    GraphicsSettings* m_Graphics = nullptr;
    Object* m_SavedMapper = nullptr;
};

// A wall facing the camera, a point light in front of it whose sphere meets the wall in a circle,
// a small quad on a layer the light leaves out, and a cube whose shader has no pre-pass passes.
TEST_F(PrePassLightingGLTest, APointLitWallShowsTheLightInsideItsSphereOnlyAndAForwardCubeStillDraws)
{
    Shader* lightShader = LoadShader(PrePassLightShader());
    ASSERT_NE(nullptr, lightShader);
    m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Shader = lightShader;
    MakeLightVolumes();
    Material* lit = MakeMaterial(PrePassObjectShader());
    Material* forward = MakeMaterial(SampleScene::MakeUnlitColorShader());
    ASSERT_NE(nullptr, lit);
    ASSERT_NE(nullptr, forward);
    forward->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));
    Mesh* quad = Keep(SampleScene::MakeQuadMesh());
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    MakeRenderer(quad, lit, Vector3f(0, 0, 0), 8.0f);                  // the wall, filling the view
    MakeRenderer(quad, lit, Vector3f(1.2f, 0, -0.5f), 0.6f, 3);         // inside the sphere, layer 3
    MakeRenderer(cube, forward, Vector3f(0, 1.2f, -0.5f), 0.6f);        // drawn forward
    Light& light = MakePointLight(Vector3f(0, 0, -1), 2.0f, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f));
    light.SetCullingMask(~(1u << 3));

    Camera& camera = MakeForwardCamera();
    camera.SetRenderingPath(kRenderPathPrePass);
    ASSERT_EQ(kRenderPathPrePass, camera.CalculateRenderingPath());
    const std::vector<uint8_t> pixels = RenderAndRead(camera);

    // Pixel (x, y) looks at the wall at ((x + 0.5 - 32) / 32, (y + 0.5 - 32) / 32) * 2.887; the sphere
    // meets the wall within a radius of 1.732 around the centre.
    // Lights draw their colour in linear space: 0.5 is ((0.5 + 0.055) / 1.055)^2.4 = 0.214 there.
    const PrePassRGB litColour = {255, 0, 55};
    const PrePassRGB dark = {0, 0, 0};
    EXPECT_TRUE(Near(At(pixels, 32, 32), litColour, 3)) << "centre";
    EXPECT_TRUE(Near(At(pixels, 20, 32), litColour, 3)) << "1.1 left of the centre";
    EXPECT_TRUE(Near(At(pixels, 32, 24), litColour, 3)) << "0.7 below the centre";
    EXPECT_TRUE(Near(At(pixels, 8, 32), dark, 1)) << "2.1 left of the centre, outside the sphere";
    EXPECT_TRUE(Near(At(pixels, 2, 2), dark, 1)) << "corner";
    EXPECT_TRUE(Near(At(pixels, 61, 61), dark, 1)) << "corner";
    EXPECT_TRUE(Near(At(pixels, 44, 32), dark, 1)) << "the quad on the layer the light leaves out";
    EXPECT_TRUE(Near(At(pixels, 32, 44), PrePassRGB{0, 255, 0}, 1)) << "the forward cube";
}
} // namespace
