// Sprite renderers drawn on a recording device: one sprite at a time, and runs of nodes in batches
// of geometry jobs (job and batch sizes, offset indices, tints and mirroring in the written chunk),
// and the sprite shader properties and keyword a renderer sets up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/HeldRenderThread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Position, colour and first texture coordinate: what the default sprite shaders read.
ChannelAssigns SpriteChannels(uint32_t extra = 0)
{
    // Every format binds three channels, 12 + 4 + 8 = 24 bytes a vertex; extra is a mask in which
    // bit 1 and bit 7 add one more each. Other bits are ignored.
    ChannelAssigns channels;
    channels.Bind(0, 0);
    channels.Bind(2, 1);
    channels.Bind(3, 2);
    if (extra & (1u << 1))
        channels.Bind(1, 3);
    if (extra & (1u << 7))
        channels.Bind(7, 4);
    return channels;
}

struct WrittenVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// Reads by fixed offsets, 0, 12 and 16, so it fits the format without extra channels; a normal
// would push the colour back. The caller sees to it that the vertex lies within the chunk. Copying
// with memcpy avoids reading floats from a byte buffer through a cast pointer.
WrittenVertex ReadVertex(const LineTestVBO::StoredChunk& chunk, uint32_t stride, uint32_t vertex)
{
    WrittenVertex v;
    const uint8_t* bytes = chunk.vertices.data() + size_t(vertex) * stride;
    memcpy(&v.position, bytes, 12);
    memcpy(&v.color, bytes + 12, 4);
    memcpy(&v.uv, bytes + 16, 8);
    return v;
}

// Shares one quad sprite and a queue of hand-made render nodes among the batch tests. MakeNodes
// fills queue, records and instances together, Run wraps the instances for the draw call, and
// Expected gives the vertex the recorded chunk should hold. The nodes point into m_Records, so the
// two are refilled together.
class SpriteDrawTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        // Made without a texture and as a full rectangle, the sprite is a plain quad of 4 vertices
        // and 6 indices; the counts in the tests rest on that.
        m_Sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        // 1 x 0.5 units around its centre.
        m_Sprite->Initialize(nullptr, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect,
                             Vector4f(0, 0, 0, 0), 0, false);
    }
    void TearDown() override
    {
        // The nodes go first: their cleanup callback gives back the geometry references through
        // m_Records while the records and the sprite still exist.
        m_Queue.Cleanup();
        DestroySingleObject(m_Sprite);
        LineRenderingFixture::TearDown();
    }
    const SharedSpriteRenderData& Shared() const { return m_Sprite->GetRenderData().GetSharedData(); }

    // count nodes of the sprite at x = node number, every third one without geometry when asked, odd
    // ones mirrored along x; each node holds a geometry reference as prepared nodes do.
    void MakeNodes(uint32_t count, bool withGaps = false)
    {
        // The previous nodes must let go before the records they point to are overwritten, or
        // their geometry references would be lost and not returned.
        m_Queue.Cleanup();
        m_Queue.GetNodes().resize_initialized(count, RenderNode());
        m_Queue.SetNodeCount(count);
        // Sized once, because each node keeps a pointer to its record; growing the vector later
        // would leave those pointers dangling.
        m_Records.assign(count, SpriteRenderNodeData());
        m_Instances.clear();
        for (uint32_t i = 0; i < count; ++i)
        {
            RenderNode& node = m_Queue.GetNode(i);
            SpriteRenderNodeData& record = m_Records[i];
            // Each reference taken here belongs to the node, and SpriteRenderer_Cleanup returns
            // it. With gaps, nodes 1, 4, 7 and so on get null instead.
            record.shared = withGaps && i % 3 == 1 ? nullptr : m_Sprite->GetRenderData().AcquireSharedData();
            record.flipX = i % 2;
            record.color = ColorRGBAf(1, 0.5f, 0, 1);
            node.customData = &record;
            node.cleanupCallback = &SpriteRenderer_Cleanup;
            node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
            m_Instances.push_back({i, 0});
        }
    }
    // The vertex a node's sprite vertex k lands on in the batched chunk.
    WrittenVertex Expected(uint32_t node, uint32_t k) const
    {
        // The mirror comes before the move: for node 3 a vertex at x = 0.5 goes to -0.5 and then
        // to 2.5. The tint's 0.5 becomes the byte 128, as 0.5 * 255 = 127.5 rounds up.
        const SpriteVertex& source = Shared().vertices[k];
        const float x = (node % 2 != 0 ? -source.pos.x : source.pos.x) + float(node);
        return WrittenVertex{Vector3f(x, source.pos.y, source.pos.z), ColorRGBA32(255, 128, 0, 255), source.uv};
    }

    Sprite* m_Sprite = nullptr;
    RenderNodeQueue m_Queue{kMemDefault};
    std::vector<SpriteRenderNodeData> m_Records;
    // The first count nodes as one run.
    RenderMultipleData Run(uint32_t count) const
    {
        // The run borrows m_Instances, so it is good until that vector is next changed, and count
        // must not exceed its size.
        RenderMultipleData run;
        run.instances = m_Instances.data();
        run.count = count;
        return run;
    }
    std::vector<BatchInstanceData> m_Instances;
};

// Sprite geometry that counts the live ones.
std::atomic<int> gLiveCountedGeometry{0};
// The destructor runs wherever the last reference is released, which may be the render thread;
// hence the atomic counter.
class CountedSpriteGeometry : public SharedSpriteRenderData
{
public:
    CountedSpriteGeometry() { gLiveCountedGeometry.fetch_add(1); }
    ~CountedSpriteGeometry() override { gLiveCountedGeometry.fetch_sub(1); }
};
} // namespace

// Behind a threaded client the batch's jobs run when the render thread gets to them, after the call
// returned and the nodes let go of their geometry: the batch keeps each geometry until its jobs
// are done, then gives every reference back.
TEST(SpriteBatchThreaded, GeometryOutlivesTheNodesUntilTheRenderThreadRanTheJobsAndIsThenFreed)
{
    // Keeps the render thread from starting on recorded work until its device is released below,
    // which makes the moment between call and execution observable.
    HeldThreadedClient held;
    ASSERT_TRUE(held.started);
    // Neither -1 is an expected count, so the checks at the end also fail if the body did not run.
    int liveAfterCleanup = -1;
    int liveWhileHeld = -1;
    held.Run(
        [&]
        {
            // 150 nodes of two geometries, so that a batch has several jobs and a geometry
            // appears in many records.
            CountedSpriteGeometry* geometry[2] = {TAVLO_NEW(CountedSpriteGeometry, kMemSprites)(),
                                                  TAVLO_NEW(CountedSpriteGeometry, kMemSprites)()};
            for (CountedSpriteGeometry* g : geometry)
            {
                for (int v = 0; v < 4; ++v)
                    g->vertices.push_back(SpriteVertex());
                const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
                for (uint16_t index : quad)
                    g->indices.push_back(index);
            }
            // At 64 quads a job this makes three jobs, of 64, 64 and 22 nodes, and each geometry
            // serves 75 nodes.
            constexpr uint32_t kNodes = 150;
            RenderNodeQueue queue(kMemDefault);
            queue.GetNodes().resize_initialized(kNodes, RenderNode());
            queue.SetNodeCount(kNodes);
            std::vector<SpriteRenderNodeData> records(kNodes);
            std::vector<BatchInstanceData> instances;
            for (uint32_t i = 0; i < kNodes; ++i)
            {
                records[i].shared = geometry[i % 2];
                records[i].shared->Retain();
                queue.GetNode(i).customData = &records[i];
                queue.GetNode(i).cleanupCallback = &SpriteRenderer_Cleanup;
                instances.push_back({i, 0});
            }
            // The creators' references go: the nodes hold the only ones.
            geometry[0]->Release();
            geometry[1]->Release();
            RenderMultipleData run;
            run.instances = instances.data();
            run.count = kNodes;
            // With the render thread held, this records the batch and takes its own references,
            // but no job has read the geometry yet.
            SpriteRenderer_RenderMultiple(queue, run, SpriteChannels());
            queue.Cleanup();
            // The nodes have let go by now, so whatever is still alive is kept by the batch alone.
            liveWhileHeld = gLiveCountedGeometry.load();
            // From here the render thread may run the jobs. The second count is read after
            // FinishRendering, since before that the batch might still hold its references.
            held.device->Release();
            held.client->EndGeometryJobFrame();
            held.client->FinishRendering();
            liveAfterCleanup = gLiveCountedGeometry.load();
        });
    EXPECT_EQ(2, liveWhileHeld) << "the render thread's jobs would read freed geometry";
    EXPECT_EQ(0, liveAfterCleanup) << "every reference the batch took is given back";
}

TEST_F(SpriteDrawTest, TwoHundredQuadsDrawAsOneChunkWrittenByFourJobs)
{
    MakeNodes(200);
    const ChannelAssigns channels = SpriteChannels();
    // A matrix other than identity, so that the check below shows the batch call itself resets it.
    m_Device.SetWorldMatrix(Matrix4x4f().SetTranslate(Vector3f(7, 7, 7)));
    SpriteRenderer_RenderMultiple(m_Queue, Run(200), channels);

    EXPECT_EQ(0, memcmp(Matrix4x4f::identity.GetPtr(), m_Device.GetWorldMatrix().GetPtr(), sizeof(Matrix4x4f)))
        << "batched vertices are in world space";
    LineTestVBO& vbo = m_Device.VBO();
    ASSERT_EQ(1u, vbo.draws.size());
    const LineTestVBO::Draw& draw = vbo.draws[0];
    EXPECT_EQ(24u, draw.stride);
    ASSERT_EQ(1u, draw.ranges.size());
    // 200 quads of 4 vertices and 6 indices make 800 and 1200; at 24 bytes each the vertices need
    // 19200 bytes.
    EXPECT_EQ(800u, draw.ranges[0].vertexCount);
    EXPECT_EQ(1200u, draw.ranges[0].indexCount);
    const LineTestVBO::StoredChunk* chunk = vbo.Find(draw.chunkId);
    ASSERT_NE(nullptr, chunk);
    ASSERT_GE(chunk->vertices.size(), 800u * 24);
    ASSERT_GE(chunk->indices.size(), 1200u);
    // Every sprite at its own place, tinted and mirrored as its node asks, its indices offset by
    // the vertices before it (the third job begins at vertex 512 with node 128).
    for (uint32_t node = 0; node < 200; ++node)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const WrittenVertex want = Expected(node, k);
            const WrittenVertex got = ReadVertex(*chunk, 24, node * 4 + k);
            ASSERT_EQ(want.position, got.position) << "node " << node << " vertex " << k;
            ASSERT_EQ(want.color.GetPacked(), got.color.GetPacked()) << node;
            ASSERT_EQ(want.uv, got.uv) << node;
        }
        // Node 128 has 128 * 4 = 512 vertices before it, so its indices are the sprite's own plus
        // 512. An offset counted from the start of a job instead would show up from node 64 on.
        for (uint32_t k = 0; k < 6; ++k)
            ASSERT_EQ(Shared().indices[k] + node * 4, chunk->indices[node * 6 + k]) << node;
    }
    EXPECT_EQ(Expected(128, 0).position, ReadVertex(*chunk, 24, 512).position);
}

TEST_F(SpriteDrawTest, BatchesEndAtTheIndexLimitAndSkipNodesWithoutGeometry)
{
    const ChannelAssigns channels = SpriteChannels();
    const struct
    {
        uint32_t nodes;
        bool gaps;
        std::vector<uint32_t> drawnVertices;
    } cases[] = {
        // 5333 quads make 31998 indices: the next one would pass 31999.
        {6000, false, {5333 * 4, 667 * 4}},
        // Nodes 1, 4, 7 ... have no geometry and take no place.
        {10, true, {7 * 4}},
        {0, false, {}},
    };
    for (const auto& c : cases)
    {
        MakeNodes(c.nodes, c.gaps);
        // The recording buffer adds up draws over calls, so each case starts from an empty list.
        m_Device.VBO().draws.clear();
        SpriteRenderer_RenderMultiple(m_Queue, Run(c.nodes), channels);
        std::vector<uint32_t> drawn;
        for (const LineTestVBO::Draw& draw : m_Device.VBO().draws)
        {
            ASSERT_EQ(1u, draw.ranges.size());
            // Six indices for every four vertices: a node without geometry adds to neither count.
            EXPECT_EQ(draw.ranges[0].vertexCount / 4 * 6, draw.ranges[0].indexCount);
            drawn.push_back(draw.ranges[0].vertexCount);
        }
        EXPECT_EQ(c.drawnVertices, drawn) << c.nodes;
    }
    // The second batch's indices start again from its own first vertex.
    MakeNodes(6000);
    m_Device.VBO().draws.clear();
    SpriteRenderer_RenderMultiple(m_Queue, Run(6000), channels);
    ASSERT_EQ(2u, m_Device.VBO().draws.size());
    const LineTestVBO::StoredChunk* second = m_Device.VBO().Find(m_Device.VBO().draws[1].chunkId);
    ASSERT_NE(nullptr, second);
    // Node 5333 opens the second batch; counted on from the first, its indices would begin 21332
    // higher.
    EXPECT_EQ(Shared().indices[0], second->indices[0]);
    EXPECT_EQ(Expected(5333, 0).position, ReadVertex(*second, 24, 0).position);
    // The last node is number 5999 - 5333 = 666 within its batch.
    EXPECT_EQ(Expected(5999, 3).position, ReadVertex(*second, 24, 666 * 4 + 3).position);
}

TEST_F(SpriteDrawTest, BatchedSpritesLandWhereTheirOwnTransformPutsThemUnderEveryFlip)
{
    // Rotated, unevenly scaled and moved nodes of their own colours under the four flip pairs: the
    // batched chunk holds the very bytes the sprite's own transform writes through its mirrored
    // world matrix.
    const uint32_t kNodes = 8;
    MakeNodes(kNodes);
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        // Nodes 0 to 3 take the flip pairs 00, 10, 01 and 11, and 4 to 7 repeat them with other
        // transforms.
        m_Records[i].flipX = i % 2;
        m_Records[i].flipY = (i / 2) % 2;
        m_Records[i].color = ColorRGBAf(0.125f * float(i), 1.0f - 0.1f * float(i), 0.5f, 0.25f + 0.0625f * float(i));
        // The y scale is negative, so the transform already mirrors by itself and the flips must
        // combine with it.
        m_Queue.GetNode(i).rendererData.m_TransformInfo.worldMatrix.SetTRS(
            Vector3f(float(i) * 1.25f, -2.5f, 0.375f * float(i)),
            EulerToQuaternion(Vector3f(0.3f + 0.2f * float(i), -0.5f, 0.7f + 0.4f * float(i))),
            Vector3f(1.5f, -0.75f, 2.0f + float(i)));
    }
    m_Device.VBO().draws.clear();
    SpriteRenderer_RenderMultiple(m_Queue, Run(kNodes), SpriteChannels());
    ASSERT_EQ(1u, m_Device.VBO().draws.size());
    const LineTestVBO::StoredChunk* chunk = m_Device.VBO().Find(m_Device.VBO().draws[0].chunkId);
    ASSERT_NE(nullptr, chunk);
    const SharedSpriteRenderData& shared = Shared();
    const uint32_t vertexCount = uint32_t(shared.vertices.size());
    // 13 is 1 + 4 + 8, the bits of channels 0, 2 and 3 that SpriteChannels binds, so both sides
    // write the same layout.
    const uint32_t stride = SpriteVertexSize(13);
    ASSERT_EQ(24u, stride);
    ASSERT_GE(chunk->vertices.size(), size_t(kNodes) * vertexCount * stride);
    std::vector<uint8_t> want(size_t(vertexCount) * stride);
    std::vector<uint16_t> wantIndices(shared.indices.size());
    for (uint32_t i = 0; i < kNodes; ++i)
    {
        // The flip goes into the matrix, so TransformSprite needs no flip of its own and serves as
        // the reference for the batch writer.
        const Matrix4x4f matrix = SpriteBatchMatrix(m_Queue.GetNode(i).rendererData.m_TransformInfo.worldMatrix,
                                                    m_Records[i].flipX != 0, m_Records[i].flipY != 0);
        uint8_t* vertexOut = want.data();
        uint16_t* indexOut = wantIndices.data();
        TransformSprite(vertexOut, indexOut, 13, matrix, shared.vertices.data(), vertexCount, shared.indices.data(),
                        uint32_t(shared.indices.size()), SpriteRenderer::GetDeviceColor(m_Records[i].color), 0);
        // A byte compare allows no rounding difference: the batch must arrive at exactly the
        // values of the single transform. With 4 vertices of 24 bytes, the nodes' blocks lie 96
        // bytes apart.
        EXPECT_EQ(0, memcmp(want.data(), chunk->vertices.data() + size_t(i) * vertexCount * stride, want.size()))
            << "node " << i << " flips " << int(m_Records[i].flipX) << int(m_Records[i].flipY);
    }
}

TEST_F(SpriteDrawTest, OneSpriteDrawsMirroredInItsOwnSpaceInTheFormatTheShaderAsks)
{
    GameObject& go = MakeObject("Hero", "SpriteRenderer");
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(m_Sprite);
    renderer.SetFlipX(true);
    renderer.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    m_Queue.GetNodes().resize_initialized(1, RenderNode());
    m_Queue.SetNodeCount(1);
    PerThreadPageAllocator allocator(m_Queue.GetPageAllocator());
    // Here the renderer itself fills in the node's data and callbacks, where the batch tests use
    // the hand-made nodes of MakeNodes.
    ASSERT_EQ(0, renderer.AddAsRenderNode(m_Queue, {&renderer, kLODFadeDisabled, 0, &allocator}));
    RenderNode& node = m_Queue.GetNode(0);
    ASSERT_EQ(&SpriteRenderer_Render, node.renderCallback);
    EXPECT_EQ(&SpriteRenderer_RenderMultiple, node.renderMultipleCallback);
    // Lives on the stack while the node keeps a bare pointer to it, which is why the pointer is
    // cleared at the end.
    ShaderPropertySheet custom(kMemDefault);
    custom.SetFloat(ShaderPropertySheet::FastPropertyName("_SpriteDrawMark"), 3);
    node.customProperties = &custom;

    // A normal or a tangent asked for widens the vertex by 12 or 16 bytes.
    const struct
    {
        uint32_t extra;
        uint32_t stride;
    } formats[] = {{0, 24}, {1u << 1, 36}, {1u << 7, 40}, {(1u << 1) | (1u << 7), 52}};
    // The strides are sums: 24 + 12 = 36, 24 + 16 = 40, 24 + 12 + 16 = 52.
    for (const auto& f : formats)
    {
        LineTestVBO& vbo = m_Device.VBO();
        vbo.draws.clear();
        const int sets = m_Device.propertySets;
        node.renderCallback(m_Queue, 0, SpriteChannels(f.extra), 0);
        ASSERT_EQ(1u, vbo.draws.size()) << f.stride;
        EXPECT_EQ(f.stride, vbo.draws[0].stride);
        EXPECT_EQ(sets + 1, m_Device.propertySets) << "the node's own property values reach the device";
        const LineTestVBO::StoredChunk* chunk = vbo.Find(vbo.draws[0].chunkId);
        ASSERT_NE(nullptr, chunk);
        ASSERT_EQ(4u, chunk->record.vertexCount);
        ASSERT_EQ(6u, chunk->record.indexCount);
        EXPECT_EQ(std::vector<uint16_t>(Shared().indices.begin(), Shared().indices.end()),
                  std::vector<uint16_t>(chunk->indices.begin(), chunk->indices.begin() + 6));
        for (uint32_t k = 0; k < 4; ++k)
        {
            const SpriteVertex& source = Shared().vertices[k];
            Vector3f position;
            ColorRGBA32 color;
            const uint8_t* bytes = chunk->vertices.data() + size_t(k) * f.stride;
            memcpy(&position, bytes, 12);
            // A normal sits between position and colour and moves the colour from byte 12 to 24; a
            // tangent comes later and leaves it in place.
            memcpy(&color, bytes + ((f.extra & 2u) ? 24 : 12), 4);
            // The render loop has set the world matrix; the mirror is applied here.
            EXPECT_EQ(Vector3f(-source.pos.x, source.pos.y, source.pos.z), position) << k;
            EXPECT_EQ(ColorRGBA32(255, 128, 0, 255).GetPacked(), color.GetPacked()) << k;
        }
    }
    EXPECT_FLOAT_EQ(3.0f, *m_Device.lastProperties.GetFloatValue(m_Device.lastProperties.FindProperty(
                              ShaderPropertySheet::FastPropertyName("_SpriteDrawMark"), ShaderPropertySheet::kFloat)));

    // A refused chunk writes and draws nothing, in either path.
    m_Device.VBO().draws.clear();
    m_Device.VBO().refuse = true;
    node.renderCallback(m_Queue, 0, SpriteChannels(), 0);
    // MakeNodes was not used here, so the one instance, for node 0, is set by hand.
    m_Instances.assign(1, BatchInstanceData{0, 0});
    node.renderMultipleCallback(m_Queue, Run(1), SpriteChannels());
    EXPECT_TRUE(m_Device.VBO().draws.empty());
    m_Device.VBO().refuse = false;
    node.customProperties = nullptr;
}

TEST_F(SpriteDrawTest, ASeparateAlphaTextureTurnsTheExternalAlphaKeywordOnForEverySlot)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject,
                                                                 kCreateObjectDefault));
    Texture2D* alpha = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject,
                                                               kCreateObjectDefault));
    const std::vector<uint8_t> pixels(64 * 32 * 4, 255);
    texture->SetPixelsBGRA32(64, 32, pixels.data());
    alpha->SetPixelsBGRA32(64, 32, pixels.data());
    Sprite* withAlpha = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject,
                                                             kCreateObjectDefault));
    withAlpha->Initialize(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect,
                          Vector4f(0, 0, 0, 0), 0, false);
    // Set before SetSprite, which reads it to decide on the keyword and the texture properties.
    withAlpha->GetRenderData().alphaTexture = alpha;
    Material* first = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject,
                                                             kCreateObjectDefault));
    Material* second = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject,
                                                              kCreateObjectDefault));
    GameObject& go = MakeObject("Sprite", "SpriteRenderer");
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    // Slot 1 is given no material: the keyword must reach slot 2 past the one left out.
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(first, 0);
    renderer.SetMaterial(second, 2);

    renderer.SetSprite(withAlpha);
    EXPECT_TRUE(first->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    EXPECT_TRUE(second->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    ASSERT_NE(nullptr, renderer.GetCustomProperties());
    ShaderPropertySheet& sheet = renderer.GetCustomPropertiesRememberToUpdateHash();
    const int main = sheet.FindProperty(ShaderPropertySheet::FastPropertyName("_MainTex"), ShaderPropertySheet::kTexture);
    ASSERT_GE(main, 0);
    EXPECT_EQ(texture->GetUnscaledTexID().m_ID, uint32_t(sheet.GetTextureProperty(main)->texEnv.m_TextureID));
    EXPECT_GE(sheet.FindProperty(ShaderPropertySheet::FastPropertyName("_AlphaTex"), ShaderPropertySheet::kTexture), 0);

    // Without one the keyword goes off again, on the shared materials themselves.
    renderer.SetSprite(m_Sprite);
    // The renderer has to switch the keyword off itself, since a material keeps its keywords when
    // the sprite changes.
    EXPECT_FALSE(first->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    EXPECT_FALSE(second->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    // Compared by address: the lookup returns the sprite's own data, not a copy.
    EXPECT_EQ(&m_Sprite->GetRenderData(), &SpriteRenderer::GetSpriteRenderDataInContext(*m_Sprite));

    // The game object goes before the sprite and materials its renderer refers to, and is dropped
    // from m_GameObjects so that the fixture does not handle it again.
    DestroyObjectHighLevel(&go);
    m_GameObjects.clear();
    // Users before what they use: the sprite goes ahead of its textures.
    for (Object* object : std::vector<Object*>{withAlpha, first, second, alpha, texture})
        DestroySingleObject(object);
}
