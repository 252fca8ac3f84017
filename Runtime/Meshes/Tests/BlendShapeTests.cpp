// Blend shapes: writing and reading frames, channel names, and the weighted application on both the
// interleaved and the four-lane path.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

namespace
{
// One vertex of a position, normal, tangent stream (40 bytes).
struct ShapeTestVertex
{
    // ShapeInfo passes the byte offsets of the normal (12) and the tangent (24) but none for the
    // position, so the position has to stay at byte 0. Both strides are the size of this struct.
    float position[3];
    float normal[3];
    float tangent[4];
};

// Appends a frame moving the given vertices by the given deltas (dense arrays of vertexCount).
void AddShapeFrame(BlendShapeData& data, const std::vector<Vector3f>& positions, const std::vector<Vector3f>* normals,
                   const std::vector<Vector3f>* tangents, float fullWeight)
{
    // SetBlendShapeVertices appends the frame's moved vertices to the shared data.vertices and
    // records in the shape where that run starts and how long it is. Frames therefore have to be
    // added one after another, and their order here is the index that channels use.
    BlendShape shape;
    SetBlendShapeVertices(positions.data(), normals ? normals->data() : nullptr, tangents ? tangents->data() : nullptr,
                          data.vertices, shape, uint32_t(positions.size()));
    data.shapes.push_back(shape);
    // Full weights run parallel to the shapes, one per frame. AreBlendShapesValid rejects data
    // where this array is shorter.
    data.fullWeights.push_back(fullWeight);
}

// Frames frameIndex to frameIndex + frameCount - 1 in data.shapes belong to the channel. Nothing
// is checked here, so a channel may name frames that do not exist, as the name lookup test does.
void AddShapeChannel(BlendShapeData& data, const char* name, int frameIndex, int frameCount)
{
    BlendShapeChannel channel;
    InitializeChannel(name, frameIndex, frameCount, channel);
    data.channels.push_back(channel);
}

std::vector<Vector3f> ShapeMoving(uint32_t vertexCount, uint32_t vertex, const Vector3f& delta)
{
    std::vector<Vector3f> deltas(vertexCount, Vector3f(0, 0, 0));
    deltas[vertex] = delta;
    return deltas;
}

// The info holds pointers to the source, the data and the weights, so all three must outlive it.
// The weights are indexed by channel, not by frame: four frames in two channels take two weights.
SkinMeshInfo ShapeInfo(const std::vector<ShapeTestVertex>& source, const BlendShapeData& data,
                       std::vector<float>& weights, bool normals, bool tangents)
{
    SkinMeshInfo info;
    info.inVertices = source.data();
    info.inStride = sizeof(ShapeTestVertex);
    info.outStride = sizeof(ShapeTestVertex);
    info.normalOffset = offsetof(ShapeTestVertex, normal);
    info.tangentOffset = offsetof(ShapeTestVertex, tangent);
    info.skinNormals = normals;
    info.skinTangents = tangents;
    info.vertexCount = int(source.size());
    info.blendshapeWeights = weights.data();
    info.blendshapeCount = int(weights.size());
    info.blendshapeData = &data;
    return info;
}

std::vector<ShapeTestVertex> ZeroShapeVertices(size_t count)
{
    std::vector<ShapeTestVertex> vertices(count);
    memset(vertices.data(), 0, count * sizeof(ShapeTestVertex));
    return vertices;
}
} // namespace

TEST(BlendShapes, ChannelWeightsPickAndCrossFadeFrames)
{
    // Channel "a": three frames at full weights 25, 50, 100 moving vertex 0 along x, y, z; channel "b":
    // one frame at 100 moving vertex 1 along x.
    BlendShapeData data;
    AddShapeFrame(data, ShapeMoving(2, 0, Vector3f(1, 0, 0)), nullptr, nullptr, 25);
    AddShapeFrame(data, ShapeMoving(2, 0, Vector3f(0, 1, 0)), nullptr, nullptr, 50);
    AddShapeFrame(data, ShapeMoving(2, 0, Vector3f(0, 0, 1)), nullptr, nullptr, 100);
    AddShapeChannel(data, "a", 0, 3);
    // Three frames are already stored, so this one gets index 3, which is what channel "b" names
    // as its first frame.
    AddShapeFrame(data, ShapeMoving(2, 1, Vector3f(1, 0, 0)), nullptr, nullptr, 100);
    AddShapeChannel(data, "b", 3, 1);
    ASSERT_TRUE(AreBlendShapesValid(data, 2));
    // Below the first full weight a frame is scaled from nothing: 10 of 25 gives 0.4 along x.
    // Between two full weights the neighbours are blended: 75 lies halfway from 50 to 100, so y
    // and z get 0.5 each. Past the last full weight the result is held: 120 gives the same as 100.
    // Negative weights and one as small as 1e-4 move nothing.
    struct Case
    {
        float a, b;
        Vector3f vertex0;
        float vertex1x;
    } cases[] = {
        {0, 0, Vector3f(0, 0, 0), 0},        {-5, -5, Vector3f(0, 0, 0), 0}, {1e-4F, 1e-4F, Vector3f(0, 0, 0), 0},
        {10, 0, Vector3f(0.4F, 0, 0), 0},    {25, 0, Vector3f(1, 0, 0), 0},  {50, 0, Vector3f(0, 1, 0), 0},
        {75, 0, Vector3f(0, 0.5F, 0.5F), 0}, {120, 0, Vector3f(0, 0, 1), 0}, {0, 50, Vector3f(0, 0, 0), 0.5F},
        {0, 150, Vector3f(0, 0, 0), 1},
    };
    const std::vector<ShapeTestVertex> source = ZeroShapeVertices(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "weights " << c.a << ", " << c.b);
        std::vector<float> weights = {c.a, c.b};
        const SkinMeshInfo info = ShapeInfo(source, data, weights, true, true);
        std::vector<ShapeTestVertex> out = ZeroShapeVertices(2);
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_FLOAT_EQ(c.vertex0.x, out[0].position[0]);
        EXPECT_FLOAT_EQ(c.vertex0.y, out[0].position[1]);
        EXPECT_FLOAT_EQ(c.vertex0.z, out[0].position[2]);
        EXPECT_FLOAT_EQ(c.vertex1x, out[1].position[0]);
        EXPECT_EQ(0, out[1].position[1]);
    }
}

TEST(BlendShapes, ChannelsMovedFollowTheSourceChannels)
{
    // One vertex, a frame with position, normal and tangent deltas and one with tangent deltas only.
    BlendShapeData data;
    const std::vector<Vector3f> p = {Vector3f(1, 2, 3)};
    const std::vector<Vector3f> n = {Vector3f(0.5F, 0, 0)};
    const std::vector<Vector3f> t = {Vector3f(0, 0.25F, 0)};
    const std::vector<Vector3f> none = {Vector3f(0, 0, 0)};
    AddShapeFrame(data, p, &n, &t, 100);
    AddShapeChannel(data, "all", 0, 1);
    // The normal deltas passed here are all zero, so no normal is worth keeping and hasNormals
    // stays false although an array was given. The two asserts below make sure the frame really is
    // of the tangent-only kind before the cases rely on it.
    AddShapeFrame(data, p, &none, &t, 100);
    AddShapeChannel(data, "tangentOnly", 1, 1);
    ASSERT_TRUE(data.shapes[1].hasTangents);
    ASSERT_FALSE(data.shapes[1].hasNormals);
    struct Case
    {
        const char* name;
        float all, tangentOnly;
        bool normals, tangents;
        float px, nx, ty;
    } cases[] = {
        {"every channel", 100, 0, true, true, 1, 0.5F, 0.25F},
        {"no tangents in the stream", 100, 0, true, false, 1, 0.5F, 0},
        {"no normals in the stream", 100, 0, false, false, 1, 0, 0},
        {"tangent deltas without normal deltas move positions only", 0, 100, true, true, 1, 0, 0},
    };
    std::vector<ShapeTestVertex> source = ZeroShapeVertices(1);
    // The output starts at zero, so finding -1 there shows that the source tangent was copied
    // across, even in the cases where tangents are not skinned.
    source[0].tangent[3] = -1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> weights = {c.all, c.tangentOnly};
        const SkinMeshInfo info = ShapeInfo(source, data, weights, c.normals, c.tangents);
        std::vector<ShapeTestVertex> out = ZeroShapeVertices(1);
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
        EXPECT_FLOAT_EQ(c.px, out[0].position[0]);
        EXPECT_FLOAT_EQ(c.nx, out[0].normal[0]);
        EXPECT_FLOAT_EQ(c.ty, out[0].tangent[1]);
        EXPECT_EQ(-1, out[0].tangent[3]); // a blend shape never changes a tangent's w
    }
}

TEST(BlendShapes, FramesKeepOnlyDeltasAboveTheThreshold)
{
    // The comparison is strict: a delta of exactly 1e-5 is dropped, while 2e-5 is kept. An entry
    // is stored when either the position or the normal passes, so a normal alone is enough.
    const float e = 1e-5F;
    struct Case
    {
        const char* name;
        Vector3f position, normal;
        bool withNormals;
        uint32_t entries;
        bool hasNormals;
    } cases[] = {
        {"all zero", Vector3f(0, 0, 0), Vector3f(0, 0, 0), true, 0, false},
        {"position exactly at the threshold", Vector3f(e, 0, 0), Vector3f(0, 0, 0), true, 0, false},
        {"position above the threshold", Vector3f(0, 2 * e, 0), Vector3f(0, 0, 0), true, 1, false},
        {"normal alone", Vector3f(0, 0, 0), Vector3f(0, 0, 1), true, 1, true},
        {"no normal array", Vector3f(5, 5, 5), Vector3f(1, 1, 1), false, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendShapeData data;
        data.vertices.push_back(BlendShapeVertex()); // an earlier frame's entry
        // Vertex 0 never moves, so the entry count is 0 or 1 and depends on vertex 1 alone.
        const std::vector<Vector3f> p = {Vector3f(0, 0, 0), c.position};
        const std::vector<Vector3f> n = {Vector3f(0, 0, 0), c.normal};
        BlendShape shape;
        SetBlendShapeVertices(p.data(), c.withNormals ? n.data() : nullptr, nullptr, data.vertices, shape, 2);
        EXPECT_EQ(1u, shape.firstVertex);
        EXPECT_EQ(c.entries, shape.vertexCount);
        EXPECT_EQ(c.hasNormals, shape.hasNormals);
        EXPECT_FALSE(shape.hasTangents);
        BlendShape recomputed = shape;
        // The flag is flipped first, so an UpdateFlags that did nothing would fail. The right
        // value has to come back from the stored entries.
        recomputed.hasNormals = !shape.hasNormals;
        recomputed.UpdateFlags(data.vertices);
        EXPECT_EQ(shape.hasNormals, recomputed.hasNormals);

        // The arrays are filled with 9 so that reading has to overwrite vertices without an entry
        // with zero, as well as the whole tangent array of a frame that has no tangents.
        std::vector<Vector3f> readP(2, Vector3f(9, 9, 9)), readN(2, Vector3f(9, 9, 9)), readT(2, Vector3f(9, 9, 9));
        GetBlendShapeVertices(readP.data(), readN.data(), readT.data(), data.vertices, shape, 2);
        // A delta at the threshold was not stored, so it reads back as zero and not as 1e-5.
        const Vector3f expectedP = c.entries != 0 ? c.position : Vector3f(0, 0, 0);
        const Vector3f expectedN = c.hasNormals ? c.normal : Vector3f(0, 0, 0);
        EXPECT_EQ(expectedP, readP[1]);
        EXPECT_EQ(expectedN, readN[1]);
        EXPECT_EQ(Vector3f(0, 0, 0), readP[0]);
        EXPECT_EQ(Vector3f(0, 0, 0), readT[1]);
    }
}

TEST(BlendShapes, ChannelsAreFoundByNameAndHash)
{
    BlendShapeData data;
    AddShapeChannel(data, "123456789", 0, 1);
    AddShapeChannel(data, "", 1, 1);
    // The name is given twice on purpose: the lookups by name and by hash below both return the
    // first match, 0, while index 2 can still be asked for its name.
    AddShapeChannel(data, "123456789", 2, 1);
    EXPECT_EQ(0xCBF43926u, data.channels[0].nameHash); // the standard CRC-32 check value
    EXPECT_EQ(0u, data.channels[1].nameHash);
    EXPECT_EQ(0, GetChannelIndex(data, "123456789"));
    EXPECT_EQ(0, GetChannelIndex(data, 0xCBF43926u));
    EXPECT_EQ(1, GetChannelIndex(data, ""));
    EXPECT_EQ(-1, GetChannelIndex(data, "12345678"));
    EXPECT_EQ(-1, GetChannelIndex(data, 1u));
    // Valid indices are 0 to 2, so -1 and 3 are the nearest ones outside at either end.
    EXPECT_STREQ("", GetChannelName(data, -1));
    EXPECT_STREQ("", GetChannelName(data, 3));
    EXPECT_STREQ("123456789", GetChannelName(data, 2));
}

TEST(BlendShapes, FourLanesMatchTheInterleavedPath)
{
    const uint32_t vertexCount = 9;
    BlendShapeData data;
    std::vector<Vector3f> p(vertexCount), n(vertexCount);
    for (int frame = 0; frame < 3; ++frame)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Each frame leaves out a different third of the vertices: frame 0 skips 0, 3 and 6,
            // frame 1 skips 2, 5 and 8, frame 2 skips 1, 4 and 7. An entry's place in its run thus
            // differs from its vertex index, and the four-lane path has to search for the vertex.
            const bool moves = (v + frame) % 3 != 0;
            p[v] = moves ? Vector3f(0.1F * v, -0.2F * frame, 0.3F) : Vector3f(0, 0, 0);
            n[v] = moves ? Vector3f(0, 0.05F * v, frame) : Vector3f(0, 0, 0);
        }
        // Full weights are 30, 60 and 90. Channel "three" takes the first two frames and channel
        // "one" the last.
        AddShapeFrame(data, p, &n, nullptr, 30.0F * (frame + 1));
    }
    AddShapeChannel(data, "three", 0, 2);
    AddShapeChannel(data, "one", 2, 1);
    ASSERT_TRUE(AreBlendShapesValid(data, vertexCount));
    std::vector<ShapeTestVertex> source = ZeroShapeVertices(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        source[v].position[0] = float(v);
        source[v].normal[2] = 1;
    }
    // The lanes need not be neighbours, sorted or distinct: the second set goes backwards and
    // holds vertex 4 twice, and both copies must move alike.
    const int32_t lanes[][4] = {{0, 1, 2, 3}, {8, 4, 4, 6}, {7, 5, 0, 3}};
    // 45 lies halfway between the frames at 30 and 60, and 15 is a sixth of 90. 60 hits a full
    // weight exactly while 200 is past the last one. 10 is a third of the first frame, with the
    // other channel off.
    const float weightSets[][2] = {{45, 15}, {60, 200}, {10, 0}};
    for (const auto& w : weightSets)
    {
        std::vector<float> weights = {w[0], w[1]};
        // Tangents are off because the four-lane call takes positions and normals only.
        const SkinMeshInfo info = ShapeInfo(source, data, weights, true, false);
        std::vector<ShapeTestVertex> out = ZeroShapeVertices(vertexCount);
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
        for (const auto& l : lanes)
        {
            float positions[12], normals[12];
            for (int lane = 0; lane < 4; ++lane)
                for (int axis = 0; axis < 3; ++axis)
                {
                    // The layout is four x, then four y, then four z, so the y of lane 2 is at 1 *
                    // 4 + 2 = 6.
                    positions[axis * 4 + lane] = source[l[lane]].position[axis];
                    normals[axis * 4 + lane] = source[l[lane]].normal[axis];
                }
            // The deltas are added in place, so the arrays must hold the unmoved source values
            // before the call and are refilled for each set of lanes.
            ApplyBlendShapesToVertices(info, l, positions, normals);
            for (int lane = 0; lane < 4; ++lane)
                for (int axis = 0; axis < 3; ++axis)
                {
                    SCOPED_TRACE(testing::Message() << "vertex " << l[lane] << " axis " << axis);
                    EXPECT_FLOAT_EQ(out[l[lane]].position[axis], positions[axis * 4 + lane]);
                    EXPECT_FLOAT_EQ(out[l[lane]].normal[axis], normals[axis * 4 + lane]);
                }
        }
    }
}

TEST(BlendShapes, BrokenStoredShapesAreRecognised)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(BlendShapeData&);
    } cases[] = {
        {"intact", [](BlendShapeData&) {}},
        {"channel frames past the frames", [](BlendShapeData& d) { d.channels[1].frameCount = 2; }},
        {"negative first frame", [](BlendShapeData& d) { d.channels[0].frameIndex = -1; }},
        {"channel without frames", [](BlendShapeData& d) { d.channels[0].frameCount = 0; }},
        {"frame count near 2^31", [](BlendShapeData& d) { d.channels[1].frameCount = 0x7FFFFFFF; }},
        {"full weights short", [](BlendShapeData& d) { d.fullWeights.pop_back(); }},
        {"frame entries past the entries", [](BlendShapeData& d) { d.shapes[1].vertexCount = 3; }},
        {"first entry wrapping 32 bits", [](BlendShapeData& d) { d.shapes[1].firstVertex = 0xFFFFFFFFu; }},
        {"index past the vertices", [](BlendShapeData& d) { d.vertices[1].index = 4; }},
        {"unsorted run", [](BlendShapeData& d) { std::swap(d.vertices[0].index, d.vertices[1].index); }},
        {"repeated index", [](BlendShapeData& d) { d.vertices[1].index = d.vertices[0].index; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendShapeData data;
        // Vertices 1 and 3 move here and vertex 2 in the second frame, which gives three entries:
        // 0 and 1 for the first frame, 2 for the second. The cases count on this: three entries
        // from entry 2 would end at 5, and swapping the first two indices turns 1, 3 into 3, 1.
        std::vector<Vector3f> p = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
        AddShapeFrame(data, p, nullptr, nullptr, 100);
        AddShapeChannel(data, "a", 0, 1);
        AddShapeFrame(data, ShapeMoving(4, 2, Vector3f(0, 1, 0)), nullptr, nullptr, 100);
        AddShapeChannel(data, "b", 1, 1);
        // The data is built anew for each case, so one case's damage does not reach the next.
        c.breakIt(data);
        // The intact case shows that the data is valid before it is changed, so a refusal comes
        // from the one change made.
        EXPECT_EQ(strcmp(c.name, "intact") == 0, AreBlendShapesValid(data, 4));
    }
}
