/*
 * Checks sprite drawing from the renderer's own state through batch planning and vertex writing to
 * the nodes a render queue holds. Tests on SpriteRendererTest work on loose objects without a
 * scene, while those on SpriteRenderNodeTest build game objects and run queue extraction with a
 * job system. Batch planning and TransformSprite are also called directly with plain arrays, so
 * their limits and byte layouts can be checked by number. Some tests swap process-wide state, such
 * as the animation interface or the graphics settings manager, and must put it back before they
 * end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Renderers/SpriteRendererAnimationBinding.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Fixture for tests that need objects but no scene. What Make produces belongs to the fixture
// until Forget takes it out of the list.
class SpriteRendererTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Newest first, so renderers, which the tests make after their sprites, go before the
        // sprites they point to. Null entries are objects a test destroyed itself.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
    }
    // Produces an object of the given type and records it at once, so an ASSERT that leaves the
    // test early still has it destroyed in TearDown.
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // A 100 x 50 quad, 100 pixels a unit, around the given pivot.
    Sprite* QuadSprite(const Vector2f& pivot)
    {
        // At 100 pixels a unit the quad measures 1 x 0.5 units. Pivot (0.5, 0.5) puts it at x -0.5
        // to 0.5 and y -0.25 to 0.25; pivot (0, 0) puts its centre at (0.5, 0.25). The positions
        // and bounds expected further down rest on these numbers.
        Sprite* sprite = Make<Sprite>();
        sprite->Initialize(nullptr, Rectf(0, 0, 100, 50), pivot, 100, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0),
                           0, false);
        return sprite;
    }
    // Call this before destroying an object by hand, or TearDown would destroy it a second time.
    // The entry is blanked and not erased, so the order of the others stays as it was.
    void Forget(Object* object) { std::replace(m_Objects.begin(), m_Objects.end(), object, (Object*)nullptr); }

    std::vector<Object*> m_Objects;
    LogCapture m_Log;
};

// Sprites in each job of one batch, in job order, which lets a test compare the whole split with
// one list.
std::vector<size_t> JobSizes(const SpriteBatch& batch)
{
    std::vector<size_t> sizes;
    for (const SpriteBatchJob& job : batch.jobs)
        sizes.push_back(job.items.size());
    return sizes;
}

// Sprites per batch for the whole list.
std::vector<size_t> BatchSizes(const std::vector<SpriteBatchItem>& items)
{
    std::vector<size_t> sizes;
    // Each round plans one batch from the position where the last one ended, until the list is
    // used up.
    for (size_t at = 0; at < items.size();)
    {
        SpriteBatch batch;
        const size_t next = PlanSpriteBatch(items.data(), items.size(), at, batch);
        EXPECT_GT(next, at);
        // EXPECT_GT records a failure but does not stop, so without this break a planner that made
        // no progress would loop forever.
        if (next <= at)
            break;
        // Counted from the job items and not as next - at, because items without geometry are
        // passed over yet still move the position on.
        size_t sprites = 0;
        for (const SpriteBatchJob& job : batch.jobs)
            sprites += job.items.size();
        EXPECT_LE(batch.vertexCount, kSpriteBatchMaxVertices);
        sizes.push_back(sprites);
        at = next;
    }
    return sizes;
}
} // namespace

TEST_F(SpriteRendererTest, NewRendererIsWhiteUnflippedWithoutShadowsOrProbes)
{
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    EXPECT_EQ(212, TypeOf<SpriteRenderer>()->GetPersistentTypeID());
    EXPECT_EQ(kRendererSprite, renderer->GetRendererType());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), renderer->GetColor());
    EXPECT_FALSE(renderer->GetFlipX());
    EXPECT_FALSE(renderer->GetFlipY());
    EXPECT_EQ(0, renderer->GetCastShadows());
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(0, renderer->GetLightProbeUsage());
    EXPECT_EQ(0, renderer->GetReflectionProbeUsage());
    // No sprite has been set, so there is no geometry to hand out and the bounds have no size.
    EXPECT_EQ(nullptr, renderer->GetGeometry());
    const AABB none = renderer->GetSpriteBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), none.m_Extent);
}

TEST_F(SpriteRendererTest, RenderersFollowTheSpriteTheyCacheAndLetGoWhenItIsDestroyed)
{
    // The two pivots differ so that the bounds tell which sprite a renderer is using.
    Sprite* first = QuadSprite(Vector2f(0.5f, 0.5f));
    Sprite* second = QuadSprite(Vector2f(0, 0));
    SpriteRenderer* a = Make<SpriteRenderer>();
    SpriteRenderer* b = Make<SpriteRenderer>();
    a->SetSprite(first);
    b->SetSprite(first);
    EXPECT_EQ(first, a->GetCachedSprite());
    EXPECT_TRUE(a->IsInSpriteUserList());

    SharedSpriteRenderData* geometry = a->GetGeometry();
    ASSERT_NE(nullptr, geometry);
    EXPECT_EQ(&first->GetRenderData().GetSharedData(), geometry);
    EXPECT_EQ(4u, geometry->vertices.size());
    // GetGeometry gives the caller a reference of its own, so it has to be released here;
    // otherwise the shared data would outlive the sprite.
    geometry->Release();

    // Another sprite: the renderer moves to its list and takes its mirrored bounds.
    b->SetSprite(second);
    b->SetFlipX(true);
    EXPECT_EQ(second, b->GetCachedSprite());
    // The second sprite's centre is (0.5, 0.25) from its corner pivot, and the x flip negates x,
    // giving (-0.5, 0.25).
    EXPECT_EQ(Vector3f(-0.5f, 0.25f, 0), b->GetSpriteBounds().m_Center);
    // Back to the first sprite, so that its destruction has to reach two renderers and not just
    // one.
    b->SetSprite(first);

    // Destroying the sprite leaves both renderers with the reference but without a sprite.
    Forget(first);
    DestroySingleObject(first);
    for (SpriteRenderer* renderer : {a, b})
    {
        EXPECT_EQ(nullptr, renderer->GetCachedSprite());
        EXPECT_FALSE(renderer->IsInSpriteUserList());
        EXPECT_EQ(nullptr, renderer->GetGeometry());
        // IsNull looks at the stored reference, which outlives the object; the cached sprite is
        // what tells whether there is something to draw.
        EXPECT_FALSE(renderer->GetSprite().IsNull());
    }
}

TEST_F(SpriteRendererTest, DeviceColoursAndVertexFormats)
{
    // Without linear, 0.5 becomes 0.5 x 255 = 127.5, rounded to 128. With linear, colour channels
    // go through the sRGB curve first: 0.5 becomes about 0.214, so 55. Alpha is never converted
    // and stays 128. Values outside 0 to 1 are clamped, and 0.02 becomes about 0.0015, which
    // rounds to 0.
    const struct
    {
        ColorRGBAf color;
        bool linear;
        ColorRGBA32 expected;
    } colours[] = {
        {ColorRGBAf(1, 0.5f, 0, 1), false, ColorRGBA32(255, 128, 0, 255)},
        {ColorRGBAf(1, 0.5f, 0, 1), true, ColorRGBA32(255, 55, 0, 255)},
        {ColorRGBAf(2, -1, 0.02f, 0.5f), true, ColorRGBA32(255, 0, 0, 128)},
        {ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), true, ColorRGBA32(55, 55, 55, 128)},
    };
    for (const auto& c : colours)
        EXPECT_EQ(c.expected.GetPacked(), SpriteRenderer::GetDeviceColor(c.color, c.linear).GetPacked())
            << c.color.r << " " << c.linear;

    // Whatever the shader asks for ends in one of four layouts. Bit 4 is set in each result, bits
    // 2 (normal) and 0x80 (tangent) follow the shader, and other requested bits are dropped: 0xFF
    // gives 143, the same as 0x8B.
    const struct
    {
        uint32_t shaderMask;
        uint32_t channels;
    } formats[] = {{0x9, 13}, {0xB, 15}, {0x89, 141}, {0x8B, 143}, {0xFF, 143}};
    for (const auto& f : formats)
        EXPECT_EQ(f.channels,
                  SpriteRenderer::GetVertexFormatChannels(SpriteRenderer::GetVertexFormatIndex(f.shaderMask)))
            << f.shaderMask;
}

TEST_F(SpriteRendererTest, QuadBatchesSplitIntoJobsOf64AndEndBeforeTheIndexLimit)
{
    // Each item is a vertex count and an index count, here those of a quad. 200 quads fill three
    // jobs of 64 and leave 8.
    const std::vector<SpriteBatchItem> quads(200, SpriteBatchItem{4, 6});
    SpriteBatch batch;
    EXPECT_EQ(200u, PlanSpriteBatch(quads.data(), quads.size(), 0, batch));
    EXPECT_EQ((std::vector<size_t>{64, 64, 64, 8}), JobSizes(batch));
    EXPECT_EQ(800u, batch.vertexCount);
    EXPECT_EQ(1200u, batch.indexCount);
    // Two full jobs come before this one: 2 x 64 sprites x 4 vertices = 512. The last job has 8 x
    // 6 = 48 indices.
    EXPECT_EQ(512u, batch.jobs[2].firstVertex);
    EXPECT_EQ(256u, batch.jobs[2].vertexCount);
    EXPECT_EQ(48u, batch.jobs[3].indexCount);

    // 5333 quads make 31998 indices but just 21332 vertices, so the index total ends this batch;
    // one more quad would bring it to 32004.
    EXPECT_EQ((std::vector<size_t>{5333, 667}), BatchSizes(std::vector<SpriteBatchItem>(6000, SpriteBatchItem{4, 6})));
    // Nodes without geometry take no place.
    std::vector<SpriteBatchItem> gaps = {{4, 6}, {0, 0}, {4, 6}};
    // The batch still holds the plan of the 200 quads, so this also shows that planning starts
    // afresh. The result is 3 because the empty item is consumed, though it gets no place in the
    // job.
    EXPECT_EQ(3u, PlanSpriteBatch(gaps.data(), gaps.size(), 0, batch));
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), batch.jobs[0].items);
    // The 128th job holds one sprite: 127 x 64 + 1 sprites a batch.
    EXPECT_EQ((std::vector<size_t>{8129, 71}), BatchSizes(std::vector<SpriteBatchItem>(8200, SpriteBatchItem{3, 3})));
}

TEST_F(SpriteRendererTest, BatchesEndBeforeTheirVerticesPassSixteenBitIndices)
{
    // Only the index total bounded a batch, so sprites with many vertices (caller geometry allows
    // 65535) were offset past 65535 and wrapped into other sprites' triangles.
    const struct
    {
        // The item is repeated count times, and batches lists the sprites expected in each batch.
        // Three indices per item keep the index total far from its limit. Two sprites of 30000
        // vertices make 60000 and a third would make 90000. For 1020 vertices, 64 sprites make
        // 65280 and the 65th would make 66300. A sprite of 65535 fills a batch alone.
        SpriteBatchItem item;
        size_t count;
        std::vector<size_t> batches;
    } cases[] = {
        {{30000, 3}, 5, {2, 2, 1}},
        // The 65th sprite opens a new job, where the index total is not tested.
        {{1020, 3}, 66, {64, 2}},
        {{65535, 3}, 2, {1, 1}},
    };
    // BatchSizes also checks the vertex total of each batch, so a wrong split and an overfull
    // batch both show up here.
    for (const auto& c : cases)
        EXPECT_EQ(c.batches, BatchSizes(std::vector<SpriteBatchItem>(c.count, c.item))) << c.item.vertexCount;
}

namespace
{
// Fixture for tests that go through the scene and the render queue. The renderers live on game
// objects and share one sprite, so its reference count shows which nodes still hold its geometry.
class SpriteRenderNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Another part of the test program may already have a job system running. One is created
        // only when there is none, and only then does TearDown destroy it.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        // Runs before each test here with no CleanupClass in TearDown, so InitializeClass has to
        // stand being called repeatedly.
        SpriteRenderer::InitializeClass();
        m_Sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Sprite->Initialize(nullptr, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect,
                             Vector4f(0, 0, 0, 0), 0, false);
    }
    void TearDown() override
    {
        // The order matters: the game objects with their renderers go before the sprite they use,
        // then the renderer update runs, and the job system goes last.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        DestroySingleObject(m_Sprite);
        Renderer::UpdateAllRenderersInternal(true);
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    // Creates a game object with a transform and a sprite renderer at the given x. Only the game
    // object is recorded, since destroying it takes its components along. The name matters where a
    // warning quotes it.
    SpriteRenderer& MakeRenderer(const char* name, float x, bool withSprite = true)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", "SpriteRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(Vector3f(x, 0, 0));
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        if (withSprite)
            renderer.SetSprite(m_Sprite);
        return renderer;
    }

    bool m_OwnJobs = false;
    Sprite* m_Sprite = nullptr;
    std::vector<GameObject*> m_GameObjects;
    LogCapture m_Log;
};
} // namespace

TEST_F(SpriteRenderNodeTest, DirectNodesNeedASpriteAndOneMaterialSlot)
{
    SpriteRenderer& drawn = MakeRenderer("Drawn", 1);
    SpriteRenderer& empty = MakeRenderer("Empty", 2, false);
    SpriteRenderer& twoSlots = MakeRenderer("Hero", 3);
    twoSlots.SetMaterialCount(2);
    drawn.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    drawn.SetFlipY(true);
    RenderNodeQueue queue(kMemDefault);
    // AddAsRenderNode fills a node at an index chosen by the caller and does not grow the queue,
    // so the three slots must exist first. It returns that index, or -1 when it adds no node.
    queue.GetNodes().resize_initialized(3, RenderNode());
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    // A renderer without a sprite is an ordinary case and is turned down silently; the two-slot
    // one below is turned down with a warning.
    EXPECT_EQ(-1, empty.AddAsRenderNode(queue, {&empty, kLODFadeDisabled, 0, &allocator}));
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_EQ(-1, twoSlots.AddAsRenderNode(queue, {&twoSlots, kLODFadeDisabled, 1, &allocator}));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeWarning, m_Log.Lines()[0].type);
    const std::string text = m_Log.Lines()[0].text;
    // Only the first line is compared, as the logged text may go on after a line break. If there
    // is none, find returns npos and substr keeps the whole text.
    EXPECT_EQ("Hero has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
              "SpriteRenderer's material list.",
              text.substr(0, text.find('\n')));

    // Taken just before the node is added, so that the checks below measure the node's own
    // reference and nothing else.
    const uint32_t before = m_Sprite->GetRenderData().GetSharedData().GetRefCount();
    ASSERT_EQ(2, drawn.AddAsRenderNode(queue, {&drawn, kLODFadeDisabled, 2, &allocator}));
    const RenderNode& node = queue.GetNode(2);
    // A node added directly is not marked for batching, unlike those made by extraction, which
    // carry 1 here.
    EXPECT_EQ(0u, node.batchFlags);
    ASSERT_NE(nullptr, node.customData);
    const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.customData);
    EXPECT_EQ(&m_Sprite->GetRenderData().GetSharedData(), data.shared);
    EXPECT_EQ(before + 1, data.shared->GetRefCount());
    EXPECT_EQ(0, data.flipX);
    EXPECT_EQ(1, data.flipY);
    EXPECT_EQ(ColorRGBAf(1, 0.5f, 0, 1), data.color);
    // Cleanup must drop the reference the node took, or the sprite's geometry would never be
    // freed.
    queue.Cleanup();
    EXPECT_EQ(before, m_Sprite->GetRenderData().GetSharedData().GetRefCount());
}

TEST_F(SpriteRenderNodeTest, ExtractionMakesBatchableNodesForRenderersWithASprite)
{
    SpriteRenderer& a = MakeRenderer("A", 1);
    MakeRenderer("Without", 2, false);
    SpriteRenderer& c = MakeRenderer("C", 3);
    c.SetFlipX(true);
    Renderer::UpdateAllRenderersInternal(true);
    std::vector<int> handles;
    // Handles of all three renderers go in, including the one without a sprite. Extraction has to
    // leave that one out, hence two nodes.
    for (GameObject* go : m_GameObjects)
        handles.push_back(go->QueryComponent<SpriteRenderer>()->GetSceneHandle());
    RenderNodeQueue queue(kMemDefault);
    EXPECT_TRUE(EndRenderQueueExtraction(
        BeginRenderQueueExtraction(queue, GetRendererScene(), handles.data(), handles.size(), 0)));
    ASSERT_EQ(2u, queue.GetNodeCount());
    // The ids are collected and sorted before comparing, because the order of the nodes in the
    // queue is not part of what is checked.
    std::vector<int> ids;
    for (uint32_t i = 0; i < 2; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        EXPECT_EQ(1u, node.batchFlags);
        EXPECT_EQ(&SpriteRenderer_Render, node.renderCallback);
        EXPECT_EQ(&SpriteRenderer_RenderMultiple, node.renderMultipleCallback);
        ASSERT_NE(nullptr, node.customData);
        const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.customData);
        EXPECT_EQ(&m_Sprite->GetRenderData().GetSharedData(), data.shared);
        // Only C was flipped, so each node must carry the flip of its own renderer and not that of
        // its neighbour.
        EXPECT_EQ(node.instanceID == c.GetInstanceID() ? 1 : 0, data.flipX);
        ids.push_back(node.instanceID);
    }
    std::sort(ids.begin(), ids.end());
    std::vector<int> expected = {a.GetInstanceID(), c.GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ids);
    // The world bounds went through all eight corners of the sprite's box.
    EXPECT_EQ(Vector3f(1, 0, 0), a.GetWorldAABB().m_Center);
    // The quad is flat, yet its box reaches 0.1 each way in z. In x and y it is half of 1 x 0.5.
    EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.1f), a.GetWorldAABB().m_Extent);
    EXPECT_EQ(2u, a.GetTransformInfo().transformType & 7u);
    queue.Cleanup();
    // Two renderers still have the sprite set here, so a count of one shows that SetSprite takes
    // no reference on the shared data; the nodes did, and Cleanup gave theirs back.
    EXPECT_EQ(1u, m_Sprite->GetRenderData().GetSharedData().GetRefCount());
}

TEST_F(SpriteRendererTest, GeometryJobsWriteTintedMirroredSpritesWithOffsetIndices)
{
    Sprite* sprite = QuadSprite(Vector2f(0.5f, 0.5f));
    const SharedSpriteRenderData& shared = sprite->GetRenderData().GetSharedData();
    std::unique_ptr<SpriteBatchJobBlock> block(new SpriteBatchJobBlock());
    // The job is handed only the head and an index, and finds its output and its record through
    // these two pointers. Both arrays are read at the same index, so entry 1 is filled in each.
    block->head.outputs = block->outputs;
    block->head.userData = block->records;
    Matrix4x4f world;
    world.SetIdentity();
    world.Translate(Vector3f(5, 0, 0));
    SpriteBatchJobRecord& record = block->records[1];
    // Four vertices of the shared buffer are taken to come before this job. That shifts the index
    // values, not the place where vertices are written: vertexData already points to the job's own
    // part.
    record.firstVertex = 4;
    record.count = 2;
    const bool flips[2] = {false, true};
    for (int k = 0; k < 2; ++k)
    {
        record.shared[k] = &shared;
        record.colors[k] = k == 0 ? ColorRGBAf(1, 0.5f, 0, 1) : ColorRGBAf(0, 0, 1, 0.5f);
        record.channelMasks[k] = 13;
        // The flip is put into the matrix ahead of the move to x = 5, so a mirrored sprite turns
        // over in place and does not land at x = -5.
        record.matrices[k] = SpriteBatchMatrix(world, flips[k], false);
    }
    // Layout 13 is position (12 bytes), colour (4) and uv (8).
    ASSERT_EQ(24u, SpriteVertexSize(13));
    // Room for two quads of 4 vertices and 6 indices. The filler value makes anything the job
    // failed to write stand out.
    std::vector<uint8_t> vertices(8 * 24, 0xCD);
    std::vector<uint16_t> indices(12, 0xCDCD);
    block->outputs[1].vertexData = vertices.data();
    block->outputs[1].indexData = indices.data();
    SpriteRenderer::RenderGeometryJob(&block->head, 1);

    // A quad's own indices are 0 1 2 2 1 3. The first sprite adds 4, and the second adds 4 more
    // for the vertices of the first.
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}), indices);
    const struct
    {
        // Two opposite corners of each quad are enough to show the move and the flip. Corner 0
        // lies at x -0.5, so it lands at 4.5, and at 5.5 when mirrored. The 0.5 in the first
        // colour arrives as 128, so no linear conversion took place.
        int vertex;
        Vector3f position;
        ColorRGBA32 color;
    } expected[] = {
        {0, Vector3f(4.5f, 0.25f, 0), ColorRGBA32(255, 128, 0, 255)},
        {3, Vector3f(5.5f, -0.25f, 0), ColorRGBA32(255, 128, 0, 255)},
        // Mirrored along its own x axis, around its own origin.
        {4, Vector3f(5.5f, 0.25f, 0), ColorRGBA32(0, 0, 255, 128)},
        {7, Vector3f(4.5f, -0.25f, 0), ColorRGBA32(0, 0, 255, 128)},
    };
    for (const auto& e : expected)
    {
        const uint8_t* v = vertices.data() + e.vertex * 24;
        Vector3f position;
        // Copied out with memcpy because the buffer is raw bytes; reading it through a cast
        // pointer would break the aliasing rules.
        memcpy(&position, v, 12);
        ColorRGBA32 color;
        memcpy(&color, v + 12, 4);
        Vector2f uv;
        memcpy(&uv, v + 16, 8);
        EXPECT_EQ(e.position, position) << e.vertex;
        EXPECT_EQ(e.color.GetPacked(), color.GetPacked()) << e.vertex;
        // The modulo maps the second quad's vertices back to the same source corners: a flip moves
        // positions but leaves each corner its uv.
        EXPECT_EQ(shared.vertices[size_t(e.vertex % 4)].uv, uv) << e.vertex;
    }

    // Normals and tangents follow the channel mask; an output without memory is left alone.
    uint8_t full[52];
    uint16_t index[3];
    // TransformSprite advances both pointers past what it wrote, which lets a job append sprite
    // after sprite. Copies are passed so that the array starts stay known.
    uint8_t* vertexOut = full;
    uint16_t* indexOut = index;
    const uint16_t triangle[3] = {0, 0, 0};
    TransformSprite(vertexOut, indexOut, 143, Matrix4x4f::identity, shared.vertices.data(), 1, triangle, 3,
                    ColorRGBA32(1, 2, 3, 4), 0);
    EXPECT_EQ(full + 52, vertexOut) << "one vertex of position, normal, colour, uv and tangent";
    EXPECT_EQ(index + 3, indexOut);
    float normal[3], tangent[4];
    memcpy(normal, full + 12, 12);
    // The tangent comes last: position 12, normal 12, colour 4 and uv 8 bytes put it at 36, and
    // its 16 bytes end at 52.
    memcpy(tangent, full + 36, 16);
    EXPECT_EQ((std::vector<float>{0, 0, -1}), std::vector<float>(normal, normal + 3));
    EXPECT_EQ((std::vector<float>{1, 0, 0, -1}), std::vector<float>(tangent, tangent + 4));
    std::vector<uint8_t> untouched(8 * 24, 0xCD);
    block->outputs[2].vertexData = untouched.data();
    block->outputs[2].indexData = nullptr;
    // Gives job 2 real sprites to write. Without this the buffer might stay untouched merely
    // because there was nothing to draw.
    block->records[2] = record;
    SpriteRenderer::RenderGeometryJob(&block->head, 2);
    EXPECT_EQ(std::vector<uint8_t>(8 * 24, 0xCD), untouched);
}

TEST(SpriteTransform, EveryLayoutStoresThePointItsMatrixMakesAndLeavesItsNeighboursTheirOwnBytes)
{
    // A turn out of the sprite plane and a move in depth, so that every coordinate of every vertex
    // differs from the others and from zero.
    Matrix4x4f matrix;
    // Rotation, uneven scale and a negative z scale together make a swapped or skipped matrix
    // element change the result.
    matrix.SetTRS(Vector3f(1.5f, -2.25f, 3.75f), EulerToQuaternion(Vector3f(0.4f, -0.9f, 1.3f)),
                  Vector3f(1.25f, 0.5f, -2.0f));
    SpriteVertex source[3];
    source[0].pos = Vector3f(-0.5f, 0.25f, 0.125f);
    source[1].pos = Vector3f(0.75f, -0.5f, -1.5f);
    source[2].pos = Vector3f(2.0f, 3.0f, 0.625f);
    for (int k = 0; k < 3; ++k)
        source[k].uv = Vector2f(0.25f * float(k + 1), 1.0f - 0.125f * float(k));
    const uint16_t triangle[3] = {0, 1, 2};
    const ColorRGBA32 color(10, 20, 30, 40);
    for (const uint32_t mask : {13u, 15u, 141u, 143u})
    {
        const uint32_t stride = SpriteVertexSize(mask);
        // Bit 2 adds a 12-byte normal between position and colour, which moves the colour from 12
        // to 24. The uv follows right after the 4 bytes of colour.
        const uint32_t colorAt = (mask & 2u) != 0 ? 24 : 12;
        // Four spare bytes behind the last vertex catch a wide store that writes past the end of a
        // vertex.
        std::vector<uint8_t> vertices(3 * stride + 4, 0xCD);
        uint16_t indices[3];
        uint8_t* vertexOut = vertices.data();
        uint16_t* indexOut = indices;
        TransformSprite(vertexOut, indexOut, mask, matrix, source, 3, triangle, 3, color, 7);
        // An ASSERT, because the check of the spare bytes reads from vertexOut and would look at
        // the wrong place if the pointer had ended elsewhere.
        ASSERT_EQ(vertices.data() + 3 * stride, vertexOut) << mask;
        EXPECT_EQ((std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0xCD}), std::vector<uint8_t>(vertexOut, vertexOut + 4))
            << mask << ": nothing past the last vertex";
        EXPECT_EQ((std::vector<uint16_t>{7, 8, 9}), std::vector<uint16_t>(indices, indices + 3)) << mask;
        for (int k = 0; k < 3; ++k)
        {
            const uint8_t* v = vertices.data() + size_t(k) * stride;
            // The floats are compared exactly, so a faster way of transforming must still give the
            // same values as MultiplyPoint3, not just close ones.
            const Vector3f want = matrix.MultiplyPoint3(source[k].pos);
            float position[3];
            memcpy(position, v, 12);
            EXPECT_EQ(want.x, position[0]) << mask << " vertex " << k;
            EXPECT_EQ(want.y, position[1]) << mask << " vertex " << k;
            EXPECT_EQ(want.z, position[2]) << mask << " vertex " << k;
            if ((mask & 2u) != 0)
            {
                float normal[3];
                memcpy(normal, v + 12, 12);
                EXPECT_EQ((std::vector<float>{0, 0, -1}), std::vector<float>(normal, normal + 3)) << mask;
            }
            ColorRGBA32 written;
            memcpy(&written, v + colorAt, 4);
            EXPECT_EQ(color.GetPacked(), written.GetPacked()) << mask << " vertex " << k;
            Vector2f uv;
            memcpy(&uv, v + colorAt + 4, 8);
            EXPECT_EQ(source[k].uv, uv) << mask << " vertex " << k;
        }
    }
}

TEST_F(SpriteRendererTest, StoredFormKeepsSpriteColourAndFlips)
{
    Sprite* sprite = QuadSprite(Vector2f(0, 0));
    SpriteRenderer* source = Make<SpriteRenderer>();
    source->SetSprite(sprite);
    source->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    source->SetFlipY(true);
    SpriteRenderer* loaded = Make<SpriteRenderer>();
    ASSERT_TRUE(TransferTest::Read(*loaded, TransferTest::Write(*source)));
    // Reading fills in the stored fields; the cached sprite and the place in its user list are
    // checked after this call, as on a normal load.
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(sprite, loaded->GetCachedSprite());
    EXPECT_TRUE(loaded->IsInSpriteUserList());
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1), loaded->GetColor());
    EXPECT_FALSE(loaded->GetFlipX());
    EXPECT_TRUE(loaded->GetFlipY());

    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(tree);
    // Positions in the printed type tree stand for the order of the stored fields: sprite, then
    // colour, then flips. Moving a field in the transfer code changes the stored layout and shows
    // up here.
    const size_t spriteAt = layout.find("PPtr<Sprite> m_Sprite");
    const size_t colorAt = layout.find("ColorRGBA m_Color");
    const size_t flipAt = layout.find("bool m_FlipX");
    ASSERT_NE(std::string::npos, spriteAt) << layout;
    EXPECT_LT(spriteAt, colorAt);
    EXPECT_LT(colorAt, flipAt);
    EXPECT_NE(std::string::npos, layout.find("bool m_FlipY"));
}

namespace
{
// Stands in for the animation module and keeps the arguments of the latest registration, so the
// test can get at the binding. It does not own the binding.
struct SpriteBindingRecorder : IAnimation
{
    int classID = 0;
    int type = 0;
    IAnimationBinding* binding = nullptr;
    void RegisterIAnimationBinding(int c, int t, IAnimationBinding* b) override
    {
        classID = c;
        type = t;
        binding = b;
    }
};
} // namespace

TEST_F(SpriteRendererTest, AnimationSwapsSpritesThroughObjectReferenceCurvesOnly)
{
    SpriteBindingRecorder animation;
    // The class may already be initialised from elsewhere, so it is taken down first; the binding
    // is then created and registered anew while the recorder is in place.
    SpriteRenderer::CleanupClass();
    IAnimation* const published = GetIAnimation();
    SetIAnimation(&animation);
    SpriteRenderer::InitializeClass();
    // Put back before the first ASSERT, which could leave the test, so the global pointer never
    // refers to a recorder that has gone out of scope.
    SetIAnimation(published);
    ASSERT_NE(nullptr, animation.binding);
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), animation.binding);
    EXPECT_EQ(212, animation.classID);
    EXPECT_EQ(23, animation.type);
    const IAnimationBinding& binding = *animation.binding;

    const struct
    {
        // The attribute must match in full, so "m_Sprites" is refused, and the right name is still
        // refused when the curve holds floats and not object references.
        const char* attribute;
        bool objectCurve;
        bool accepted;
    } cases[] = {
        {"m_Sprite", true, true}, {"m_Sprite", false, false}, {"m_Color.r", true, false}, {"m_Sprites", true, false}};
    for (const auto& c : cases)
    {
        GenericBinding generic;
        // A marker value: an accepted binding overwrites it with 0, while a refused one must leave
        // the caller's data as it was.
        generic.attribute = 77;
        EXPECT_EQ(c.accepted, binding.GenerateBinding(c.attribute, c.objectCurve, generic)) << c.attribute;
        EXPECT_EQ(c.accepted ? 0u : 77u, generic.attribute) << c.attribute;
    }

    Sprite* first = QuadSprite(Vector2f(0, 0));
    Sprite* second = QuadSprite(Vector2f(0.5f, 0.5f));
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    renderer->SetSprite(first);
    BoundCurve curve;
    EXPECT_EQ(213, binding.BindValue(*renderer, GenericBinding(), curve));
    // The test sets the target itself, since the get and set calls below find the renderer through
    // the curve.
    curve.targetObject = renderer;
    EXPECT_EQ(first->GetInstanceID(), binding.GetPPtrValue(curve));
    // Object curves carry instance IDs. Setting one has to update the cached sprite too, not just
    // the stored reference, or the old sprite would go on being drawn.
    binding.SetPPtrValue(curve, second->GetInstanceID());
    EXPECT_EQ(second, renderer->GetCachedSprite());
    EXPECT_EQ(second->GetInstanceID(), binding.GetPPtrValue(curve));
    EXPECT_EQ(0.0f, binding.GetFloatValue(curve));

    SpriteRenderer::CleanupClass();
    EXPECT_EQ(nullptr, GetSpriteRendererAnimationBinding());
    // Later tests expect an initialised class. This also registers the new binding with the
    // restored animation interface in place of the recorder.
    SpriteRenderer::InitializeClass();
}

TEST_F(SpriteRendererTest, SpriteShadersGetTheTextureItsSizeAndTheSeparateAlpha)
{
    Texture2D* texture = Make<Texture2D>();
    std::vector<uint8_t> pixels(256 * 128 * 4, 255);
    texture->SetPixelsBGRA32(256, 128, pixels.data());
    Texture2D* alpha = Make<Texture2D>();
    alpha->SetPixelsBGRA32(256, 128, pixels.data());
    // The expectations compare texture IDs, so equal IDs would hide a mix-up of colour and alpha
    // textures.
    ASSERT_NE(texture->GetUnscaledTexID(), alpha->GetUnscaledTexID());
    const ShaderPropertySheet::FastPropertyName mainTex("_MainTex"), alphaTex("_AlphaTex"),
        texelSize("_MainTex_TexelSize");
    const struct
    {
        // The texel vector is 1/width, 1/height, width, height; width and height differ so that a
        // swap would show. Without a texture it is all zero.
        Texture2D* texture;
        Texture2D* alpha;
        Vector4f texel;
    } cases[] = {
        {texture, nullptr, Vector4f(1.0f / 256, 1.0f / 128, 256, 128)},
        {texture, alpha, Vector4f(1.0f / 256, 1.0f / 128, 256, 128)},
        {nullptr, nullptr, Vector4f(0, 0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SpriteRenderData rd;
        rd.texture = c.texture;
        rd.alphaTexture = c.alpha;
        // A fresh sheet for each case, so an alpha texture set by one case cannot be found in the
        // next.
        ShaderPropertySheet sheet(kMemDefault);
        SpriteRenderer::SetupProperties(sheet, rd);
        const int main = sheet.FindProperty(mainTex, ShaderPropertySheet::kTexture);
        // The main texture property must exist even without a texture, then with ID 0. The alpha
        // property, by contrast, is present only when the sprite has a separate alpha.
        ASSERT_GE(main, 0);
        EXPECT_EQ(c.texture != nullptr ? c.texture->GetUnscaledTexID().m_ID : 0u,
                  uint32_t(sheet.GetTextureProperty(main)->texEnv.m_TextureID));
        const int texel = sheet.FindProperty(texelSize, ShaderPropertySheet::kVector);
        ASSERT_GE(texel, 0);
        EXPECT_EQ(c.texel, *sheet.GetVectorValue(texel));
        const int alphaAt = sheet.FindProperty(alphaTex, ShaderPropertySheet::kTexture);
        EXPECT_EQ(c.alpha != nullptr, alphaAt >= 0);
        if (alphaAt >= 0)
        {
            EXPECT_EQ(c.alpha->GetUnscaledTexID().m_ID,
                      uint32_t(sheet.GetTextureProperty(alphaAt)->texEnv.m_TextureID));
        }
    }
}

TEST_F(SpriteRendererTest, SmartResetLeavesOneSlotWithTheDefaultSpriteMaterial)
{
    // The manager slot is shared by the whole process. It is restored right after the reset,
    // before TearDown destroys the settings made here.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
    GraphicsSettings* settings = Make<GraphicsSettings>();
    Material* material = Make<Material>();
    settings->SetSpritesDefaultMaterial(material);
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, settings);
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    // Three slots to begin with, so the reset has to shrink the list as well as fill it.
    renderer->SetMaterialCount(3);
    renderer->SmartReset();
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, saved);
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
}

TEST_F(SpriteRenderNodeTest, SpriteNodesUseNoProbesWhateverTheRendererAsks)
{
    SpriteRenderer& renderer = MakeRenderer("Lit", 1);
    renderer.SetLightProbeUsage(1);
    renderer.SetReflectionProbeUsage(2);
    Renderer::UpdateAllRenderersInternal(true);
    const int handle = renderer.GetSceneHandle();
    // Covers both ways a node can be made. The first round calls GetWorldAABB to bring the
    // transform up to date, and the second marks it as changed again.
    for (bool onMainThread : {false, true})
    {
        SCOPED_TRACE(onMainThread);
        // A dirty transform sends the renderer to the main-thread form.
        if (onMainThread)
            renderer.TransformChanged(0);
        else
            renderer.GetWorldAABB();
        RenderNodeQueue queue(kMemDefault);
        // Light probes are asked for by flag, so their absence from the node comes from it being a
        // sprite and not from the extraction skipping probes.
        EXPECT_TRUE(EndRenderQueueExtraction(
            BeginRenderQueueExtraction(queue, GetRendererScene(), &handle, 1, kExtractLightProbes)));
        ASSERT_EQ(1u, queue.GetNodeCount());
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(0u, node.rendererData.m_RendererFlags &
                          (BaseRenderer::kLightProbeUsageMask | BaseRenderer::kReflectionProbeUsageMask));
        EXPECT_EQ(-1, node.lightProbeProxyVolume);
        EXPECT_EQ(-1, node.reflectionProbes[0]);
        queue.Cleanup();
    }
    // The node ignores the settings, but the renderer keeps them: extraction must not write its
    // own choice back.
    EXPECT_EQ(1, renderer.GetLightProbeUsage());
    EXPECT_EQ(2, renderer.GetReflectionProbeUsage());
}
