// Skinned mesh renderers drawn for real on the OpenGL device over Xvfb's software renderer: a quad of
// two bones, posed by one of them, skinned by geometry jobs into the renderer's own device buffer and
// drawn through a camera render, matches the mask of its posed corners; so it does when skinned at once
// on becoming visible, by the frame's update, and after the device lost its buffers. On a device that
// skins on the GPU, the device reads the influences from the mesh's skin source buffer of the
// renderer's bones per vertex; and with skinned motion vectors the motion-vector texture carries the
// bones' motion from last frame's skinned buffer. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/MotionVectorsGLFixture.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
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
constexpr int kSkinViewSize = kMotionVectorsGLSize;

class SkinnedMeshGLTest : public MotionVectorsGLFixture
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
    // bone 0, the top ones bone 1 or the influences given (bones 0 "Bottom", 1 "Top", 2 "Still").
    SkinnedMeshRenderer& MakeSkinnedQuad(Transform*& topBone, const BoneInfluence* topSkin = nullptr)
    {
        m_Mesh = Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(-1, 1, 0), Vector3f(1, 1, 0)};
        m_Mesh->SetVertices(corners, 4);
        const uint32_t indices[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
        EXPECT_TRUE(m_Mesh->SetIndices(indices, 12, 0, kPrimitiveTriangles));
        const Matrix4x4f poses[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
        m_Mesh->SetBindPoses(poses, 3);
        BoneInfluence skin[4];
        for (int v = 0; v < 4; ++v)
        {
            skin[v].weight[0] = 1;
            skin[v].boneIndex[0] = v < 2 ? 0 : 1;
            if (v >= 2 && topSkin != nullptr)
                skin[v] = *topSkin;
        }
        EXPECT_TRUE(m_Mesh->SetBoneWeights(skin, 4));

        GameObject& bottom = CreateGameObject("Bottom", "Transform", nullptr);
        GameObject& top = CreateGameObject("Top", "Transform", nullptr);
        GameObject& still = CreateGameObject("Still", "Transform", nullptr);
        GameObject& drawn = CreateGameObject("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
        m_GameObjects.insert(m_GameObjects.end(), {&drawn, &bottom, &top, &still});
        drawn.SetSupportedMessagesDirty();
        topBone = top.QueryComponentTransform();
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bottom.QueryComponentTransform()));
        bones.push_back(PPtr<Transform>(topBone));
        bones.push_back(PPtr<Transform>(still.QueryComponentTransform()));
        SkinnedMeshRenderer& renderer = *drawn.QueryComponent<SkinnedMeshRenderer>();
        renderer.Setup(m_Mesh, bones);
        renderer.SetMaterial(m_Material, 0);
        return renderer;
    }
    // Destroys what the test made (the quad's objects and its mesh first), so that the device objects
    // they held can be counted as gone.
    void DestroyTestObjects()
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        Renderer::UpdateAllRenderersInternal(true);
        if (m_Mesh != nullptr)
        {
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), m_Mesh));
            DestroySingleObject(m_Mesh);
            m_Mesh = nullptr;
        }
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

    // Told it is invisible it is not listed, and no new notice reaches it from these culls (the
    // scene told it once, in the first frame it was seen): its node skins the new pose itself.
    EXPECT_TRUE(renderer.IsVisibleInScene());
    renderer.RendererBecameInvisible();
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
// The OpenGL device with GPU skinning: its skinning kernel reads the mesh's vertex stream and the skin
// source buffer it is handed back from GL, poses the positions with the palette last uploaded to the
// pose buffer, and writes the destination buffer through the device. Pose buffers are counted.
class GPUSkinningGLDevice : public GfxDeviceGLES
{
public:
    struct PoseBuffer
    {
        std::vector<Matrix4x4f> bones;
    };
    static int s_LivePoseBuffers;
    static int s_Skins;

    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        ++s_LivePoseBuffers;
        return reinterpret_cast<GPUSkinPoseBuffer*>(new PoseBuffer());
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override
    {
        if (buffer == nullptr)
            return;
        --s_LivePoseBuffers;
        delete reinterpret_cast<PoseBuffer*>(buffer);
    }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int boneCount) override
    {
        if (buffer != nullptr)
            reinterpret_cast<PoseBuffer*>(buffer)->bones.assign(bones, bones + boneCount);
    }
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* sourceBuffer, GPUSkinPoseBuffer* poseBuffer,
                   GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t, bool) override
    {
        ++s_Skins;
        // A GPU kernel given no influences, no palette or nowhere to write skins nothing.
        if (sourceBuffer == nullptr || poseBuffer == nullptr || destination == nullptr || source.buffer == nullptr)
            return;
        const std::vector<Matrix4x4f>& palette = reinterpret_cast<PoseBuffer*>(poseBuffer)->bones;
        const size_t stride = source.stride;
        const size_t record = bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
        std::vector<uint8_t> vertices = ReadBack(source.buffer, size_t(vertexCount) * stride);
        const std::vector<uint8_t> influences = ReadBack(sourceBuffer, size_t(vertexCount) * record);
        if (vertices.empty() || influences.empty())
            return;
        for (int v = 0; v < vertexCount; ++v)
        {
            const uint8_t* in = &influences[size_t(v) * record];
            float weights[4] = {1, 0, 0, 0};
            int32_t bones[4] = {0, 0, 0, 0};
            if (bonesPerVertex == 1)
                memcpy(bones, in, 4);
            else
            {
                memcpy(weights, in, size_t(bonesPerVertex) * 4);
                memcpy(bones, in + size_t(bonesPerVertex) * 4, size_t(bonesPerVertex) * 4);
            }
            Vector3f position;
            memcpy(&position, &vertices[size_t(v) * stride], sizeof(position));
            Vector3f skinned(0, 0, 0);
            for (int k = 0; k < std::max(bonesPerVertex, 1); ++k)
            {
                if (bones[k] < 0 || size_t(bones[k]) >= palette.size())
                    return;
                skinned += palette[size_t(bones[k])].MultiplyPoint3(position) * weights[k];
            }
            memcpy(&vertices[size_t(v) * stride], &skinned, sizeof(skinned));
        }
        UpdateBuffer(destination, destination->GetMode(), kGfxBufferLabelDefault, vertices.size(), vertices.data(), 0);
    }

private:
    static std::vector<uint8_t> ReadBack(GfxBuffer* buffer, size_t size)
    {
        std::vector<uint8_t> bytes;
        const DataBufferGLES* data = GetDataBufferGLES(buffer);
        if (data == nullptr || data->GetBuffer() == 0 || size_t(data->GetSize()) < size)
            return bytes;
        bytes.resize(size);
        gGL.BindReadBuffer(data->GetBuffer());
        gGL.glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(size), bytes.data());
        return bytes;
    }
};
int GPUSkinningGLDevice::s_LivePoseBuffers = 0;
int GPUSkinningGLDevice::s_Skins = 0;

GfxDevice* MakeGPUSkinningGLDevice(int)
{
    GPUSkinningGLDevice* device = TAVLO_NEW(GPUSkinningGLDevice, kMemGfxDevice);
    if (!device->Init(kGfxLevelCore45))
    {
        TAVLO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// The GL test's device skins on the GPU, and the player asks for it.
class SkinnedMeshGPUGLTest : public SkinnedMeshGLTest
{
protected:
    void SetUp() override
    {
        GPUSkinningGLDevice::s_LivePoseBuffers = 0;
        GPUSkinningGLDevice::s_Skins = 0;
        SetRealGfxDeviceFactoryForTesting(&MakeGPUSkinningGLDevice);
        SkinnedMeshGLTest::SetUp();
        SetRealGfxDeviceFactoryForTesting(nullptr);
        if (IsSkipped() || HasFatalFailure())
            return;
        GetGraphicsCaps().hasGPUSkinning = true;
        m_Settings.gpuSkinning = true;
        m_SavedSettings = GetPlayerSettingsPtr();
        SetPlayerSettingsPtr(&m_Settings);
        m_OwnSettings = true;
    }
    void TearDown() override
    {
        if (m_OwnSettings)
            SetPlayerSettingsPtr(m_SavedSettings);
        SkinnedMeshGLTest::TearDown();
    }

    PlayerSettings m_Settings;
    PlayerSettings* m_SavedSettings = nullptr;
    bool m_OwnSettings = false;
};

TEST_F(SkinnedMeshGPUGLTest, TheDeviceSkinsFromTheMeshsSkinSourceBufferOfTheRenderersBonesPerVertex)
{
    // GPU-skinned renderers handed the device no skin source buffer, so nothing was skinned.
    GfxDevice& device = GetGfxDevice();
    const int buffersBefore = device.GetTotalBufferCount();
    // The top corners: half on the top bone, a quarter each on the bottom and the still bone. The top
    // bone rises by 1.5: four influences lift them by 0.75, the first two (renormalised) by 1, the first
    // alone by 1.5.
    BoneInfluence topSkin;
    topSkin.weight[0] = 0.5F;
    topSkin.weight[1] = 0.25F;
    topSkin.weight[2] = 0.25F;
    topSkin.boneIndex[0] = 1;
    topSkin.boneIndex[1] = 0;
    topSkin.boneIndex[2] = 2;
    Transform* topBone = nullptr;
    SkinnedMeshRenderer& renderer = MakeSkinnedQuad(topBone, &topSkin);
    EXPECT_EQ(1, GPUSkinningGLDevice::s_LivePoseBuffers);
    topBone->SetPosition(Vector3f(0, 1.5F, 0));
    Camera& camera = MakeForwardCamera();
    renderer.RendererBecameVisible();

    struct Case
    {
        int bonesPerVertex;
        float top;
    };
    const Case kCases[] = {{4, 1.75F}, {2, 2.0F}, {1, 2.5F}, {4, 1.75F}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.bonesPerVertex << " bones per vertex");
        renderer.SetQuality(c.bonesPerVertex);
        const int skins = GPUSkinningGLDevice::s_Skins;
        dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
        ASSERT_EQ(1u, skinned.size());
        EXPECT_EQ(skins + 1, GPUSkinningGLDevice::s_Skins);
        EXPECT_EQ(0u, renderer.GetPendingGeometryJob()) << "skinned by a geometry job, not by the device";
        ASSERT_NE(nullptr, renderer.GetCurrentSkinnedBuffer());
        EXPECT_EQ(3, renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer()->GetMode());
        EXPECT_TRUE(MatchesMask(RenderAndRead(camera), -1.0F, c.top));
    }

    // The mesh's three skin source buffers, the renderer's skinned buffer and its pose buffer go with them.
    DestroyTestObjects();
    EXPECT_EQ(buffersBefore, device.GetTotalBufferCount());
    EXPECT_EQ(0, GPUSkinningGLDevice::s_LivePoseBuffers);
}

// A camera at (0, 0, -5) with a 60 degree view sees the plane z = 0 across 5 tan 30 units from the
// centre to the edge; a point of it moved by dx moves by dx / (5 tan 30) in clip space, half that in
// texture coordinates.
TEST_F(SkinnedMeshGLTest, SkinnedMotionVectorsCarryTheBonesMotionFromLastFramesSkinnedBuffer)
{
    // The motion-vector pass drew skinned nodes without last frame's skinned vertices.
    UseTestMotionVectorShader();
    ASSERT_FALSE(HasFatalFailure());
    GfxDevice& device = GetGfxDevice();
    const int buffersBefore = device.GetTotalBufferCount();
    // Both corners' bones move together while the renderer's own transform stays, so only the
    // skinned vertices carry the motion.
    Transform* topBone = nullptr;
    SkinnedMeshRenderer& renderer = MakeSkinnedQuad(topBone);
    Transform* bottomBone = renderer.GetBones()[0];
    Camera& camera = MakeForwardCamera();
    camera.SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);
    renderer.RendererBecameVisible();
    const float perUnit = 0.5F / (5.0F * std::tan(float(M_PI) / 6.0F));

    struct Step
    {
        bool skinnedMotionVectors;
        float dx;     // the bones' step since the frame before
        float onQuad; // the motion read inside the quad
    };
    const Step kSteps[] = {
        {true, 0.0F, 0.0F},               // the first frame: no earlier skinned buffer to judge
        {true, 0.5F, 0.5F * perUnit},     // last frame's buffer is a new one
        {true, -0.25F, -0.25F * perUnit}, // the two buffers change places
        {true, 0.375F, 0.375F * perUnit},
        {false, 0.5F, 0.0F}, // off: the node is drawn with the camera's motion only
    };
    float x = 0;
    for (size_t i = 0; i < std::size(kSteps); ++i)
    {
        const Step& step = kSteps[i];
        SCOPED_TRACE(testing::Message() << "frame " << i);
        renderer.SetSkinnedMeshMotionVectors(step.skinnedMotionVectors);
        // The frame begins as the player's does: last frame's matrices and skinned buffers kept.
        RendererScene::UpdatePreviousFrameMatrices();
        camera.UpdatePreviousViewProjectionMatrix();
        x += step.dx;
        topBone->SetPosition(Vector3f(x, 0, 0));
        bottomBone->SetPosition(Vector3f(x, 0, 0));
        dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
        ASSERT_EQ(1u, skinned.size());
        const std::vector<float> motion = RenderAndReadMotion(camera);
        if (i == 0)
            continue;
        EXPECT_EQ(step.skinnedMotionVectors, renderer.GetPreviousSkinnedBuffer() != nullptr);
        // The quad spans x + [-1, 1] and y in [-1, 1]: 11 pixels a unit around the centre (32, 32).
        const int centre = 32 + int(std::lround(x * 11.0F));
        EXPECT_TRUE(MotionAt(motion, centre, 32, step.onQuad, 0.0F)) << "quad";
        EXPECT_TRUE(MotionAt(motion, centre - 6, 26, step.onQuad, 0.0F)) << "quad";
        EXPECT_TRUE(MotionAt(motion, centre + 6, 38, step.onQuad, 0.0F)) << "quad";
        EXPECT_TRUE(MotionAt(motion, 4, 4, 0.0F, 0.0F)) << "background";
        EXPECT_TRUE(MotionAt(motion, 32, 60, 0.0F, 0.0F)) << "background";
    }

    // The skinned buffers (current and last frame's) go with the renderer.
    DestroyTestObjects();
    EXPECT_EQ(buffersBefore, device.GetTotalBufferCount());
}
} // namespace
