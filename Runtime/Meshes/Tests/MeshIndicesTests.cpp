/*
 * Exercises how a mesh stores indices: which input is refused, how sub-mesh byte ranges shift
 * inside one shared 16-bit buffer, and how quads and strips become triangle lists. Apart from the
 * conversion test, which works on bare arrays, the tests write sub-meshes into a mesh and read
 * back raw indices, triangle lists or the sub-mesh records. A refusal shows as a false return or
 * an empty list plus a log line, which MessageOf finds by position, so the log is cleared where
 * positions start again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
std::vector<uint32_t> Values(const dynamic_array<uint32_t>& list)
{
    return std::vector<uint32_t>(list.begin(), list.end());
}
} // namespace

using MeshIndicesTest = MeshTest;

TEST_F(MeshIndicesTest, SettingIndicesIsValidated)
{
    Mesh& mesh = NewMesh(10);
    // Four indices are no whole number of triangles but exactly one quad, so the same data is
    // refused first and accepted after.
    const uint16_t four[4] = {0, 1, 2, 3};
    EXPECT_FALSE(mesh.SetIndices(four, 4, 0, kPrimitiveTriangles));
    EXPECT_EQ("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
              MessageOf());
    EXPECT_TRUE(mesh.SetIndices(four, 4, 0, kPrimitiveQuads));
    EXPECT_EQ(1u, m_Log.Count());

    m_Log.Clear();
    // With 10 vertices the highest valid index is 9, so 10 is the first one out of bounds.
    const uint32_t tooFar[3] = {0, 1, 10};
    EXPECT_FALSE(mesh.SetIndices(tooFar, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
              "VertexCount: 10",
              MessageOf());
    // These indices are out of bounds as well, yet the message names the sub-mesh: that check
    // comes first.
    EXPECT_FALSE(mesh.SetIndices(tooFar, 3, 1, kPrimitiveTriangles));
    EXPECT_EQ("Failed setting triangles. Submesh index is out of bounds.", MessageOf(1));
    EXPECT_FALSE(mesh.SetIndicesComplex(nullptr, 3, 0, kPrimitiveTriangles, kIndices16Bit));
    EXPECT_EQ("failed setting triangles. triangles is NULL", MessageOf(2));
    // The refusals left the quads as they were.
    dynamic_array<uint32_t> raw;
    mesh.GetIndices(raw, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), Values(raw));

    // A 32-bit index below the vertex count is stored as its low 16 bits.
    const uint32_t wide[3] = {9, 8, 7};
    EXPECT_TRUE(mesh.SetIndices(wide, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(9, mesh.GetSubMeshBuffer16(0)[0]);
    // The lowest index used is 7, and the count spans up to the highest: 9 - 7 + 1 = 3.
    EXPECT_EQ(7u, mesh.GetSubMesh(0).firstVertex);
    EXPECT_EQ(3u, mesh.GetSubMesh(0).vertexCount);
}

TEST_F(MeshIndicesTest, RangesFollowEachOtherThroughGrowAndShrink)
{
    Mesh& mesh = NewMesh(10);
    mesh.SetSubMeshCount(2);
    const uint16_t a[6] = {0, 1, 2, 3, 4, 5}, b[3] = {7, 3, 9};
    ASSERT_TRUE(mesh.SetIndices(a, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh.SetIndices(b, 3, 1, kPrimitiveTriangles));
    // Ranges are in bytes: three 16-bit indices before it put sub-mesh 1 at byte 6.
    EXPECT_EQ(6u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(3u, mesh.GetSubMesh(1).firstVertex);
    // The count covers the whole span 3 to 9, with the unused vertices between, not just the three
    // that are referenced.
    EXPECT_EQ(7u, mesh.GetSubMesh(1).vertexCount);
    // Doubling sub-mesh 0 must push its neighbour's indices back to byte 12, and shrinking it
    // again must pull them forward to 6.
    ASSERT_TRUE(mesh.SetIndices(a, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(12u, mesh.GetSubMesh(1).firstByte);
    ASSERT_TRUE(mesh.SetIndices(a + 3, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(6u, mesh.GetSubMesh(1).firstByte);
    dynamic_array<uint32_t> all;
    mesh.GetTriangles(all);
    // Sub-mesh 1 was written once and moved twice; its 7, 3, 9 must have survived both moves.
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 7, 3, 9}), Values(all));

    // Shrinking through the raw store drops bytes at the start of the range.
    mesh.SetIndexData(0, 1, nullptr, kPrimitivePoints, kIndicesNoData);
    dynamic_array<uint32_t> raw;
    mesh.GetIndices(raw, 0);
    // Of 3, 4, 5 only the last index is left, and sub-mesh 1 follows one index, or 2 bytes, in.
    EXPECT_EQ((std::vector<uint32_t>{5}), Values(raw));
    EXPECT_EQ(2u, mesh.GetSubMesh(1).firstByte);
}

TEST_F(MeshIndicesTest, SubMeshCountCutsAndExtendsTheBuffer)
{
    Mesh& mesh = NewMesh(12);
    std::vector<uint16_t> indices(36);
    // The remainder keeps the values below the 12 vertices; otherwise SetIndices would refuse
    // them.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i % 12);
    ASSERT_TRUE(mesh.SetIndices(indices.data(), 36, 0, kPrimitiveTriangles));
    // Registered after the indices are set, so that the probe hears only what changing the
    // sub-mesh count sends.
    MeshUserProbe& user = NewUser(mesh);
    mesh.SetSubMeshCount(3, false);
    ASSERT_EQ(3u, mesh.GetSubMeshCount());
    // Added sub-meshes are empty and start at the end of the buffer, 36 * 2 = 72 bytes.
    EXPECT_EQ(72u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(72u, mesh.GetSubMesh(2).firstByte);
    EXPECT_EQ(0u, mesh.GetSubMesh(2).indexCount);
    mesh.SetSubMeshCount(1);
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    // The two sub-meshes cut off were empty, so no index is lost. Cutting sub-mesh 0 as well takes
    // its 36 with it.
    EXPECT_EQ(36u, mesh.GetTotalIndexCount());
    EXPECT_TRUE(user.m_Heard.empty());
    mesh.SetSubMeshCount(0);
    EXPECT_EQ(0u, mesh.GetTotalIndexCount());
}

TEST_F(MeshIndicesTest, TriangleListsOfEveryTopology)
{
    Mesh& mesh = NewMesh(8);
    mesh.SetSubMeshCount(4);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint16_t strip[5] = {0, 1, 2, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(quads, 8, 0, kPrimitiveQuads));
    // Quads, unlike triangles, may have a count that is no multiple of four. The three indices
    // left over after the first quad are ignored, which leaves 6 triangle indices.
    ASSERT_TRUE(mesh.SetIndices(quads, 7, 1, kPrimitiveQuads));
    ASSERT_TRUE(mesh.SetIndices(strip, 5, 2, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh.SetIndices(quads, 2, 3, kPrimitiveLines));
    dynamic_array<uint32_t> list;
    mesh.GetTriangles(list, 0);
    // A quad (a, b, c, d) is split along a-c into (a, b, c) and (a, c, d).
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), Values(list));
    mesh.GetTriangles(list, 1);
    EXPECT_EQ(6u, list.size());
    mesh.GetTriangles(list, 2);
    // The strip 0, 1, 2, 2, 3 also holds (1, 2, 2) and (2, 2, 3), which are dropped for their
    // repeated corner.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), Values(list));
    m_Log.Clear();
    mesh.GetTriangles(list, 3);
    // The list still held the strip's triangle, so a failed call has to clear it.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ("Failed getting triangles. Submesh topology is lines or points.", MessageOf());
    mesh.GetTriangles(list, 4);
    EXPECT_EQ("Failed getting triangles. Submesh index is out of bounds.", MessageOf(1));

    mesh.GetTriangles(list);
    EXPECT_EQ(12u + 6u + 3u, list.size());
    uint32_t triangle[3];
    // Triangles are counted across sub-meshes: 0 to 3 and 4 to 5 come from the quads, so 6 is the
    // strip's (0, 1, 2).
    EXPECT_TRUE(mesh.ExtractTriangle(6, triangle));
    EXPECT_EQ(0u, triangle[0]);
    EXPECT_FALSE(mesh.ExtractTriangle(7, triangle)); // exactly 21 = 3 × 7 indices

    // Counted from the index counts alone: a whole quad is two, and the strip is 5 - 2 = 3 with
    // its degenerate triangles included.
    EXPECT_EQ(4 + 2 + 3 + 1, mesh.GetPrimitiveCount());
    EXPECT_EQ(1, mesh.CalculateTriangleCount()); // quads count none, the strip one
    EXPECT_EQ((1u << kPrimitiveQuads) | (1u << kPrimitiveTriangleStrip) | (1u << kPrimitiveLines),
              mesh.GetTopologyMask());
    EXPECT_FALSE(mesh.HasTopology(kPrimitiveTriangles));
}

TEST_F(MeshIndicesTest, StripsAndQuadsBecomeTriangleListsForDrawing)
{
    dynamic_array<SubMesh> subMeshes;
    subMeshes.resize_initialized(3);
    subMeshes[0].topology = kPrimitiveTriangleStrip;
    subMeshes[0].indexCount = 6;
    subMeshes[1].topology = kPrimitiveQuads;
    // Six strip indices take 12 bytes, and four quad indices another 8, which puts the triangles
    // at byte 20.
    subMeshes[1].firstByte = 12;
    subMeshes[1].indexCount = 4;
    subMeshes[2].topology = kPrimitiveTriangles;
    subMeshes[2].firstByte = 20;
    subMeshes[2].indexCount = 3;
    dynamic_array<uint16_t> indices = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3};
    // The lists are appended behind the 13 source indices, which stay where they were, so the
    // source ranges remain valid.
    ConvertSubMeshesToTriangles(subMeshes, indices);
    // The strip's (0,1,2) and, odd m = 3, (3,2,4) turned; the two with a repeated index dropped.
    const std::vector<uint16_t> expected = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 0, 1, 2, 3, 2, 4, 5, 6, 7, 5, 7, 8};
    EXPECT_EQ(expected, std::vector<uint16_t>(indices.begin(), indices.end()));
    // 13 indices end at byte 26, and the strip's 6 list indices at 26 + 12 = 38, where the quad's
    // list begins.
    EXPECT_EQ(26u, subMeshes[0].triangleListFirstByte);
    EXPECT_EQ(6u, subMeshes[0].triangleListIndexCount);
    EXPECT_EQ(38u, subMeshes[1].triangleListFirstByte);
    EXPECT_EQ(6u, subMeshes[1].triangleListIndexCount);
    // A triangle sub-mesh can be drawn as it is, so it gets no second list.
    EXPECT_EQ(0u, subMeshes[2].triangleListIndexCount);
}

TEST_F(MeshIndicesTest, DrawRangeAndBatchingSize)
{
    Mesh& mesh = NewMesh(301);
    mesh.SetSubMeshCount(2);
    const uint16_t quad[4] = {0, 1, 2, 300};
    ASSERT_TRUE(mesh.SetIndices(quad, 4, 0, kPrimitiveQuads));
    ASSERT_TRUE(mesh.SetIndices(quad, 3, 1, kPrimitiveTriangleStrip));
    // The quad spans vertices 0 to 300, which is 301 and one more than the size accepted below.
    EXPECT_FALSE(mesh.IsSuitableSizeForDynamicBatching());
    const DrawBuffersRange quads = mesh.GetSubMeshDrawBuffersRange(0, false);
    EXPECT_EQ(kPrimitiveTriangles, quads.topology);
    // The flag acts in opposite ways: true keeps quads as quads but turns the strip into
    // triangles, and false does the reverse.
    EXPECT_EQ(kPrimitiveQuads, mesh.GetSubMeshDrawBuffersRange(0, true).topology);
    EXPECT_EQ(kPrimitiveTriangles, mesh.GetSubMeshDrawBuffersRange(1, true).topology);
    const DrawBuffersRange strip = mesh.GetSubMeshDrawBuffersRange(1, false);
    EXPECT_EQ(kPrimitiveTriangleStrip, strip.topology);
    // The strip's own indices start after the quad's four, at byte 8.
    EXPECT_EQ(8u, strip.firstIndexByte);
    EXPECT_EQ(3u, strip.indexCount);
    EXPECT_EQ(0u, strip.firstVertex);
    EXPECT_EQ(3u, strip.vertexCount);
    const uint16_t small[3] = {0, 299, 5};
    ASSERT_TRUE(mesh.SetIndices(small, 3, 0, kPrimitiveTriangles));
    // The mesh itself still has 301 vertices; what counts is the span its sub-meshes use, now 0 to
    // 299.
    EXPECT_TRUE(mesh.IsSuitableSizeForDynamicBatching()); // 300 vertices
}

TEST_F(MeshIndicesTest, RangesOutsideTheBufferAreClipped)
{
    // A stored sub-mesh range past the index buffer, or indices not below the vertex count, made the
    // vertex-range and box computations read past the buffer and the positions.
    Mesh& mesh = NewMesh(4);
    mesh.SetSubMeshCount(3);
    const uint16_t indices[6] = {2, 4000, 65535, 0, 1, 3};
    ASSERT_TRUE(mesh.SetIndices(indices + 3, 3, 0, kPrimitiveTriangles));
    // What a stored record may hold: indices never checked and ranges never matched to the buffer.
    SharedMeshData& record = mesh.GetSharedMeshDataForWriting();
    record.m_IndexBuffer.resize_initialized(12);
    // Writes 2, 4000, 65535 straight into the second half of the 12 bytes, bypassing the checks in
    // SetIndices.
    memcpy(record.m_IndexBuffer.data() + 6, indices, 6);
    record.m_SubMeshes[1].firstByte = 6;
    record.m_SubMeshes[1].indexCount = 1000; // runs past the end: only its three indices count
    record.m_SubMeshes[2].firstByte = 4096;  // wholly outside
    record.m_SubMeshes[2].indexCount = 3;
    for (uint32_t i = 1; i < 3; ++i)
    {
        mesh.UpdateSubMeshVertexRange(i);
        mesh.RecalculateSubmeshBoundsInternal(i);
    }
    // Of the three indices only 2 is below the vertex count of 4, so the range is that single
    // vertex and the box a point at its position.
    EXPECT_EQ(2u, mesh.GetSubMesh(1).firstVertex);
    EXPECT_EQ(1u, mesh.GetSubMesh(1).vertexCount);
    EXPECT_EQ(Vector3f(2, 4, -2), mesh.GetSubMesh(1).localAABB.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetSubMesh(1).localAABB.m_Extent);
    EXPECT_EQ(0u, mesh.GetSubMesh(2).vertexCount);
    EXPECT_EQ(AABB::zero, mesh.GetSubMesh(2).localAABB);
    EXPECT_EQ(nullptr, mesh.GetSubMeshBuffer16(2));
    dynamic_array<uint32_t> list;
    mesh.GetTriangles(list, 1);
    // The list is clipped to the buffer but not filtered by vertex count, so all three stored
    // indices come back.
    EXPECT_EQ(3u, list.size());
    mesh.GetTriangles(list, 2);
    EXPECT_TRUE(list.empty());
    dynamic_array<uint16_t> drawn;
    drawn.assign(reinterpret_cast<uint16_t*>(record.m_IndexBuffer.data()),
                 reinterpret_cast<uint16_t*>(record.m_IndexBuffer.data()) + 6);
    record.m_SubMeshes[1].topology = kPrimitiveQuads;
    record.m_SubMeshes[2].topology = kPrimitiveTriangleStrip;
    ConvertSubMeshesToTriangles(record.m_SubMeshes, drawn);
    EXPECT_EQ(6u, drawn.size()); // three indices make no whole quad; the strip lies outside

    // Cutting the table at a stored start far past the buffer does not grow the buffer to it.
    record.m_SubMeshes[1].firstByte = 1u << 30;
    mesh.SetSubMeshCount(1);
    // The start is limited to the buffer's size, so its six indices all remain.
    EXPECT_EQ(6u, mesh.GetTotalIndexCount());
}
