// The line renderer: its positions and their messages, copy-on-write against jobs in flight, the
// consistency check, stored forms, building once per view into one chunk, nodes, and drawing runs
// of nodes split by chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Renderers/LineParametersPropertyBinding.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Adds the steps the tests repeat: making a line, running the culling callback for a camera, and
// comparing the bytes in the line's chunk with a direct run of the builder.
class LineRendererTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        // Start-up notes are not the test's.
        m_Log.Clear();
    }
    LineRenderer& MakeLine(const std::vector<Vector3f>& positions)
    {
        LineRenderer& line = *MakeObject("Line", "LineRenderer").QueryComponent<LineRenderer>();
        // The count has to come first, because SetPositions copies no more positions than the
        // count already set. An empty list gives a line with no positions.
        line.SetPositionsCount(int(positions.size()));
        line.SetPositions(positions.data(), positions.size());
        return line;
    }
    // What the render loop does after culling for one camera.
    static void Cull(std::vector<BaseRenderer*> lines, const Camera& camera)
    {
        // This is the callback that builds the geometry, so a line's geometry cache means
        // something only after a call to Cull.
        GlobalCallbacks::Get().rendererCullingOutputReady[kRendererLine].Invoke(lines.data(), lines.size(), &camera,
                                                                                camera.GetWorldToCameraMatrix());
    }
    // The line's vertices in its chunk as built.
    std::vector<LineVertex> BuiltVertices(const LineRenderer& line)
    {
        const LineGeometryCache& cache = line.GetGeometryCache();
        const LineTestVBO::StoredChunk* chunk = m_Device.VBO().Find(cache.chunk.chunkId);
        const uint64_t count = GetLineVertexCount(uint64_t(line.GetPositionsCount()), line.GetParameters());
        std::vector<LineVertex> out(count);
        // Checked before the copy so that it cannot read past the chunk. A missing or too small
        // chunk gives an empty list, which SameVertices counts as a mismatch.
        if (chunk == nullptr || chunk->vertices.size() < cache.vertexByteOffset + count * sizeof(LineVertex))
            return {};
        memcpy(out.data(), chunk->vertices.data() + cache.vertexByteOffset, count * sizeof(LineVertex));
        return out;
    }
    // The reference result: runs the builder directly on the line's current positions and
    // parameters. The first matrix is the camera's view, the second its inverse.
    static std::vector<LineVertex> Expected(const LineRenderer& line, const Matrix4x4f& to, const Matrix4x4f& from)
    {
        std::vector<Vector3f> positions(size_t(line.GetPositionsCount()));
        line.GetPositions(positions.data(), positions.size());
        std::vector<LineVertex> out(GetLineVertexCount(positions.size(), line.GetParameters()));
        Build3DLine(out.data(), line.GetParameters(), to, from, positions.data(), positions.size());
        return out;
    }
    static bool SameVertices(const std::vector<LineVertex>& a, const std::vector<LineVertex>& b)
    {
        // Two empty lists do not count as the same, otherwise a line that was never built would
        // pass. The comparison is bit for bit, with no tolerance.
        return a.size() == b.size() && !a.empty() && memcmp(a.data(), b.data(), a.size() * sizeof(LineVertex)) == 0;
    }

    LogCapture m_Log;
};
} // namespace

TEST_F(LineRendererTest, PositionsAndTheirMessages)
{
    LineRenderer& line = MakeLine({Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)});
    struct Case
    {
        const char* call;
        const char* message;
    } const cases[] = {
        {"negative count", "LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"},
        {"set past the end", "LineRenderer.SetPosition index out of bounds!"},
        {"get before the start", "LineRenderer.GetPosition index out of bounds!"},
        {"get into too small an array", "LineRenderer.GetPositions array is too small!"},
    };
    Vector3f two[2];
    // Three positions make 0 to 2 the valid indices, so 3 is the first one out of bounds.
    line.SetPosition(3, Vector3f(0, 0, 0));
    EXPECT_EQ(Vector3f(0, 0, 0), line.GetPosition(-1));
    // The array is one short: the call logs its error but still fills the two places it has and
    // returns 2.
    EXPECT_EQ(2u, line.GetPositions(two, 2));
    EXPECT_EQ(Vector3f(4, 5, 6), two[1]);
    // A negative count is reported and then taken as zero; the three old positions do not stay.
    line.SetPositionsCount(-4);
    EXPECT_EQ(0, line.GetPositionsCount());
    ASSERT_EQ(4u, m_Log.Count()) << m_Log.Text();
    // Maps the messages in the order logged to rows of the table. The negative count is the first
    // row but the last call, so its index 0 comes at the end.
    const size_t order[4] = {1, 2, 3, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        const std::string text = m_Log.Lines()[i].text;
        // Only the text before the first line break is compared. Without a break, find gives npos
        // and substr returns the whole text.
        EXPECT_EQ(cases[order[i]].message, text.substr(0, text.find('\n'))) << cases[order[i]].call;
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[i].type) << cases[order[i]].call;
    }

    // SetPositions copies no more than the count.
    const Vector3f five[5] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0),
                              Vector3f(5, 0, 0)};
    // The count is zero after the negative call above, so it is raised to 2 first; of the five
    // positions offered, the first two are taken.
    line.SetPositionsCount(2);
    line.SetPositions(five, 5);
    EXPECT_EQ(2, line.GetPositionsCount());
    EXPECT_EQ(Vector3f(2, 0, 0), line.GetPosition(1));
}

TEST_F(LineRendererTest, RaisedCountsGiveZeroPositions)
{
    // Positions added by raising the count kept whatever an earlier, larger count had left there.
    LineRenderer& line = MakeLine({Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3), Vector3f(4, 4, 4)});
    // Shrinking to 1 and growing back to 4 brings slots 1 to 3 into use again, where (2, 2, 2) to
    // (4, 4, 4) used to be. They must read as zero, while slot 0 was in use throughout and keeps
    // its value.
    line.SetPositionsCount(1);
    line.SetPositionsCount(4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), line.GetPosition(i)) << i;
    EXPECT_EQ(Vector3f(1, 1, 1), line.GetPosition(0));
}

TEST_F(LineRendererTest, VisibleAndDrawnFromTwoPositionsOn)
{
    LineRenderer& line = MakeLine({});
    RenderNodeQueue queue(kMemTempAlloc);
    for (int count : {0, 1, 2})
    {
        line.SetPositionsCount(count);
        // One position spans no segment, so the line is invisible and adds no node until the count
        // reaches 2.
        EXPECT_EQ(count > 1, line.GetVisible()) << count;
        BaseRenderer* renderer = &line;
        AddRenderersToRenderNodeQueue(&renderer, 1, queue);
        EXPECT_EQ(count > 1 ? 1u : 0u, queue.GetNodeCount()) << count;
        // The queue serves all three rounds; without emptying it, the node counts would add up.
        queue.Cleanup();
    }
}

TEST_F(LineRendererTest, WritersUnshareBlocksThatJobsStillRead)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    // Takes the references a job would hold. Both blocks are now shared, so the next write to
    // either must go to a copy.
    LineRenderer::LinePoints* jobPoints = line.AcquirePoints();
    LineParameters* jobParameters = line.AcquireParameters();
    line.SetPosition(1, Vector3f(5, 0, 0));
    line.GetWritableParameters().widthMultiplier = 3;
    // The holder of the old block sees the values from before the writes, while the line itself
    // returns the new ones below.
    EXPECT_EQ(Vector3f(1, 0, 0), jobPoints->positions[1]);
    EXPECT_EQ(1.0F, jobParameters->widthMultiplier);
    EXPECT_EQ(Vector3f(5, 0, 0), line.GetPosition(1));
    EXPECT_EQ(3.0F, line.GetParameters().widthMultiplier);
    // The line let go of the shared block when it made its copy, so the reference taken above is
    // the last one.
    EXPECT_EQ(1u, jobPoints->GetRefCount());
    // Each Acquire needs its own Release, or the block would never be freed.
    jobPoints->Release();
    jobParameters->Release();
}

TEST_F(LineRendererTest, ConsistencyClampsWidthAndCountsSetByScripts)
{
    // Script-set corner and cap counts reached the vertex count unchanged.
    struct Case
    {
        float width;
        int corners, caps;
        float expectedWidth;
        int expectedCorners, expectedCaps;
    } const cases[] = {
        {-1, 200, -5, 0, 90, 0}, {0.5F, 1000000, 1000000, 0.5F, 90, 90}, {2, 4, 90, 2, 4, 90}, {0, -1, 3, 0, 0, 3}};
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    for (const Case& c : cases)
    {
        LineParameters& parameters = line.GetWritableParameters();
        parameters.widthMultiplier = c.width;
        parameters.numCornerVertices = c.corners;
        parameters.numCapVertices = c.caps;
        // The fields were assigned directly through a reference, so nothing could check them
        // before this call. Width is raised to at least 0, and both counts are held between 0 and
        // 90: the first row turns width -1 into 0, 200 corners into 90 and -5 caps into 0. Values
        // already in range, as in the third row, pass unchanged.
        line.CheckConsistency();
        EXPECT_EQ(c.expectedWidth, line.GetParameters().widthMultiplier) << c.width;
        EXPECT_EQ(c.expectedCorners, line.GetParameters().numCornerVertices) << c.corners;
        EXPECT_EQ(c.expectedCaps, line.GetParameters().numCapVertices) << c.caps;
    }
}

namespace
{
// The layout of a line renderer stored before the space flag was renamed.
struct LineRendererOldSpaceName
{
    dynamic_array<Vector3f> positions = dynamic_array<Vector3f>(kMemTempAlloc);
    bool worldSpace = false;

    // Gives the stored layout the type name of the real class, so that the two differ in their
    // fields and not in their type.
    static const char* GetTypeString() { return "LineRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(positions, "m_Positions");
        // The old field name, which the reader has to match to the flag behind GetUseWorldSpace.
        transfer.Transfer(worldSpace, "m_WorldSpace");
    }
};
} // namespace

TEST_F(LineRendererTest, StoredFormsRoundTripAndTheOldSpaceNameLoads)
{
    LineRenderer& written = MakeLine({Vector3f(1, 2, 3), Vector3f(4, 5, 6)});
    // This and the cap count below are set away from their defaults, so that a field lost in the
    // round trip shows up.
    written.SetUseWorldSpace(false);
    written.GetWritableParameters().numCapVertices = 7;
    const std::vector<uint8_t> bytes = TransferTest::Write(written);
    LineRenderer& read = MakeLine({});
    EXPECT_TRUE(TransferTest::Read(read, bytes));
    // Writing the loaded object again and comparing all the bytes also covers the fields that are
    // not checked by name below.
    EXPECT_EQ(bytes, TransferTest::Write(read));
    EXPECT_EQ(2, read.GetPositionsCount());
    EXPECT_EQ(Vector3f(4, 5, 6), read.GetPosition(1));
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_EQ(7, read.GetParameters().numCapVertices);

    LineRendererOldSpaceName old;
    old.positions.push_back(Vector3f(9, 9, 9));
    old.worldSpace = false;
    const TypeTree tree = StoredLayoutOf(old);
    LineRenderer& converted = MakeLine({});
    // A new line starts in world space, so the false found after loading can only have come from
    // the stored value under its old name.
    ASSERT_TRUE(converted.GetUseWorldSpace());
    // The tree describes the old layout, which lets the reader match fields by name instead of
    // relying on their order in the bytes.
    EXPECT_TRUE(TransferTest::SafeReadObject(converted, tree, WriteStreamed<false>(old)));
    EXPECT_FALSE(converted.GetUseWorldSpace());
    EXPECT_EQ(1, converted.GetPositionsCount());
}

TEST_F(LineRendererTest, TwoCamerasWithOneViewBuildOnceIntoOneChunk)
{
    Camera& first = MakeCamera(0, "First");
    Camera& second = MakeCamera(1, "Second");
    LineRenderer& a = MakeLine({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    LineRenderer& b = MakeLine({Vector3f(0, 1, 5), Vector3f(1, 1, 5), Vector3f(1, 2, 5)});
    b.GetWritableParameters().numCapVertices = 3;
    Renderer::UpdateAllRenderersInternal(true);
    a.UpdateTransformInfo();
    b.UpdateTransformInfo();

    Cull({&a, &b}, first);
    LineTestVBO& vbo = m_Device.VBO();
    ASSERT_EQ(1u, vbo.chunks.size());
    // Taken by value, because later calls to Cull overwrite the handle in the line's cache.
    const DynamicVBOChunkHandle built = a.GetGeometryCache().chunk;
    EXPECT_EQ(built.chunkId, b.GetGeometryCache().chunk.chunkId);
    EXPECT_EQ(0u, a.GetGeometryCache().vertexByteOffset);
    // Line a has two positions with two vertices each. Its 4 vertices of 24 bytes fill bytes 0 to
    // 95, so b starts at byte 96 of the same chunk.
    EXPECT_EQ(4u * 24u, b.GetGeometryCache().vertexByteOffset);
    // Each range holds what the builder makes for the camera's view.
    const Matrix4x4f& view = first.GetWorldToCameraMatrix();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4_General3D(view.GetPtr(), inverse.GetPtr()));
    EXPECT_TRUE(SameVertices(Expected(a, view, inverse), BuiltVertices(a)));
    EXPECT_TRUE(SameVertices(Expected(b, view, inverse), BuiltVertices(b)));

    // The second camera sees the same: nothing is built again.
    Cull({&a, &b}, second);
    EXPECT_EQ(1u, vbo.chunks.size());
    // The cameras differ as objects but share view and culling mask, so the cache from the first
    // one still fits.
    EXPECT_EQ(built.chunkId, a.GetGeometryCache().chunk.chunkId);

    // Another culling mask, or a new frame, builds again.
    second.SetCullingMask(1);
    Cull({&a}, second);
    EXPECT_EQ(2u, vbo.chunks.size());
    EXPECT_NE(built.chunkId, a.GetGeometryCache().chunk.chunkId);
    DynamicVBO::NextFrame();
    Cull({&b}, first);
    // The frame tag tells this build from the one made for the first camera before NextFrame; that
    // older build was b's last, since the cull just above took only a.
    EXPECT_NE(built.frameTag, b.GetGeometryCache().chunk.frameTag);
    EXPECT_TRUE(vbo.IsHandleValid(b.GetGeometryCache().chunk));
    EXPECT_TRUE(SameVertices(Expected(b, view, inverse), BuiltVertices(b)));
}

TEST_F(LineRendererTest, LocalAlignmentLiesInTheTransformsPlaneWhateverTheCamera)
{
    Camera& camera = MakeCamera();
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    // Positions are now relative to the transform, which is moved to z = 10 below, so the built
    // vertices must show that offset.
    line.SetUseWorldSpace(false);
    line.GetWritableParameters().alignment = kLineAlignLocal;
    line.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, 10));
    Renderer::UpdateAllRenderersInternal(true);
    line.UpdateTransformInfo();
    // The second camera position is off to the side, where a line turned towards the camera would
    // tilt out of the plane.
    for (const Vector3f& cameraAt : {Vector3f(0, 0, 0), Vector3f(5, 3, -2)})
    {
        camera.GetGameObject().QueryComponentTransform()->SetPosition(cameraAt);
        Cull({&line}, camera);
        const std::vector<LineVertex> built = BuiltVertices(line);
        ASSERT_EQ(4u, built.size());
        for (const LineVertex& v : built)
        {
            EXPECT_NEAR(10.0F, v.position.z, 1e-5F);
            // The default width of 1 is split evenly around the line at y = 0, so the vertices lie
            // at y = 0.5 and y = -0.5.
            EXPECT_NEAR(0.5F, std::fabs(v.position.y), 1e-5F);
        }
        // Starts a new frame, so the next pass cannot take over the chunk built in this one.
        DynamicVBO::NextFrame();
    }
}

TEST_F(LineRendererTest, ARunOfNodesIsDrawnOneCallPerChunk)
{
    // The multiple-draw callback drew every range from the first node's chunk, though lines reused
    // from an earlier camera of the frame lie in another.
    Camera& first = MakeCamera(0, "First");
    Camera& second = MakeCamera(1, "Second");
    // Moving the second camera gives it a different view, so b cannot reuse what was built for the
    // first.
    second.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 3, 0));
    LineRenderer& a = MakeLine({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    LineRenderer& b = MakeLine({Vector3f(0, 1, 5), Vector3f(1, 1, 5), Vector3f(2, 1, 5)});
    LineRenderer& c = MakeLine({Vector3f(0, 2, 5), Vector3f(1, 2, 5)});
    Renderer::UpdateAllRenderersInternal(true);
    for (LineRenderer* line : {&a, &b, &c})
        line->UpdateTransformInfo();
    Cull({&a, &b, &c}, first);
    Cull({&b}, second);
    // For the first camera again: a and c reuse the first chunk, b is built into a third.
    Cull({&a, &b, &c}, first);
    // The first cull puts a, b and c in one chunk, the second puts b in another. The third finds
    // b's cache holding the second camera's view and builds it once more, while a and c still
    // match.
    ASSERT_EQ(3u, m_Device.VBO().chunks.size());
    const uint32_t firstChunk = a.GetGeometryCache().chunk.chunkId;
    ASSERT_EQ(firstChunk, c.GetGeometryCache().chunk.chunkId);
    ASSERT_NE(firstChunk, b.GetGeometryCache().chunk.chunkId);

    RenderNodeQueue queue(kMemTempAlloc);
    BaseRenderer* renderers[3] = {&a, &b, &c};
    AddRenderersToRenderNodeQueue(renderers, 3, queue);
    ASSERT_EQ(3u, queue.GetNodeCount());
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0x60001u, queue.GetNode(i).batchKey);
        ASSERT_NE(nullptr, queue.GetNode(i).renderMultipleCallback);
    }
    // The run goes through the batch renderer to the first node's render-multiple function, which
    // draws every node's own range; lines merge whether or not dynamic batching is allowed.
    // Each node carries values of its own (as a property block gives them), which reach the device.
    const ShaderPropertySheet::FastPropertyName mark("_LineMark");
    // The nodes store plain pointers to these sheets, so the sheets have to outlive their use in
    // the queue.
    ShaderPropertySheet sheetA(kMemTempAlloc), sheetB(kMemTempAlloc), sheetC(kMemTempAlloc);
    ShaderPropertySheet* sheets[3] = {&sheetA, &sheetB, &sheetC};
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Gives a, b and c the values 1, 2 and 3, so the value last seen by the device tells which
        // node set it.
        sheets[i]->SetFloat(mark, float(i + 1));
        queue.GetNode(i).customProperties = sheets[i];
    }
    const auto lastMark = [&]()
    {
        // A negative index means that the sheet lacks the property. That is reported as 0, a value
        // no node here carries.
        const int at = m_Device.lastProperties.FindProperty(mark, ShaderPropertySheet::kFloat);
        return at < 0 ? 0.0f : *m_Device.lastProperties.GetFloatValue(at);
    };
    const BatchInstanceData run[3] = {{0, 0}, {1, 0}, {2, 0}};
    ChannelAssigns channels;
    RenderLoopStats stats;
    BatchRenderer batch(stats, queue, false);
    // Counted as a difference, because sheets may have reached the device before this run.
    const int setsBefore = m_Device.propertySets;
    batch.RenderBatch(run, 3, channels);
    // The statistics count the run as one batch of three instances, although the split by chunk
    // makes it three draws on the device.
    EXPECT_EQ(1u, stats.batches);
    EXPECT_EQ(3u, stats.batchedInstances);
    EXPECT_EQ(0u, stats.singleDraws);
    EXPECT_EQ(setsBefore + 3, m_Device.propertySets) << "every node's values, in order";
    EXPECT_EQ(3.0f, lastMark());
    // A reference, so the size check after the single draw further down sees the added entry.
    const std::vector<LineTestVBO::Draw>& draws = m_Device.VBO().draws;
    ASSERT_EQ(3u, draws.size());
    // Line b lies in a different chunk from its neighbours, so the run has to switch chunks twice
    // and cannot join a with c.
    const uint32_t expectedChunks[3] = {firstChunk, b.GetGeometryCache().chunk.chunkId, firstChunk};
    // The ranges' starts count bytes from the chunk's first vertex.
    const uint32_t expectedFirstVertex[3] = {0, 0, (4 + 6) * 24};
    // Two vertices per position: 2, 3 and 2 positions give 4, 6 and 4.
    const uint32_t expectedCount[3] = {4, 6, 4};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expectedChunks[i], draws[i].chunkId) << i;
        ASSERT_EQ(1u, draws[i].ranges.size()) << i;
        // Only the sum is checked, so the offset may sit in either field. Line c starts at (4 + 6)
        // * 24 = 240, behind a and behind b's first build, which still takes up its space in the
        // first chunk.
        EXPECT_EQ(expectedFirstVertex[i], draws[i].ranges[0].firstVertex + draws[i].ranges[0].baseVertex) << i;
        EXPECT_EQ(expectedCount[i], draws[i].ranges[0].vertexCount) << i;
        EXPECT_EQ(int32_t(kPrimitiveTriangleStrip), draws[i].ranges[0].topology) << i;
    }
    // Alone, a node draws with its own values too.
    queue.GetNode(1).renderCallback(queue, 1, channels, 0);
    EXPECT_EQ(4u, draws.size());
    // The run left 3 on the device, so reading 2 shows that the single draw handed over the sheet
    // of node 1.
    EXPECT_EQ(2.0f, lastMark());
    // The sheets are locals of this test, so the nodes give up their pointers before the queue is
    // cleaned up.
    for (uint32_t i = 0; i < 3; ++i)
        queue.GetNode(i).customProperties = nullptr;
    queue.Cleanup();
}

TEST_F(LineRendererTest, WithoutAChunkTheJobsBuildNothingAndReleaseTheirBlocks)
{
    Camera& camera = MakeCamera();
    LineRenderer& line = MakeLine({Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
    Renderer::UpdateAllRenderersInternal(true);
    line.UpdateTransformInfo();
    // From here on the buffer returns null for vertex and index memory, so the cull below has
    // nowhere to build.
    m_Device.VBO().refuse = true;
    Cull({&line}, camera);
    // The job's references are gone once the fence was put.
    LineParameters* parameters = line.AcquireParameters();
    // One reference is the line's own and the other was taken just above. A job that still held
    // the block would make it three.
    EXPECT_EQ(2u, parameters->GetRefCount());
    parameters->Release();
    EXPECT_EQ(nullptr, line.GetGeometryCache().chunk.vbPtr);
}

TEST_F(LineRendererTest, AnimatedWidthMultiplierWritesAPrivateBlock)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    LineParametersPropertyBinding binding(120);
    GenericBinding generic;
    const std::string path = "m_Parameters.widthMultiplier";
    ASSERT_TRUE(binding.GenerateBinding(path, false, generic));
    // The attribute is the CRC32 of the whole path, including the part before the dot.
    EXPECT_EQ(CRC32(path.data(), path.size()), generic.attribute);
    BoundCurve curve;
    curve.targetObject = &line;
    EXPECT_EQ(100002, binding.BindValue(line, generic, curve));
    // The curve carries the attribute along, so that reading and writing a value can find the
    // field without the path.
    EXPECT_EQ(generic.attribute, curve.customValueIndex);
    GenericBinding reference = generic;
    // The same attribute marked as an object reference must be refused with -1, since the field is
    // a float.
    reference.isPPtrCurve = 1;
    EXPECT_EQ(-1, binding.BindValue(line, reference, curve));

    // A job still reads the block it took; the animated value goes into a private copy.
    LineParameters* jobBlock = line.AcquireParameters();
    // An animated write follows the same rule as one from a script: the block is shared with the
    // job, so the line copies it first and the job goes on reading 1.
    binding.SetFloatValue(curve, 2.5F);
    EXPECT_EQ(2.5F, binding.GetFloatValue(curve));
    EXPECT_EQ(1.0F, jobBlock->widthMultiplier);
    EXPECT_NE(jobBlock, &line.GetParameters());
    jobBlock->Release();
    // A binding for the other class finds no parameters on a line.
    LineParametersPropertyBinding trailBinding(96);
    // The curve still points at the line, whose multiplier is 2.5, so the 0 comes from the binding
    // not accepting this class.
    EXPECT_EQ(0.0F, trailBinding.GetFloatValue(curve));
}
