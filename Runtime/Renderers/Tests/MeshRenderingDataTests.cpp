// The record a mesh render node carries: the counted references it holds, the draw buffers it
// assembles from up to two meshes and a motion-vector stream, and the sub-mesh range it picks; the
// meshes drawn now through it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Stand-ins for device buffers: only their addresses are compared.
uint8_t s_FakeBuffers[16];
// The pointers are one byte apart inside a 16-byte array, so i must stay within 0 to 15 and
// nothing may dereference the result. Equal indices give equal addresses, which is what lets a
// test name the buffer it expects in a slot.
GfxBuffer* FakeBuffer(int i)
{
    return reinterpret_cast<GfxBuffer*>(&s_FakeBuffers[i]);
}

// Owns each mesh its helper produces, so a test may ask for several and destroy none. The
// rendering records are not owned here: each test releases its own before its body ends, while the
// meshes still exist.
class MeshRenderingDataTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    // A mesh of three sub-meshes whose device record has streamCount streams from firstBuffer on.
    Mesh& MeshWithStreams(int streamCount, int firstBuffer)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(3);
        const uint32_t triangle[3] = {0, 1, 2}, quad[4] = {0, 1, 2, 3}, strip[4] = {0, 1, 3, 2};
        // One sub-mesh of each topology, because the draw range treats them differently: triangles
        // at 0, quads at 1, a strip at 2. The range test relies on this order and on 2 being the
        // last index.
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh->SetIndices(quad, 4, 1, kPrimitiveQuads));
        EXPECT_TRUE(mesh->SetIndices(strip, 4, 2, kPrimitiveTriangleStrip));
        SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
        // The format is looked up from the channels the mesh has, so the vertices must be set
        // before this point. The device side is filled in by hand: format, index buffer and
        // streams are written straight into the rendering record.
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetDefault(mesh->GetAvailableChannels());
        rendering.m_IndexBuffer = FakeBuffer(15);
        // Strides run 12, 13, 14, so a stream can be told from its neighbour by stride as well as
        // by address. Buffer 15 is the index buffer, so firstBuffer + s has to stay below it for
        // the addresses to remain distinct.
        for (int s = 0; s < streamCount; ++s)
            rendering.m_VertexStreams[s] = {FakeBuffer(firstBuffer + s), uint32_t(12 + s)};
        return *mesh;
    }

    LogCapture m_Log;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshRenderingDataTest, HoldsItsReferencesUntilReleased)
{
    Mesh& mesh = MeshWithStreams(1, 0);
    // A new shared buffer starts with one reference, the test's own. Init adds a second, so the
    // count reads 2 while the record holds it and 1 after the record's Release.
    SharedGfxBuffer* motion = TAVLO_NEW(SharedGfxBuffer, kMemVertexData)(kMemVertexData, FakeBuffer(9));
    // The counts are compared with what they were before Init, not with fixed numbers, since the
    // mesh has references of its own to both records.
    const uint32_t geometry = mesh.GetSharedMeshData().GetRefCount();
    const uint32_t rendering = mesh.GetSharedMeshRenderingData().GetRefCount();
    MeshRenderingData data;
    data.Init(&mesh, nullptr, 42, nullptr, motion);
    EXPECT_EQ(geometry + 1, mesh.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(rendering + 1, mesh.GetSharedMeshRenderingData().GetRefCount());
    EXPECT_EQ(2u, motion->GetRefCount());
    EXPECT_EQ(42, data.GetRendererInstanceID());
    data.Release();
    EXPECT_EQ(geometry, mesh.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(rendering, mesh.GetSharedMeshRenderingData().GetRefCount());
    EXPECT_EQ(1u, motion->GetRefCount());
    // Gives up the test's own reference, the last one left once the record has let go.
    motion->Release();
}

TEST_F(MeshRenderingDataTest, StreamsOfBothMeshesFillFourSlotsLeavingNoRoomForMotion)
{
    Mesh& mesh = MeshWithStreams(2, 0);
    Mesh& extra = MeshWithStreams(2, 4);
    SharedGfxBuffer* motion = TAVLO_NEW(SharedGfxBuffer, kMemVertexData)(kMemVertexData, FakeBuffer(9));
    MeshRenderingData data;
    // Two streams from each mesh make four, so the motion stream passed here finds no free slot.
    data.Init(&mesh, &extra, 1, nullptr, motion);
    MeshBuffers out;
    ASSERT_TRUE(data.ExtractMeshBuffers(1u, out, true, true));
    ASSERT_EQ(4u, out.vertexStreamCount);
    // The mesh's own streams come first and the additional mesh's follow, each in its own order:
    // buffers 0 and 1, then 4 and 5. Buffer 9, the motion stream, must not show up.
    const GfxBuffer* expected[4] = {FakeBuffer(0), FakeBuffer(1), FakeBuffer(4), FakeBuffer(5)};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(expected[s], out.vertexStreams[s].buffer) << s;
    // With three streams the motion stream follows, with stream 0's stride.
    Mesh& single = MeshWithStreams(1, 8);
    MeshRenderingData three;
    // Two streams plus one leave slot 3 free, and the motion buffer lands there. Its stride of 12
    // is stream 0's, not the 13 of stream 1.
    three.Init(&mesh, &single, 1, nullptr, motion);
    MeshBuffers withMotion;
    ASSERT_TRUE(three.ExtractMeshBuffers(1u, withMotion, true, true));
    ASSERT_EQ(4u, withMotion.vertexStreamCount);
    EXPECT_EQ(FakeBuffer(9), withMotion.vertexStreams[3].buffer);
    EXPECT_EQ(12u, withMotion.vertexStreams[3].stride);
    // Covers both extractions: leaving the motion stream out for lack of room is silent, unlike
    // additional mesh streams that do not fit.
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    three.Release();
    data.Release();
    motion->Release();
}

// Additional streams were appended past the four stream slots of the draw buffers.
TEST_F(MeshRenderingDataTest, StreamsPastTheFourthAreDroppedAndLoggedOnce)
{
    // The message is logged once per run, so only the first run of this test in a process sees it.
    static bool s_FirstRun = true;
    Mesh& mesh = MeshWithStreams(3, 0);
    Mesh& extra = MeshWithStreams(3, 4);
    MeshRenderingData data;
    // Three streams and three more make six for four slots. Slots 0 to 2 take buffers 0 to 2, slot
    // 3 takes buffer 4, and buffers 5 and 6 are dropped.
    data.Init(&mesh, &extra, 1, nullptr, nullptr);
    // Extracts twice so that the count below tells a message logged once from one logged on each
    // call. Both calls must still succeed and yield the same four streams.
    for (int call = 0; call < 2; ++call)
    {
        MeshBuffers out;
        ASSERT_TRUE(data.ExtractMeshBuffers(1u, out, true, false));
        EXPECT_EQ(4u, out.vertexStreamCount);
        EXPECT_EQ(FakeBuffer(4), out.vertexStreams[3].buffer);
    }
    ASSERT_EQ(s_FirstRun ? 1u : 0u, m_Log.Count());
    if (s_FirstRun)
    {
        // Only the text before the first line break is compared, so anything the log adds on
        // further lines does not matter. Without a line break, find returns npos and substr keeps
        // the whole text.
        const std::string text = m_Log.Lines()[0].text;
        EXPECT_EQ("A mesh and its additional vertex streams have more than 4 vertex streams in all; the streams past "
                  "the fourth are not drawn.",
                  text.substr(0, text.find('\n')));
    }
    s_FirstRun = false;
    data.Release();
}

TEST_F(MeshRenderingDataTest, DrawRangeClampsTheSubMeshAndPicksTriangleListCopies)
{
    Mesh& mesh = MeshWithStreams(1, 0);
    // Where the triangle-list copies would lie after upload.
    dynamic_array<SubMesh>& subMeshes = mesh.GetSharedMeshDataForWriting().m_SubMeshes;
    // The offsets 100 and 200 are made up, distinct markers that show which copy was picked. Six
    // indices are what either shape needs as a list: a quad and a four-vertex strip are both two
    // triangles.
    subMeshes[1].triangleListFirstByte = 100;
    subMeshes[1].triangleListIndexCount = 6;
    subMeshes[2].triangleListFirstByte = 200;
    subMeshes[2].triangleListIndexCount = 6;
    MeshRenderingData data;
    data.Init(&mesh, nullptr, 1, nullptr, nullptr);
    struct Case
    {
        int subMesh;
        bool tessellating;
        int topology;
        uint32_t firstByte;
    };
    // Without tessellation quads are drawn from their triangle-list copy, at byte 100, and the
    // strip as it is. With it the two swap: quads stay quads and the strip uses its copy at byte
    // 200. Indices 7 and -1 both clamp to the last sub-mesh, 2, and so give the strip's result.
    const Case cases[] = {
        {0, false, kPrimitiveTriangles, subMeshes[0].firstByte},
        {1, false, kPrimitiveTriangles, 100},
        {1, true, kPrimitiveQuads, subMeshes[1].firstByte},
        {2, false, kPrimitiveTriangleStrip, subMeshes[2].firstByte},
        {2, true, kPrimitiveTriangles, 200},
        {7, true, kPrimitiveTriangles, 200},
        {-1, true, kPrimitiveTriangles, 200},
    };
    for (const Case& c : cases)
    {
        MeshBuffers out;
        DrawBuffersRange range;
        ASSERT_TRUE(data.ExtractMeshBuffersAndDrawRange(1u, c.subMesh, out, range, true, c.tessellating));
        EXPECT_EQ(c.topology, range.topology) << c.subMesh << " " << c.tessellating;
        EXPECT_EQ(c.firstByte, range.firstIndexByte) << c.subMesh << " " << c.tessellating;
    }
    data.Release();
}

TEST_F(MeshRenderingDataTest, WithoutAFormatOrVerticesNothingIsDrawn)
{
    Mesh& mesh = MeshWithStreams(1, 0);
    // Only the format is taken away. The stream and index buffer set by the helper stay in place,
    // so the missing format alone has to make the extraction fail.
    mesh.GetSharedMeshRenderingData().m_VertexFormat = nullptr;
    MeshRenderingData data;
    data.Init(&mesh, nullptr, 1, nullptr, nullptr);
    MeshBuffers out;
    // Filled with leftovers on purpose: a failed extraction must reset the caller's buffers, so
    // the zero and null expected below cannot come from their initial state.
    out.vertexStreamCount = 3;
    out.indexBuffer = FakeBuffer(1);
    EXPECT_FALSE(data.ExtractMeshBuffers(1u, out, false, false));
    EXPECT_EQ(0u, out.vertexStreamCount);
    EXPECT_EQ(nullptr, out.indexBuffer);
    data.Release();
}

// Records the mesh draws that reach the device with the world matrix each is drawn at.
class MeshDrawDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    // With activeStage at its default of -1 no real stage number matches, so tessellation reads as
    // off until a test sets a stage.
    bool IsShaderActive(int stage) const override { return stage == activeStage; }
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        // Gives lines such as "draw 2 4 at 9": topology, vertex count, then the x translation of
        // the world matrix at that moment. Topology 0 is triangles, 1 a strip and 2 quads. The
        // translation is cut to an int, so tests should use whole numbers.
        std::string text = "draw " + std::to_string(ranges[0].topology) + " " + std::to_string(ranges[0].vertexCount) +
                           " at " + std::to_string(int(m_World.Get(0, 3)));
        // No expected line carries this suffix, so a draw that arrives without its buffers, or
        // with other than one range, fails the text comparison.
        if (indices == nullptr || streamCount < 1 || streams[0].buffer == nullptr || rangeCount != 1)
            text += " without buffers";
        draws.push_back(text);
    }

    int activeStage = -1;
    std::vector<std::string> draws;

private:
    Matrix4x4f m_World = Matrix4x4f::identity;
};

DefaultMeshVertexFormat s_TextMeshTestFormat(0x0D);

// Unlike the fixture above, this one installs a device, so the draws can be followed all the way
// to DrawBuffers. The device is a member and therefore outlives TearDown, which uninstalls it.
struct MeshDrawTest : RuntimeStartupTest
{
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // Registration is for the whole process and another test may have done it already. A Mesh
        // type with no factory is the sign that it has not happened yet; Object::Produce depends
        // on it.
        if (TypeOf<Mesh>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
        {
            // The stand-in buffers are not the device's to delete.
            SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
            rendering.m_IndexBuffer = nullptr;
            // Clearing stream 0 is enough because ThreeSubMeshes fills no other. This has to come
            // before the mesh is destroyed, and the device is removed only after all meshes are
            // gone.
            rendering.m_VertexStreams[0] = VertexStreamSource();
            DestroySingleObject(mesh);
        }
        SetGfxDevice(nullptr);
        RuntimeStartupTest::TearDown();
    }
    // Sub-meshes of triangles, quads and a strip, with stand-in device buffers.
    Mesh& ThreeSubMeshes(uint32_t subMeshCount = 3)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(subMeshCount);
        const uint32_t triangle[3] = {0, 1, 2}, quad[4] = {0, 1, 2, 3}, strip[4] = {0, 1, 3, 2};
        // Indices are set only for the full set of three. With a count of 0 the result still has
        // vertices, a format and buffers, which isolates the case of a mesh that merely lacks
        // sub-meshes.
        if (subMeshCount == 3)
        {
            EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
            EXPECT_TRUE(mesh->SetIndices(quad, 4, 1, kPrimitiveQuads));
            EXPECT_TRUE(mesh->SetIndices(strip, 4, 2, kPrimitiveTriangleStrip));
        }
        SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetDefault(mesh->GetAvailableChannels());
        rendering.m_IndexBuffer = FakeBuffer(0);
        rendering.m_VertexStreams[0] = {FakeBuffer(1), 12u};
        return *mesh;
    }

    MeshDrawDevice m_Device;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshDrawTest, MeshesDrawTheirSubMeshesAtTheObjectMatrixAndRestoreTheWorld)
{
    Mesh& mesh = ThreeSubMeshes();
    ChannelAssigns channels;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(9, 0, 0));
    // A translation of 9 marks the caller's matrix, apart from the 5 and 7 the object draws use.
    // Each recorded position thus shows which matrix was in force.
    m_Device.SetWorldMatrix(world);
    Matrix4x4f at5;
    at5.SetTranslate(Vector3f(5, 0, 0));

    // Here -1 means all sub-meshes and gives three draws, while 7 in the next call is past the end
    // and clamps to the last.
    DrawUtil::DrawMesh(channels, mesh, at5, -1);
    DrawUtil::DrawMesh(channels, mesh, Vector3f(7, 0, 0), Quaternionf::identity(), 7);
    EXPECT_EQ(9.0f, m_Device.GetWorldMatrix().Get(0, 3)) << "the caller's world matrix comes back";
    // The raw variants take no matrix and draw at the current world, 9. A negative index does not
    // mean all sub-meshes here: -5 clamps to the last one, the strip.
    DrawUtil::DrawMeshRaw(channels, mesh, -5);
    DrawUtil::DrawMeshRaw(channels, mesh, 0);
    DrawUtil::DrawTextMeshRaw(channels, mesh, s_TextMeshTestFormat); // the first sub-mesh only
    // With a tessellation stage active quads stay quads and strips become triangle lists.
    m_Device.activeStage = 4;
    // The quads now record as "draw 2 4", where the first call, without tessellation, gave "draw 0
    // 4". The strip likewise changes from topology 1 to 0.
    DrawUtil::DrawMeshRaw(channels, mesh, 1);
    DrawUtil::DrawMeshRaw(channels, mesh, 2);
    // Topology and vertex count of each draw, and where it was drawn.
    const std::vector<std::string> expected = {
        "draw 0 3 at 5", "draw 0 4 at 5", "draw 1 4 at 5", // every sub-mesh, quads as triangles
        "draw 1 4 at 7",                                   // past the end: the last
        "draw 1 4 at 9",                                   // negative: the last
        "draw 0 3 at 9", "draw 0 3 at 9", "draw 2 4 at 9", "draw 0 4 at 9",
    };
    EXPECT_EQ(expected, m_Device.draws);
}

TEST_F(MeshDrawTest, AMeshWithoutSubMeshesOrBuffersDrawsNothing)
{
    // The two meshes fail for different reasons: this one has buffers but no sub-meshes, the one
    // produced below is left as created, with neither vertices nor buffers.
    Mesh& bare = ThreeSubMeshes(0);
    ChannelAssigns channels;
    DrawUtil::DrawMesh(channels, bare, Matrix4x4f::identity, 0);
    DrawUtil::DrawMeshRaw(channels, bare, -1);
    Mesh* empty = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Handing it to the fixture is what gets it destroyed in TearDown.
    m_Meshes.push_back(empty);
    DrawUtil::DrawMesh(channels, *empty, Matrix4x4f::identity, -1);
    DrawUtil::DrawMeshRaw(channels, *empty, 0);
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty vector.
    EXPECT_TRUE(m_Device.draws.empty()) << m_Device.draws.front();
}

// The render thread frees a frame's render nodes, and with them can drop a shared buffer's last
// reference. Its device is then the real one, and the buffer the main device's client buffer: the
// real buffer behind it must go too.
TEST(SharedGfxBuffer, TheLastReleaseOnTheRenderThreadDeletesTheRealBufferBehindTheClients)
{
    // The devices are process-wide state that other tests also use, so both are saved here and put
    // back at the end.
    GfxDevice* previousMain = GetMainThreadGfxDevice();
    GfxDevice* previousThread = GetThreadedGfxDevice();
    NullGfxDevice* real = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                                32)(false, uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    // The client is given its real device before it is published, and before the buffers below are
    // created through it. Each client buffer then has a real one behind it, which is why the real
    // device counts 2.
    client->SetRealGfxDevice(real);
    SetGfxDevice(client);
    SetRealGfxDevice(real);
    SharedGfxBuffer* onRenderThread =
        TAVLO_NEW(SharedGfxBuffer, kMemRenderer)(kMemRenderer, client->CreateVertexBuffer());
    SharedGfxBuffer* onMainThread =
        TAVLO_NEW(SharedGfxBuffer, kMemRenderer)(kMemRenderer, client->CreateVertexBuffer());
    EXPECT_EQ(2, real->GetBufferCount(kGfxBufferLabelDefault, kGfxBufferTargetVertex));
    std::thread renderThread(
        [&]
        {
            // Makes the real device the current one on this thread, so Release runs under the
            // conditions of a render thread. It is reset before the thread ends.
            SetThreadedGfxDevice(real);
            onRenderThread->Release();
            SetThreadedGfxDevice(nullptr);
        });
    // Joining first makes the count below well defined: the release has finished, and no other
    // thread touches the device.
    renderThread.join();
    EXPECT_EQ(1, real->GetBufferCount(kGfxBufferLabelDefault, kGfxBufferTargetVertex));
    // The same last release from the main thread, where the current device is the client, must
    // also reach the real buffer and bring the count to 0.
    onMainThread->Release();
    EXPECT_EQ(0, real->GetBufferCount(kGfxBufferLabelDefault, kGfxBufferTargetVertex));
    SetRealGfxDevice(nullptr);
    SetGfxDevice(previousMain);
    SetThreadedGfxDevice(previousThread);
    // Both devices are out of global use by now. The client is then cut off from the real device
    // and deleted first, since it is the one that refers to the other.
    client->SetRealGfxDevice(nullptr);
    TAVLO_DELETE(client, kMemGfxDevice);
    TAVLO_DELETE(real, kMemGfxDevice);
}
} // namespace
