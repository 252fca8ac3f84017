// Combining meshes: validation messages, offsets and sub-meshes, baked transforms and lightmap
// offsets, texture-coordinate and colour filling, skin concatenation, and the 16-bit limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// The tests build sources with Fan, wrap them with Part, and read results back through Triangles,
// Channel and Uvs as std::vector copies, which gtest can compare and print whole.
class MeshCombinerTest : public MeshTest
{
protected:
    // vertexCount vertices on a line, triangles (0, i+1, i+2) fanned over them.
    Mesh& Fan(uint32_t vertexCount, const char* name = "part")
    {
        // The tests rely on vertex i lying at (i, 2i, -i): vertex 3, for instance, is expected at
        // (3, 6, -3).
        Mesh& mesh = NewMesh(vertexCount);
        mesh.SetName(name);
        std::vector<uint32_t> indices;
        // Written as i + 2 < vertexCount because vertexCount - 2 would wrap for counts below 2.
        // Four vertices give (0, 1, 2) and (0, 2, 3); n vertices, from 3 up, give 3 (n - 2)
        // indices.
        for (uint32_t i = 0; i + 2 < vertexCount; ++i)
            indices.insert(indices.end(), {0, i + 1, i + 2});
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and so
        // cannot be used in a function that returns a reference.
        EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        return mesh;
    }
    // Keeps only the address of the mesh, so the mesh must outlive the part. Fields not set here,
    // such as lightmapScaleOffset and vertexOffset, stay at their defaults until a test changes
    // them.
    static CombineInstance Part(Mesh& mesh, const Matrix4x4f& transform = Matrix4x4f::identity, int subMesh = 0)
    {
        CombineInstance part;
        part.mesh = &mesh;
        part.transform = transform;
        part.subMeshIndex = subMesh;
        return part;
    }
    static std::vector<uint32_t> Triangles(const Mesh& mesh, uint32_t subMesh)
    {
        // The scratch array dies with this call, so its contents are copied into the returned
        // vector.
        dynamic_array<uint32_t> list(kMemTempAlloc);
        mesh.GetTriangles(list, subMesh);
        return std::vector<uint32_t>(list.begin(), list.end());
    }
    // Takes the extractor as a member pointer, so that one helper serves positions, normals,
    // tangents and colours.
    template<class T>
    static std::vector<T> Channel(const Mesh& mesh, void (Mesh::*extract)(T*) const)
    {
        // The extractor gets a bare pointer and no length, so the vector must already have one
        // element per vertex.
        std::vector<T> values(mesh.GetVertexCount());
        (mesh.*extract)(values.data());
        return values;
    }
    static std::vector<float> Uvs(const Mesh& mesh, int set, int dimension)
    {
        // Room for dimension floats per vertex, tightly packed: 3 vertices read at dimension 3
        // fill 9 floats, and vertex v starts at v * dimension.
        std::vector<float> values(size_t(mesh.GetVertexCount()) * size_t(dimension));
        mesh.ExtractUvArray(set, values.data(), dimension);
        return values;
    }
    static Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }
};

// Checks both sub-mesh modes with the same two sources. The destination is new in each round, so
// nothing from the merged result can carry over into the unmerged one.
TEST_F(MeshCombinerTest, OffsetsIndicesAndKeepsOrMergesSubMeshes)
{
    Mesh& a = Fan(24);
    Mesh& b = Fan(24);
    const std::vector<uint32_t> own = Triangles(a, 0);
    // 24 vertices make 22 fanned triangles, hence 66 indices.
    ASSERT_EQ(66u, own.size());
    for (bool merge : {true, false})
    {
        Mesh& combined = NewMesh();
        Matrix4x4f moved;
        // Only the second part is moved, so its vertices can be told from the otherwise identical
        // first ones.
        moved.SetTranslate(Vector3f(0, 0, 5));
        CombineInstances parts;
        parts.push_back(Part(a));
        parts.push_back(Part(b, moved));
        CombineMeshes(parts, combined, merge, true);
        EXPECT_EQ(48u, combined.GetVertexCount());
        // The second part's vertices follow the first part's 24, so its triangle (0, 1, 2) has to
        // become (24, 25, 26).
        std::vector<uint32_t> second(own);
        for (uint32_t& index : second)
            index += 24;
        if (merge)
        {
            ASSERT_EQ(1u, combined.GetSubMeshCount());
            std::vector<uint32_t> expected(own);
            expected.insert(expected.end(), second.begin(), second.end());
            EXPECT_EQ(expected, Triangles(combined, 0));
        }
        else
        {
            // Unmerged parts get a sub-mesh each in part order, but they still share one vertex
            // array, so the second list is offset here as well.
            ASSERT_EQ(2u, combined.GetSubMeshCount());
            EXPECT_EQ(own, Triangles(combined, 0));
            EXPECT_EQ(second, Triangles(combined, 1));
        }
        const std::vector<Vector3f> positions = Channel(combined, &Mesh::ExtractVertexArray);
        // Vertex 27 is vertex 3 of the second part: (3, 6, -3) moved by 5 in z gives (3, 6, 2).
        EXPECT_EQ(Vector3f(3, 6, -3), positions[3]);
        EXPECT_EQ(Vector3f(3, 6, 2), positions[27]);
        // The largest x and y come from the last vertex of a part, (23, 46), while the largest z
        // comes from the second part's first vertex, 0 + 5. The bounds therefore have to cover
        // both parts after the transform.
        EXPECT_EQ(Vector3f(23, 46, 5), combined.GetBounds().GetMax());
    }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(MeshCombinerTest, RefusalsAndSkippedPartsAreLogged)
{
    Mesh& good = Fan(4, "good");
    Mesh& target = Fan(3, "target");
    Mesh& locked = Fan(3, "locked");
    locked.SetIsReadable(false);
    Mesh& empty = NewMesh();
    empty.SetName("empty");

    // The destination among the parts: nothing changes, even with valid parts before it.
    CombineInstances withSelf;
    withSelf.push_back(Part(good));
    withSelf.push_back(Part(target));
    CombineMeshes(withSelf, target, true, true);
    // The valid part has 4 vertices and the target 3, so a combine that had begun writing before
    // it noticed the clash would show in the count.
    EXPECT_EQ(3u, target.GetVertexCount());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_EQ("Cannot combine into a mesh that is also in the CombineInstances input: target", MessageOf(0));

    m_Log.Clear();
    // Four unusable parts, with a different reason each, stand before one good part. A bad part
    // costs a warning and is skipped, whereas a bad destination is an error that stops the whole
    // call.
    CombineInstances mixed;
    mixed.push_back(CombineInstance());
    // The fan has a single sub-mesh, so 1 is the first index out of range.
    mixed.push_back(Part(good, Matrix4x4f::identity, 1));
    mixed.push_back(Part(locked));
    mixed.push_back(Part(empty));
    mixed.push_back(Part(good));
    CombineMeshes(mixed, target, true, true);
    const char* const expected[] = {"Combine mesh instance 0 is null.", "Submesh index 1 is invalid for mesh good.",
                                    "Cannot combine mesh that does not allow access: locked",
                                    "Cannot combine mesh: empty"};
    ASSERT_EQ(4u, m_Log.Count());
    // Warnings come in the order of the parts, so the position in the log identifies the part.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], MessageOf(i));
        EXPECT_EQ(kLogTypeWarning, m_Log.Lines()[i].type);
    }
    // Skipped parts add no vertices: the good part's indices arrive without any offset. Had the 3
    // vertices of the locked mesh been counted, they would start at 3.
    EXPECT_EQ(4u, target.GetVertexCount());
    EXPECT_EQ(Triangles(good, 0), Triangles(target, 0));

    m_Log.Clear();
    target.SetIsReadable(false);
    CombineMeshes(mixed, target, true, true);
    // The same parts gave four warnings before. A single message now shows that the destination is
    // checked before the parts are looked at.
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Cannot combine into mesh that does not allow access: target", MessageOf(0));
}

TEST_F(MeshCombinerTest, MirroringTransformsReverseTheWindingEvenWithoutTransforms)
{
    Mesh& part = Fan(4);
    for (bool useTransforms : {true, false})
    {
        Mesh& combined = NewMesh();
        CombineInstances parts;
        // One negative axis makes the determinant negative, which turns the triangles inside out
        // unless their winding is reversed too.
        parts.push_back(Part(part, Scale(-1, 1, 1)));
        CombineMeshes(parts, combined, true, useTransforms);
        // The part's list 0, 1, 2, 0, 2, 3 is read backwards as a whole, so the order of the
        // triangles is reversed along with the winding of each.
        EXPECT_EQ((std::vector<uint32_t>{3, 2, 0, 2, 1, 0}), Triangles(combined, 0)) << useTransforms;
        // Vertex 1 has x = 1. It is mirrored to -1 only when transforms are applied, although the
        // winding follows the matrix in both rounds.
        const float x = Channel(combined, &Mesh::ExtractVertexArray)[1].x;
        EXPECT_EQ(useTransforms ? -1.0F : 1.0F, x);
    }
}

TEST_F(MeshCombinerTest, NormalsAndTangentsFollowTheScaleKind)
{
    // Makes (r, r, 0) a unit vector, so the results can be compared with unit vectors as well.
    const float r = 1.0F / std::sqrt(2.0F);
    Mesh& part = Fan(3);
    const std::vector<Vector3f> normals(3, Vector3f(r, r, 0));
    const std::vector<Vector4f> tangents(3, Vector4f(r, r, 0, -1));
    part.SetNormals(normals.data(), 3);
    part.SetTangents(tangents.data(), 3);
    struct Case
    {
        Matrix4x4f transform;
        Vector3f normal;
        Vector3f tangent;
    };
    // Scaling by (1, 2, 1) takes the normal to (r, r / 2, 0), normalised (0.894, 0.447, 0), and
    // the tangent to (r, 2r, 0), normalised (0.447, 0.894, 0). The two start out equal, so mixing
    // up the matrices would swap the results.
    const float n = 1.0F / std::sqrt(1.25F), t = 1.0F / std::sqrt(5.0F);
    const Case cases[] = {
        // Uniform scale keeps unit length without normalising.
        {Scale(2, 2, 2), Vector3f(r, r, 0), Vector3f(r, r, 0)},
        // Non-uniform: normals by the inverse transpose, tangents by the plain matrix, both normalised.
        {Scale(1, 2, 1), Vector3f(n, 0.5F * n, 0), Vector3f(t, 2 * t, 0)},
    };
    for (const Case& c : cases)
    {
        Mesh& combined = NewMesh();
        CombineInstances parts;
        parts.push_back(Part(part, c.transform));
        CombineMeshes(parts, combined, true, true);
        const Vector3f normal = Channel(combined, &Mesh::ExtractNormalArray)[2];
        const Vector4f tangent = Channel(combined, &Mesh::ExtractTangentArray)[2];
        EXPECT_NEAR(c.normal.x, normal.x, 1e-6F);
        EXPECT_NEAR(c.normal.y, normal.y, 1e-6F);
        EXPECT_NEAR(c.tangent.x, tangent.x, 1e-6F);
        EXPECT_NEAR(c.tangent.y, tangent.y, 1e-6F);
        // The sign in w is not part of the direction: it has to come through unscaled, hence the
        // exact comparison.
        EXPECT_EQ(-1.0F, tangent.w);
    }
    // A part without normals or tangents gets (0, 1, 0) and (1, 0, 0, 1) beside one that has them.
    Mesh& bare = Fan(3);
    Mesh& combined = NewMesh();
    CombineInstances parts;
    parts.push_back(Part(part));
    parts.push_back(Part(bare));
    CombineMeshes(parts, combined, true, false);
    // Vertex 4 is the second vertex of the bare part, whose vertices start at 3.
    EXPECT_EQ(Vector3f(0, 1, 0), Channel(combined, &Mesh::ExtractNormalArray)[4]);
    EXPECT_EQ(Vector4f(1, 0, 0, 1), Channel(combined, &Mesh::ExtractTangentArray)[4]);
}

TEST_F(MeshCombinerTest, TextureCoordinatesTakeTheLargestDimensionAndLightmapOffsets)
{
    Mesh& flat = Fan(3);
    const std::vector<Vector2f> uv2 = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5F, 1)};
    flat.SetUv(0, uv2.data(), 3);
    Mesh& deep = Fan(3);
    const std::vector<float> uv3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The last argument is the dimension: nine floats are three vertices of three components.
    deep.SetUv(0, uv3.data(), 3, 3);
    CombineInstances parts;
    parts.push_back(Part(flat));
    // Scale (0.5, 0.5) and offset (0.25, 0), set on the first part only; the second keeps its
    // default.
    parts.back().lightmapScaleOffset = Vector4f(0.5F, 0.5F, 0.25F, 0);
    parts.push_back(Part(deep));
    Mesh& combined = NewMesh();
    CombineMeshes(parts, combined, true, true);
    ASSERT_EQ(3, combined.GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension);
    // The two-component part is widened with a zero third component, and the three-component part
    // is copied as it is.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0.5F, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), Uvs(combined, 0, 3));
    // The second set comes from the first, scaled and offset for the part that asked for it only.
    ASSERT_TRUE(combined.GetVertexData().HasChannel(kShaderChannelTexCoord1));
    EXPECT_FALSE(combined.GetVertexData().HasChannel(kShaderChannelTexCoord2));
    const std::vector<float> lightmap = Uvs(combined, 1, 3);
    // u becomes 0.5 u + 0.25 and v becomes 0.5 v, so (1, 0) gives (0.75, 0) and (0.5, 1) gives
    // (0.5, 0.5). The last three values are the second part's first vertex, unchanged.
    EXPECT_EQ((std::vector<float>{0.25F, 0, 0, 0.75F, 0, 0, 0.5F, 0.5F, 0, 1, 2, 3}),
              std::vector<float>(lightmap.begin(), lightmap.begin() + 12));
}

TEST_F(MeshCombinerTest, PartsWithoutColoursBecomeOpaqueWhite)
{
    Mesh& coloured = Fan(3);
    const std::vector<ColorRGBA32> colours(3, ColorRGBA32(10, 20, 30, 40));
    coloured.SetColors(colours.data(), 3);
    Mesh& plain = Fan(3);
    CombineInstances parts;
    // The part without colours goes first, so the channel cannot be decided from the first part
    // alone.
    parts.push_back(Part(plain));
    parts.push_back(Part(coloured));
    Mesh& combined = NewMesh();
    CombineMeshes(parts, combined, true, true);
    const std::vector<ColorRGBA32> result = Channel<ColorRGBA32>(combined, &Mesh::ExtractColorArray);
    EXPECT_EQ(ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF), result[0]);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), result[5]);
}

TEST_F(MeshCombinerTest, SkinsConcatenateWithRaisedBoneIndices)
{
    Mesh& first = Fan(3);
    Mesh& second = Fan(4);
    // The x translation numbers the poses, so a pose can be recognised after it has been moved.
    std::vector<Matrix4x4f> poses(3);
    for (size_t i = 0; i < poses.size(); ++i)
        poses[i].SetTranslate(Vector3f(float(i), 0, 0));
    first.SetBindPoses(poses.data(), 3);
    // The parts have different bone counts, 3 and 2, and different vertex counts, 3 and 4, so
    // raising bone indices by the wrong count would show.
    second.SetBindPoses(poses.data(), 2);
    BoneInfluence influence;
    influence.weight[0] = 0.75F;
    influence.weight[1] = 0.25F;
    influence.boneIndex[0] = 1;
    influence.boneIndex[1] = 0;
    const std::vector<BoneInfluence> skin3(3, influence), skin4(4, influence);
    ASSERT_TRUE(first.SetBoneWeights(skin3.data(), 3));
    ASSERT_TRUE(second.SetBoneWeights(skin4.data(), 4));
    CombineInstances parts;
    parts.push_back(Part(first));
    parts.push_back(Part(second));
    Mesh& combined = NewMesh();
    CombineMeshes(parts, combined, true, true);
    const MeshSkinningData& skin = combined.GetSharedMeshData().m_Skinning;
    ASSERT_EQ(5u, skin.m_BindPose.size());
    // Pose 4 is the second part's pose 1, placed after the first part's three. Equal poses are not
    // merged: the total is 3 + 2.
    EXPECT_EQ(1.0F, skin.m_BindPose[4].GetPosition().x);
    ASSERT_EQ(7u, skin.m_Skin.size());
    EXPECT_EQ(1, skin.m_Skin[2].boneIndex[0]);
    // Skin entry 3 belongs to the second part's first vertex: bone 1 is raised by the 3 bones
    // before it to 4, and bone 0 to 3. Entry 2, still in the first part, keeps bone 1.
    EXPECT_EQ(4, skin.m_Skin[3].boneIndex[0]);
    EXPECT_EQ(3, skin.m_Skin[6].boneIndex[1]);
    EXPECT_EQ(0.75F, skin.m_Skin[6].weight[0]);
}

// Quads and strips that were never uploaded have no triangle-list count yet; sizing the index array
// from the stored counts wrote 1.5 n (quads) or up to 3 (n - 2) (strips) indices into room for n.
TEST_F(MeshCombinerTest, IndexSpaceFitsTheTriangleListsOfQuadsAndStrips)
{
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t indexCount;
        uint32_t triangleIndices;
    };
    // 64 quad indices are 16 quads of 6 triangle indices each, 96 in all; a strip of 40 has 38
    // triangles, 114 indices.
    const Case cases[] = {{kPrimitiveQuads, 64, 96}, {kPrimitiveTriangleStrip, 40, 114}};
    for (const Case& c : cases)
        for (bool merge : {true, false})
        {
            // One vertex per index keeps the indices distinct, so no strip triangle is dropped for
            // a repeated corner and the count stays at its largest.
            Mesh& part = NewMesh(c.indexCount);
            std::vector<uint32_t> indices;
            for (uint32_t i = 0; i < c.indexCount; ++i)
                indices.push_back(i);
            ASSERT_TRUE(part.SetIndices(indices.data(), c.indexCount, 0, c.topology));
            // The case depends on this count still being zero; a filled-in count would not
            // exercise the sizing.
            ASSERT_EQ(0u, part.GetSubMesh(0).triangleListIndexCount);
            const std::vector<uint32_t> expected = Triangles(part, 0);
            ASSERT_EQ(c.triangleIndices, expected.size());
            CombineInstances parts;
            parts.push_back(Part(part));
            parts.push_back(Part(part));
            Mesh& combined = NewMesh();
            // Vertices go first: the index step then writes into a mesh that already holds the
            // vertices its indices refer to.
            ASSERT_TRUE(CombineMeshVerticesForStaticBatching(parts, "Batch", combined, false));
            CombineMeshIndicesForStaticBatching(parts, combined, merge, false);
            EXPECT_EQ(0u, m_Log.Count());
            const std::vector<uint32_t> got = Triangles(combined, 0);
            // Without merging, sub-mesh 0 holds the first part alone. The size has to be asserted
            // before std::equal, which would read past a shorter list.
            ASSERT_EQ(merge ? 2 * expected.size() : expected.size(), got.size()) << c.topology;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin())) << c.topology;
        }
}

// Caller-given vertex offsets that moved indices outside 16 bits wrapped them onto other vertices.
TEST_F(MeshCombinerTest, VertexOffsetsThatPutIndicesOutside16BitsLeaveThatSubMeshEmpty)
{
    Mesh& triangle = Fan(3, "Tri");
    struct Case
    {
        int offset;
        bool kept;
    };
    // 65536 and -65536 wrapped to 0, 1, 2: in range for the destination, so nothing noticed them.
    const Case cases[] = {{7, true}, {65534, false}, {65536, false}, {65537, false}, {-65536, false}, {-1, false}};
    for (const Case& c : cases)
    {
        m_Log.Clear();
        CombineInstances parts;
        parts.push_back(Part(triangle));
        parts[0].vertexOffset = c.offset;
        // Ten vertices are enough for the wrapped small indices to look valid, so only a check
        // made before narrowing to 16 bits can catch them.
        Mesh& combined = NewMesh(10);
        CombineMeshIndicesForStaticBatching(parts, combined, false, true);
        std::vector<uint32_t> expected;
        // For a refused offset the expectation stays empty: the whole sub-mesh is dropped, not
        // just the index that does not fit.
        if (c.kept)
            expected = {uint32_t(c.offset), uint32_t(c.offset) + 1, uint32_t(c.offset) + 2};
        EXPECT_EQ(expected, Triangles(combined, 0)) << c.offset;
        ASSERT_EQ(c.kept ? 0u : 1u, m_Log.Count()) << c.offset;
        if (!c.kept)
        {
            EXPECT_EQ("Cannot combine the triangles of mesh Tri: vertex offset " + std::to_string(c.offset) +
                          " puts its indices past what 16-bit indices address.",
                      MessageOf(0));
        }
    }
}

// Past 65535 vertices in all the 16-bit indices wrapped, passed validation and drew wrong triangles.
TEST_F(MeshCombinerTest, MoreThan65535VerticesAreRefusedLeavingTheDestination)
{
    // One part fits in 16 bits by itself; only the sum, 70000, does not.
    Mesh& big = Fan(35000);
    CombineInstances parts;
    parts.push_back(Part(big));
    parts.push_back(Part(big));
    // Form 0 runs the complete combine and form 1 the vertex step of static batching; both must
    // refuse with the same text.
    for (int form = 0; form < 2; ++form)
    {
        m_Log.Clear();
        Mesh& destination = Fan(5, "Batch");
        if (form == 0)
            CombineMeshes(parts, destination, true, true);
        else
            EXPECT_FALSE(CombineMeshVerticesForStaticBatching(parts, "Batch", destination, true));
        EXPECT_EQ(5u, destination.GetVertexCount()) << form;
        // Five fanned vertices have 3 * (5 - 2) = 9 indices, so the old triangles are still there
        // too.
        EXPECT_EQ(9u, Triangles(destination, 0).size()) << form;
        EXPECT_STREQ("Batch", destination.GetName());
        ASSERT_EQ(1u, m_Log.Count()) << form;
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
        EXPECT_EQ("Cannot combine meshes into Batch: the combined mesh would have 70000 vertices, but 16-bit "
                  "indices address at most 65535.",
                  MessageOf(0));
    }
    // Exactly 65535 still combines.
    m_Log.Clear();
    // 35000 + 30535 = 65535 vertices, whose highest index is 65534.
    Mesh& rest = Fan(30535);
    parts[1] = Part(rest);
    Mesh& destination = NewMesh();
    EXPECT_TRUE(CombineMeshVerticesForStaticBatching(parts, "Batch", destination, true));
    EXPECT_EQ(65535u, destination.GetVertexCount());
    EXPECT_EQ(0u, m_Log.Count());
}
} // namespace
