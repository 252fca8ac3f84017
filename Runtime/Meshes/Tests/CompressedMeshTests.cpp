/*
 * Exercises compressed mesh records from the packed vectors up to whole meshes. Most tests build a
 * source mesh, compress it into a record, decompress that into another mesh and compare the result
 * with the source values, allowing the rounding that the stored bit width implies. Other tests
 * alter a good record, or cut its stored bytes, and expect Decompress either to refuse it and
 * leave the target as it was or to rebuild a mesh of the stated size. The source arrays are
 * fixture members that the mesh builder appends to, so a test that builds more than one source
 * must clear them in between.
 */
#include <gtest/gtest.h>

#include "Tests/Support/AddressSpaceCeiling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

// The other tests lean on these widths: their tolerances come from the bit sizes that Compress
// takes from this table. At 20 position bits a range of 10 units is cut into 1048575 steps of
// about 0.0000095 each.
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

// Counts are in stored values, not vertices. With 12 position values there are 4 vertices, which
// need 8 normal values and 4 normal signs, 8 tangent values and 8 tangent signs, and 16 colour
// values. A channel with a count of 0 is absent and passes, but positions must still come in
// threes, so 7 is refused.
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
        // Only the counts are filled in and the vectors hold no bytes, yet some rows are expected
        // to pass, so Validate judges counts alone. Whether the bytes suffice is tested through
        // Decompress further down.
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

// The order of the vectors in the stream is part of the stored format, so moving a line in
// Transfer would make existing records unreadable. Each vector gets a different item count as a
// tag, and the tag found at each offset shows which vector was written there.
TEST(CompressedMesh, StoredOrderDiffersFromDeclaredOrder)
{
    CompressedMesh mesh;
    // The position in these two lists decides the tag: the float vectors get 1 to 5 and the
    // integer vectors 6 to 10. Weights are the third integer vector and so carry 8, which is
    // expected fifth in the stream.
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
    // Copying with memcpy reads the value at any alignment. The writer does not swap, so the bytes
    // are already in the machine's own order.
    auto at = [&](size_t offset)
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    // Vertices, UV, normals, tangents, weights, normal signs, tangent signs, colours, bone indices,
    // triangles, UV info.
    const uint32_t expected[] = {1, 2, 3, 4, 8, 6, 7, 5, 9, 10, 0x4321};
    // Each offset is the one before plus the size of the vector before: four float vectors reach
    // 80, three integer ones reach 116, the colours reach 136, two more integer ones reach 160,
    // and the 4 bytes of UV info end the record at 164.
    const size_t offsets[] = {0, 20, 40, 60, 80, 92, 104, 116, 136, 148, 160};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(expected[i], at(offsets[i])) << i;
}

namespace
{
// A mesh with every channel: positions, normals and tangents, colours, the given texture sets (by
// dimension), a skin of up to four bones and a triangle list over all vertices.
class CompressedMeshRoundTrip : public MeshTest
{
protected:
    // A multiple of 3, so the triangle list uses each vertex exactly once in 20 triangles. It is
    // also below 64, so v * 4 in the byte colours stays within 255.
    static constexpr uint32_t kVertices = 60;

    // Fills the fixture's arrays and hands them to a new mesh. The arrays are appended to, not
    // replaced: a second call without clearing them would pass the first call's values to the
    // mesh, because the set calls read from the start of each array. At most four texture sets
    // fit, the size of m_UVs.
    Mesh& MakeSource(std::vector<int> uvDimensions, bool floatColors = false)
    {
        Mesh& mesh = NewMesh();
        // The fixed seed gives the same values on each call and each run, so a failure can be
        // reproduced.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
        std::uniform_real_distribution<float> coordinate(-5.0F, 5.0F);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            m_Positions.push_back(Vector3f(coordinate(random), coordinate(random), coordinate(random)));
            // z kept away from 0 so that rebuilding it from x and y stays well conditioned
            m_Normals.push_back(UnitWithLargeZ(random, unit, v % 2 == 0));
            const Vector3f t = UnitWithLargeZ(random, unit, v % 3 == 0);
            // The sign of z changes with every third vertex and w with every fifth, so all four
            // combinations occur: vertex 0 is up with -1, 1 is down with +1, 3 is up with +1 and 5
            // is down with -1. Swapped or merged tangent signs would therefore show.
            m_Tangents.push_back(Vector4f(t.x, t.y, t.z, v % 5 == 0 ? -1.0F : 1.0F));
            m_Colors.push_back(ColorRGBA32(uint8_t(v * 4), uint8_t(255 - v), uint8_t(v * 13), uint8_t(v)));
            // Red runs from -2 to 2, which byte colours cannot hold, so a mesh given these has to
            // come back with float colours.
            m_FloatColors.push_back(ColorRGBAf(unit(random) * 2.0F, 0.5F, 0.25F, 1.0F));
        }
        mesh.SetVertices(m_Positions.data(), kVertices);
        mesh.SetNormals(m_Normals.data(), kVertices);
        mesh.SetTangents(m_Tangents.data(), kVertices);
        // Both colour arrays are filled in either case, but the mesh receives one of them, and
        // that decides the format its colour channel has after decompression.
        if (floatColors)
            mesh.SetColors(m_FloatColors.data(), kVertices);
        else
            mesh.SetColors(m_Colors.data(), kVertices);
        for (size_t k = 0; k < uvDimensions.size(); ++k)
        {
            std::vector<float>& uv = m_UVs[k];
            // The values grow with the set number: set 0 stays within 1 of zero, set 3 within 4.
            // All sets go into the one vector m_UV with one range, so the widest set fixes the
            // step for every set.
            for (uint32_t i = 0; i < kVertices * uint32_t(uvDimensions[k]); ++i)
                uv.push_back(unit(random) * float(k + 1));
            mesh.SetUv(int(k), uv.data(), uvDimensions[k], kVertices);
        }
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            BoneInfluence influence;
            // Vertices take one to four bones in turn. Each bone but the last takes 0.6 of what is
            // left and the last takes the rest, so four bones get 0.6, 0.24, 0.096 and 0.064,
            // which add up to 1. The bone indices are 7 apart modulo 23, so no vertex names the
            // same bone twice.
            const int bones = 1 + int(v % 4);
            float left = 1.0F;
            for (int j = 0; j < bones; ++j)
            {
                influence.weight[j] = j + 1 == bones ? left : left * 0.6F;
                left -= influence.weight[j];
                influence.boneIndex[j] = int32_t((v + j * 7) % 23);
            }
            m_Skin.push_back(influence);
        }
        EXPECT_TRUE(mesh.SetBoneWeights(m_Skin.data(), kVertices));
        std::vector<uint16_t> indices;
        // The second and third corners are exchanged, so the indices are not simply 0, 1, 2 and a
        // decoder that made up a running sequence would be noticed.
        for (uint32_t i = 0; i + 2 < kVertices; i += 3)
            indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 2), uint16_t(i + 1)});
        EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        return mesh;
    }

    // Because x and y stay within 0.6, the sum of their squares is at most 0.72. The square root
    // therefore never gets a negative number and z is at least about 0.53 in size.
    static Vector3f UnitWithLargeZ(std::mt19937& random, std::uniform_real_distribution<float>& unit, bool up)
    {
        const float x = unit(random) * 0.6F, y = unit(random) * 0.6F;
        const float z = std::sqrt(1.0F - x * x - y * y);
        return Vector3f(x, y, up ? z : -z);
    }

    // These keep the exact input values, against which the tests compare what was decoded.
    // Comparing with them instead of with the source mesh also covers the way into that mesh.
    std::vector<Vector3f> m_Positions, m_Normals;
    std::vector<Vector4f> m_Tangents;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<ColorRGBAf> m_FloatColors;
    std::vector<float> m_UVs[4];
    std::vector<BoneInfluence> m_Skin;
};

// What a test compares of a mesh to see that it was left alone.
struct MeshSnapshot
{
    // Copies the index bytes and positions out of the mesh, so a later Decompress into the same
    // mesh cannot change the snapshot. Of the skin only the size is kept, and of channels other
    // than positions only whether they are present.
    explicit MeshSnapshot(const Mesh& mesh)
        : vertexCount(mesh.GetVertexCount()), channels(mesh.GetAvailableChannels()),
          indices(mesh.GetSharedMeshData().m_IndexBuffer.begin(), mesh.GetSharedMeshData().m_IndexBuffer.end()),
          skinSize(mesh.GetSharedMeshData().m_Skinning.m_Skin.size())
    {
        positions.resize(vertexCount);
        mesh.ExtractVertexArray(positions.data());
    }
    // The vertex counts are compared first, and && stops at a difference, so memcmp never reads
    // past the shorter array. Positions are compared bit by bit at 12 bytes each, three floats,
    // since an untouched mesh must match exactly.
    bool operator==(const MeshSnapshot& o) const
    {
        return vertexCount == o.vertexCount && channels == o.channels && indices == o.indices &&
               skinSize == o.skinSize && memcmp(positions.data(), o.positions.data(), positions.size() * 12) == 0;
    }

    uint32_t vertexCount;
    uint32_t channels;
    std::vector<uint8_t> indices;
    size_t skinSize;
    std::vector<Vector3f> positions;
};

// The distance between two neighbouring packed values, used as the unit of the tolerances. A width
// of 0 would divide by 2^0 - 1 = 0 and is answered with 0 instead. The shift is done in 64 bits so
// that a width of 32 does not overflow.
float Step(const PackedFloatVector& v)
{
    return v.m_BitSize == 0 ? 0.0F : v.m_Range / float((uint64_t(1) << v.m_BitSize) - 1);
}
} // namespace

TEST_F(CompressedMeshRoundTrip, EveryChannelComesBackWithinItsStep)
{
    for (const std::vector<int>& sets :
         {std::vector<int>{2, 2}, std::vector<int>{2, 3, 4}, std::vector<int>{4, 1, 2, 3}})
    {
        // MakeSource appends, so without this the second round would compare against, and build
        // from, the values of the first.
        m_Positions.clear(), m_Normals.clear(), m_Tangents.clear(), m_Colors.clear(), m_FloatColors.clear();
        m_Skin.clear();
        for (std::vector<float>& uv : m_UVs)
            uv.clear();
        const Mesh& source = MakeSource(sets);
        CompressedMesh record;
        record.Compress(source, CompressedMesh::GetQuality(kMeshCompressionLow));
        EXPECT_EQ(20, record.m_Vertices.m_BitSize);
        // The target starts with three vertices, so the 60 found afterwards must have come from
        // the record.
        Mesh& target = NewMesh(3);
        ASSERT_TRUE(record.Decompress(target));
        ASSERT_EQ(0U, m_Log.Count()) << m_Log.Text();
        ASSERT_EQ(kVertices, target.GetVertexCount());
        ASSERT_EQ(source.GetAvailableChannels(), target.GetAvailableChannels());

        std::vector<Vector3f> positions(kVertices), normals(kVertices);
        std::vector<Vector4f> tangents(kVertices);
        std::vector<ColorRGBA32> colors(kVertices);
        target.ExtractVertexArray(positions.data());
        target.ExtractNormalArray(normals.data());
        target.ExtractTangentArray(tangents.data());
        target.ExtractColorArray(colors.data());
        EXPECT_EQ(kChannelFormatColor, target.GetVertexData().GetChannel(kShaderChannelColor).format);
        // Rounding to the nearest step is off by at most half a step, which is the tolerance for
        // positions, x and y of normals, and texture values. The added 1e-6 covers the float
        // arithmetic of packing and unpacking.
        const float positionStep = Step(record.m_Vertices), normalStep = Step(record.m_Normals);
        // Coordinates lie between -5 and 5, so the range is at most 10. A larger step would mean
        // that the range or the width was not taken from the data and the quality table.
        EXPECT_LE(positionStep, 10.0F / float((1 << 20) - 1));
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m_Positions[v][c], positions[v][c], positionStep * 0.5F + 1e-6F) << v;
            EXPECT_NEAR(m_Normals[v].x, normals[v].x, normalStep * 0.5F + 1e-6F) << v;
            EXPECT_NEAR(m_Normals[v].y, normals[v].y, normalStep * 0.5F + 1e-6F) << v;
            // The z value is rebuilt from x and y and takes over their errors. With 8 bits over a
            // range of up to 1.2, half a step is about 0.0024, which moves z by about 0.005 at
            // most. A lost sign would move it by more than 1, so 0.05 tells the two apart.
            EXPECT_NEAR(m_Normals[v].z, normals[v].z, 0.05F) << v;
            EXPECT_NEAR(m_Tangents[v].z, tangents[v].z, 0.05F) << v;
            EXPECT_EQ(m_Tangents[v].w, tangents[v].w) << v;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int(m_Colors[v][c]), int(colors[v][c]), 1) << v;
        }
        for (size_t k = 0; k < sets.size(); ++k)
        {
            const int dimension = sets[k];
            EXPECT_EQ(dimension, target.GetVertexData().GetChannel(kShaderChannelTexCoord0 + int(k)).dimension);
            std::vector<float> uv(kVertices * dimension);
            target.ExtractUvArray(int(k), uv.data(), dimension);
            for (size_t i = 0; i < uv.size(); ++i)
                EXPECT_NEAR(m_UVs[k][i], uv[i], Step(record.m_UV) * 0.5F + 1e-6F) << k << " " << i;
        }

        const SharedMeshData& decoded = target.GetSharedMeshData();
        // Indices must come back exactly, unlike the packed floats. This form of std::equal is
        // given both ends and so also fails when the lengths differ.
        EXPECT_TRUE(std::equal(decoded.m_IndexBuffer.begin(), decoded.m_IndexBuffer.end(),
                               source.GetSharedMeshData().m_IndexBuffer.begin(),
                               source.GetSharedMeshData().m_IndexBuffer.end()));
        ASSERT_EQ(kVertices, decoded.m_Skinning.m_Skin.size());
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            const BoneInfluence& in = m_Skin[v];
            const BoneInfluence& out = decoded.m_Skinning.m_Skin[v];
            float sum = 0.0F;
            for (int j = 0; j < 4; ++j)
            {
                // For the weights 0.6, 0.24, 0.096 and 0.064 the stored values are 18, 7 and 2,
                // and the fourth bone gets the remaining 4 of 31, about 0.129. That is 0.065 too
                // much, inside the tolerance of 4/31.
                sum += out.weight[j];
                // Truncation losses (under one step per weight) go to the last stored weight.
                EXPECT_NEAR(in.weight[j], out.weight[j], 4.0F / 31.0F) << v << " " << j;
                // A weight below one step is truncated to 0 and need not keep its bone. The
                // smallest weight MakeSource writes is 0.064, twice the step of about 0.032, so
                // every bone it assigns is compared.
                if (in.weight[j] >= 1.0F / 31.0F)
                {
                    EXPECT_EQ(in.boneIndex[j], out.boneIndex[j]) << v << " " << j;
                }
            }
            EXPECT_NEAR(1.0F, sum, 1e-5F) << v;
        }
    }
}

TEST_F(CompressedMeshRoundTrip, ColoursOutsideUnitRangeComeBackAsFloats)
{
    const Mesh& source = MakeSource({2}, true);
    CompressedMesh record;
    record.Compress(source, CompressedMesh::GetQuality(kMeshCompressionLow));
    Mesh& target = NewMesh();
    ASSERT_TRUE(record.Decompress(target));
    EXPECT_EQ(kChannelFormatFloat, target.GetVertexData().GetChannel(kShaderChannelColor).format);
    std::vector<ColorRGBAf> colors(kVertices);
    target.ExtractColorArray(colors.data());
    // Red is the component that varies and leaves the unit range; the others are the same for all
    // vertices.
    for (uint32_t v = 0; v < kVertices; ++v)
        EXPECT_NEAR(m_FloatColors[v].r, colors[v].r, Step(record.m_FloatColors) * 0.5F + 1e-6F) << v;
}

// A mesh that already holds vertices keeps its block when the record asks for the same layout and is
// laid out again otherwise: either way every channel ends up as a fresh mesh's.
TEST_F(CompressedMeshRoundTrip, DecompressingOverEarlierVerticesGivesWhatAFreshMeshGets)
{
    struct Source
    {
        std::vector<int> sets;
        bool floatColors;
    };
    // The same channels in other formats or dimensions, and other channels.
    const Source sources[] = {{{2, 2}, false}, {{2, 2}, true}, {{3, 2}, false}, {{2, 3, 4}, false}};
    // Each record is compressed once and then decompressed many times, both as the earlier and as
    // the later one.
    std::vector<CompressedMesh> records;
    for (const Source& source : sources)
    {
        m_Positions.clear(), m_Normals.clear(), m_Tangents.clear(), m_Colors.clear(), m_FloatColors.clear();
        m_Skin.clear();
        for (std::vector<float>& uv : m_UVs)
            uv.clear();
        records.emplace_back();
        records.back().Compress(MakeSource(source.sets, source.floatColors),
                                CompressedMesh::GetQuality(kMeshCompressionLow));
    }
    // Gathers the bytes of one channel vertex by vertex and skips whatever lies between them. Two
    // meshes can then be compared even if offset or stride differ. An absent channel has a null
    // pointer and gives an empty list, which equals another absent channel.
    auto channelBytes = [](const Mesh& mesh, int channel)
    {
        const VertexData& data = mesh.GetVertexData();
        const ChannelInfo& info = data.GetChannel(channel);
        std::vector<uint8_t> bytes;
        const uint8_t* at = data.GetChannelDataPtr(ShaderChannel(channel));
        for (uint32_t v = 0; at != nullptr && v < data.GetVertexCount(); ++v)
            bytes.insert(bytes.end(), at + v * data.GetChannelStride(ShaderChannel(channel)),
                         at + v * data.GetChannelStride(ShaderChannel(channel)) + info.CalcSize());
        return bytes;
    };
    // All 16 ordered pairs are tried, a record with itself included, because the layout left by
    // the earlier record decides whether the later one can keep the vertex block.
    for (size_t earlier = 0; earlier < records.size(); ++earlier)
    {
        for (size_t later = 0; later < records.size(); ++later)
        {
            Mesh& fresh = NewMesh();
            ASSERT_TRUE(records[later].Decompress(fresh));
            Mesh& reused = NewMesh();
            ASSERT_TRUE(records[earlier].Decompress(reused));
            // Twice, so that the second time the mesh holds the layout of the same record.
            for (int pass = 0; pass < 2; ++pass)
            {
                ASSERT_TRUE(records[later].Decompress(reused));
                ASSERT_EQ(fresh.GetVertexCount(), reused.GetVertexCount());
                ASSERT_EQ(fresh.GetAvailableChannels(), reused.GetAvailableChannels());
                for (int c = 0; c < kShaderChannelCount; ++c)
                {
                    const ChannelInfo& a = fresh.GetVertexData().GetChannel(c);
                    const ChannelInfo& b = reused.GetVertexData().GetChannel(c);
                    EXPECT_EQ(a.format, b.format) << earlier << " " << later << " channel " << c;
                    EXPECT_EQ(a.dimension, b.dimension) << earlier << " " << later << " channel " << c;
                    // A channel has to end within the stride of its stream. An offset kept from
                    // the earlier layout could otherwise reach into the next vertex.
                    EXPECT_LE(b.offset + b.CalcSize(), reused.GetVertexData().GetStream(b.stream).stride);
                    // Equality is exact here, with no tolerance, because both meshes were decoded
                    // from the same record and the rounding is the same.
                    EXPECT_EQ(channelBytes(fresh, c), channelBytes(reused, c))
                        << earlier << " " << later << " channel " << c;
                }
                EXPECT_TRUE(std::equal(
                    fresh.GetSharedMeshData().m_IndexBuffer.begin(), fresh.GetSharedMeshData().m_IndexBuffer.end(),
                    reused.GetSharedMeshData().m_IndexBuffer.begin(), reused.GetSharedMeshData().m_IndexBuffer.end()));
                EXPECT_EQ(0, memcmp(fresh.GetSharedMeshData().m_Skinning.m_Skin.data(),
                                    reused.GetSharedMeshData().m_Skinning.m_Skin.data(),
                                    kVertices * sizeof(BoneInfluence)));
            }
        }
    }
}

// A description of 0 means that the record does not say which sets it has, and Decompress then
// assumes two sets of two dimensions, as far as the values last. The check that Compress itself
// writes a nonzero description shows that zeroing it below really changes the record.
TEST_F(CompressedMeshRoundTrip, RecordWithoutSetDescriptionHoldsTwoSetsOfTwo)
{
    const Mesh& source = MakeSource({2, 2});
    CompressedMesh record;
    record.Compress(source, CompressedMesh::GetQuality(kMeshCompressionMed));
    ASSERT_EQ(0x55U, record.m_UVInfo);
    for (bool bothSets : {true, false})
    {
        record.m_UVInfo = 0;
        // Two sets of two for 60 vertices are 240 values; 120 are enough for the first set alone,
        // so the second is left out. The cut is not undone, which is why the loop runs the full
        // case first.
        if (!bothSets)
            record.m_UV.m_NumItems = 2 * kVertices; // the second set's values are then ignored
        Mesh& target = NewMesh();
        ASSERT_TRUE(record.Decompress(target));
        EXPECT_EQ(bothSets ? 0x18U : 0x08U, target.GetAvailableChannels() & kShaderChannelTexCoordsMask);
        std::vector<float> uv(kVertices * 2);
        // With both sets present the second is read, as it is the one whose start depends on the
        // size of the first.
        target.ExtractUvArray(bothSets ? 1 : 0, uv.data(), 2);
        const std::vector<float>& expected = m_UVs[bothSets ? 1 : 0];
        for (size_t i = 0; i < uv.size(); ++i)
            EXPECT_NEAR(expected[i], uv[i], Step(record.m_UV) * 0.5F + 1e-6F) << i;
    }
}

// Weights are truncated to 31sts, and a vertex ends when its weights reach 31 or three are stored.
// So 0.5, 0.3, 0.2 and 0.0001 give 15, 9 and 6; the sum is 30, so a fourth bone index follows and
// its weight is the missing 1/31. For 0.7, 0.2 and 0.1 the last is stored as 4, not 3, which
// completes 31 and needs no fourth bone.
TEST_F(MeshTest, CompressedWeightsAreStoredInThirtyFirsts)
{
    struct Case
    {
        BoneInfluence influence;
        // The first two lists are the integers expected in the record, while decodedLast is the
        // fourth weight after decompression, which is not stored but worked out from the other
        // three.
        std::vector<uint32_t> weights, bones;
        float decodedLast;
    } cases[] = {
        {{{1.0F, 0, 0, 0}, {5, 0, 0, 0}}, {31}, {5}, 0.0F},
        {{{0.5F, 0.3F, 0.2F, 0.0001F}, {1, 2, 3, 4}}, {15, 9, 6}, {1, 2, 3, 4}, 1.0F / 31.0F},
        {{{0.5F, 0.5F, 0, 0}, {8, 9, 0, 0}}, {15, 16}, {8, 9}, 0.0F},
        {{{0.7F, 0.2F, 0.1F, 0}, {3, 1, 2, 0}}, {21, 6, 4}, {3, 1, 2}, 0.0F},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = NewMesh(1);
        ASSERT_TRUE(mesh.SetBoneWeights(&c.influence, 1));
        CompressedMesh record;
        record.Compress(mesh, CompressedMesh::GetQuality(kMeshCompressionHigh));
        std::vector<uint32_t> weights(record.m_Weights.m_NumItems), bones(record.m_BoneIndices.m_NumItems);
        ASSERT_TRUE(record.m_Weights.UnpackInts(weights.data()));
        ASSERT_TRUE(record.m_BoneIndices.UnpackInts(bones.data()));
        EXPECT_EQ(c.weights, weights);
        EXPECT_EQ(c.bones, bones);
        Mesh& target = NewMesh();
        ASSERT_TRUE(record.Decompress(target));
        EXPECT_FLOAT_EQ(c.decodedLast, target.GetSharedMeshData().m_Skinning.m_Skin[0].weight[3]);
    }
}

// An empty record is valid and not corrupt: Decompress returns true, logs nothing and clears
// vertices, channels and indices. A refused record, in contrast, leaves the mesh alone.
TEST_F(MeshTest, EmptyCompressedRecordEmptiesTheMesh)
{
    Mesh& mesh = NewMesh(6);
    const uint16_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(CompressedMesh().Decompress(mesh));
    EXPECT_EQ(0U, mesh.GetVertexCount());
    EXPECT_EQ(0U, mesh.GetAvailableChannels());
    EXPECT_EQ(0U, mesh.GetTotalIndexCount());
    EXPECT_EQ(0U, m_Log.Count());
}

// The squares of 0.9 and 0.9 add up to 1.62, so z would be the root of a negative number. The
// decoder divides both by the root of 1.62, about 1.273, which gives 0.7071 each, and sets z to
// exactly 0.
TEST_F(MeshTest, PackedNormalOutsideUnitCircleIsPushedOntoIt)
{
    CompressedMesh record;
    const float position[] = {1, 2, 3}, normal[] = {0.9F, 0.9F};
    const uint32_t sign = 1;
    record.m_Vertices.PackFloats(position, 3, 12, 1, 20, false);
    record.m_Normals.PackFloats(normal, 2, 8, 1, 8, false);
    // One vertex with a normal needs two normal values and one sign, or the counts would not agree
    // and the record would be refused before the normal is decoded.
    record.m_NormalSigns.PackInts(&sign, 1);
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(record.Decompress(mesh));
    Vector3f decoded;
    mesh.ExtractNormalArray(&decoded);
    EXPECT_NEAR(std::sqrt(0.5F), decoded.x, 1e-6F);
    EXPECT_NEAR(std::sqrt(0.5F), decoded.y, 1e-6F);
    EXPECT_EQ(0.0F, decoded.z);
}

TEST_F(CompressedMeshRoundTrip, CorruptRecordLeavesTheMeshUnchanged)
{
    // A texture set past the end of m_UV, a bone-index cursor past m_BoneIndices or a weight walk past
    // the vertex count wrote outside the mesh's arrays.
    const Mesh& source = MakeSource({2, 2});
    CompressedMesh sound;
    sound.Compress(source, CompressedMesh::GetQuality(kMeshCompressionLow));
    // Each entry spoils a fresh copy of the sound record in one respect. Three texture values, for
    // example, are far fewer than the 120 that one set of two needs for 60 vertices, and four
    // times the indices have bytes for only a quarter of them.
    struct Case
    {
        const char* name;
        std::function<void(CompressedMesh&)> spoil;
    } cases[] = {
        {"positions not in threes", [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 7; }},
        {"texture set past m_UV", [](CompressedMesh& r) { r.m_UVInfo = 0x57; }},
        {"old record with too few texture values", [](CompressedMesh& r) { r.m_UVInfo = 0, r.m_UV.m_NumItems = 3; }},
        {"bone indices run out", [](CompressedMesh& r) { r.m_BoneIndices.m_NumItems -= 1; }},
        {"weights past the last vertex",
         [](CompressedMesh& r)
         {
             // A weight of 31 finishes a vertex at once, so each stored weight stands for one
             // vertex. The sound record has 135 weights, which makes 139 vertices against the
             // mesh's 60. Both lists are built before the first PackInts, since that call changes
             // the count they are sized from.
             std::vector<uint32_t> w(r.m_Weights.m_NumItems + 4, 31), b(r.m_Weights.m_NumItems + 4, 0);
             r.m_Weights.PackInts(w.data(), int(w.size()));
             r.m_BoneIndices.PackInts(b.data(), int(b.size()));
         }},
        {"position bytes short", [](CompressedMesh& r) { r.m_Vertices.m_Data.pop_back(); }},
        {"width above 32", [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 40; }},
        {"index bytes short", [](CompressedMesh& r) { r.m_Triangles.m_NumItems *= 4; }},
        {"normal signs short", [](CompressedMesh& r) { r.m_NormalSigns.m_Data.clear(); }},
        // Indices past the vertex count were decoded into the mesh.
        {"index past the vertex count",
         [](CompressedMesh& r)
         {
             // The 180 position values make 60 vertices, so this index is 60, the first one past
             // the last valid index 59.
             const uint32_t indices[] = {0, 1, r.m_Vertices.m_NumItems / 3};
             r.m_Triangles.PackInts(indices, 3);
         }},
    };
    for (const Case& c : cases)
    {
        CompressedMesh record = sound;
        c.spoil(record);
        Mesh& target = NewMesh(5);
        const uint16_t triangle[] = {4, 3, 2};
        ASSERT_TRUE(target.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        const MeshSnapshot before(target);
        // Cleared after the target is set up, so that the single message counted below can only
        // come from Decompress.
        m_Log.Clear();
        EXPECT_FALSE(record.Decompress(target)) << c.name;
        EXPECT_EQ(1U, m_Log.Count()) << c.name;
        // MessageOf is called only if something was logged; with an empty log the comparison fails
        // against an empty text instead.
        EXPECT_EQ("Corrupt compressed mesh", m_Log.Count() != 0 ? MessageOf() : "") << c.name;
        EXPECT_TRUE(before == MeshSnapshot(target)) << c.name;
    }
}

// The first two claims are small in memory: 70000 positions take 840000 bytes and 2^24 16-bit
// indices take 32 MiB, so they would fit under the ceiling and must be refused by their count. The
// last two would need about 3 and 4 GiB.
TEST_F(CompressedMeshRoundTrip, StreamsOfNoWidthCannotClaimMoreThanAMeshHolds)
{
    // A vector of width 0 stores no bytes, so its byte check let a few bytes of record claim billions
    // of vertices or indices, and the decoder allocated for all of them.
    const Mesh& source = MakeSource({2, 2});
    CompressedMesh sound;
    sound.Compress(source, CompressedMesh::GetQuality(kMeshCompressionLow));
    struct Case
    {
        const char* name;
        std::function<void(CompressedMesh&)> spoil;
    } cases[] = {
        // Claims small enough to be had under the ceiling: decoded as if sound before.
        {"70000 vertices", [](CompressedMesh& r) { r.m_Vertices.m_BitSize = 0, r.m_Vertices.m_NumItems = 3 * 70000; }},
        {"16M indices", [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 0, r.m_Triangles.m_NumItems = 1u << 24; }},
        // Claims past any address space.
        {"billions of vertices",
         [](CompressedMesh& r) { r.m_Vertices.m_BitSize = 0, r.m_Vertices.m_NumItems = 3u << 28; }},
        {"billions of indices",
         [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 0, r.m_Triangles.m_NumItems = 0x7FFFFFFF; }},
    };
    for (const Case& c : cases)
    {
        CompressedMesh record = sound;
        c.spoil(record);
        // Under a 256 MiB ceiling an allocation sized from the claim fails (or aborts) instead.
        const int status = RunUnderAddressSpaceCeiling(size_t(256) << 20,
                                                       [&]
                                                       {
                                                           // The target is made and filled inside the limited
                                                           // run. Accepting the record returns 1, so the
                                                           // expected 0 means that Decompress refused it and
                                                           // did so without a large allocation.
                                                           Mesh& target = NewMesh(5);
                                                           return record.Decompress(target) ? 1 : 0;
                                                       });
        EXPECT_EQ(0, status) << c.name;
    }
}

namespace
{
// Writes a record to memory, with the byte order swapped if kSwap is set. The record is not const
// because the same Transfer serves reading and writing. EXPECT is used since the ASSERT macros
// only work in functions that return void.
template<bool kSwap>
std::vector<uint8_t> WriteRecord(CompressedMesh& record)
{
    MemoryBlockWriter cacher(16);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    record.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return cacher.Bytes();
}

// Returns false if the reader ran past the end of the bytes. The record then still holds whatever
// was read up to there, which the test of cut records relies on.
template<bool kSwap>
bool ReadRecord(CompressedMesh& record, const std::vector<uint8_t>& bytes)
{
    MemoryBlockSource source(bytes, 16);
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    record.Transfer(reader);
    return !reader.GetCachedReader().HasOutOfBoundsError();
}

// Compares two ways to a mesh: directly from the record, and from the same record after writing
// and reading it. Writing the reread record again must give the same bytes, which also covers
// fields that do not show in the mesh.
template<bool kSwap>
void ExpectStoredRecordRebuildsTheSameMesh(CompressedMesh& record, Mesh& direct, Mesh& stored)
{
    const std::vector<uint8_t> bytes = WriteRecord<kSwap>(record);
    CompressedMesh read;
    ASSERT_TRUE(ReadRecord<kSwap>(read, bytes));
    EXPECT_EQ(bytes, WriteRecord<kSwap>(read));
    ASSERT_TRUE(record.Decompress(direct));
    ASSERT_TRUE(read.Decompress(stored));
    const VertexData& a = direct.GetVertexData();
    const VertexData& b = stored.GetVertexData();
    // The sizes must agree before memcmp may run over both blocks. The snapshot afterwards adds
    // what the vertex block does not contain, the indices and the size of the skin.
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(0, memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize()));
    EXPECT_TRUE(MeshSnapshot(direct) == MeshSnapshot(stored));
}
} // namespace

TEST_F(CompressedMeshRoundTrip, StoredRecordRebuildsTheSameMeshInBothByteOrders)
{
    const Mesh& source = MakeSource({2, 3});
    CompressedMesh record;
    record.Compress(source, CompressedMesh::GetQuality(kMeshCompressionHigh));
    ExpectStoredRecordRebuildsTheSameMesh<false>(record, NewMesh(), NewMesh());
    ExpectStoredRecordRebuildsTheSameMesh<true>(record, NewMesh(), NewMesh());
}

TEST_F(CompressedMeshRoundTrip, CutStoredRecordNeverWritesOutsideTheMesh)
{
    // Records cut anywhere (and so with vectors whose counts and bytes disagree) must either rebuild
    // a mesh of the stated size or be refused with the mesh untouched.
    const Mesh& source = MakeSource({2, 2});
    CompressedMesh record;
    record.Compress(source, CompressedMesh::GetQuality(kMeshCompressionLow));
    const std::vector<uint8_t> bytes = WriteRecord<false>(record);
    // A step of 5 bytes moves the cut through all four positions within a 4-byte field: 0, 5, 10
    // and 15 leave remainders 0, 1, 2 and 3. The first cut leaves no bytes at all.
    for (size_t cut = 0; cut < bytes.size(); cut += 5)
    {
        CompressedMesh read;
        // The result is ignored on purpose: whatever the reader managed to fill in is passed on,
        // and Decompress has to judge it by itself.
        ReadRecord<false>(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        Mesh& target = NewMesh(4);
        const MeshSnapshot before(target);
        m_Log.Clear();
        // Either outcome is accepted for a given cut, but each has its own condition. An accepted
        // record must give the vertex count it states, a refused one must leave the mesh as it was
        // and log the message.
        if (read.Decompress(target))
            EXPECT_EQ(read.m_Vertices.m_NumItems / 3, target.GetVertexCount()) << cut;
        else
        {
            EXPECT_TRUE(before == MeshSnapshot(target)) << cut;
            EXPECT_EQ("Corrupt compressed mesh", MessageOf()) << cut;
        }
    }
}
