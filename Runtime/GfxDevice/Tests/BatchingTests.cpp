// Mesh batching on the CPU: index rebasing and strip joining, quads as triangles, job index budgets,
// the channel-mask widening, sub-mesh ranges checked against the stored mesh, world-space vertex
// transforms and the ranges of a static batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TransformVertices.h"

namespace
{
std::vector<uint16_t> BatchingIndexBytes(std::initializer_list<uint16_t> indices)
{
    return std::vector<uint16_t>(indices);
}
} // namespace

TEST(Batching, RebasedIndicesNeverCarryFromOneIndexIntoTheNext)
{
    // A rebase that moves indices down (base below first vertex) wrapped the low index of a pair
    // into the high one when the pair was added as one word.
    struct Case
    {
        size_t firstVertex;
        size_t baseVertex;
    };
    const Case cases[] = {{100, 0}, {100, 37}, {0, 250}, {65000, 1}, {7, 7}};
    const std::vector<uint16_t> source = BatchingIndexBytes({100, 101, 102, 300, 65534, 101, 100});
    for (const Case& c : cases)
    {
        for (size_t offset : {size_t(0), size_t(2)}) // the second starts the pairs off a word boundary
        {
            const size_t count = source.size() - offset / 2;
            std::vector<uint16_t> out(count + 4, 0xABCD);
            const size_t written =
                TransformIndices(out.data(), source.data(), offset, count, c.firstVertex, c.baseVertex, false);
            ASSERT_EQ(count, written);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(uint16_t(source[i + offset / 2] - c.firstVertex + c.baseVertex), out[i])
                    << "first " << c.firstVertex << " base " << c.baseVertex << " offset " << offset << " index " << i;
            EXPECT_EQ(0xABCD, out[count]);
        }
    }
}

TEST(Batching, StripsJoinThroughDegenerateIndicesAndBudgetsEqualWhatIsWritten)
{
    // Strips of 3 and 4 indices: 3, one repeated, two joining, then 4.
    const std::vector<uint16_t> first = BatchingIndexBytes({10, 11, 12});
    const std::vector<uint16_t> second = BatchingIndexBytes({20, 21, 22, 23});
    std::vector<uint16_t> out(16, 0);
    size_t written = TransformIndices(out.data(), first.data(), 0, 3, 10, 0, true);
    EXPECT_EQ(DynamicBatchIndexCount(kPrimitiveTriangleStrip, 3, true), written);
    written += TransformIndices(out.data() + written, second.data(), 0, 4, 20, 3, true);
    EXPECT_EQ(10u, written);
    EXPECT_EQ(DynamicBatchIndexCount(kPrimitiveTriangleStrip, 3, true) +
                  DynamicBatchIndexCount(kPrimitiveTriangleStrip, 4, false),
              written);
    EXPECT_EQ(BatchingIndexBytes({0, 1, 2, 2, 2, 3, 3, 4, 5, 6}), std::vector<uint16_t>(out.begin(), out.begin() + 10));

    // The unchanged copy joins the same way.
    std::vector<uint16_t> appended(16, 0);
    size_t position = 0;
    AppendMeshIndices(appended.data(), position, first.data(), 3, true);
    AppendMeshIndices(appended.data(), position, second.data(), 4, true);
    EXPECT_EQ(10u, position);
    EXPECT_EQ(BatchingIndexBytes({10, 11, 12, 12, 12, 20, 20, 21, 22, 23}),
              std::vector<uint16_t>(appended.begin(), appended.begin() + 10));

    // Lists neither join nor repeat.
    std::vector<uint16_t> list(8, 0);
    EXPECT_EQ(3u, TransformIndices(list.data() + 1, first.data(), 0, 3, 10, 5, false));
    EXPECT_EQ(DynamicBatchIndexCount(kPrimitiveTriangles, 3, false), 3u);
}

TEST(Batching, QuadsBecomeTwoTrianglesEach)
{
    const std::vector<uint16_t> quads = BatchingIndexBytes({0, 1, 2, 3, 4, 5, 6, 7, 9});
    std::vector<uint16_t> out(12, 0);
    EXPECT_EQ(12u, ConvertQuadsToTriangles(out.data(), quads.data(), quads.size())); // a stray ninth is dropped
    EXPECT_EQ(BatchingIndexBytes({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), out);
    EXPECT_EQ(12u, DynamicBatchIndexCount(kPrimitiveQuads, 9, false));
}

TEST(Batching, JobBudgetsAndChannelWidening)
{
    EXPECT_EQ(32000u, DynamicBatchJobIndexBudget(0));
    EXPECT_EQ(32000u, DynamicBatchJobIndexBudget(1));
    EXPECT_EQ(8000u, DynamicBatchJobIndexBudget(4));
    EXPECT_EQ(4000u, DynamicBatchJobIndexBudget(8));
    EXPECT_EQ(4000u, DynamicBatchJobIndexBudget(16));

    struct Case
    {
        uint32_t mask;
        uint32_t widened;
    };
    const Case cases[] = {
        {0x01, 0x01}, // no colour or texture coordinate
        {0x85, 0x85}, // one of the group
        {0x45, 0x7D}, // colour and texture coordinate 3: everything between
        {0x8B, 0x8B}, // position, normal, texture coordinate 0, tangent
        {0x29, 0x39}, // texture coordinates 0 and 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.widened, WidenBatchChannelMask(c.mask)) << std::hex << c.mask;
}

namespace
{
// A mesh of vertexCount vertices with position, normal, colour and first texture coordinate, and
// the given index bytes.
void FillBatchingMesh(SharedMeshData& mesh, uint32_t vertexCount, size_t indexBytes)
{
    mesh.m_VertexData.Resize(vertexCount, 0x0F, 0, VertexLayouts::kVertexStreamsDefault,
                             VertexLayouts::kVertexChannelsDefault);
    uint8_t* data = mesh.m_VertexData.GetDataPtr();
    for (uint32_t i = 0; i < mesh.m_VertexData.GetDataSize(); ++i)
        data[i] = uint8_t(i * 7 + 3);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const float position[3] = {float(v), float(v) * 0.5F - 2.0F, 1.0F + float(v % 5)};
        const float normal[3] = {0.0F, 0.6F, 0.8F};
        memcpy(mesh.m_VertexData.GetChannelDataPtr(kShaderChannelVertex) + v * 36, position, 12);
        memcpy(mesh.m_VertexData.GetChannelDataPtr(kShaderChannelNormal) + v * 36, normal, 12);
    }
    mesh.m_IndexBuffer.resize_initialized(indexBytes, 0);
}
} // namespace

TEST(Batching, SubMeshesOutsideTheStoredMeshAreNotBatched)
{
    // The index pointer was left null for a first byte outside the indices yet copied from, and a
    // range running past the index bytes or the vertices was read as it stood.
    SharedMeshData mesh(kMemTempAlloc);
    FillBatchingMesh(mesh, 10, 40); // 20 indices
    struct Case
    {
        uint32_t firstByte;
        uint32_t indexCount;
        uint32_t firstVertex;
        uint32_t vertexCount;
        bool inside;
        bool hasPointer;
    };
    const Case cases[] = {
        {0, 20, 0, 10, true, true},  {20, 10, 4, 6, true, true},          {40, 0, 0, 1, true, false},
        {38, 2, 0, 10, false, true}, {42, 1, 0, 1, false, false},         {0, 0x80000000u, 0, 1, false, true},
        {0, 3, 8, 3, false, true},   {0, 3, 0xFFFFFFFFu, 2, false, true},
    };
    for (const Case& c : cases)
    {
        SubMesh subMesh;
        subMesh.firstByte = c.firstByte;
        subMesh.indexCount = c.indexCount;
        subMesh.firstVertex = c.firstVertex;
        subMesh.vertexCount = c.vertexCount;
        EXPECT_EQ(c.inside, IsSubMeshInsideMeshData(mesh, subMesh)) << c.firstByte << " " << c.indexCount;
        const uint16_t* indices = GetSubMeshIndices(mesh, subMesh);
        EXPECT_EQ(c.hasPointer, indices != nullptr) << c.firstByte;
        if (indices != nullptr)
        {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(indices), mesh.m_IndexBuffer.data() + c.firstByte);
        }
    }
    // A mesh that kept its indices but freed its vertex block after the upload has nothing to read.
    SubMesh whole;
    whole.indexCount = 20;
    whole.vertexCount = 10;
    ASSERT_TRUE(IsSubMeshInsideMeshData(mesh, whole));
    mesh.m_VertexData.Deallocate();
    EXPECT_FALSE(IsSubMeshInsideMeshData(mesh, whole));
}

TEST(Batching, VerticesMatchAReferenceTransform)
{
    SharedMeshData mesh(kMemTempAlloc);
    FillBatchingMesh(mesh, 12, 0);
    VertexBufferData data;
    GetVertexBufferData(mesh, data, 12);
    ASSERT_EQ(36, data.streams[0].stride);

    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1.0F, -2.0F, 3.0F), Quaternionf(0.0F, 0.38268343F, 0.0F, 0.92387953F),
                  Vector3f(1.0F, 1.0F, 1.0F));
    const uint32_t channels = 0x0F; // position, normal, colour, texture coordinate 0
    const size_t firstVertex = 3;
    const size_t vertexCount = 7;
    const size_t outStride = 12 + 12 + 4 + 8;
    std::vector<uint8_t> out(vertexCount * outStride + 16, 0xEE);
    ASSERT_EQ(vertexCount, TransformVertices(out.data(), matrix, data, firstVertex, vertexCount, channels, 0));
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* source = mesh.m_VertexData.GetDataPtr() + (firstVertex + v) * 36;
        Vector3f position;
        Vector3f normal;
        memcpy(&position, source, 12);
        memcpy(&normal, source + 12, 12);
        const Vector3f expectedPosition = matrix.MultiplyPoint3(position);
        const Vector3f expectedNormal = matrix.MultiplyVector3(normal);
        float written[6];
        memcpy(written, out.data() + v * outStride, 24);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(expectedPosition[k], written[k], 1e-6F) << "vertex " << v;
            EXPECT_NEAR(expectedNormal[k], written[3 + k], 1e-6F) << "vertex " << v;
        }
        // Colour and texture coordinate are copied byte for byte.
        EXPECT_EQ(0, memcmp(source + 24, out.data() + v * outStride + 24, 12)) << "vertex " << v;
    }
    EXPECT_EQ(0xEE, out[vertexCount * outStride]);

    // Vertices past the mesh, or a buffer shorter than its description, give nothing.
    EXPECT_EQ(0u, TransformVertices(out.data(), matrix, data, 6, 7, channels, 0));
    data.bufferSize = 36 * 9;
    EXPECT_EQ(0u, TransformVertices(out.data(), matrix, data, 3, 7, channels, 0));
    EXPECT_EQ(6u, TransformVertices(out.data(), matrix, data, 3, 6, channels, 0));
}

TEST(Batching, StaticBatchRangesMergeFollowingTriangleSubMeshes)
{
    std::vector<SubMesh> subMeshes(5);
    const uint32_t layout[5][4] = {
        // first byte, index count, first vertex, vertex count
        {0, 6, 0, 4},   {12, 3, 4, 3}, {18, 6, 7, 5}, {60, 3, 20, 3}, // a gap before it
        {66, 8, 23, 8},                                               // quads
    };
    for (int i = 0; i < 5; ++i)
    {
        subMeshes[i].firstByte = layout[i][0];
        subMeshes[i].indexCount = layout[i][1];
        subMeshes[i].firstVertex = layout[i][2];
        subMeshes[i].vertexCount = layout[i][3];
    }
    subMeshes[4].topology = kPrimitiveQuads;
    subMeshes[4].triangleListFirstByte = 200;
    subMeshes[4].triangleListIndexCount = 12;

    DrawBuffersRange ranges[8];
    const int contiguous[] = {0, 1, 2};
    ASSERT_EQ(1u, BuildStaticBatchRanges(subMeshes.data(), 5, contiguous, 3, false, ranges));
    EXPECT_EQ(0u, ranges[0].firstIndexByte);
    EXPECT_EQ(15u, ranges[0].indexCount);
    EXPECT_EQ(0u, ranges[0].firstVertex);
    EXPECT_EQ(12u, ranges[0].vertexCount);

    // A gap splits the range; an index past the list is the last sub-mesh, drawn as triangles.
    const int gapped[] = {1, 2, 3, 9};
    ASSERT_EQ(3u, BuildStaticBatchRanges(subMeshes.data(), 5, gapped, 4, false, ranges));
    EXPECT_EQ(12u, ranges[0].firstIndexByte);
    EXPECT_EQ(9u, ranges[0].indexCount);
    EXPECT_EQ(4u, ranges[0].firstVertex);
    EXPECT_EQ(8u, ranges[0].vertexCount);
    EXPECT_EQ(60u, ranges[1].firstIndexByte);
    EXPECT_EQ(3u, ranges[1].indexCount);
    EXPECT_EQ(int32_t(kPrimitiveTriangles), ranges[2].topology);
    EXPECT_EQ(200u, ranges[2].firstIndexByte);
    EXPECT_EQ(12u, ranges[2].indexCount);

    // A following sub-mesh drawn out of order merges and covers both vertex spans.
    const int reversedSpan[] = {3, 4};
    subMeshes[4].topology = kPrimitiveTriangles;
    subMeshes[4].firstVertex = 2;
    ASSERT_EQ(1u, BuildStaticBatchRanges(subMeshes.data(), 5, reversedSpan, 2, false, ranges));
    EXPECT_EQ(2u, ranges[0].firstVertex);
    EXPECT_EQ(21u, ranges[0].vertexCount);
    EXPECT_EQ(0u, BuildStaticBatchRanges(subMeshes.data(), 0, reversedSpan, 2, false, ranges));
}

TEST(Batching, DynamicBatchingVertexFormats)
{
    VertexDataInfo info;
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    info.UpdateStreams(4, 0x09, 0, VertexLayouts::kVertexStreamsDefault, layout); // position, uv0 float2
    EXPECT_TRUE(IsVertexFormatCompatibleWithDynamicBatching(info));
    layout.channels[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    VertexDataInfo halfNormals;
    halfNormals.UpdateStreams(4, 0x0B, 0, VertexLayouts::kVertexStreamsDefault, layout);
    EXPECT_FALSE(IsVertexFormatCompatibleWithDynamicBatching(halfNormals));
    layout = VertexLayouts::kVertexChannelsDefault;
    layout.channels[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 1};
    VertexDataInfo oddTexCoords;
    oddTexCoords.UpdateStreams(4, 0x09, 0, VertexLayouts::kVertexStreamsDefault, layout);
    EXPECT_FALSE(IsVertexFormatCompatibleWithDynamicBatching(oddTexCoords));
}

namespace
{
// Meshes of one draw split into jobs of the given sizes, the jobs run last first into a cleared
// chunk: what the chunk holds afterwards (indices, then vertex bytes).
struct BatchJobsResult
{
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;
};

BatchJobsResult RunBatchJobs(const VertexBufferData& data, const std::vector<std::vector<uint16_t>>& meshIndices,
                             GfxPrimitiveType topology, const std::vector<uint32_t>& jobSizes)
{
    const uint32_t stride = 12;
    const uint32_t meshVertices = 12;
    DynamicBatchJobData* jobs = AllocateDynamicBatchJobData(uint32_t(jobSizes.size()));
    std::vector<uint32_t> indexStarts, vertexStarts;
    uint32_t mesh = 0, vertexTotal = 0, indexTotal = 0;
    for (size_t j = 0; j < jobSizes.size(); ++j)
    {
        DynamicBatchJobRecord& record = jobs->records[j];
        record.topology = topology;
        record.baseVertex = vertexTotal;
        record.channelMask = 1u << kShaderChannelVertex;
        record.stride = stride;
        indexStarts.push_back(indexTotal);
        vertexStarts.push_back(vertexTotal);
        uint32_t jobIndices = 0;
        for (uint32_t k = 0; k < jobSizes[j]; ++k, ++mesh)
        {
            DynamicBatchMesh& entry = record.meshes[record.meshCount++];
            entry.matrix.SetTranslate(Vector3f(float(mesh) * 10.0F, 0, 0));
            entry.vertexData = data;
            entry.indices = meshIndices[mesh].data();
            entry.indexCount = uint32_t(meshIndices[mesh].size());
            entry.firstVertex = 0;
            entry.vertexCount = meshVertices;
            jobIndices += uint32_t(DynamicBatchIndexCount(topology, entry.indexCount, vertexTotal == 0));
            vertexTotal += meshVertices;
        }
        jobs->outputs[j].indexCount = jobIndices;
        indexTotal += jobIndices;
    }
    BatchJobsResult result;
    result.indices.assign(indexTotal, 0);
    result.vertices.assign(size_t(vertexTotal) * stride, 0);
    for (size_t j = 0; j < jobSizes.size(); ++j)
    {
        jobs->outputs[j].indexData = result.indices.data() + indexStarts[j];
        jobs->outputs[j].vertexData = result.vertices.data() + size_t(vertexStarts[j]) * stride;
    }
    for (size_t j = jobSizes.size(); j-- > 0;)
        ProcessDynamicBatchGeometryJob(jobs, uint32_t(j));
    CleanupDynamicBatchGeometryJob(jobs);
    return result;
}
} // namespace

TEST(Batching, JobsWriteTheSameChunkHoweverTheDrawIsSplit)
{
    SharedMeshData mesh(kMemTempAlloc);
    FillBatchingMesh(mesh, 12, 0);
    VertexBufferData data;
    GetVertexBufferData(mesh, data, 12);
    const std::vector<std::vector<uint16_t>> strips = {{0, 1, 2},          {3, 4, 5, 6}, {1, 2, 3, 4, 5}, {7, 8, 9},
                                                       {0, 1, 2, 3, 4, 5}, {9, 10, 11},  {2, 3, 4, 5}};
    // The reference: one strip after another, each joined to the one before.
    std::vector<uint16_t> expected(64, 0);
    size_t written = 0;
    for (size_t m = 0; m < strips.size(); ++m)
        written += TransformIndices(expected.data() + written, strips[m].data(), 0, strips[m].size(), 0, m * 12, true);
    expected.resize(written);

    const std::vector<std::vector<uint32_t>> splits = {{7}, {1, 1, 1, 1, 1, 1, 1}, {2, 1, 3, 1}, {1, 6}};
    const BatchJobsResult whole = RunBatchJobs(data, strips, kPrimitiveTriangleStrip, splits[0]);
    EXPECT_EQ(expected, whole.indices);
    // The jobs after the first compute their joining index; they never read it from the chunk,
    // which the previous job (run after them here) had not written yet.
    for (const std::vector<uint32_t>& split : splits)
    {
        const BatchJobsResult result = RunBatchJobs(data, strips, kPrimitiveTriangleStrip, split);
        EXPECT_EQ(expected, result.indices) << split.size() << " jobs";
        EXPECT_EQ(whole.vertices, result.vertices) << split.size() << " jobs";
    }
    // Mesh 3 lies at x + 30: its first vertex moved.
    float x = 0;
    memcpy(&x, whole.vertices.data() + 3 * 12 * 12, 4);
    const float* source = reinterpret_cast<const float*>(mesh.m_VertexData.GetDataPtr());
    EXPECT_NEAR(source[0] + 30.0F, x, 1e-5F);

    // Quads become two triangles each, rebased per mesh.
    const std::vector<std::vector<uint16_t>> quads = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    const BatchJobsResult converted = RunBatchJobs(data, quads, kPrimitiveQuads, {1, 1});
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 16, 17, 18, 16, 18, 19}), converted.indices);
}

TEST(Batching, SpritesGetTheirMatrixColourAndOffsetIndices)
{
    const SpriteVertex sprite[3] = {{Vector3f(0, 0, 0), Vector2f(0, 0)},
                                    {Vector3f(1, 0, 0), Vector2f(1, 0)},
                                    {Vector3f(0, 2, 0), Vector2f(0, 1)}};
    const uint16_t indices[3] = {0, 1, 2};
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(5, 6, 7));
    const ColorRGBA32 color(10, 20, 30, 40);
    // Position, normal, colour, texture coordinate, tangent: 12 + 12 + 4 + 8 + 16 bytes.
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                              (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                              (1u << kShaderChannelTangent);
    std::vector<uint8_t> vertices(3 * 52 + 4, 0xEE);
    std::vector<uint16_t> out(4, 0xABCD);
    uint8_t* vertexCursor = vertices.data();
    uint16_t* indexCursor = out.data();
    TransformSprite(vertexCursor, indexCursor, channels, &matrix, sprite, 3, indices, 3, color, 100);
    EXPECT_EQ(vertices.data() + 3 * 52, vertexCursor);
    EXPECT_EQ(out.data() + 3, indexCursor);
    EXPECT_EQ((std::vector<uint16_t>{100, 101, 102, 0xABCD}), out);
    for (int v = 0; v < 3; ++v)
    {
        float f[13];
        memcpy(f, vertices.data() + v * 52, 24);
        memcpy(f + 6, vertices.data() + v * 52 + 28, 24);
        EXPECT_FLOAT_EQ(sprite[v].position.x + 5, f[0]) << v;
        EXPECT_FLOAT_EQ(sprite[v].position.y + 6, f[1]) << v;
        EXPECT_FLOAT_EQ(7, f[2]) << v;
        EXPECT_FLOAT_EQ(-1, f[5]) << v; // normal (0, 0, -1)
        ColorRGBA32 written;
        memcpy(&written, vertices.data() + v * 52 + 24, 4);
        EXPECT_EQ(color.r, written.r);
        EXPECT_EQ(color.a, written.a);
        EXPECT_FLOAT_EQ(sprite[v].uv.y, f[7]) << v;
        EXPECT_FLOAT_EQ(1, f[8]) << v;  // tangent x
        EXPECT_FLOAT_EQ(-1, f[11]) << v; // tangent w
    }
    EXPECT_EQ(0xEE, vertices[3 * 52]);
}
