#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

TEST(CompressedMesh, QualityTable)
{
    const CompressedMeshQuality low = CompressedMesh::GetQuality(kMeshCompressionLow);
    EXPECT_EQ(20, low.positionBits);
    EXPECT_EQ(8, low.normalBits);
    EXPECT_EQ(16, low.uvBits);
    EXPECT_EQ(8, low.colorBits);
    const CompressedMeshQuality high = CompressedMesh::GetQuality(kMeshCompressionHigh);
    EXPECT_EQ(10, high.positionBits);
    EXPECT_EQ(4, high.colorBits);
    EXPECT_EQ(10, CompressedMesh::GetQuality(kMeshCompressionMed).uvBits);
    EXPECT_EQ(-1, CompressedMesh::GetQuality(kMeshCompressionOff).normalBits);
}

TEST(CompressedMesh, ValidateChecksPerVertexCounts)
{
    struct Case
    {
        uint32_t vertices, normals, normalSigns, tangents, tangentSigns, colors;
        bool valid;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, true},    {12, 8, 4, 8, 8, 16, true}, {7, 0, 0, 0, 0, 0, false},
        {12, 8, 3, 0, 0, 0, false},  {12, 6, 4, 0, 0, 0, false}, {12, 0, 0, 8, 4, 0, false},
        {12, 0, 0, 0, 0, 12, false}, {12, 0, 5, 0, 9, 0, true}, // signs alone are not checked
        {0, 0, 0, 0, 0, 4, false},
    };
    for (const Case& c : cases)
    {
        CompressedMesh mesh;
        mesh.m_Vertices.m_NumItems = c.vertices;
        mesh.m_Normals.m_NumItems = c.normals;
        mesh.m_NormalSigns.m_NumItems = c.normalSigns;
        mesh.m_Tangents.m_NumItems = c.tangents;
        mesh.m_TangentSigns.m_NumItems = c.tangentSigns;
        mesh.m_FloatColors.m_NumItems = c.colors;
        EXPECT_EQ(c.valid, mesh.Validate()) << c.vertices << " " << c.normals << " " << c.tangents << " " << c.colors;
    }
}

TEST(CompressedMesh, StoredOrderDiffersFromDeclaredOrder)
{
    CompressedMesh mesh;
    PackedFloatVector* floats[] = {&mesh.m_Vertices, &mesh.m_UV, &mesh.m_Normals, &mesh.m_Tangents,
                                   &mesh.m_FloatColors};
    PackedIntVector* ints[] = {&mesh.m_NormalSigns, &mesh.m_TangentSigns, &mesh.m_Weights, &mesh.m_BoneIndices,
                               &mesh.m_Triangles};
    uint32_t tag = 1;
    for (PackedFloatVector* v : floats)
        v->m_NumItems = tag++;
    for (PackedIntVector* v : ints)
        v->m_NumItems = tag++;
    mesh.m_UVInfo = 0x4321;

    MemoryBlockWriter cacher(16);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    mesh.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    const std::vector<uint8_t> bytes = cacher.Bytes();
    ASSERT_EQ(164U, bytes.size()); // empty float vectors take 20 bytes, empty integer ones 12
    auto at = [&](size_t offset)
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    // Vertices, UV, normals, tangents, weights, normal signs, tangent signs, colours, bone indices,
    // triangles, UV info.
    const uint32_t expected[] = {1, 2, 3, 4, 8, 6, 7, 5, 9, 10, 0x4321};
    const size_t offsets[] = {0, 20, 40, 60, 80, 92, 104, 116, 136, 148, 160};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(expected[i], at(offsets[i])) << i;
}
