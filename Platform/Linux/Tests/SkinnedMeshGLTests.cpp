// Skinned mesh renderers drawn for real on the OpenGL device over Xvfb's software renderer: a quad of
// two bones, posed by one of them, skinned by geometry jobs into the renderer's own device buffer and
// drawn through a camera render, matches the mask of its posed corners; so it does when skinned at once
// on becoming visible, by the frame's update, and after the device lost its buffers. Skipped without
// Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kSkinViewSize = 64;

class SkinnedMeshGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Skinned";
        options.windowSize = kSkinViewSize;
        options.jobs = true;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Material = MakeMaterial(SampleScene::MakeUnlitColorShader());
        ASSERT_NE(nullptr, m_Material);
        m_Material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    }

    // The square from (-1, -1) to (1, 1) in the z = 0 plane, both windings; the bottom corners follow
    // bone 0, the top ones bone 1.
    SkinnedMeshRenderer& MakeSkinnedQuad(Transform*& topBone)
    {
        m_Mesh = Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(-1, 1, 0), Vector3f(1, 1, 0)};
        m_Mesh->SetVertices(corners, 4);
        const uint32_t indices[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
        EXPECT_TRUE(m_Mesh->SetIndices(indices, 12, 0, kPrimitiveTriangles));
        const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        m_Mesh->SetBindPoses(poses, 2);
        BoneInfluence skin[4];
        for (int v = 0; v < 4; ++v)
        {
            skin[v].weight[0] = 1;
            skin[v].boneIndex[0] = v < 2 ? 0 : 1;
        }
        EXPECT_TRUE(m_Mesh->SetBoneWeights(skin, 4));

        GameObject& bottom = CreateGameObject("Bottom", "Transform", nullptr);
        GameObject& top = CreateGameObject("Top", "Transform", nullptr);
        GameObject& drawn = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
        m_GameObjects.insert(m_GameObjects.end(), {&drawn, &bottom, &top});
        drawn.SetSupportedMessagesDirty();
        topBone = top.QueryComponentTransform();
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bottom.QueryComponentTransform()));
        bones.push_back(PPtr<Transform>(topBone));
        SkinnedMeshRenderer& renderer = *drawn.QueryComponent<SkinnedMeshRenderer>();
        renderer.Setup(m_Mesh, bones);
        renderer.SetMaterial(m_Material, 0);
        return renderer;
    }
    // Every pixel whose centre lies more than a pixel inside the rectangle of world x in [-1, 1] and y in
    // [bottom, top] (at z = 0, 5 units from the camera) is red, every one more than a pixel outside it
    // the background; the pixels along its edges are not judged.
    static testing::AssertionResult MatchesMask(const std::vector<uint8_t>& pixels, float bottom, float top)
    {
        const float scale = float(kSkinViewSize / 2) / (5.0F * std::tan(0.5235988F));
        const float left = 32.0F - scale, right = 32.0F + scale;
        const float low = 32.0F + bottom * scale, high = 32.0F + top * scale;
        int judged = 0;
        for (int y = 0; y < kSkinViewSize; ++y)
            for (int x = 0; x < kSkinViewSize; ++x)
            {
                const float cx = float(x) + 0.5F, cy = float(y) + 0.5F;
                const bool inside = cx > left + 1 && cx < right - 1 && cy > low + 1 && cy < high - 1;
                const bool outside = cx < left - 1 || cx > right + 1 || cy < low - 1 || cy > high + 1;
                if (!inside && !outside)
                    continue;
                ++judged;
                const uint8_t* p = &pixels[size_t(y * kSkinViewSize + x) * 4];
                const int want[3] = {inside ? 255 : 0, 0, inside ? 0 : 102};
                if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
                    return testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is (" << int(p[0]) << ", " << int(p[1]) << ", "
                           << int(p[2]) << "), want (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
            }
        return testing::AssertionSuccess() << judged << " pixels judged";
    }

    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
};

TEST_F(SkinnedMeshGLTest, AQuadPosedByOneBoneIsDrawnFromItsOwnSkinnedBuffer)
{
    Transform* topBone = nullptr;
    SkinnedMeshRenderer& renderer = MakeSkinnedQuad(topBone);
    topBone->SetPosition(Vector3f(0, 1, 0));
    Camera& camera = MakeForwardCamera();

    // Visible for the first time: skinned at once when its node is made.
    EXPECT_TRUE(MatchesMask(RenderAndRead(camera), -1.0F, 2.0F));
    ASSERT_NE(nullptr, renderer.GetCurrentSkinnedBuffer());
    EXPECT_EQ(2, renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer()->GetMode());

    // No visibility notice reaches the renderer from this culling: it is not listed, and its node
    // skins the new pose itself.
    topBone->SetPosition(Vector3f(0, -1, 0));
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
    EXPECT_TRUE(skinned.empty());
    EXPECT_TRUE(MatchesMask(RenderAndRead(camera), -1.0F, 0.0F));

    // Told it is visible, it is listed, and the frame's update skins the pose the camera draws.
    renderer.RendererBecameVisible();
    topBone->SetPosition(Vector3f(0, 0.5F, 0));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_NE(0u, renderer.GetPendingGeometryJob());
    EXPECT_TRUE(MatchesMask(RenderAndRead(camera), -1.0F, 1.5F));

    // The device lost its buffers: the next node skins into a new one.
    SkinnedMeshRenderer::RecreateSkinnedMeshResources();
    EXPECT_EQ(nullptr, renderer.GetCurrentSkinnedBuffer());
    EXPECT_TRUE(MatchesMask(RenderAndRead(camera), -1.0F, 1.5F));
}
} // namespace
