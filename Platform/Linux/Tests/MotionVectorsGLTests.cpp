// Motion vectors drawn for real on the OpenGL device over Xvfb's software renderer, with a
// test-made motion-vector shader, read back from the two-channel half-float texture: the camera's
// own movement everywhere, and a moved object's movement over it. Skipped without Xvfb.
//
// The test's camera-motion passes take every pixel to lie on the plane z = 0 (a real one reads the
// depth texture); motion is stored as the texture coordinate now less the one a frame before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/MotionVectorRenderLoop.h"
#include "Runtime/Cameras/RenderingSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kMotionSize = 64;

// Pass 0, an object's: the clip positions now and a frame before, from the object's previous
// matrix and the previous view-projection the loop hands each draw.
const char* const kObjectMotionGlsl = "#version 150\n"
                                      "#ifdef VERTEX\n"
                                      "uniform mat4 glstate_matrix_mvp;\n"
                                      "uniform mat4 tavlo_ObjectToWorld;\n"
                                      "uniform mat4 _PreviousM;\n"
                                      "uniform mat4 _PreviousVP;\n"
                                      "uniform mat4 _NonJitteredVP;\n"
                                      "in vec4 in_POSITION0;\n"
                                      "out vec4 vs_NOW;\n"
                                      "out vec4 vs_BEFORE;\n"
                                      "void main() {\n"
                                      "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                      "    vs_NOW = _NonJitteredVP * (tavlo_ObjectToWorld * in_POSITION0);\n"
                                      "    vs_BEFORE = _PreviousVP * (_PreviousM * in_POSITION0);\n"
                                      "}\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "in vec4 vs_NOW;\n"
                                      "in vec4 vs_BEFORE;\n"
                                      "out vec4 SV_Target0;\n"
                                      "void main() {\n"
                                      "    vec2 motion = (vs_NOW.xy / vs_NOW.w - vs_BEFORE.xy / vs_BEFORE.w) * 0.5;\n"
                                      "    SV_Target0 = vec4(motion, 0.0, 1.0);\n"
                                      "}\n"
                                      "#endif\n";

// Passes 1 and 2, the camera's: the pixel's point on the plane z = 0 through the inverse of the
// view-projection now, taken back through the previous one; depth written as far.
const char* const kCameraMotionGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mat4 _PreviousVP;\n"
    "uniform mat4 _NonJitteredVP;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    vec2 uv = gl_FragCoord.xy / 64.0;\n"
    "    mat4 back = inverse(_NonJitteredVP);\n"
    "    vec4 a = back * vec4(uv * 2.0 - 1.0, -0.5, 1.0);\n"
    "    vec4 b = back * vec4(uv * 2.0 - 1.0, 0.5, 1.0);\n"
    "    a /= a.w;\n"
    "    b /= b.w;\n"
    "    vec3 world = mix(a.xyz, b.xyz, -a.z / (b.z - a.z));\n"
    "    vec4 before = _PreviousVP * vec4(world, 1.0);\n"
    "    SV_Target0 = vec4(uv - (before.xy / before.w * 0.5 + 0.5), 0.0, 1.0);\n"
    "    gl_FragDepth = 1.0;\n"
    "}\n"
    "#endif\n";

constexpr float kAlways = 0.0f;
constexpr float kCullOff = 0.0f;

SampleScene::StoredShader MotionVectorShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Hidden/Test Motion Vectors";
    stored.parsed.m_Name = "Hidden/Test Motion Vectors";
    Lumivex::SerializedSubShader subShader;
    subShader.m_Passes.push_back(SampleScene::GlslPass(0, 2, "MotionVectors"));
    for (int i = 0; i < 2; ++i)
    {
        Lumivex::SerializedPass camera = SampleScene::GlslPass(1, 2, nullptr);
        camera.m_State.zTest = Lumivex::SerializedShaderFloatValue(kAlways);
        camera.m_State.culling = Lumivex::SerializedShaderFloatValue(kCullOff);
        subShader.m_Passes.push_back(camera);
    }
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kObjectMotionGlsl),
                                                                    SampleScene::GlslBlob(kCameraMotionGlsl),
                                                                    SampleScene::GlslBlob("")}));
    return stored;
}

class MotionVectorsGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Motion";
        options.windowSize = kMotionSize;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (!m_Started || HasFatalFailure())
            return;
        if (Material* stale = ResetMotionVectorMaterial())
            DestroySingleObject(stale);
        GraphicsSettings& graphics = UseOwnGraphicsSettings();
        Shader* shader = LoadShader(MotionVectorShader());
        ASSERT_NE(nullptr, shader);
        BuiltinShaderSettings& motion = graphics.GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
        motion.m_Shader = shader;
        motion.m_Mode = 1;
    }
    void TearDown() override
    {
        // The motion-vector material goes before its shader.
        if (Material* material = ResetMotionVectorMaterial())
            m_Objects.push_back(material);
        GLCameraFixture::TearDown();
    }
    // Renders the camera and reads the motion vector texture it published (bottom row first).
    std::vector<float> RenderAndReadMotion(Camera& camera)
    {
        CullAndRender(camera);
        RenderTexture::SetActive(nullptr);
        std::vector<float> texels;
        const int at = m_Pass.properties.FindProperty(Lumivex::FastPropertyName("_CameraMotionVectorsTexture"),
                                                      ShaderPropertySheet::kTexture);
        EXPECT_GE(at, 0) << "no motion vector texture was published";
        if (at < 0)
            return texels;
        const GLESTexture* record =
            TextureIdMapGLES_Query(TextureID(m_Pass.properties.GetTextureProperty(at)->texEnv.m_TextureID));
        EXPECT_TRUE(record != nullptr && record->texture != 0);
        if (record == nullptr || record->texture == 0)
            return texels;
        texels.assign(size_t(kMotionSize * kMotionSize * 2), -100.0f);
        gGL.BindTexture(0, record->texture, 2);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, texels.data());
        if (g_DeviceStateGLES != nullptr)
            gles::Invalidate(g_DeviceStateGLES->textures[0]);
        return texels;
    }
    static testing::AssertionResult MotionAt(const std::vector<float>& texels, int x, int y, float wantX, float wantY)
    {
        if (texels.empty())
            return testing::AssertionFailure() << "nothing read";
        const float* t = &texels[size_t(y * kMotionSize + x) * 2];
        if (std::fabs(t[0] - wantX) <= 1e-3f && std::fabs(t[1] - wantY) <= 1e-3f)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "at (" << x << ", " << y << ") got (" << t[0] << ", " << t[1]
                                           << "), want (" << wantX << ", " << wantY << ")";
    }
};

// A camera at (0, 0, -5) with a 60 degree view sees the plane z = 0 across 5 tan 30 = 2.887 units
// from the centre to the edge. Moving the camera by 0.5 along x moves every point of that plane by
// -0.5 / 2.887 in clip space, half that in texture coordinates; a cube moved by 0.5 along x shows
// its front face (at depth 4.5) moved by 0.5 / (4.5 tan 30) in clip space.
TEST_F(MotionVectorsGLTest, ACameraStepMovesThePlaneAndAMovedCubeCarriesItsOwnMotionOverTheStillBackground)
{
    Material* material = MakeMaterial(SampleScene::MakeUnlitColorShader());
    ASSERT_NE(nullptr, material);
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    const float tan30 = std::tan(float(M_PI) / 6.0f);
    const float cameraStep = -0.5f / (5.0f * tan30) * 0.5f;
    const float cubeStep = 0.5f / (4.5f * tan30) * 0.5f;
    struct Case
    {
        const char* name;
        Vector3f cameraMove;
        Vector3f cubeMove;
        int cubeMode; // the renderer's motion vector mode
        float background;
        float onCube; // at the moved cube's front face, pixels (38, 32) and (41, 30)
    };
    const Case kCases[] = {
        {"camera step", Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), 0, cameraStep, cameraStep},
        {"cube step", Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0), 1, 0.0f, cubeStep},
        {"cube step, camera motion only", Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0), 0, 0.0f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        GameObject& go = CreateGameObject("Moved", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(cube);
        renderer.SetMaterial(material, 0);
        renderer.SetMotionVectorGenerationMode(c.cubeMode);
        Camera& camera = MakeForwardCamera();
        camera.SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);
        ASSERT_TRUE(SupportsMotionVectors());

        // The frame before: camera and cube where they were; then the step.
        Renderer::UpdateAllRenderersInternal(true);
        RendererScene::UpdatePreviousFrameMatrices();
        camera.UpdatePreviousViewProjectionMatrix();
        Transform& cameraTransform = TransformOf(camera);
        cameraTransform.SetPosition(cameraTransform.GetPosition() + c.cameraMove);
        go.QueryComponentTransform()->SetPosition(c.cubeMove);

        const std::vector<float> motion = RenderAndReadMotion(camera);
        const int background[][2] = {{4, 4}, {60, 58}, {10, 50}};
        for (const auto& at : background)
            EXPECT_TRUE(MotionAt(motion, at[0], at[1], c.background, 0.0f)) << c.name << " background";
        EXPECT_TRUE(MotionAt(motion, 38, 32, c.onCube, 0.0f)) << c.name << " cube";
        EXPECT_TRUE(MotionAt(motion, 41, 30, c.onCube, 0.0f)) << c.name << " cube";

        go.Deactivate(kNormalDeactivate);
        camera.GetGameObject().Deactivate(kNormalDeactivate);
    }
}
} // namespace
