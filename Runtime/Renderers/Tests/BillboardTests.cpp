// Billboard assets and renderers (bounds, notifications, copy-on-write, stored forms and broken
// data, the billboard transform) and their batching (grouping by asset, batch and job sizes,
// skipped nodes, per-camera vectors).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct CountingBillboardListener : IBillboardAssetListener
{
    void OnAssetDeleted() override { ++deleted; }
    void OnBoundsChanged() override { ++boundsChanged; }
    int deleted = 0;
    int boundsChanged = 0;
};

// Batching is tested without renderers: MakeNodes fills the queue by hand, Batch runs the batcher
// over it, and DrawnPositions reads back from the test device which billboards were written. The
// order is MakeAsset, MakeNodes, Batch, because nodes point at the data of assets and into
// m_NodeData.
class BillboardTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        // Several tests compare the number of logged messages, so whatever the base set-up logged
        // must not count.
        m_Log.Clear();
    }
    void TearDown() override
    {
        // The assets go while the base fixture is still up. A test that destroys its asset itself
        // has to clear m_Assets, or the asset would be destroyed a second time here.
        for (BillboardAsset* asset : m_Assets)
            if (asset != nullptr)
                DestroySingleObject(asset);
        LineRenderingFixture::TearDown();
    }
    // An asset whose outline is a quad (4 vertices, 6 indices) or, with triangle, one triangle.
    BillboardAsset& MakeAsset(const char* name, bool triangle = false)
    {
        BillboardAsset* asset = static_cast<BillboardAsset*>(
            Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        m_Assets.push_back(asset);
        // The triangle form takes the first three of these corners, so both forms share positions
        // and differ only in count and indices.
        const Vector2f quad[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 2), Vector2f(-1, 2)};
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        // Starting at 2 rather than 0 makes the order visible: a batch that renumbered the corners
        // instead of copying the asset's indices would give 0, 1, 2.
        const uint16_t triangleIndices[3] = {2, 0, 1};
        // Vertices come before indices, so that the indices name existing vertices at the moment
        // they are set.
        asset->SetVertices(quad, triangle ? 3 : 4);
        if (triangle)
            asset->SetIndices(triangleIndices, 3);
        else
            asset->SetIndices(quadIndices, 6);
        return *asset;
    }

    // Nodes for the batcher as renderers would leave them: one per (asset, x position, scale y).
    struct NodeSpec
    {
        BillboardAsset* asset;
        float x;
        float scaleY;
    };
    void MakeNodes(const std::vector<NodeSpec>& specs)
    {
        // Sized in full before the loop, because each node keeps a pointer to its element; growing
        // the vector one by one could move the elements and leave earlier nodes pointing at freed
        // memory.
        m_NodeData.assign(specs.size(), BillboardRenderingData());
        m_Queue.GetNodes().resize_initialized(specs.size());
        m_Queue.SetNodeCount(uint32_t(specs.size()));
        m_Instances.clear();
        for (size_t i = 0; i < specs.size(); ++i)
        {
            BillboardRenderingData& data = m_NodeData[i];
            // No reference is taken here, unlike with AcquireBillboardData. The pointer relies on
            // the asset keeping this data until the batch has been drawn.
            data.shared = const_cast<SharedBillboardData*>(&specs[i].asset->GetData());
            // This and the rotation are the same for every node; they come back as the first and
            // third component of the vertex parameters, for example (2, 1, 0.5, 0) with scaleY 1.
            data.scaleX = 2;
            data.scaleY = specs[i].scaleY;
            data.rotation = 0.5F;
            RenderNode& node = m_Queue.GetNode(uint32_t(i));
            node.customData = &data;
            // The x position is the mark by which a test recognises a node in the drawn vertices,
            // so specs in one test use different values.
            node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(Vector3f(specs[i].x, 0, 0));
            m_Instances.push_back({uint32_t(i), 0});
        }
    }
    void Batch()
    {
        ChannelAssigns channels;
        RenderMultipleData run;
        run.instances = m_Instances.data();
        run.count = uint32_t(m_Instances.size());
        BillboardBatchManager::Get().BatchBillboards(m_Queue, run, channels);
    }
    // The drawn billboards of one draw, by the x of their world position, in vertex order.
    std::vector<float> DrawnPositions(const LineTestVBO::Draw& draw, uint32_t verticesEach)
    {
        std::vector<float> xs;
        const LineTestVBO::StoredChunk* chunk = m_Device.VBO().Find(draw.chunkId);
        // An unknown chunk gives an empty list, which fails the caller's comparison instead of
        // crashing the test run.
        if (chunk == nullptr)
            return xs;
        const BillboardVertex* vertices = reinterpret_cast<const BillboardVertex*>(chunk->vertices.data());
        // All vertices of a billboard carry its world position, and the corner is kept apart in
        // outline, so one vertex per billboard is enough. With 8 vertices and 4 each, vertices 0
        // and 4 are read. A wrong verticesEach would repeat or skip billboards.
        for (uint32_t v = 0; v < draw.ranges[0].vertexCount; v += verticesEach)
            xs.push_back(vertices[v].position.x);
        return xs;
    }

    LogCapture m_Log;
    std::vector<BillboardAsset*> m_Assets;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    std::vector<BillboardRenderingData> m_NodeData;
    std::vector<BatchInstanceData> m_Instances;
};
} // namespace

TEST_F(BillboardTest, AssetBoundsAndNotificationsOnlyOnChange)
{
    BillboardAsset& asset = MakeAsset("Tree");
    CountingBillboardListener listener;
    BillboardListenerNode node;
    node.owner = &listener;
    asset.AddListener(node);
    // Each of these three values differs from what the new asset holds, so each call is one
    // notification.
    asset.SetWidth(2);
    asset.SetHeight(4);
    asset.SetBottom(1);
    EXPECT_EQ(3, listener.boundsChanged);
    const AABB bounds = asset.GetBounds();
    // The box reaches from bottom 1 to 1 + 4 = 5, which puts the centre at y 3 with extent 2. Half
    // the width, 1, applies along x and z alike, since a billboard turns about the vertical axis.
    EXPECT_EQ(Vector3f(0, 3, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 1), bounds.m_Extent);
    // Equal values change nothing; NaN always does; array setters notify nobody.
    asset.SetWidth(2);
    asset.SetBottom(1);
    EXPECT_EQ(3, listener.boundsChanged);
    // NaN compares unequal even to itself, so the second call counts as a change as well: 3 + 2 =
    // 5.
    asset.SetHeight(std::numeric_limits<float>::quiet_NaN());
    asset.SetHeight(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(5, listener.boundsChanged);
    const Vector4f image(0, 0, 1, 1);
    asset.SetImages(&image, 1);
    EXPECT_EQ(5, listener.boundsChanged);
    // The asset lives on until TearDown, while node and listener are locals of this function; the
    // asset's list must not keep them.
    node.Unlink();
}

TEST_F(BillboardTest, NodesKeepTheDataTheyTookAndDeletionReachesRenderers)
{
    BillboardAsset& asset = MakeAsset("Tree");
    // This second reference is what forces the next setter to write into a copy; the asset then
    // drops its share of the old data, which is why the count below is 1.
    SharedBillboardData* held = asset.AcquireBillboardData();
    const Vector2f moved[2] = {Vector2f(5, 5), Vector2f(6, 6)};
    asset.SetVertices(moved, 2);
    EXPECT_EQ(4u, held->vertices.size());
    EXPECT_EQ(Vector2f(-1, 0).x, held->vertices[0].x);
    EXPECT_EQ(2u, asset.GetNumVertices());
    EXPECT_EQ(1u, held->GetRefCount());
    // Gives back the last reference; held must not be used after this.
    held->Release();

    GameObject& go = MakeObject("Billboard", "BillboardRenderer");
    BillboardRenderer& renderer = *go.QueryComponent<BillboardRenderer>();
    renderer.SetBillboard(&asset);
    ASSERT_EQ(&asset, renderer.GetCachedAsset());
    EXPECT_EQ(1u, asset.GetListenerCount());
    // Without a material there is no node; with one the node takes the data as it stands.
    BaseRenderer* base = &renderer;
    {
        // Each queue has its own scope, so that the node counts start from zero and no node
        // outlives the data checked after it.
        RenderNodeQueue queue(kMemTempAlloc);
        AddRenderersToRenderNodeQueue(&base, 1, queue);
        EXPECT_EQ(0u, queue.GetNodeCount());
    }
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset.SetMaterial(material);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        AddRenderersToRenderNodeQueue(&base, 1, queue);
        // The asset now has two vertices under indices that go up to 3, yet a node is still
        // expected: having a material decides here, and unusable indices are sorted out when
        // drawing.
        ASSERT_EQ(1u, queue.GetNodeCount());
        const RenderNode& node = queue.GetNode(0);
        const BillboardRenderingData* data = static_cast<const BillboardRenderingData*>(node.customData);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(1u, node.batchFlags);
        EXPECT_NE(nullptr, node.renderMultipleCallback);
        EXPECT_EQ(renderer.GetInstanceID(), data->instanceID);
        const Vector2f other[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        // The node holds a reference of its own, so this change goes to a copy: the node keeps the
        // 2 vertices it was made with while the asset moves on to 3.
        asset.SetVertices(other, 3);
        EXPECT_EQ(2u, data->shared->vertices.size());
        EXPECT_EQ(3u, asset.GetNumVertices());
        queue.Cleanup();
    }
    DestroySingleObject(material);
    DestroySingleObject(&asset);
    // The asset is already destroyed; without this, TearDown would destroy it again through a
    // dangling pointer.
    m_Assets.clear();
    // Deletion reached the renderer through its listener entry. With no asset it reports no
    // material slots, so the queue below stays empty.
    EXPECT_EQ(nullptr, renderer.GetCachedAsset());
    EXPECT_EQ(0, renderer.GetMaterialCount());
    RenderNodeQueue queue(kMemTempAlloc);
    AddRenderersToRenderNodeQueue(&base, 1, queue);
    EXPECT_EQ(0u, queue.GetNodeCount());
}

TEST_F(BillboardTest, TheRendererTurnsAndScalesOnlyItsBillboard)
{
    BillboardAsset& asset = MakeAsset("Tree");
    asset.SetWidth(2);
    asset.SetHeight(4);
    GameObject& go = MakeObject("Billboard", "BillboardRenderer");
    BillboardRenderer& renderer = *go.QueryComponent<BillboardRenderer>();
    renderer.SetBillboard(&asset);
    Transform& transform = *go.QueryComponentTransform();
    struct Case
    {
        float yawDegrees;
        Vector3f scale;
        // Radians in the range from 0 up to 2 pi: a yaw of -90 degrees is expected as 3 pi / 2,
        // not as -pi / 2. In the last case the z scale of 4 is dropped, and the x scale of 2
        // serves both horizontal axes.
        float rotation;
    } const cases[] = {
        {90, Vector3f(1, 1, 1), 1.5707964F}, {-90, Vector3f(1, 1, 1), 4.712389F}, {0, Vector3f(2, 3, 4), 0}};
    for (const Case& c : cases)
    {
        transform.SetLocalEulerAngles(Vector3f(0, c.yawDegrees, 0));
        transform.SetLocalScale(c.scale);
        // A position away from the origin shows that the translation survives when the rotation is
        // taken out of the matrix.
        transform.SetPosition(Vector3f(7, 0, 0));
        renderer.UpdateTransformInfo();
        renderer.ClearDirtyFlags();
        const BillboardRenderer::BillboardTransform& billboard = renderer.GetBillboardTransform();
        EXPECT_NEAR(c.rotation, billboard.rotation, 1e-5F) << c.yawDegrees;
        EXPECT_NEAR(c.scale.x, billboard.scaleX, 1e-5F) << c.yawDegrees;
        EXPECT_NEAR(c.scale.y, billboard.scaleY, 1e-5F) << c.yawDegrees;
        const Matrix4x4f& m = renderer.GetTransformInfo().worldMatrix;
        // Scale (x, y, x) without rotation, at the object's position.
        const float expected[16] = {c.scale.x, 0, 0, 0, 0, c.scale.y, 0, 0, 0, 0, c.scale.x, 0, 7, 0, 0, 1};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], m[i], 1e-5F) << c.yawDegrees << " " << i;
    }
}

TEST_F(BillboardTest, StoredFormRoundTripsAndReadsTheFirstVersion)
{
    BillboardAsset& written = MakeAsset("Tree");
    written.SetWidth(2);
    written.SetHeight(5);
    written.SetBottom(-1);
    const Vector4f images[2] = {Vector4f(0.1F, 0.2F, 0.3F, 0.4F), Vector4f(0.5F, 0.6F, 0.7F, 0.8F)};
    // Images, sizes and outline are all filled, so that the byte comparison below covers arrays as
    // well as plain values.
    written.SetImages(images, 2);
    const std::vector<uint8_t> bytes = TransferTest::Write(written);
    BillboardAsset& read = MakeAsset("Copy");
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    // Writing the copy again compares everything that is stored at once, including fields that
    // have no check of their own below.
    EXPECT_EQ(bytes, TransferTest::Write(read));
    EXPECT_EQ(5.0F, read.GetHeight());
    EXPECT_EQ(-1.0F, read.GetBottom());
    EXPECT_EQ(6u, read.GetNumIndices());

    // "bottom" is stored before "height": width 2, bottom -1, height 5 lie side by side.
    const float order[3] = {2, -1, 5};
    bool found = false;
    // The search moves in steps of 4 because the floats start on 4-byte boundaries, and it needs
    // no knowledge of what is stored before them. With height ahead of bottom the stored run would
    // be 2, 5, -1, and nothing would match.
    for (size_t at = 0; at + sizeof(order) <= bytes.size() && !found; at += 4)
        found = memcmp(bytes.data() + at, order, sizeof(order)) == 0;
    EXPECT_TRUE(found);
}

namespace
{
// The first stored version, with its "rotated" flags after the image rectangles.
struct BillboardAssetVersion1
{
    // Made with parentheses: braces would take the label as an element.
    dynamic_array<Vector4f> images = dynamic_array<Vector4f>(kMemTempAlloc);
    dynamic_array<uint8_t> rotated = dynamic_array<uint8_t>(kMemTempAlloc);

    // The same type string as the current class, so that the stored layout counts as an older form
    // of that class rather than as a foreign type.
    static const char* GetTypeString() { return "BillboardAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Together with the "rotated" field, this number is what marks the data as the old form.
        // The field names have to be the stored ones, since the safe read matches fields by name.
        transfer.SetVersion(1);
        transfer.Transfer(images, "imageTexCoords");
        transfer.Transfer(rotated, "rotated");
    }
};
} // namespace

TEST_F(BillboardTest, FirstVersionRotatedImagesAreNegated)
{
    BillboardAssetVersion1 old;
    old.images.push_back(Vector4f(0.1F, 0.2F, 0.3F, 0.4F));
    old.images.push_back(Vector4f(0.5F, 0.6F, 0.7F, 0.8F));
    // One flag more than images: only indices below both lengths count.
    old.rotated.push_back(0);
    // Flag 1 belongs to image 1, so only that rectangle's size changes sign: (0.5, 0.6, 0.7, 0.8)
    // becomes (0.5, 0.6, -0.7, -0.8). Image 0 has flag 0 and stays as it is.
    old.rotated.push_back(1);
    old.rotated.push_back(1);
    BillboardAsset& asset = MakeAsset("Old");
    // The safe read is given the old layout next to the old bytes, because the current class alone
    // could not tell where the extra flags lie.
    EXPECT_TRUE(TransferTest::SafeReadObject(asset, StoredLayoutOf(old), WriteStreamed<false>(old)));
    ASSERT_EQ(2u, asset.GetNumImages());
    const Vector4f expected[2] = {Vector4f(0.1F, 0.2F, 0.3F, 0.4F), Vector4f(0.5F, 0.6F, -0.7F, -0.8F)};
    // Exact comparison is right here, as changing the sign of a float does not round.
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected[i][c], asset.GetData().imageTexCoords[size_t(i)][c]) << i << " " << c;
}

TEST_F(BillboardTest, BrokenIndicesDrawNothingWithOneErrorNamingTheAsset)
{
    // Indices not below the vertex count, or a count not a multiple of 3, reached the draws.
    struct Case
    {
        const char* name;
        // The assets have 4 vertices, so 0 to 3 are valid: the first case fails on index 4 alone,
        // the second has valid indices but 4 of them, one triangle and a third.
        std::vector<uint16_t> indices;
    } const cases[] = {{"PastTheEnd", {0, 1, 4}}, {"HalfTriangle", {0, 1, 2, 0}}};
    for (const Case& c : cases)
    {
        // Cleared once per case, because each case expects exactly one message of its own.
        m_Log.Clear();
        BillboardAsset& asset = MakeAsset(c.name);
        BillboardAsset& good = MakeAsset("Good");
        // The message appears as soon as the indices are set, before anything is drawn.
        asset.SetIndices(c.indices.data(), c.indices.size());
        ASSERT_EQ(1u, m_Log.Count()) << c.name;
        // Only the first line of the message is compared. Where there is no line break, find
        // returns npos and substr takes the whole text.
        EXPECT_EQ(std::string("BillboardAsset '") + c.name +
                      "' has indices that name no vertex or do not make whole triangles; it is not drawn.",
                  m_Log.Lines()[0].text.substr(0, m_Log.Lines()[0].text.find('\n')));
        // Draws of the previous case would otherwise be counted in this one.
        m_Device.VBO().draws.clear();
        // The good asset stands between two nodes of the broken one, so leaving nodes out must
        // disturb neither its place nor its data.
        MakeNodes({{&asset, 1, 1}, {&good, 2, 1}, {&asset, 3, 1}});
        Batch();
        BillboardRenderingData single;
        single.shared = const_cast<SharedBillboardData*>(&asset.GetData());
        ChannelAssigns channels;
        // The single draw does not pass through the batching, so it has to turn the broken asset
        // away by itself.
        BillboardBatchManager::Get().DrawSingleBillboard(single, channels);
        // Only the good asset's billboard is drawn; no further message.
        ASSERT_EQ(1u, m_Device.VBO().draws.size()) << c.name;
        EXPECT_EQ((std::vector<float>{2}), DrawnPositions(m_Device.VBO().draws[0], 4)) << c.name;
        EXPECT_EQ(1u, m_Log.Count()) << c.name;
    }

    // Stored data with a lying index count is refused by the reader.
    BillboardAsset& source = MakeAsset("Source");
    std::vector<uint8_t> bytes = TransferTest::Write(source);
    // Counted from the end: the six 16-bit indices take 12 bytes, another 12 bytes follow them,
    // and the count itself takes 4. A change to the stored form or to the quad's index count moves
    // this offset.
    const size_t indexCountAt = bytes.size() - 12 - 12 - 4;
    // More than two thousand million elements of two bytes each, while only 24 bytes follow the
    // count.
    const uint32_t lie = 0x7FFFFFFF;
    memcpy(bytes.data() + indexCountAt, &lie, 4);
    BillboardAsset& target = MakeAsset("Target");
    EXPECT_FALSE(TransferTest::Read(target, bytes));
}

TEST_F(BillboardTest, BatchesGroupByAssetAndOffsetIndices)
{
    BillboardAsset& a = MakeAsset("A");
    BillboardAsset& b = MakeAsset("B", true);
    BillboardAsset& empty = MakeAsset("Empty");
    // Indices are removed before vertices, so at no step do indices remain that name a vertex
    // already gone.
    empty.SetIndices(nullptr, 0);
    empty.SetVertices(nullptr, 0);
    // A, B, A give (A, A) then (B); a zero-scale node and an asset without vertices are left out.
    MakeNodes({{&a, 1, 1}, {&b, 2, 1}, {&empty, 9, 1}, {&a, 3, 0}, {&a, 4, 1}});
    // Grouping may change the order between assets, but nodes of one asset keep theirs: x 1 comes
    // before x 4 although B lay between them.
    Batch();
    const std::vector<LineTestVBO::Draw>& draws = m_Device.VBO().draws;
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ((std::vector<float>{1, 4}), DrawnPositions(draws[0], 4));
    ASSERT_EQ(1u, draws[0].ranges.size());
    EXPECT_EQ(8u, draws[0].ranges[0].vertexCount);
    EXPECT_EQ(12u, draws[0].ranges[0].indexCount);
    const LineTestVBO::StoredChunk* first = m_Device.VBO().Find(draws[0].chunkId);
    ASSERT_NE(nullptr, first);
    // The second billboard's indices are moved by the 4 vertices of the first: 0, 1, 2, 0, 2, 3
    // becomes 4, 5, 6, 4, 6, 7.
    const std::vector<uint16_t> expectedIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(expectedIndices, std::vector<uint16_t>(first->indices.begin(), first->indices.begin() + 12));
    // Vertex 6 is corner 2 of the second billboard (4 + 2), whose outline position is (1, 2).
    const BillboardVertex& v = reinterpret_cast<const BillboardVertex*>(first->vertices.data())[6];
    EXPECT_EQ(Vector2f(1, 2).y, v.outline.y);
    EXPECT_EQ(Vector4f(2, 1, 0.5F, 0), v.parameters);

    EXPECT_EQ((std::vector<float>{2}), DrawnPositions(draws[1], 3));
    EXPECT_EQ(3u, draws[1].ranges[0].indexCount);
    const LineTestVBO::StoredChunk* second = m_Device.VBO().Find(draws[1].chunkId);
    ASSERT_NE(nullptr, second);
    // Another draw starts again at vertex 0, so the asset's own indices appear without an offset.
    EXPECT_EQ((std::vector<uint16_t>{2, 0, 1}), std::vector<uint16_t>(second->indices.begin(), second->indices.end()));
}

TEST_F(BillboardTest, TwentyThousandBillboardsSplitIntoCappedBatchesOfJobs)
{
    BillboardAsset& asset = MakeAsset("Forest");
    std::vector<NodeSpec> specs;
    for (int i = 0; i < 20000; ++i)
        specs.push_back({&asset, float(i), 1});
    MakeNodes(specs);
    Batch();
    const std::vector<LineTestVBO::Draw>& draws = m_Device.VBO().draws;
    ASSERT_EQ(2u, draws.size());
    // 16383 billboards use 65532 vertices; one more would make 65536 and pass the cap of 65535.
    // The remaining 20000 - 16383 = 3617 go into the second draw.
    EXPECT_EQ(16383u * 4, draws[0].ranges[0].vertexCount);
    EXPECT_EQ(3617u * 4, draws[1].ranges[0].vertexCount);
    // Every billboard written once, in order, by the jobs; indices stay below 65536.
    float expectedX = 0;
    for (const LineTestVBO::Draw& draw : draws)
    {
        // The stored chunk is looked up per draw, as each batch writes into a chunk of its own.
        const LineTestVBO::StoredChunk* chunk = m_Device.VBO().Find(draw.chunkId);
        ASSERT_NE(nullptr, chunk);
        const std::vector<float> xs = DrawnPositions(draw, 4);
        // expectedX runs on from one draw to the next, so the second has to begin at 16383. A
        // float counts whole numbers exactly far beyond 20000.
        for (float x : xs)
            ASSERT_EQ(expectedX++, x);
        const uint32_t n = draw.ranges[0].vertexCount / 4;
        // The sixth index of each quad is its corner 3. For the last billboard of the first draw,
        // i = 16382, that is 4 * 16382 + 3 = 65531, so the cast loses nothing.
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(uint16_t(4 * i + 3), chunk->indices[6 * i + 5]) << i;
    }
    EXPECT_EQ(20000.0F, expectedX);

    BillboardBatchManager::JobRange ranges[64];
    // 31 shares of 528 cover 16368 billboards; the 15 left over go to the last job, which has to
    // end exactly at 16383. The last argument is the room in ranges.
    ASSERT_EQ(31u, BillboardBatchManager::GetJobRanges(16383, ranges, 64));
    for (uint32_t k = 0; k < 30; ++k)
        EXPECT_EQ(528u, ranges[k].end - ranges[k].first) << k;
    EXPECT_EQ(528u + 15u, ranges[30].end - ranges[30].first);
    EXPECT_EQ(16383u, ranges[30].end);
    // A small batch is not split: one job takes all 511.
    ASSERT_EQ(1u, BillboardBatchManager::GetJobRanges(511, ranges, 64));
    EXPECT_EQ(511u, ranges[0].end);
}

TEST_F(BillboardTest, DrawsAndCamerasGetTheAssetsShaderValues)
{
    BillboardAsset& asset = MakeAsset("Tree");
    asset.SetWidth(2);
    asset.SetHeight(4);
    asset.SetBottom(1);
    std::vector<Vector4f> images;
    // The index stored in x shows that the images arrive complete and in order.
    for (int i = 0; i < 8; ++i)
        images.push_back(Vector4f(float(i), 0, 0.125F, 1));
    asset.SetImages(images.data(), images.size());
    using Lumivex::FastPropertyName;
    const auto vectorOf = [](const ShaderPropertySheet& sheet, const char* name)
    {
        const int at = sheet.FindProperty(FastPropertyName(name), ShaderPropertySheet::kVector);
        // A missing name gives a negative position. The returned vector equals none of the
        // expected ones, so the check fails instead of reading a value that is not there.
        return at < 0 ? Vector4f(-1, -1, -1, -1) : *sheet.GetVectorValue(at);
    };
    // The image count, then images per radian: a quarter turn, pi / 2, times 8 / (2 pi) gives
    // image 2.
    const Vector4f info(8, 8 / 6.2831855F, 0, 0);

    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    ShaderPropertySheet sheet(kMemTempAlloc);
    // A value from earlier use of the same sheet; filling has to clear it, or it would reach the
    // shader along with the billboard values.
    sheet.SetVector(FastPropertyName("leftover"), Vector4f(1, 1, 1, 1));
    BillboardBatchManager::MakeTempProperties(sheet, camera, asset.GetData());
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName("leftover")));
    EXPECT_EQ(info, vectorOf(sheet, "tavlo_BillboardInfo"));
    EXPECT_EQ(Vector4f(2, 4, 1, 0), vectorOf(sheet, "tavlo_BillboardSize"));
    const Vector4f cameraParams = vectorOf(sheet, "tavlo_BillboardCameraParams");
    // Only the position is compared. In the built-in value of the same name, the fourth component
    // carries the camera's angle.
    EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(cameraParams.x, cameraParams.y, cameraParams.z));
    const int array =
        sheet.FindProperty(FastPropertyName("tavlo_BillboardImageTexCoords"), ShaderPropertySheet::kVector);
    ASSERT_GE(array, 0);
    ASSERT_EQ(8, sheet.GetVectorArray(array).size);
    EXPECT_EQ(7.0F, sheet.GetVectorArray(array).data[7].x);

    // A single draw and a batch each hand the asset's values to the device.
    BillboardRenderingData single;
    single.shared = const_cast<SharedBillboardData*>(&asset.GetData());
    ChannelAssigns channels;
    BillboardBatchManager::Get().DrawSingleBillboard(single, channels);
    EXPECT_EQ(1, m_Device.propertySets);
    EXPECT_EQ(info, vectorOf(m_Device.lastProperties, "tavlo_BillboardInfo"));
    MakeNodes({{&asset, 1, 1}, {&asset, 2, 1}});
    Batch();
    // The count goes on from the single draw: one set there and one for the whole batch, not one
    // per billboard.
    EXPECT_EQ(2, m_Device.propertySets);
    EXPECT_EQ(Vector4f(2, 4, 1, 0), vectorOf(m_Device.lastProperties, "tavlo_BillboardSize"));
}

// A renderer's own values (as a property block sets them) reach the device before the asset's
// billboard values, alone, in a run of one and in a batch.
TEST_F(BillboardTest, TheRenderersOwnValuesGoBeforeTheAssetsValues)
{
    BillboardAsset& asset = MakeAsset("Tree");
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset.SetMaterial(material);
    BaseRenderer* renderers[2];
    for (int i = 0; i < 2; ++i)
    {
        BillboardRenderer& renderer = *MakeObject("Billboard", "BillboardRenderer").QueryComponent<BillboardRenderer>();
        renderer.SetBillboard(&asset);
        ShaderPropertySheet& own = renderer.GetCustomPropertiesRememberToUpdateHash();
        own.SetFloat(Lumivex::FastPropertyName("_BillboardMark"), 7.0F);
        // The sheet does not refresh its hash by itself after a change, and the node hands this
        // hash on. Both renderers get the same value, so one own hash is expected for the whole
        // run.
        own.ComputeHash();
        renderers[i] = &renderer;
    }
    ShaderPropertySheet assetValues(kMemTempAlloc);
    // Built by the batcher's own function, so its hash identifies the asset's values when the
    // device reports them.
    BillboardBatchManager::SetBillboardProperties(assetValues, asset.GetData());
    const uint32_t assetHash = assetValues.ComputeHash();
    {
        RenderNodeQueue queue(kMemTempAlloc);
        AddRenderersToRenderNodeQueue(renderers, 2, queue);
        ASSERT_EQ(2u, queue.GetNodeCount());
        const RenderNode& node = queue.GetNode(0);
        ASSERT_NE(nullptr, node.customProperties);
        const uint32_t ownHash = node.customPropertiesHash;
        // With equal hashes the order checks below could not tell which sheet came first.
        ASSERT_NE(ownHash, assetHash);
        const std::vector<uint32_t> ownThenAsset = {ownHash, assetHash};
        ChannelAssigns channels;

        node.renderCallback(queue, 0, channels, 0);
        EXPECT_EQ(ownThenAsset, m_Device.propertyHashes) << "alone";
        // The device appends every hash it receives, so the list is emptied before each way of
        // drawing.
        m_Device.propertyHashes.clear();
        const BatchInstanceData instances[2] = {{0, 0}, {1, 0}};
        RenderMultipleData run;
        run.instances = instances;
        // Two instances are there, but the run covers only the first; this goes through the
        // batched callback with a single node.
        run.count = 1;
        node.renderMultipleCallback(queue, run, channels);
        EXPECT_EQ(ownThenAsset, m_Device.propertyHashes) << "a run of one";
        m_Device.propertyHashes.clear();
        run.count = 2;
        node.renderMultipleCallback(queue, run, channels);
        EXPECT_EQ(ownThenAsset, m_Device.propertyHashes) << "a batch";
        // One draw for each of the three calls: the two renderers of the last run share theirs.
        EXPECT_EQ(3u, m_Device.VBO().draws.size());
        queue.Cleanup();
    }
    // m_Assets holds only billboard assets, so TearDown would not destroy this material.
    DestroySingleObject(material);
}

// The batcher named its values once per process: a runtime started again numbers names in another
// order, and the values went out under names they were not.
TEST_F(BillboardTest, TheAssetsShaderValuesKeepTheirNamesInALaterNameRegistry)
{
    BillboardAsset& asset = MakeAsset("Tree");
    asset.SetWidth(2);
    asset.SetHeight(4);
    asset.SetBottom(1);
    const std::vector<Vector4f> images(3, Vector4f(0, 0, 0.5F, 1));
    asset.SetImages(images.data(), images.size());
    Camera& camera = MakeCamera();
    using Lumivex::FastPropertyName;
    ShaderPropertySheet first(kMemTempAlloc);
    // Fills a sheet under the first registry, so that anything the batcher remembers about names
    // is remembered now.
    BillboardBatchManager::MakeTempProperties(first, camera, asset.GetData());

    CommonPropertyNames::StaticCleanup(nullptr);
    // The registry starts over, and the names registered next take their numbers before the
    // billboard names are looked up again. A number kept from the first fill could then stand for
    // one of them.
    CommonPropertyNames::StaticInitialize(nullptr);
    for (const char* name : {"_TakenFirst", "_TakenSecond", "_TakenThird", "_TakenFourth"})
        Lumivex::GetFastPropertyIndexByName(name); // registers it
    ShaderPropertySheet again(kMemTempAlloc);
    BillboardBatchManager::MakeTempProperties(again, camera, asset.GetData());
    const int size = again.FindProperty(FastPropertyName("tavlo_BillboardSize"), ShaderPropertySheet::kVector);
    ASSERT_GE(size, 0);
    EXPECT_EQ(Vector4f(2, 4, 1, 0), *again.GetVectorValue(size));
    const int array =
        again.FindProperty(FastPropertyName("tavlo_BillboardImageTexCoords"), ShaderPropertySheet::kVector);
    ASSERT_GE(array, 0);
    EXPECT_EQ(3, again.GetVectorArray(array).size);
    // Finding this name would mean that a billboard value was stored under an outdated number.
    EXPECT_FALSE(again.HasProperty(FastPropertyName("_TakenFirst")));
}

TEST_F(BillboardTest, CameraValuesAndTheScopeThatPutsThemBack)
{
    int normalAt = -1, cameraAt = -1;
    // The positions of both values are asked for by name, so the test does not depend on the order
    // of the built-in table.
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_BillboardNormal", &normalAt));
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_BillboardCameraParams", &cameraAt));
    const int keyword = keywords::Create("BILLBOARD_FACE_CAMERA_POS");
    ShaderKeywordSet keywordSet;
    BuiltinShaderParamValues values;
    // A value the camera cannot produce here, so that putting it back is plainly visible after the
    // scope.
    values.SetVectorParam(cameraAt, Vector4f(9, 9, 9, 9));
    {
        BillboardBatchManager::AutoBillboardShaderProps scope(keywordSet, values);
        scope.Apply(true, Matrix4x4f::identity, Vector3f(1, 2, 3));
        EXPECT_TRUE(keywordSet.IsEnabled(keyword));
        // Viewing along +z: tangent (-1, 0, 0), normal (0, 0, 1), angle pi / 2.
        EXPECT_EQ(Vector4f(0, 0, 1, 0), values.GetVectorParam(normalAt));
        const Vector4f camera = values.GetVectorParam(cameraAt);
        EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(camera.x, camera.y, camera.z));
        EXPECT_NEAR(1.5707964F, camera.w, 1e-6F);
    }
    // The scope's end restores what it found: the keyword was off before Apply, and the camera
    // value was (9, 9, 9, 9).
    EXPECT_FALSE(keywordSet.IsEnabled(keyword));
    EXPECT_EQ(Vector4f(9, 9, 9, 9), values.GetVectorParam(cameraAt));

    // Without the flag the keyword is cleared; a scope never applied puts nothing back.
    keywordSet.Enable(keyword);
    {
        BillboardBatchManager::AutoBillboardShaderProps idle(keywordSet, values);
        // Sets the values directly, past the scope object. If idle restored anything at its end,
        // the keyword would be on again and the camera value would be back at 9.
        BillboardBatchManager::SetBillboardShaderProps(keywordSet, values, false, Matrix4x4f::identity,
                                                       Vector3f(4, 5, 6));
    }
    EXPECT_FALSE(keywordSet.IsEnabled(keyword));
    EXPECT_EQ(4.0F, values.GetVectorParam(cameraAt).x);
}

TEST(BillboardCameraVectors, TangentNormalAndAngle)
{
    // A camera turned by a about the vertical axis views along (sin a, 0, cos a).
    struct Case
    {
        float turn;
        // The angle is pi / 2 minus the turn, brought into the range from 0 to 2 pi: a turn of pi
        // gives -pi / 2, which becomes 3 pi / 2 = 4.712389.
        float angle;
    } const cases[] = {{0, 1.5707964F}, {-1.5707964F, 3.1415927F}, {3.1415927F, 4.712389F}, {-0.7853982F, 2.3561945F}};
    for (const Case& c : cases)
    {
        Matrix4x4f worldToCamera;
        worldToCamera.SetIdentity();
        const float s = std::sin(c.turn), co = std::cos(c.turn);
        // The rows are the camera's axes in world space: the third is the viewing direction (s, 0,
        // co), and the expected tangent is the first with its sign changed, (-co, 0, s).
        const float rows[3][3] = {{co, 0, -s}, {0, 1, 0}, {s, 0, co}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                worldToCamera.Get(r, col) = rows[r][col];
        // A camera position must not affect directions, so the translation is set to something
        // other than zero.
        worldToCamera.Get(0, 3) = 5;
        Vector3f tangent, normal;
        // Outside the range of valid angles, so a result that was never written would be noticed.
        float angle = -1;
        BillboardBatchManager::CalculateBillboardProperties(worldToCamera, tangent, normal, angle);
        EXPECT_NEAR(-co, tangent.x, 1e-5F) << c.turn;
        EXPECT_NEAR(0.0F, tangent.y, 1e-5F) << c.turn;
        EXPECT_NEAR(s, tangent.z, 1e-5F) << c.turn;
        EXPECT_NEAR(s, normal.x, 1e-5F) << c.turn;
        EXPECT_NEAR(co, normal.z, 1e-5F) << c.turn;
        EXPECT_NEAR(c.angle, angle, 1e-4F) << c.turn;
    }

    // Looking straight down: the matrix's first row, as it is.
    Matrix4x4f down;
    down.SetIdentity();
    // The viewing direction (0, -1, 0) has no horizontal part to take a tangent from. The first
    // row has length 2, so normalising it or changing its sign would show up in the result.
    const float rows[3][3] = {{2, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            down.Get(r, col) = rows[r][col];
    Vector3f tangent, normal;
    float angle;
    BillboardBatchManager::CalculateBillboardProperties(down, tangent, normal, angle);
    EXPECT_EQ(Vector3f(2, 0, 0), tangent);
}
