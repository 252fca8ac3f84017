// Motion vectors drawn for real on the OpenGL device over Xvfb's software renderer, with the
// test-made motion-vector shader of MotionVectorsGLFixture: the camera's own movement everywhere, and
// a moved object's movement over it. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Linux/Tests/MotionVectorsGLFixture.h"
#include "Runtime/Cameras/RenderingSupport.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
class MotionVectorsGLTest : public MotionVectorsGLFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Motion";
        options.windowSize = kMotionVectorsGLSize;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (!m_Started || HasFatalFailure())
            return;
        UseTestMotionVectorShader();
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
