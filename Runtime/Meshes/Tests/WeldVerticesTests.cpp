// The two vertex welders: tolerance clusters numbered by their lowest vertex, and the exact in-place
// welder with its 16-bit limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Meshes/WeldVertices.h"

namespace
{
// The channel points into the vector instead of owning a copy, so the vector has to outlive the
// WeldVertices call and must not be resized in between.
WeldVerticesInput::Channel WeldFloatChannel(const std::vector<float>& values, uint64_t components, float tolerance)
{
    WeldVerticesInput::Channel channel;
    channel.format = kChannelFormatFloat;
    channel.componentCount = components;
    channel.data = values.data();
    // The stride is in bytes and the floats are tightly packed, so a three-component channel steps
    // 12 bytes per vertex.
    channel.stride = components * 4;
    channel.tolerance = tolerance;
    return channel;
}

// Copies the engine array into a std::vector so that EXPECT_EQ can compare it with the expected
// list and print both on failure.
std::vector<uint32_t> WeldArray(const dynamic_array<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}
} // namespace

TEST(WeldVertices, ClustersAreFoundWithinTheToleranceAndNumberedByTheirLowestVertex)
{
    struct Case
    {
        const char* name;
        std::vector<float> positions;
        std::vector<float> normals; // empty: positions only
        float tolerance;
        // unique lists the old numbers of the kept vertices in rising order, and remap gives each
        // old vertex its position in that list. In the first case vertices 0, 2 and 3 share the
        // origin while vertex 1 stands at (5, 5, 5), so unique is {0, 1} and remap is {0, 1, 0,
        // 0}.
        std::vector<uint32_t> unique, remap;
    } cases[] = {
        {"three at one place", {0, 0, 0, 5, 5, 5, 0, 0, 0, 0, 0, 0}, {}, 0, {0, 1}, {0, 1, 0, 0}},
        // Vertex 2 sorts first (its key is lowest) but its cluster is numbered by vertex 1.
        {"lowest vertex names the cluster", {4, 4, 4, 1, 0, 0, -3, 0, 0, 1, 0, 0}, {}, 0, {0, 1, 2}, {0, 1, 2, 1}},
        {"distance 0.01 within 0.02", {0, 0, 0, 0.01F, 0, 0}, {}, 0.02F, {0}, {0, 0}},
        {"distance 0.01 beyond 0.005", {0, 0, 0, 0.01F, 0, 0}, {}, 0.005F, {0, 1}, {0, 1}},
        {"normals 0.5 apart stay apart", {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0.5F, 1, 0}, 0.02F, {0, 1}, {0, 1}},
        {"normals within the tolerance merge", {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0.01F, 1, 0}, 0.02F, {0}, {0, 0}},
        {"no duplicates keeps the order", {3, 0, 0, 2, 0, 0, 1, 0, 0}, {}, 0.1F, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WeldVerticesInput input;
        input.vertexCount = c.positions.size() / 3;
        // Positions have to go in first, because the welder insists on a three-float first
        // channel. Normals follow with the same tolerance, and a difference in either channel
        // keeps vertices apart: equal positions with normals 0.5 apart stay two vertices at
        // tolerance 0.02.
        input.channels.push_back(WeldFloatChannel(c.positions, 3, c.tolerance));
        if (!c.normals.empty())
            input.channels.push_back(WeldFloatChannel(c.normals, 3, c.tolerance));
        WeldVerticesOutput output;
        WeldVertices(input, output);
        EXPECT_EQ(c.unique, WeldArray(output.uniqueVertices));
        EXPECT_EQ(c.remap, WeldArray(output.remap));
    }
}

using WeldVerticesTest = MeshTest;

// Runs the overload that takes its channels from mesh vertex data. Vertices 0 to 2 are identical
// and vertex 3 differs by position, so a further split among the first three can come only from
// the extra words.
TEST_F(WeldVerticesTest, MeshVertexDataWithAnExtraChannel)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[4] = {Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(0, 0, 0)};
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    struct Case
    {
        const char* name;
        // One word per vertex, compared along with the mesh channels. With {7, 8, 7, 7} vertex 1
        // leaves the group of 0 and 2, and vertex 3 becomes the third kept vertex, hence remap {0,
        // 1, 0, 2}. Three words for four vertices do not match the vertex count, and the result
        // equals that of no extra at all.
        std::vector<uint32_t> extra;
        std::vector<uint32_t> unique, remap;
    } cases[] = {
        {"no extra", {}, {0, 3}, {0, 0, 0, 1}},
        {"extra keeps different groups apart", {7, 8, 7, 7}, {0, 1, 3}, {0, 1, 0, 2}},
        {"extra of another length is ignored", {7, 8, 9}, {0, 3}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint32_t> extra;
        for (uint32_t e : c.extra)
            extra.push_back(e);
        WeldVerticesOutput output;
        WeldVertices(mesh.GetVertexData(), extra, 0.001F, output);
        EXPECT_EQ(c.unique, WeldArray(output.uniqueVertices));
        EXPECT_EQ(c.remap, WeldArray(output.remap));
    }
}

TEST_F(WeldVerticesTest, ChannelsItCannotCompareAreReported)
{
    const std::vector<float> positions = {0, 0, 0, 0, 0, 0};
    const std::vector<uint32_t> words = {1, 2};
    WeldVerticesOutput output;
    // A marker value: if a rejected call cleared or rewrote the output, the 99 would be gone when
    // it is checked below.
    output.remap.push_back(99);
    WeldVerticesInput input;
    input.vertexCount = 2;
    // Two rejected inputs in a row: first no channel at all, then a first channel with two
    // components instead of three. Each must log the same message.
    WeldVertices(input, output);
    input.channels.push_back(WeldFloatChannel(positions, 2, 0));
    WeldVertices(input, output);
    // ASSERT rather than EXPECT, since MessageOf below reads lines that must exist.
    ASSERT_EQ(2u, m_Log.Lines().size());
    EXPECT_EQ("WeldVertices expects float3 positions as first channel", MessageOf(0));
    EXPECT_EQ("WeldVertices expects float3 positions as first channel", MessageOf(1));
    EXPECT_EQ(std::vector<uint32_t>{99}, WeldArray(output.remap));

    // Drops the two earlier messages so that the count of one below belongs to the last call
    // alone.
    m_Log.Clear();
    input.channels.clear();
    input.channels.push_back(WeldFloatChannel(positions, 3, 0));
    WeldVerticesInput::Channel integers;
    integers.format = kChannelFormatUInt32;
    integers.componentCount = 1;
    integers.data = words.data();
    integers.stride = 4;
    input.channels.push_back(integers);
    WeldVertices(input, output);
    ASSERT_EQ(1u, m_Log.Lines().size());
    EXPECT_EQ("Unsupported channel type in WeldVertices", MessageOf(0));
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), WeldArray(output.remap)); // the channel does not prevent merging
}

// The exact welder works in place: it compacts the positions, rewrites the indices to the new
// numbers and returns whether anything merged. When nothing merges, positions and indices stay as
// they were and remap is the identity, or empty for empty input. NaN compares unequal even to
// itself, so two such vertices stay apart.
TEST_F(WeldVerticesTest, ExactWelderMergesEqualPositionsAndInfluences)
{
    const float negativeZero = std::copysign(0.0F, -1.0F);
    // The closest float above 1, one bit away, which shows that this welder applies no tolerance
    // to positions.
    const float nextUp = std::nextafter(1.0F, 2.0F);
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<BoneInfluence> influences;
        bool merged;
        std::vector<uint16_t> remap;
    } cases[] = {
        {"duplicates",
         {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(1, 2, 3), Vector3f(4, 5, 6)},
         {},
         true,
         {0, 1, 0, 1}},
        {"last bit differs", {Vector3f(1, 0, 0), Vector3f(nextUp, 0, 0)}, {}, false, {0, 1}},
        // The sign bit of each coordinate is cleared by the hash, so 0 and -0 share a bucket and compare equal.
        {"zero and negative zero", {Vector3f(0, 1, 0), Vector3f(negativeZero, 1, 0)}, {}, true, {0, 0}},
        {"NaN never matches", {Vector3f(NAN, 0, 0), Vector3f(NAN, 0, 0)}, {}, false, {0, 1}},
        {"empty", {}, {}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions;
        for (const Vector3f& p : c.positions)
            positions.push_back(p);
        dynamic_array<uint16_t> indices;
        // Indices run backwards, 3, 2, 1, 0 for four vertices, so entry i refers to vertex size -
        // 1 - i and a rewritten index differs from its slot number. Testing before the decrement
        // ends the unsigned loop correctly, also at size zero.
        for (size_t i = c.positions.size(); i-- > 0;)
            indices.push_back(uint16_t(i));
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.merged, WeldVertexArray(positions, indices, remap));
        EXPECT_EQ(c.remap, std::vector<uint16_t>(remap.begin(), remap.end()));
        if (!c.merged)
        {
            EXPECT_EQ(c.positions.size(), positions.size());
            for (size_t i = 0; i < indices.size(); ++i)
                EXPECT_EQ(c.positions.size() - 1 - i, indices[i]);
            continue;
        }
        for (size_t i = 0; i < indices.size(); ++i)
        {
            // Each rewritten index must still lead to the position it named before. In the
            // duplicates case entry 0 was vertex 3, which remaps to 1, and positions[1] is (4, 5,
            // 6) as before.
            const Vector3f& original = c.positions[c.positions.size() - 1 - i];
            EXPECT_TRUE(positions[indices[i]] == original) << "index " << i;
        }
    }

    // Weights within 0.000001 merge; another bone index keeps vertices apart.
    struct InfluenceCase
    {
        const char* name;
        float weight;
        int bone;
        bool merged;
    } influenceCases[] = {{"equal", 0.5F, 3, true},
                          {"weights 0.5000005", 0.5000005F, 3, true},
                          {"weights 0.501", 0.501F, 3, false},
                          {"another bone", 0.5F, 4, false}};
    for (const InfluenceCase& c : influenceCases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions;
        positions.push_back(Vector3f(1, 1, 1));
        positions.push_back(Vector3f(1, 1, 1));
        dynamic_array<BoneInfluence> influences;
        // Only some slots are set below, so the rest need defined, equal values; leftover memory
        // there could keep the two vertices apart.
        influences.resize_initialized(2);
        influences[0].weight[0] = influences[0].weight[1] = 0.5F;
        influences[0].boneIndex[0] = 3;
        influences[1].weight[0] = c.weight;
        influences[1].weight[1] = 0.5F;
        influences[1].boneIndex[0] = c.bone;
        dynamic_array<uint16_t> indices;
        // A single index naming vertex 1: it becomes 0 when that vertex merges into vertex 0 and
        // stays 1 otherwise. The influences must shrink together with the positions to remain
        // parallel.
        indices.push_back(1);
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.merged, WeldVertexArray(positions, influences, indices, remap));
        EXPECT_EQ(c.merged ? 1u : 2u, positions.size());
        EXPECT_EQ(c.merged ? 1u : 2u, influences.size());
        EXPECT_EQ(c.merged ? 0 : 1, indices[0]);
    }
}

// 65536 vertices are the most that fit, because their highest number, 65535, is the largest
// uint16_t.
TEST_F(WeldVerticesTest, ExactWelderRefusesMoreVerticesThanSixteenBitsNumber)
{
    // Above 65536 positions the 16-bit kept numbers wrapped onto other vertices.
    struct Case
    {
        size_t count;
        bool merged;
    } cases[] = {{65536, true}, {65537, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        m_Log.Clear();
        dynamic_array<Vector3f> positions;
        // Vertex i lies at x = i / 2, so pairs merge and the kept number of vertex i is also i /
        // 2: index 3 becomes 1 and 65535 becomes 32767. These whole numbers are exact in a float,
        // so no neighbouring pairs collapse together.
        for (size_t i = 0; i < c.count; ++i)
            positions.push_back(Vector3f(float(i / 2), 0, 0)); // every position twice
        dynamic_array<uint16_t> indices;
        indices.push_back(3);
        indices.push_back(65535);
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.merged, WeldVertexArray(positions, indices, remap));
        if (c.merged)
        {
            EXPECT_EQ(c.count / 2, positions.size());
            EXPECT_EQ(1, indices[0]);
            EXPECT_EQ(32767, indices[1]);
            continue;
        }
        EXPECT_EQ(c.count, positions.size());
        EXPECT_EQ(3, indices[0]);
        EXPECT_EQ(65535, indices[1]);
        // A refusal leaves remap empty, unlike the ordinary return of false for vertices that have
        // no duplicates, which fills in the identity.
        EXPECT_TRUE(remap.empty());
        ASSERT_EQ(1u, m_Log.Lines().size());
        EXPECT_EQ("WeldVertexArray welds at most 65536 vertices; 65537 were given.", MessageOf(0));
    }
}
