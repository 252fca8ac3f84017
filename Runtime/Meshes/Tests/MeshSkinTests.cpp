/*
 * Checks how a mesh takes bone weights and what it derives from them: the one-bone and two-bone
 * forms, the bone index check and the bind-space box of each bone. The tests pass influences to
 * SetBoneWeights, ask the mesh for a derived result and compare it with values worked out by hand
 * or with GLM. Because results are cached, some tests change the weights or positions afterwards
 * and ask again. Refused input is checked through the returned value and the logged message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// Takes the four weights first and then the four bone indices, so Influence(1, 0, 0, 0, 2, 4, 4,
// 4) puts weight 1 on bone 2. Nothing is normalised or range-checked, which lets tests pass
// negative indices and partial weights.
BoneInfluence Influence(float w0, float w1, float w2, float w3, int b0, int b1, int b2, int b3)
{
    BoneInfluence influence;
    const float weights[4] = {w0, w1, w2, w3};
    const int bones[4] = {b0, b1, b2, b3};
    for (int k = 0; k < 4; ++k)
    {
        influence.weight[k] = weights[k];
        influence.boneIndex[k] = bones[k];
    }
    return influence;
}
} // namespace

using MeshSkinTest = MeshTest;

TEST_F(MeshSkinTest, WeightsAreReplacedOrRefused)
{
    Mesh& mesh = NewMesh(2);
    MeshUserProbe& user = NewUser(mesh);
    const BoneInfluence skin[2] = {Influence(1, 0, 0, 0, 0, 0, 0, 0), Influence(1, 0, 0, 0, 1, 0, 0, 0)};
    EXPECT_FALSE(mesh.SetBoneWeights(skin, 1));
    EXPECT_EQ("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
              "array.",
              MessageOf());
    EXPECT_EQ(nullptr, mesh.GetSkinInfluence(4));
    EXPECT_TRUE(mesh.SetBoneWeights(skin, 2));
    // One message covers both calls, so the refused one above told its users nothing.
    EXPECT_EQ(1u, user.m_Heard.size());
    // A skinned mesh keeps positions apart from the other channels.
    EXPECT_EQ(VertexLayouts::kVertexStreamsSkinnedHotColdSplit.channelMasks[0] & mesh.GetAvailableChannels(),
              mesh.GetVertexData().GetStream(0).channelMask);
    // The one-bone form is a plain int32_t bone index per vertex, without weights; vertex 1
    // follows bone 1.
    const int32_t* one = static_cast<const int32_t*>(mesh.GetSkinInfluence(1));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(1, one[1]);
    // Three bones per vertex is not an offered form, so the answer is null even while the mesh is
    // skinned.
    EXPECT_EQ(nullptr, mesh.GetSkinInfluence(3));
    // A null array with count 0 removes the skin, although 0 differs from the two vertices.
    EXPECT_TRUE(mesh.SetBoneWeights(nullptr, 0));
    EXPECT_EQ(nullptr, mesh.GetSkinInfluence(2));
    EXPECT_EQ(1u, user.m_Heard.size()); // removal sends nothing
}

TEST_F(MeshSkinTest, TwoBoneWeightsAreRenormalised)
{
    // A vertex whose first two weights sum to 0 got NaN weights in the two-bone form.
    Mesh& mesh = NewMesh(2);
    const BoneInfluence skin[2] = {Influence(0.5F, 0.25F, 0.25F, 0, 3, 4, 5, 0), Influence(0, 0, 1, 0, 6, 7, 8, 0)};
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 2));
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh.GetSkinInfluence(2));
    ASSERT_NE(nullptr, two);
    // The two kept weights are divided by their sum: 0.5 / 0.75 = 2/3 and 0.25 / 0.75 = 1/3.
    EXPECT_FLOAT_EQ(2.0F / 3.0F, two[0].weight[0]);
    EXPECT_FLOAT_EQ(1.0F / 3.0F, two[0].weight[1]);
    EXPECT_EQ(3, two[0].boneIndex[0]);
    EXPECT_EQ(4, two[0].boneIndex[1]);
    // Here the kept weights sum to 0, so the first bone gets the full weight, even though the
    // stored weight belonged to bone 8.
    EXPECT_EQ(1.0F, two[1].weight[0]);
    EXPECT_EQ(0.0F, two[1].weight[1]);
    EXPECT_EQ(6, two[1].boneIndex[0]);
}

TEST_F(MeshSkinTest, BoneIndicesAreCheckedOnceAndCached)
{
    Mesh& unskinned = NewMesh(1);
    // A mesh without a skin still needs one bone to pass.
    EXPECT_TRUE(unskinned.VerifyBoneIndices(1));
    EXPECT_FALSE(unskinned.VerifyBoneIndices(0));

    Mesh& mesh = NewMesh(2);
    const BoneInfluence skin[2] = {Influence(1, 0, 0, 0, 0, 0, 0, 0), Influence(0, 0, 0, 0.5F, 0, 0, 0, 3)};
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 2));
    EXPECT_TRUE(mesh.VerifyBoneIndices(4));
    EXPECT_FALSE(mesh.VerifyBoneIndices(3)); // the largest index counts whatever its weight

    const BoneInfluence negative[2] = {Influence(1, 0, 0, 0, 0, 0, 0, 0), Influence(1, 0, 0, 0, 0, -1, 0, 0)};
    // SetBoneWeights accepts the index -1; the later check refuses it. The new skin must also
    // discard the earlier result, or the old largest index of 3 would pass against 100 bones.
    ASSERT_TRUE(mesh.SetBoneWeights(negative, 2));
    EXPECT_FALSE(mesh.VerifyBoneIndices(100));
    EXPECT_FALSE(mesh.VerifyBoneIndices(1000));
    const std::vector<Matrix4x4f> poses(2, Matrix4x4f::identity);
    mesh.SetBindPoses(poses.data(), 2);
    EXPECT_TRUE(mesh.GetCachedBonesBounds().empty());
    EXPECT_EQ("Bone influences index is not within the number of bones.", MessageOf());
}

TEST_F(MeshSkinTest, BoneBoxesInBindSpace)
{
    Mesh& mesh = NewMesh();
    const std::vector<Vector3f> positions = {Vector3f(1, 2, 3), Vector3f(-4, 0, 2), Vector3f(0, 5, -1)};
    mesh.SetVertices(positions.data(), 3);
    // GLM applies the last call first: bone 5 scales and then moves, so vertex 0 at (1, 2, 3)
    // becomes (2, 2, 1.5) and then (2, 5, 1.5).
    std::vector<glm::mat4> reference(6, glm::mat4(1.0F));
    reference[2] = glm::translate(glm::rotate(glm::mat4(1.0F), 0.7F, glm::vec3(0, 1, 0)), glm::vec3(1, -2, 0.5F));
    reference[5] = glm::scale(glm::translate(glm::mat4(1.0F), glm::vec3(0, 3, 0)), glm::vec3(2, 1, 0.5F));
    std::vector<Matrix4x4f> poses(6);
    for (size_t b = 0; b < 6; ++b)
        memcpy(poses[b].m_Data, glm::value_ptr(reference[b]), sizeof(poses[b].m_Data));
    mesh.SetBindPoses(poses.data(), 6);
    // Vertex 0 by bones 2 and 5, vertex 1 by bone 2 alone, vertex 2 by bone 0; bone 4 by nothing
    // above a zero weight.
    const BoneInfluence skin[3] = {Influence(0.5F, 0.5F, 0, 0, 2, 5, 4, 4), Influence(1, 0, 0, 0, 2, 4, 4, 4),
                                   Influence(1, 0, 0, 0, 0, 4, 4, 4)};
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 3));
    const dynamic_array<MinMaxAABB>& boxes = mesh.GetCachedBonesBounds();
    ASSERT_EQ(6u, boxes.size());
    auto bindSpace = [&](size_t bone, size_t vertex)
    {
        const glm::vec4 p =
            reference[bone] * glm::vec4(positions[vertex].x, positions[vertex].y, positions[vertex].z, 1);
        return Vector3f(p.x, p.y, p.z);
    };
    // The tolerance allows for rounding differences between GLM and the mesh's own arithmetic.
    auto expectNear = [](const Vector3f& a, const Vector3f& b)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-5F) << i;
    };
    expectNear(Min(bindSpace(2, 0), bindSpace(2, 1)), boxes[2].m_Min);
    expectNear(Max(bindSpace(2, 0), bindSpace(2, 1)), boxes[2].m_Max);
    expectNear(bindSpace(5, 0), boxes[5].m_Min);
    expectNear(bindSpace(5, 0), boxes[5].m_Max);
    expectNear(positions[2], boxes[0].m_Min);
    // Bone 4 is named only with weight 0 and bone 1 not at all. Both keep a box, so the array can
    // still be indexed by bone.
    EXPECT_EQ(Vector3f::infinityVec, boxes[4].m_Min); // empty
    EXPECT_EQ(Vector3f::infinityVec, boxes[1].m_Min);

    // Moving a position drops the cache; the next request sees the new position.
    std::vector<Vector3f> moved = positions;
    moved[2] = Vector3f(9, 9, 9);
    mesh.SetVertices(moved.data(), 3);
    EXPECT_EQ(Vector3f(9, 9, 9), mesh.GetCachedBonesBounds()[0].m_Max);
}

TEST_F(MeshSkinTest, ShapeEntriesNamingNoVertexAreSkipped)
{
    // Blend-shape entries whose index was not below the vertex count were written through into the
    // per-vertex boxes of the bone bounds and read past the positions of the mesh bounds.
    for (uint32_t vertexCount : {3u, 200u})
    {
        SCOPED_TRACE(vertexCount);
        Mesh& mesh = NewMesh(vertexCount); // vertex i at (i, 2i, -i)
        const std::vector<Matrix4x4f> poses(1, Matrix4x4f::identity);
        mesh.SetBindPoses(poses.data(), 1);
        // With every vertex bound to bone 0 under an identity pose, that bone's box must equal the
        // mesh bounds.
        std::vector<BoneInfluence> skin(vertexCount, Influence(1, 0, 0, 0, 0, 0, 0, 0));
        ASSERT_TRUE(mesh.SetBoneWeights(skin.data(), vertexCount));
        BlendShapeData shapes;
        BlendShapeVertex up;
        up.index = 1;
        up.vertex = Vector3f(0, 100, 0);
        BlendShapeVertex stray;
        // Index 1003 or 1200 names no vertex. Were its delta of -500 applied, the minimum corner
        // would show it.
        stray.index = vertexCount + 1000;
        stray.vertex = Vector3f(-500, -500, -500);
        shapes.vertices.push_back(up);
        shapes.vertices.push_back(stray);
        BlendShape frame;
        frame.vertexCount = 2;
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(100.0F);
        shapes.channels.resize_initialized(1);
        mesh.SwapBlendShapeData(shapes);
        mesh.RecalculateBounds();
        const float last = float(vertexCount - 1);
        EXPECT_EQ(Vector3f(0, 0, -last), mesh.GetBounds().GetMin());
        // Vertex 1 has y = 2 and rises to 102. With 3 vertices that beats 2 * 2 = 4; with 200 the
        // last vertex's 398 stays the maximum.
        EXPECT_EQ(Vector3f(last, std::max(2 * last, 102.0F), 0), mesh.GetBounds().GetMax());

        const dynamic_array<MinMaxAABB>& boxes = mesh.GetCachedBonesBounds();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(mesh.GetBounds().GetMin(), boxes[0].m_Min);
        EXPECT_EQ(mesh.GetBounds().GetMax(), boxes[0].m_Max);
    }
}
