// Skinned mesh renderers: the frame's skinning into each renderer's own buffer (geometry jobs writing
// the mapped memory), immediate skinning, last frame's buffer, bounds from bones, failures that give no
// work item, baking, device loss and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"


namespace
{
// The null device with vertex buffers in processor memory: a buffer's bytes are made (0xCD) when its
// size is set, so that a mapping handed to a job never moves; deletions are recorded.
class SkinningTestDevice : public NullGfxDevice
{
public:
    // The bytes are remade after the base call and data is not copied into them, so a buffer reads
    // as 0xCD until something writes through its mapping. A vertex that skinning missed therefore
    // cannot pass for a zero position. Any earlier mapping of the buffer is void after this call,
    // since assign may move or overwrite the bytes.
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        NullGfxDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        memory[buffer].assign(size, 0xCD);
        ++resizes;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        auto it = memory.find(buffer);
        // Null is the answer for a buffer whose size was never set, for an empty range and for a
        // range past the end. A range that ends exactly at the buffer's size is allowed: with 48
        // bytes, offset 12 and size 36 passes, size 37 does not.
        if (it == memory.end() || size == 0 || offset + size > it->second.size())
            return nullptr;
        return it->second.data() + offset;
    }
    // The address is recorded before the base class deletes the buffer. From then on it is only a
    // key in the set and must not be dereferenced. Tests look it up to see when the last holder
    // let a buffer go.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        memory.erase(buffer);
        deleted.insert(buffer);
        NullGfxDevice::DeleteBuffer(buffer);
    }

    // GPU skinning: pose buffers are counted, each skin call recorded.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        ++poseBuffersMade;
        // The address of the counter serves as a non-null token and is the same for every caller.
        // Pose buffers can therefore be counted but not told apart, and nothing may look inside
        // one.
        return reinterpret_cast<GPUSkinPoseBuffer*>(&poseBuffersMade);
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) override { ++poseBuffersDeleted; }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f*, int boneCount) override
    {
        // Only the bone count is kept and the matrices are dropped, so tests can check that a pose
        // was sent and for how many bones, not what it held.
        posedBones.push_back(boneCount);
    }
    // The call is recorded but no vertex is written, so a buffer skinned this way keeps its 0xCD
    // bytes. The GPU tests compare buffers, counts and modes and do not read positions.
    void SkinOnGPU(const VertexStreamSource&, GfxBuffer*, GPUSkinPoseBuffer*, GfxBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t, bool last) override
    {
        gpuSkins.push_back({destination, vertexCount, bonesPerVertex, last});
    }

    struct GPUSkin
    {
        GfxBuffer* destination;
        int vertexCount, bonesPerVertex;
        bool last;
    };
    // The bytes of each live buffer, keyed by its address. An entry goes with its buffer, so a
    // held buffer can still be read while a deleted one gives no positions.
    std::map<GfxBuffer*, std::vector<uint8_t>> memory;
    std::set<GfxBuffer*> deleted;
    int resizes = 0;
    int poseBuffersMade = 0, poseBuffersDeleted = 0;
    std::vector<int> posedBones;
    std::vector<GPUSkin> gpuSkins;
};

// Installs the recording device for one test and owns what the helpers make. Game objects and
// meshes made through the helpers are listed here and destroyed in TearDown, so a test that
// destroys one itself must take it off its list first.
class SkinnedMeshRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A job system that was already running is used and left alone; only one made here is
        // destroyed in TearDown.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Newest first: a child made after its parent goes before the parent takes it along.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        // Meshes go after the game objects, so the renderers are already gone and no mesh is
        // pulled away from one during the clean-up.
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        Renderer::UpdateAllRenderersInternal(true);
        m_Device.EndGeometryJobFrame();
        // The device is a member and dies after TearDown, so the global pointer is cleared here.
        // It has to stay installed up to this point because destroying renderers and meshes can
        // still give buffers back to it.
        SetGfxDevice(nullptr);
        if (m_OwnJobs)
            DestroyJobSystem();
    }

    // A quad in the z = 0 plane: vertices 0 and 1 follow bone 0, 2 and 3 bone 1 (each with weight
    // 1); identity bind poses.
    Mesh& TwoBoneQuad(bool withSkin = true)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Listed at once, so the mesh is destroyed in TearDown even when a later expectation
        // fails.
        m_Meshes.push_back(mesh);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
        mesh->SetVertices(positions, 4);
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
        // Without a skin the mesh gets neither bind poses nor weights, so only blend shapes can
        // move its vertices, wherever the renderer's bones are.
        if (withSkin)
        {
            const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
            mesh->SetBindPoses(poses, 2);
            BoneInfluence skin[4];
            for (int v = 0; v < 4; ++v)
            {
                skin[v].weight[0] = 1;
                // Moving bone 1 along z therefore lifts vertices 2 and 3 and leaves 0 and 1 where
                // they are, which is the shape QuadWithTopAt gives.
                skin[v].boneIndex[0] = v < 2 ? 0 : 1;
            }
            EXPECT_TRUE(mesh->SetBoneWeights(skin, 4));
        }
        return *mesh;
    }
    // One channel of one frame (full weight 100) that lifts vertex 3 by (0, 0, 1).
    static void AddLiftChannel(Mesh& mesh)
    {
        BlendShapeData shapes;
        BlendShapeChannel channel;
        InitializeChannel("lift", 0, 1, channel);
        shapes.channels.push_back(channel);
        const Vector3f deltas[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
        BlendShape shape;
        SetBlendShapeVertices(deltas, nullptr, nullptr, shapes.vertices, shape, 4);
        shapes.shapes.push_back(shape);
        // A weight is measured against this value: a renderer weight of 50 gives 50 / 100 = half
        // the delta, so vertex 3 rises by 0.5.
        shapes.fullWeights.push_back(100.0F);
        mesh.SwapBlendShapeData(shapes);
    }
    GameObject& NewGameObject(const char* component = nullptr)
    {
        // The argument list ends at the first null, so without a component name the object gets a
        // Transform alone. The name given here matters too: the animator test hashes \"Skinned\"
        // as the renderer's path.
        GameObject& go = CreateGameObjectWithHideFlags("Skinned", true, 0, "Transform", component, nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }
    // A renderer drawing mesh with two bone objects at the origin.
    SkinnedMeshRenderer& NewRenderer(Mesh& mesh, Transform*& bone0, Transform*& bone1)
    {
        GameObject& go = NewGameObject("SkinnedMeshRenderer");
        // The bones are objects of their own and not children of the renderer's object, so moving
        // a bone leaves the renderer's transform alone. Having been made later, they are also
        // destroyed before the renderer.
        bone0 = NewGameObject().QueryComponentTransform();
        bone1 = NewGameObject().QueryComponentTransform();
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0));
        bones.push_back(PPtr<Transform>(bone1));
        SkinnedMeshRenderer& renderer = *go.QueryComponent<SkinnedMeshRenderer>();
        renderer.Setup(&mesh, bones);
        return renderer;
    }
    // Makes the renderer's node (which waits for its skinning job) and reads its buffer's positions.
    std::vector<Vector3f> DrawAndReadPositions(SkinnedMeshRenderer& renderer)
    {
        RenderNodeQueue queue(kMemDefault);
        queue.GetNodes().resize_initialized(1, RenderNode());
        PerThreadPageAllocator allocator(queue.GetPageAllocator());
        // The queue holds one node, so the node's index is 0. Making the node is also the point at
        // which a pending skinning job is waited for or an immediate skin is done; reading the
        // buffer before it could race with the job.
        EXPECT_EQ(0, renderer.AddAsRenderNode(queue, {&renderer, kLODFadeDisabled, 0, &allocator}));
        std::vector<Vector3f> positions = PositionsOf(renderer);
        // Gives up the node's hold on the buffer. A node left alive would force the next frame's
        // skinning into a new buffer, which only the motion vector test wants.
        queue.Cleanup();
        return positions;
    }
    std::vector<Vector3f> PositionsOf(const SkinnedMeshRenderer& renderer)
    {
        std::vector<Vector3f> positions;
        // No buffer gives an empty list, so a comparison fails instead of a null being followed.
        // Nothing here waits for a job: the caller must already have made a node or uploaded the
        // cloth.
        if (renderer.GetCurrentSkinnedBuffer() == nullptr)
            return positions;
        return PositionsIn(renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer(), *renderer.GetCachedMesh());
    }
    std::vector<Vector3f> PositionsIn(GfxBuffer* buffer, const Mesh& mesh)
    {
        std::vector<Vector3f> positions;
        // Indexing the map with an unknown buffer adds an empty entry, which yields no positions.
        // A deleted buffer therefore reads as an empty list.
        const std::vector<uint8_t>& bytes = m_Device.memory[buffer];
        const uint32_t stride = mesh.GetVertexData().GetStream(0).stride;
        const uint32_t offset = mesh.GetVertexData().GetChannel(kShaderChannelVertex).offset;
        // Steps one vertex at a time and ignores a partial one at the end; with a stride of 12, 48
        // bytes give four positions. The check for a zero stride keeps the loop from running
        // forever. The skinned buffer is taken to have the layout of the mesh's stream 0.
        for (size_t at = 0; stride != 0 && at + stride <= bytes.size(); at += stride)
        {
            Vector3f p;
            // The bytes have no type of their own, so they are copied into the vector rather than
            // read through a cast pointer.
            memcpy(&p, bytes.data() + at + offset, sizeof(p));
            positions.push_back(p);
        }
        return positions;
    }
    static std::vector<Vector3f> QuadWithTopAt(float z)
    {
        // The positions are compared exactly, without a tolerance. That holds because the tests
        // use whole numbers and halves, which a float stores without rounding.
        return {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, z), Vector3f(1, 1, z)};
    }

    SkinningTestDevice m_Device;
    LogCapture m_Log;
    // True only when SetUp made the job system, which tells TearDown whether to destroy it.
    bool m_OwnJobs = false;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};

// Two visible renderers and one hidden one share a mesh, so the test shows both that visibility
// selects what is skinned and that sharing the mesh does not mean sharing a buffer.
TEST_F(SkinnedMeshRendererTest, TheFrameUpdateSkinsEachVisibleRendererIntoItsOwnBuffer)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *a0, *a1, *b0, *b1, *c0, *c1;
    SkinnedMeshRenderer& first = NewRenderer(mesh, a0, a1);
    SkinnedMeshRenderer& second = NewRenderer(mesh, b0, b1);
    SkinnedMeshRenderer& hidden = NewRenderer(mesh, c0, c1);
    // A stored three bones per vertex has no kernel of its own and is skinned with four.
    second.SetQuality(3);
    a1->SetPosition(Vector3f(0, 0, 5));
    b1->SetPosition(Vector3f(0, 0, 5));
    first.RendererBecameVisible();
    second.RendererBecameVisible();
    EXPECT_TRUE(first.IsInSkinnedList());
    EXPECT_FALSE(hidden.IsInSkinnedList());

    // The count is taken while no work item exists. Each pending item holds the shared mesh data,
    // so a return to this count after both draws shows that neither item was leaked.
    const uint32_t idle = mesh.GetSharedMeshData().GetRefCount();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
    ASSERT_EQ(2u, skinned.size());
    EXPECT_EQ(&first, skinned[0]);
    EXPECT_EQ(&second, skinned[1]);
    // A job handle other than 0 means the buffer may still be being written. The positions are
    // only read below, after the node has ended the job and the handle is 0 again.
    EXPECT_NE(0u, first.GetPendingGeometryJob());
    EXPECT_FALSE(first.NeedsImmediateSkin());
    ASSERT_NE(nullptr, first.GetCurrentSkinnedBuffer());
    ASSERT_NE(nullptr, second.GetCurrentSkinnedBuffer());
    EXPECT_NE(first.GetCurrentSkinnedBuffer()->GetGfxBuffer(), second.GetCurrentSkinnedBuffer()->GetGfxBuffer());
    EXPECT_EQ(1, first.GetCurrentSkinnedBuffer()->GetGfxBuffer()->GetMode());
    EXPECT_EQ(nullptr, hidden.GetCurrentSkinnedBuffer());

    EXPECT_EQ(QuadWithTopAt(5), DrawAndReadPositions(first));
    EXPECT_EQ(0u, first.GetPendingGeometryJob());
    EXPECT_EQ(QuadWithTopAt(5), DrawAndReadPositions(second));
    // Skinning with four influences does not change the setting: the stored three is still
    // reported.
    EXPECT_EQ(3, second.GetQuality());
    // Both work items went with their jobs: they no longer hold the mesh.
    EXPECT_EQ(idle, mesh.GetSharedMeshData().GetRefCount());

    // Invisible renderers leave the list and are not skinned again.
    first.RendererBecameInvisible();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
    // The output list is started afresh by each call: it held two renderers before and holds one
    // now, not three.
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(&second, skinned[0]);

    // A mesh deleted while a job skins it: the job ends first, and the renderer forgets the mesh.
    EXPECT_NE(0u, second.GetPendingGeometryJob());
    // The mesh is destroyed by hand on the next line, so it leaves the list first; TearDown would
    // otherwise destroy it a second time.
    m_Meshes.clear();
    DestroySingleObject(&mesh);
    EXPECT_EQ(0u, second.GetPendingGeometryJob());
    EXPECT_EQ(nullptr, second.GetCachedMesh());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// No frame update runs in this test. The buffers come from the node alone, which has to skin on
// the spot when the renderer appeared too late for the frame's jobs.
TEST_F(SkinnedMeshRendererTest, ARendererThatBecameVisibleIsSkinnedAtOnceWhenItsNodeIsMade)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
    bone0->SetPosition(Vector3f(0, 0, -2));
    bone1->SetPosition(Vector3f(0, 0, -2));
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.NeedsImmediateSkin());
    const std::vector<Vector3f> expected = {Vector3f(0, 0, -2), Vector3f(1, 0, -2), Vector3f(0, 1, -2),
                                            Vector3f(1, 1, -2)};
    EXPECT_EQ(expected, DrawAndReadPositions(renderer));
    EXPECT_FALSE(renderer.NeedsImmediateSkin());

    // Blend shapes first, then the bones: half the lift, moved down with bone 1.
    AddLiftChannel(mesh);
    renderer.SetBlendShapeWeight(0, 50.0F);
    // Becoming visible again asks for another immediate skin. The draw above cleared that need, so
    // the new weight would otherwise have no reason to reach the buffer.
    renderer.RendererBecameVisible();
    std::vector<Vector3f> lifted = expected;
    // The weight of 50 lifts vertex 3 from 0 to 0.5 and bone 1 then moves it by -2, giving -1.5.
    // The other three vertices have zero deltas and stay at -2.
    lifted[3].z = -1.5F;
    EXPECT_EQ(lifted, DrawAndReadPositions(renderer));

    // Without bone weights the weights alone deform the mesh; with none active it is copied unchanged.
    Mesh& plain = TwoBoneQuad(false);
    AddLiftChannel(plain);
    renderer.SetMesh(&plain);
    renderer.RendererBecameVisible();
    std::vector<Vector3f> shaped = QuadWithTopAt(0);
    // The weight of 50 set on the former mesh still applies to channel 0 of this one: 50 / 100 of
    // a lift of 1 is 0.5. The bones are still at -2 but have no effect, since the mesh has no bone
    // weights.
    shaped[3].z = 0.5F;
    EXPECT_EQ(shaped, DrawAndReadPositions(renderer));
    renderer.SetBlendShapeWeight(0, 0.0F);
    renderer.RendererBecameVisible();
    EXPECT_EQ(QuadWithTopAt(0), DrawAndReadPositions(renderer));
}

TEST_F(SkinnedMeshRendererTest, SixtyFourRenderersOfOneMeshAreSkinnedInOneFrameEachIntoItsOwnBuffer)
{
    Mesh& mesh = TwoBoneQuad();
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 64; ++i)
    {
        Transform *bone0, *bone1;
        SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
        // Each renderer gets its own height, so a pose or buffer that went to the wrong renderer
        // shows up as a wrong z at that index.
        bone1->SetPosition(Vector3f(0, 0, float(i)));
        renderer.RendererBecameVisible();
        renderers.push_back(&renderer);
    }
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    // All 64 are scheduled before the first is drawn, so their jobs may overlap while reading the
    // same mesh data.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
    ASSERT_EQ(64u, skinned.size());
    std::set<GfxBuffer*> buffers;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(QuadWithTopAt(float(i)), DrawAndReadPositions(*renderers[size_t(i)])) << i;
        buffers.insert(renderers[size_t(i)]->GetCurrentSkinnedBuffer()->GetGfxBuffer());
    }
    // All the buffers are alive at once, so equal addresses could only mean a shared buffer.
    EXPECT_EQ(64u, buffers.size());
}

TEST_F(SkinnedMeshRendererTest, LastFramesBufferIsKeptForMotionVectorsAndABufferANodeHoldsIsNeverRewritten)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
    renderer.RendererBecameVisible();
    bone1->SetPosition(Vector3f(0, 0, 1));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(QuadWithTopAt(1), DrawAndReadPositions(renderer));
    GfxBuffer* frameOne = renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer();

    // Called between two frames, before the new skinning: the buffer of the frame just drawn
    // becomes the previous one, and the next update has to write elsewhere.
    renderer.UpdatePreviousFrameData();
    bone1->SetPosition(Vector3f(0, 0, 2));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    ASSERT_NE(nullptr, renderer.GetPreviousSkinnedBuffer());
    EXPECT_EQ(frameOne, renderer.GetPreviousSkinnedBuffer()->GetGfxBuffer());
    EXPECT_EQ(QuadWithTopAt(2), DrawAndReadPositions(renderer));
    // The old buffer still holds the height of 1 after the second frame was skinned at 2, so the
    // second frame did not write into it.
    EXPECT_EQ(QuadWithTopAt(1), PositionsIn(frameOne, mesh));

    // Off: last frame's buffer goes.
    renderer.SetSkinnedMeshMotionVectors(false);
    EXPECT_EQ(nullptr, renderer.GetPreviousSkinnedBuffer());
    EXPECT_EQ(1u, m_Device.deleted.count(frameOne));

    // A node of the last frame still draws from the buffer: the next frame skins into a new one.
    RenderNodeQueue queue(kMemDefault);
    queue.GetNodes().resize_initialized(1, RenderNode());
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    // The queue is deliberately not cleaned up here, so its node keeps a hold on the buffer across
    // the next update. That buffer still has the top at 2.
    ASSERT_EQ(0, renderer.AddAsRenderNode(queue, {&renderer, kLODFadeDisabled, 0, &allocator}));
    GfxBuffer* held = renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer();
    bone1->SetPosition(Vector3f(0, 0, 3));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_NE(held, renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer());
    EXPECT_EQ(QuadWithTopAt(3), DrawAndReadPositions(renderer));
    EXPECT_EQ(QuadWithTopAt(2), PositionsIn(held, mesh));
    queue.Cleanup();
    // The renderer had already moved on to a new buffer, so the node was the last holder, and
    // cleaning the queue is what deletes the old one.
    EXPECT_EQ(1u, m_Device.deleted.count(held));
}

TEST_F(SkinnedMeshRendererTest, BoundsFollowTheBonesOnlyWhenUpdatedOffscreen)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
    AABB box;
    renderer.GetSkinnedMeshLocalAABB(box);
    // An AABB is given as centre and extent. The quad runs from 0 to 1 in x and y, so both are 0.5
    // there, and both are 0 in z.
    EXPECT_EQ(AABB(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0)), box);
    EXPECT_FALSE(renderer.IsStoredAABBDirty());

    bone1->SetPosition(Vector3f(0, 0, 4));
    renderer.TransformChanged(0);
    renderer.GetSkinnedMeshLocalAABB(box);
    EXPECT_EQ(AABB(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0)), box) << "the stored box stays";
    renderer.SetUpdateWhenOffscreen(true);
    renderer.GetSkinnedMeshLocalAABB(box);
    // With bone 1 at z = 4 the vertices lie at z = 0 and z = 4, which gives a centre of 2 and an
    // extent of 2.
    EXPECT_EQ(AABB(Vector3f(0.5F, 0.5F, 2), Vector3f(0.5F, 0.5F, 2)), box);

    // Every bone missing: a zero box that stays dirty.
    renderer.SetUpdateWhenOffscreen(false);
    dynamic_array<PPtr<Transform>> missing(kMemTempAlloc);
    missing.push_back(PPtr<Transform>());
    missing.push_back(PPtr<Transform>());
    renderer.SetBones(missing);
    renderer.SetLocalAABB(AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)));
    renderer.GetSkinnedMeshLocalAABB(box);
    EXPECT_EQ(Vector3f(9, 9, 9), box.m_Center) << "a given box stays until marked dirty";
    SkinnedMeshRenderer& lost = *NewGameObject("SkinnedMeshRenderer").QueryComponent<SkinnedMeshRenderer>();
    lost.Setup(&mesh, missing);
    lost.GetSkinnedMeshLocalAABB(box);
    EXPECT_EQ(AABB::zero, box);
    EXPECT_TRUE(lost.IsStoredAABBDirty());

    // Blend shapes only under a root scaled by 2: the full matrix, the mesh's own box.
    Mesh& plain = TwoBoneQuad(false);
    GameObject& scaledObject = NewGameObject("SkinnedMeshRenderer");
    scaledObject.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    SkinnedMeshRenderer& scaled = *scaledObject.QueryComponent<SkinnedMeshRenderer>();
    scaled.SetMesh(&plain);
    EXPECT_EQ(plain.GetBounds(), scaled.GetLocalAABB());
    EXPECT_EQ(2.0F, scaled.GetTransformInfo().worldMatrix.Get(0, 0));
    // The mesh's box is centred at (0.5, 0.5, 0), and the root's scale of 2 moves that to (1, 1,
    // 0).
    EXPECT_EQ(Vector3f(1, 1, 0), scaled.GetWorldAABB().m_Center);

    // Skinned under a root scaled by 2: drawn without the scale (the vertices are skinned into the
    // unscaled root space), the stored box in the scaled space, the local one rescaled to the unscaled.
    GameObject& skinnedObject = NewGameObject("SkinnedMeshRenderer");
    skinnedObject.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    SkinnedMeshRenderer& scaledSkin = *skinnedObject.QueryComponent<SkinnedMeshRenderer>();
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone0));
    bones.push_back(PPtr<Transform>(bone1));
    // Bone 1 was left at z = 4 above. Putting it back makes the skinned quad flat again, so the
    // boxes below differ only by the root's scale.
    bone1->SetPosition(Vector3f(0, 0, 0));
    scaledSkin.Setup(&mesh, bones);
    EXPECT_EQ(AABB(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0)), scaledSkin.GetWorldAABB());
    // The bones are not under the scaled root, so the quad is 1 wide in the world. In the root's
    // scaled space that is half as much, 0.5 / 2 = 0.25, and the local box multiplies it back to
    // 0.5.
    EXPECT_EQ(AABB(Vector3f(0.25F, 0.25F, 0), Vector3f(0.25F, 0.25F, 0)), scaledSkin.GetStoredAABB());
    EXPECT_EQ(AABB(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0)), scaledSkin.GetLocalAABB());
    EXPECT_EQ(1.0F, scaledSkin.GetTransformInfo().worldMatrix.Get(0, 0));
    EXPECT_EQ(0u, scaledSkin.GetTransformInfo().transformType);
}

TEST_F(SkinnedMeshRendererTest, FailuresGiveNoWorkItemAndSayWhy)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
    SkinMeshInfo* item = renderer.PrepareSkinCustom(Matrix4x4f::identity);
    ASSERT_NE(nullptr, item);
    // A work item that is not handed to a job belongs to the caller, who has to free it.
    SkinMeshInfo::Deallocate(item);

    // Poses that cannot be computed leave a custom palette undefined: no item, as for the frame's.
    dynamic_array<PPtr<Transform>> missing(kMemTempAlloc);
    missing.push_back(PPtr<Transform>());
    missing.push_back(PPtr<Transform>());
    renderer.SetBones(missing);
    EXPECT_EQ(nullptr, renderer.PrepareSkinCustom(Matrix4x4f::identity));
    EXPECT_EQ(nullptr, renderer.PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr));

    // Influences naming a bone past the bind poses.
    BoneInfluence skin[4];
    skin[3].weight[0] = 1;
    // The mesh has two bind poses, so 0 and 1 are the valid bone indices and 2 is the first one
    // past them. The other three vertices keep the influences that BoneInfluence starts with.
    skin[3].boneIndex[0] = 2;
    // The mesh accepts such influences; the mismatch is only found when a skin is prepared.
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    for (int custom = 0; custom < 2; ++custom)
    {
        // A new capture for each pass, so that both ways of preparing have to give the message
        // themselves. The renderer's bones are still the missing ones here, and the message must
        // appear even so.
        LogCapture log;
        EXPECT_EQ(nullptr, custom ? renderer.PrepareSkinCustom(Matrix4x4f::identity)
                                  : renderer.PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr));
        EXPECT_NE(std::string::npos, log.Text().find("Bone influences do not match bones.")) << log.Text();
    }

    // An optimised hierarchy (no bone transforms) needs as many bone names as bind poses.
    Mesh& unnamed = TwoBoneQuad();
    const uint32_t oneHash = 7;
    unnamed.SetBoneNameHashes(&oneHash, 1);
    // An empty bone list is what marks the hierarchy as optimised. One name hash against two bind
    // poses then makes the binding fail.
    renderer.Setup(&unnamed, dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    LogCapture log;
    renderer.CreateCachedAnimatorBinding();
    EXPECT_NE(std::string::npos, log.Text().find("Bones do not match bindpose.")) << log.Text();
    EXPECT_TRUE(renderer.GetOptBones().empty());
    // Without a binding the mesh is drawn in its bind pose.
    item = renderer.PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr);
    ASSERT_NE(nullptr, item);
    // A bone count of 0 tells the skinning to apply no bones. The item itself is valid and still
    // has to be freed.
    EXPECT_EQ(0, item->boneCount);
    SkinMeshInfo::Deallocate(item);
}

TEST_F(SkinnedMeshRendererTest, BakingWritesThePoseWithTheSourcesChannelsAndNoSkin)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
    bone1->SetPosition(Vector3f(0, 0, 3));
    Mesh& target = TwoBoneQuad();
    const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    // Gives the target a channel the source lacks. The target also starts with a skin of its own,
    // so the checks below show that baking replaces what was there rather than adding to it.
    target.SetUv(0, uv, 4);
    renderer.BakeMesh(target);
    EXPECT_TRUE(target.GetSharedMeshData().m_Skinning.m_Skin.empty());
    EXPECT_EQ(mesh.GetAvailableChannels(), target.GetAvailableChannels());
    std::vector<Vector3f> baked(4);
    target.ExtractVertexArray(baked.data());
    EXPECT_EQ(QuadWithTopAt(3), baked);
    // The baked vertices run from z = 0 to z = 3, so the new bounds have a centre and an extent of
    // 1.5 there.
    EXPECT_EQ(AABB(Vector3f(0.5F, 0.5F, 1.5F), Vector3f(0.5F, 0.5F, 1.5F)), target.GetBounds());
    EXPECT_EQ(mesh.GetSubMeshCount(), target.GetSubMeshCount());
    // The renderer's own mesh is never a target.
    renderer.BakeMesh(mesh);
    // Baking into the mesh being read would strip the skin it needs, so a skin that is still
    // present shows the call changed nothing.
    EXPECT_FALSE(mesh.GetSharedMeshData().m_Skinning.m_Skin.empty());
}

TEST_F(SkinnedMeshRendererTest, ALostDeviceTakesTheBuffersAndTheNextNodeMakesThemAgain)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
    renderer.RendererBecameVisible();
    bone1->SetPosition(Vector3f(0, 0, 1));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    GfxBuffer* before = renderer.GetCurrentSkinnedBuffer()->GetGfxBuffer();
    // The frame's job may still be writing at this point. It has to end before its buffer is
    // deleted, which is why no job is pending afterwards.
    SkinnedMeshRenderer::RecreateSkinnedMeshResources();
    EXPECT_EQ(nullptr, renderer.GetCurrentSkinnedBuffer());
    EXPECT_EQ(0u, renderer.GetPendingGeometryJob());
    EXPECT_EQ(1u, m_Device.deleted.count(before));
    // No frame update comes in between, so the node itself makes the new buffer and skins into it
    // with the bones as they stand.
    EXPECT_EQ(QuadWithTopAt(1), DrawAndReadPositions(renderer));
}

TEST_F(SkinnedMeshRendererTest, TheStoredFormRoundTripsAndReadsTheFormerMeshName)
{
    Mesh& mesh = TwoBoneQuad();
    Transform *bone0, *bone1;
    SkinnedMeshRenderer& source = NewRenderer(mesh, bone0, bone1);
    source.SetQuality(2);
    source.SetUpdateWhenOffscreen(true);
    source.SetRootBone(bone1);
    source.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    const std::vector<uint8_t> bytes = TransferTest::Write(source);

    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &source, int(sizeof(SkinnedMeshRenderer)));
    source.VirtualRedirectTransfer(generate);
    bool renamed = false;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        // Only the renderer's own field lies at depth 1, so a field of the same name deeper in the
        // tree is left alone. The bytes are unchanged; only the name that describes them is the
        // former one.
        if (std::string(it.Name()) == "m_Mesh" && it.GetNode()->m_Depth == 1)
        {
            tree.AssignNameString(it, "m_LodMesh");
            renamed = true;
        }
    }
    // Without the rename the second pass would read the current name and prove nothing about the
    // former one.
    ASSERT_TRUE(renamed);

    // The first pass streams the bytes in the current layout and does not use the tree. The second
    // matches fields by the names in the tree and so has to recognise the former mesh name.
    for (bool safe : {false, true})
    {
        SCOPED_TRACE(safe);
        SkinnedMeshRenderer& copy = *static_cast<SkinnedMeshRenderer*>(
            Object::Produce(TypeOf<SkinnedMeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(safe ? TransferTest::SafeReadObject(copy, tree, bytes) : TransferTest::Read<false>(copy, bytes));
        EXPECT_EQ(&mesh, copy.GetMesh());
        EXPECT_EQ(2, copy.GetQuality());
        EXPECT_TRUE(copy.GetUpdateWhenOffscreen());
        EXPECT_EQ(bone1, copy.GetRootBone());
        ASSERT_EQ(2u, copy.GetBones().size());
        EXPECT_EQ(bone0, static_cast<Transform*>(copy.GetBones()[0]));
        EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), copy.GetStoredAABB());
        // A box that was given, not computed, is stored as settled, so the copy must not recompute
        // it and lose these values.
        EXPECT_FALSE(copy.IsStoredAABBDirty());
        DestroySingleObject(&copy);
    }
}

TEST_F(SkinnedMeshRendererTest, StoredBoneAndWeightCountsThatLieAreRefusedWithoutReservingThem)
{
    SkinnedMeshRenderer& source = *NewGameObject("SkinnedMeshRenderer").QueryComponent<SkinnedMeshRenderer>();
    const std::vector<uint8_t> good = TransferTest::Write(source);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &source, int(sizeof(SkinnedMeshRenderer)));
    source.VirtualRedirectTransfer(generate);
    // The tail: bone count, weight count, root bone (4 + 8 bytes), box (24), dirty flag (4 with its padding).
    ASSERT_GE(good.size(), 48u);
    // Offsets are counted back from the end: 4 + 4 + 12 + 24 + 4 = 48 bytes, so the bone count
    // starts 48 bytes before the end and the weight count 44.
    const size_t boneCount = good.size() - 48, weightCount = good.size() - 44;
    uint32_t stored[2];
    memcpy(stored, good.data() + boneCount, 8);
    // The source has no bones and no weights, so both counts must read 0. If the stored layout
    // changes, these checks are there to stop the test before it overwrites some other field.
    ASSERT_EQ(0u, stored[0]);
    ASSERT_EQ(0u, stored[1]);
    const struct
    {
        size_t at;
        uint32_t value;
    } lies[] = {{boneCount, 0x40000000u}, {boneCount, 0xFFFFFFFFu}, {weightCount, 0x7FFFFFF0u}};
    for (const auto& lie : lies)
    {
        // Each lie starts from the good bytes, so just one count is wrong at a time.
        std::vector<uint8_t> bytes = good;
        memcpy(bytes.data() + lie.at, &lie.value, 4);
        for (bool safe : {false, true})
        {
            // The ceiling is 64 << 20, that is 64 MiB, so an attempt to reserve what the count
            // claims cannot succeed unnoticed. The function gives 0 when the read was refused and
            // 1 otherwise; -1 means the ceiling could not be set.
            const int result = RunUnderAddressSpaceCeiling(
                64u << 20,
                [&]
                {
                    SkinnedMeshRenderer& copy = *static_cast<SkinnedMeshRenderer*>(
                        Object::Produce(TypeOf<SkinnedMeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
                    const bool read =
                        safe ? TransferTest::SafeReadObject(copy, tree, bytes) : TransferTest::Read<false>(copy, bytes);
                    // Refused, and nothing the size of the lie was kept.
                    return !read && copy.GetBones().size() < 1024 && copy.GetBlendShapeWeightCount() < 1024 ? 0 : 1;
                });
            if (result == -1)
                GTEST_SKIP() << "no address-space ceiling here";
            EXPECT_EQ(0, result) << std::hex << lie.value << (safe ? " safe" : " streamed");
        }
    }
}

// An animation module whose skeleton maps path hashes to indices, with a pose fence and an event list.
class SkeletonAnimationDouble : public IAnimation
{
public:
    void RegisterIAnimationBinding(int, int, IAnimationBinding*) override {}
    // All or nothing for the caller: the first unknown hash gives false, and the indices written
    // before it are then not to be used.
    bool PathHashesToIndices(Tavlo::Component&, const uint32_t* hashes, size_t count, uint16_t* indices) override
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto it = skeleton.find(hashes[i]);
            if (it == skeleton.end())
                return false;
            indices[i] = it->second;
        }
        return true;
    }
    // Gives out the double's own fence, not a copy, so the renderer can put its matrix job there
    // for later writers of the skeleton to wait on.
    JobFence* GetReadWriteGlobalSpaceSkeletonPoseFence(Tavlo::Component&) override { return &poseFence; }
    void SetAnimatorEventCallback(Tavlo::Component&, void (*callback)(void*, int), void* receiver, bool add) override
    {
        // Counts additions minus removals, so 0 means that no receiver is left. The callback and
        // receiver are stored on both kinds of call, which lets a test raise the event itself.
        listeners += add ? 1 : -1;
        lastCallback = callback;
        lastReceiver = receiver;
    }

    std::map<uint32_t, uint16_t> skeleton;
    JobFence poseFence;
    int listeners = 0;
    void (*lastCallback)(void*, int) = nullptr;
    void* lastReceiver = nullptr;
};

// A copy of the latest task, possibly written from a job's thread. It may only be read once that
// job's fence has completed, and only its plain values, since its pointers can outlive what they
// point to.
CalculateSkinMatricesTask s_LastTask;
// Matrix k: a translation by the skeleton index of bone k along z.
void SkeletonIndexMatrices(CalculateSkinMatricesTask* task)
{
    s_LastTask = *task;
    for (int k = 0; k < task->boneCount; ++k)
    {
        task->output[k] = Matrix4x4f::identity;
        // Row 2, column 3 is the z translation: a bone mapped to skeleton index 5 gets a matrix
        // that moves it by 5. A test can thus read the mapping back from the pose.
        task->output[k].Get(2, 3) = float(task->bones[k]);
    }
}

TEST_F(SkinnedMeshRendererTest, AnOptimisedHierarchyIsPosedThroughTheAnimatorsSkeleton)
{
    SkeletonAnimationDouble animation;
    IAnimation* saved = GetIAnimation();
    SetIAnimation(&animation);
    gCalculateAnimatorSkinMatricesFunc = &SkeletonIndexMatrices;
    {
        Mesh& mesh = TwoBoneQuad();
        const uint32_t names[2] = {11, 22};
        mesh.SetBoneNameHashes(names, 2);
        // Bone names 11 and 22 map to skeleton indices 3 and 5. The third entry is the hash of the
        // seven letters of \"Skinned\", the renderer object's path below the animator, and gives
        // the root index 9.
        animation.skeleton = {{11, 3}, {22, 5}, {CRC32("Skinned", 7), 9}};
        GameObject& animated = NewGameObject("Animator");
        GameObject& drawn = NewGameObject("SkinnedMeshRenderer");
        // The parent is set before Setup, because the binding looks for its animator above the
        // renderer.
        drawn.QueryComponentTransform()->SetParent(animated.QueryComponentTransform());
        SkinnedMeshRenderer& renderer = *drawn.QueryComponent<SkinnedMeshRenderer>();
        renderer.Setup(&mesh, dynamic_array<PPtr<Transform>>(kMemTempAlloc));

        // The bone names and the renderer's path below the animator are mapped.
        const dynamic_array<uint16_t>& bones = renderer.GetOptBones();
        ASSERT_EQ(2u, bones.size());
        EXPECT_EQ(3, bones[0]);
        EXPECT_EQ(5, bones[1]);
        EXPECT_EQ(9, renderer.GetRootSkeletonIndex());
        EXPECT_EQ(animated.QueryComponent<Animator>(), renderer.GetAnimator());
        EXPECT_EQ(1, animation.listeners);

        // Poses at once, global only.
        Matrix4x4f poses[2];
        ASSERT_TRUE(renderer.CalculateAnimatedPoses(poses, 2));
        EXPECT_TRUE(s_LastTask.globalPosesOnly);
        EXPECT_EQ(5.0F, poses[1].Get(2, 3));

        // The frame's work item waits for a matrix job that the animator's later writers wait for too.
        SkinMeshInfo* item = renderer.PrepareSkin(SkinnedMeshRenderer::kPrepareNoGPUBuffer, nullptr);
        ASSERT_NE(nullptr, item);
        EXPECT_FALSE(item->dependsOn.IsEmpty());
        EXPECT_EQ(item->dependsOn, animation.poseFence);
        // The wait is done on a copy, so the fence stored in the work item is left as it was. The
        // task and the cached pose may be read only after it, since the job writes both.
        JobFence wait = item->dependsOn;
        CompleteFenceInternal(wait);
        EXPECT_FALSE(s_LastTask.globalPosesOnly);
        EXPECT_EQ(9, s_LastTask.rootIndex);
        EXPECT_EQ(3.0F, item->cachedPose[0].Get(2, 3));
        SkinMeshInfo::Deallocate(item);
        // The job has already completed, so there is nothing to wait for, and clearing the fence
        // leaves the double without a trace of it.
        ClearFenceWithoutSync(animation.poseFence);

        // The animator clearing its bound state drops the binding.
        ASSERT_NE(nullptr, animation.lastCallback);
        animation.lastCallback(animation.lastReceiver, 3);
        EXPECT_EQ(0, animation.listeners);
        // Asking for the bones after the drop gives the whole mapping again, so a dropped binding
        // is not a lost one.
        EXPECT_EQ(2u, renderer.GetOptBones().size());

        // A name the skeleton lacks: no usable binding, the mesh is drawn in its bind pose.
        animation.skeleton.erase(22);
        renderer.ClearCachedAnimatorBinding();
        EXPECT_TRUE(renderer.GetOptBones().empty());
        item = renderer.PrepareSkin(SkinnedMeshRenderer::kPrepareNoGPUBuffer, nullptr);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(0, item->boneCount);
        SkinMeshInfo::Deallocate(item);
        // The renderer lives until TearDown, but the animation double ends with this test. The
        // binding is dropped while the double can still take the listener's removal.
        renderer.ClearCachedAnimatorBinding();
    }
    gCalculateAnimatorSkinMatricesFunc = nullptr;
    SetIAnimation(saved);
}

TEST_F(SkinnedMeshRendererTest, WhereTheDeviceSkinsRenderersWithoutActiveWeightsGoToTheGPU)
{
    // A full copy, because the caps are changed in place through the reference and are global to
    // the process.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    PlayerSettings* savedSettings = GetPlayerSettingsPtr();
    PlayerSettings settings;
    settings.gpuSkinning = true;
    SetPlayerSettingsPtr(&settings);
    GetGraphicsCaps().hasGPUSkinning = true;
    {
        Mesh& mesh = TwoBoneQuad();
        AddLiftChannel(mesh);
        Transform *a0, *a1, *b0, *b1;
        SkinnedMeshRenderer& onGPU = NewRenderer(mesh, a0, a1);
        SkinnedMeshRenderer& blended = NewRenderer(mesh, b0, b1);
        // One pose buffer for each renderer, made along with it. The caps and settings therefore
        // have to be in place before the renderers are created.
        EXPECT_EQ(2, m_Device.poseBuffersMade);
        EXPECT_TRUE(onGPU.DoesQualifyForGPUSkinning());
        blended.SetBlendShapeWeight(0, 50.0F);
        onGPU.RendererBecameVisible();
        blended.RendererBecameVisible();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();

        // Both renderers were visible and share the mesh, but only the one without an active
        // weight reached the device.
        ASSERT_EQ(1u, m_Device.gpuSkins.size());
        const SkinningTestDevice::GPUSkin& skin = m_Device.gpuSkins[0];
        EXPECT_EQ(onGPU.GetCurrentSkinnedBuffer()->GetGfxBuffer(), skin.destination);
        EXPECT_EQ(4, skin.vertexCount);
        EXPECT_TRUE(skin.last);
        // The pose was sent once, with the mesh's two bones.
        EXPECT_EQ(std::vector<int>{2}, m_Device.posedBones);
        // The mode tells the two paths apart in these tests: 3 for a buffer the device skins into,
        // 1 for one that a geometry job fills.
        EXPECT_EQ(3, onGPU.GetCurrentSkinnedBuffer()->GetGfxBuffer()->GetMode());
        EXPECT_EQ(0u, onGPU.GetPendingGeometryJob());
        // Active weights keep a renderer on the processor.
        EXPECT_EQ(1, blended.GetCurrentSkinnedBuffer()->GetGfxBuffer()->GetMode());
        EXPECT_NE(0u, blended.GetPendingGeometryJob());
        // Ends the job before the resources are remade below.
        blended.EndCurrentSkinningInstance();

        SkinnedMeshRenderer::RecreateSkinnedMeshResources();
        EXPECT_EQ(2, m_Device.poseBuffersDeleted);
        // Two made at first and two more after the old ones were deleted: 2 + 2 = 4.
        EXPECT_EQ(4, m_Device.poseBuffersMade);
    }
    GetGraphicsCaps() = savedCaps;
    SetPlayerSettingsPtr(savedSettings);
}

TEST_F(SkinnedMeshRendererTest, WhereTheDeviceSkinsAMeshWithoutASkinSourceBufferStaysOnTheProcessor)
{
    // Without indices the mesh gives no skin source buffer: the device is not handed a skin without
    // influences to read, and the renderer is skinned by a geometry job.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    PlayerSettings* savedSettings = GetPlayerSettingsPtr();
    PlayerSettings settings;
    settings.gpuSkinning = true;
    SetPlayerSettingsPtr(&settings);
    GetGraphicsCaps().hasGPUSkinning = true;
    {
        Mesh& mesh = TwoBoneQuad();
        EXPECT_TRUE(mesh.SetIndices(static_cast<const uint32_t*>(nullptr), 0, 0, kPrimitiveTriangles));
        EXPECT_EQ(1u, mesh.GetSubMeshCount());
        Transform *b0, *b1;
        SkinnedMeshRenderer& renderer = NewRenderer(mesh, b0, b1);
        // The renderer on its own still qualifies; it is the mesh's missing source buffer that
        // sends it to the processor. The two conditions are checked apart so that a failure shows
        // which one changed.
        EXPECT_TRUE(renderer.DoesQualifyForGPUSkinning());
        EXPECT_EQ(nullptr, mesh.QueryGpuSkinSourceBuffer(renderer.GetSkinningBonesPerVertexCount()));
        renderer.RendererBecameVisible();
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();

        EXPECT_TRUE(m_Device.gpuSkins.empty());
        // The caps and settings are put back below, so nothing here returns early.
        SharedGfxBuffer* buffer = renderer.GetCurrentSkinnedBuffer();
        EXPECT_TRUE(buffer != nullptr && buffer->GetGfxBuffer()->GetMode() != 3);
        EXPECT_NE(0u, renderer.GetPendingGeometryJob());
        renderer.EndCurrentSkinningInstance();
    }
    GetGraphicsCaps() = savedCaps;
    SetPlayerSettingsPtr(savedSettings);
}

// A cloth module that keeps a copy of the positions each hand-over gives it.
class ClothDouble : public ICloth
{
public:
    void SetUpSkinnedBuffersOnSkinnedCloth(void* cloth, void* vertices, void* normals, void*, size_t stride,
                                           bool meshChanged) override
    {
        HandOver h{cloth, vertices, normals != nullptr, stride, meshChanged, {}};
        // Reads exactly four vertices, with the position at the start of each, so this double only
        // fits the quad. The positions are copied because the renderer reuses the memory for its
        // next skinning.
        for (int v = 0; v < 4; ++v)
        {
            Vector3f p;
            memcpy(&p, static_cast<uint8_t*>(vertices) + size_t(v) * stride, sizeof(p));
            h.positions.push_back(p);
        }
        handOvers.push_back(h);
    }
    // A box unlike anything the quad could produce, so that finding it in the renderer shows the
    // bounds came from the cloth.
    AABB GetClothWorldBounds(void*) override { return AABB(Vector3f(0, 0, 7), Vector3f(1, 1, 1)); }
    physx::PxScene* GetClothingScene() override { return nullptr; }
    void InitClothManager() override {}
    void SetupClothManager() override {}
    void CleanupClothManager() override {}
    void SetClothingSceneGravity(const Vector3f&) override {}

    struct HandOver
    {
        void* cloth;
        void* vertices;
        bool normals;
        size_t stride;
        bool meshChanged;
        std::vector<Vector3f> positions;
    };
    std::vector<HandOver> handOvers;
};

TEST_F(SkinnedMeshRendererTest, ClothRenderersAreSkinnedInTheirOwnStageAndHandedToTheCloth)
{
    ClothDouble cloth;
    ICloth* saved = GetICloth();
    SetICloth(&cloth);
    {
        Mesh& mesh = TwoBoneQuad();
        Transform *bone0, *bone1;
        SkinnedMeshRenderer& renderer = NewRenderer(mesh, bone0, bone1);
        bone1->SetPosition(Vector3f(0, 0, 2));
        // Only the address is used, as a handle for the cloth; the double compares it and does not
        // look behind it.
        int token = 0;
        renderer.SetCloth(&token);
        // Setting the cloth skins and hands over at once, before the renderer is visible or a
        // frame has run, and marks the mesh as changed.
        ASSERT_EQ(1u, cloth.handOvers.size());
        EXPECT_TRUE(cloth.handOvers[0].meshChanged);
        EXPECT_EQ(QuadWithTopAt(2), cloth.handOvers[0].positions);

        renderer.RendererBecameVisible();
        dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, &skinned);
        // The first stage passes the renderer over although it is visible; only the cloth stage
        // takes it.
        EXPECT_TRUE(skinned.empty());
        bone1->SetPosition(Vector3f(0, 0, 3));
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &skinned);
        ASSERT_EQ(1u, skinned.size());
        ASSERT_EQ(2u, cloth.handOvers.size());
        const ClothDouble::HandOver& frame = cloth.handOvers[1];
        EXPECT_EQ(&token, frame.cloth);
        EXPECT_FALSE(frame.meshChanged);
        EXPECT_FALSE(frame.normals);
        // The cloth is given the renderer's own processor buffer and not a copy, so that buffer
        // must stay in place until the upload.
        EXPECT_EQ(renderer.GetCPUSkinBuffer().data(), frame.vertices);
        EXPECT_EQ(QuadWithTopAt(3), frame.positions);

        // The cloth stage only skins and hands over. This separate step, which comes after it,
        // fills the graphics buffer and takes the cloth's bounds as the stored box.
        SkinnedMeshRenderer::UploadCloths(skinned);
        ASSERT_NE(nullptr, renderer.GetCurrentSkinnedBuffer());
        EXPECT_EQ(QuadWithTopAt(3), PositionsOf(renderer));
        EXPECT_EQ(AABB(Vector3f(0, 0, 7), Vector3f(1, 1, 1)), renderer.GetStoredAABB());
        EXPECT_FALSE(renderer.IsStoredAABBDirty());
        // The renderer is destroyed only in TearDown, after both the token and the cloth double
        // are gone, so it has to let go of them here.
        renderer.SetCloth(nullptr);
    }
    SetICloth(saved);
}
} // namespace
