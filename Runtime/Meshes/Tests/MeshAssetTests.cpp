/*
 * Edits meshes through their public calls and checks what each call stores, refuses, logs and
 * tells the mesh's users. A typical test makes a mesh, links a user probe, calls setters and reads
 * the result back through the extract calls, the log and the list of messages the probe heard. Log
 * messages are numbered from the start of a test, so a check for the second message also proves
 * that the calls between it and the first logged nothing. Other tests hold the mesh's shared
 * record across an edit, to show that the edit goes to a record of its own. World play state and
 * collision hooks are global, so the tests that set them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Vertex i is (i * scale, 1, -i * scale), so each vertex differs from its neighbours and a
// misplaced one shows. Positions(4, 10) ends with (30, 1, -30).
std::vector<Vector3f> Positions(uint32_t count, float scale = 1.0F)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(float(i) * scale, 1.0F, -float(i) * scale));
    return positions;
}

// Returns a copy, not a view, so bytes taken before an edit can be compared with the record after
// it. A record without a vertex block gives an empty vector.
std::vector<uint8_t> BlockOf(const SharedMeshData& record)
{
    const VertexData& data = record.m_VertexData;
    if (data.GetDataPtr() == nullptr)
        return {};
    return std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
}
} // namespace

using MeshAssetTest = MeshTest;

// A refused array leaves the old vertices in place, and only refusals log. 65535 is the largest
// count taken; 65536 is refused and the new mesh stays at 0 vertices.
TEST_F(MeshAssetTest, VertexCountLimitsAndTheirTexts)
{
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> many = Positions(65536);
    mesh.SetVertices(many.data(), 65536);
    EXPECT_EQ("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", MessageOf());
    EXPECT_EQ(0u, mesh.GetVertexCount());
    mesh.SetVertices(many.data(), 65535);
    EXPECT_EQ(65535u, mesh.GetVertexCount());
    EXPECT_EQ(1u, m_Log.Count());

    // The highest index is 9, so the mesh needs at least 10 vertices from here on: 9 are refused
    // and the count stays 65535, 10 are taken.
    const uint16_t triangle[3] = {0, 1, 9};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    mesh.SetVertices(many.data(), 9);
    EXPECT_EQ("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
              "triangles array.",
              MessageOf(1));
    EXPECT_EQ(65535u, mesh.GetVertexCount());
    mesh.SetVertices(many.data(), 10);
    EXPECT_EQ(10u, mesh.GetVertexCount());
    EXPECT_EQ(2u, m_Log.Count());
}

// Users may unlink themselves while a message is being sent. The walk over the list must survive
// the loss of the node it is at and still reach the users after it.
TEST_F(MeshAssetTest, MessagesReachUsersInOrderEvenWhenOneLeaves)
{
    Mesh& mesh = NewMesh(3);
    // Users are told from the last one linked: the leaving one is told first and unlinks itself.
    MeshUserProbe& staying = NewUser(mesh);
    MeshUserProbe& leaving = NewUser(mesh);
    leaving.m_UnlinkWhenTold = true;
    std::vector<Vector3f> positions = Positions(4);
    // Going from 3 to 4 vertices sends two messages, the mesh change and then the bounds change.
    // The leaving user unlinks during the first and so never hears the second.
    mesh.SetVertices(positions.data(), 4);
    EXPECT_EQ((std::vector<std::string>{"mesh"}), leaving.m_Heard);
    EXPECT_EQ((std::vector<std::string>{"mesh", "bounds"}), staying.m_Heard);
    EXPECT_FALSE(leaving.m_Node.IsInList());

    // The same count again: the positions change, the bounds stay.
    const AABB before = mesh.GetBounds();
    positions = Positions(4, 10.0F);
    // Only "mesh" is sent this time. The box still fits the old positions, although the last
    // vertex is now at (30, 1, -30): whoever moves vertices without changing their count has to
    // recalculate the bounds.
    mesh.SetVertices(positions.data(), 4);
    EXPECT_EQ((std::vector<std::string>{"mesh", "bounds", "mesh"}), staying.m_Heard);
    EXPECT_EQ(before, mesh.GetBounds());
    Vector3f out[4];
    mesh.ExtractVertexArray(out);
    EXPECT_EQ(Vector3f(30, 1, -30), out[3]);

    staying.m_Heard.clear();
    DestroySingleObject(&mesh);
    // Takes the destroyed mesh out of the fixture's list, which would otherwise keep a dangling
    // pointer. Erasing the first entry relies on the mesh being the first object this test made.
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ((std::vector<std::string>{"delete"}), staying.m_Heard);
    EXPECT_FALSE(staying.m_Node.IsInList());
}

// An edit of a mesh whose record someone else holds must first give the mesh a record of its own.
// The holder can then go on reading without its bytes, indices, submeshes or skin changing
// underneath it.
TEST_F(MeshAssetTest, RecordHeldByAJobKeepsItsBytesThroughEveryEdit)
{
    const std::vector<Vector3f> positions = Positions(4);
    const std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
    const std::vector<float> uv(8, 0.5F);
    const std::vector<ColorRGBA32> colors(4, ColorRGBA32{1, 2, 3, 4});
    const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
    const BoneInfluence skin[4] = {};
    // One row per editing call, each run on a fresh mesh. The refused SetNormals, 3 normals for 4
    // vertices, is listed because it too moves the mesh to a new record. SetVertexData passes
    // elements of 24 bytes, a position and a normal of 12 each, as both lie in one stream. The
    // lambdas refer to the arrays above, so the table must not outlive them.
    struct Edit
    {
        const char* name;
        std::function<void(Mesh&)> apply;
    } edits[] = {
        {"SetVertices", [&](Mesh& m) { m.SetVertices(Positions(4, 3.0F).data(), 4); }},
        {"SetNormals", [&](Mesh& m) { m.SetNormals(normals.data(), 4); }},
        {"SetNormals refused", [&](Mesh& m) { m.SetNormals(normals.data(), 3); }},
        {"SetUv", [&](Mesh& m) { m.SetUv(1, uv.data(), 2, 4); }},
        {"SetColors", [&](Mesh& m) { m.SetColors(colors.data(), 4); }},
        {"SetVertexData", [&](Mesh& m) { m.SetVertexData(positions.data(), 24, 1, 0, 0); }},
        {"SetIndices", [&](Mesh& m) { m.SetIndices(indices, 6, 0, kPrimitiveTriangles); }},
        {"SetSubMeshCount", [&](Mesh& m) { m.SetSubMeshCount(0); }},
        {"SetBoneWeights", [&](Mesh& m) { m.SetBoneWeights(skin, 4); }},
        {"RecalculateBounds", [&](Mesh& m) { m.RecalculateBounds(); }},
        {"Clear", [&](Mesh& m) { m.Clear(false); }},
        {"CopyTransformed", [&](Mesh& m) { m.CopyTransformed(m, Matrix4x4f::identity); }},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        Mesh& mesh = NewMesh();
        mesh.SetVertices(positions.data(), 4);
        mesh.SetNormals(normals.data(), 4);
        ASSERT_TRUE(mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles));
        // Takes a reference that keeps the record alive after the mesh lets go of it; the Release
        // at the end of the loop gives it back.
        SharedMeshData* held = mesh.AcquireSharedMeshData();
        // The vertex and index bytes are copied before the edit, since comparing the held record
        // with itself afterwards would prove nothing.
        const std::vector<uint8_t> block = BlockOf(*held);
        const std::vector<uint8_t> indexBytes(held->m_IndexBuffer.begin(), held->m_IndexBuffer.end());
        const uint32_t subMeshes = uint32_t(held->m_SubMeshes.size());
        edit.apply(mesh);
        EXPECT_NE(held, &mesh.GetSharedMeshData());
        EXPECT_EQ(block, BlockOf(*held));
        EXPECT_EQ(indexBytes, std::vector<uint8_t>(held->m_IndexBuffer.begin(), held->m_IndexBuffer.end()));
        EXPECT_EQ(subMeshes, held->m_SubMeshes.size());
        // The mesh had no skin when the record was taken, so the weights set by the SetBoneWeights
        // row must not appear here.
        EXPECT_EQ(0u, held->m_Skinning.m_Skin.size());
        held->Release();
    }
}

// Positions alone in their stream are written as one block, beside normals one by one: either way
// every position lands and the normals stay.
TEST_F(MeshAssetTest, NewPositionsOfTheSameCountReplaceEveryPositionAndNoOtherChannel)
{
    for (const bool withNormals : {false, true})
    {
        SCOPED_TRACE(withNormals);
        Mesh& mesh = NewMesh();
        mesh.SetVertices(Positions(37).data(), 37);
        std::vector<Vector3f> normals;
        // The y of each normal is its vertex number, so a position written over a normal, or a
        // normal moved to another vertex, is noticed.
        for (uint32_t i = 0; i < 37; ++i)
            normals.push_back(Vector3f(0, float(i), 1));
        if (withNormals)
            mesh.SetNormals(normals.data(), 37);
        // The new scale moves vertices 1 to 36, the first of them from (1, 1, -1) to (2.5, 1,
        // -2.5), so a position that was not rewritten shows up.
        const std::vector<Vector3f> positions = Positions(37, 2.5F);
        mesh.SetVertices(positions.data(), 37);
        std::vector<Vector3f> read(37);
        mesh.ExtractVertexArray(read.data());
        EXPECT_EQ(positions, read);
        if (withNormals)
        {
            mesh.ExtractNormalArray(read.data());
            EXPECT_EQ(normals, read);
        }
    }
}

TEST_F(MeshAssetTest, ChannelEditsAndTheirDefaults)
{
    Mesh& mesh = NewMesh(2);
    const std::vector<Vector3f> normals(2, Vector3f(0, 0, 1));
    mesh.SetNormals(normals.data(), 2);
    const ColorRGBA32 colors[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    mesh.SetColors(colors, 2);
    // Growing gives the new vertices opaque white colours and zero normals.
    std::vector<Vector3f> positions = Positions(3);
    // The old vertices keep their channels as the mesh grows from 2 to 3: vertex 1 still has red
    // 50 and its normal.
    mesh.SetVertices(positions.data(), 3);
    ColorRGBA32 readColors[3];
    mesh.ExtractColorArray(readColors);
    EXPECT_EQ(50, readColors[1].r);
    EXPECT_EQ(255, readColors[2].r);
    EXPECT_EQ(255, readColors[2].a);
    Vector3f readNormals[3];
    mesh.ExtractNormalArray(readNormals);
    EXPECT_EQ(Vector3f(0, 0, 1), readNormals[1]);
    EXPECT_EQ(Vector3f(0, 0, 0), readNormals[2]);

    // Linked only now, so the probe hears nothing of the edits above and the counts below start
    // from zero.
    MeshUserProbe& user = NewUser(mesh);
    // Two normals for three vertices: the call logs, keeps the old normals and tells no user.
    mesh.SetNormals(normals.data(), 2);
    EXPECT_EQ("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
              MessageOf());
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kShaderChannelNormal));
    EXPECT_TRUE(user.m_Heard.empty());
    // A null array of count 0 is a request to remove the channel, not a size mismatch. It logs
    // nothing and users hear of it.
    mesh.SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(kShaderChannelNormal));
    EXPECT_EQ(1u, user.m_Heard.size());

    // An index above 3 or a dimension outside 1-4: nothing at all, not even unsharing.
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    const float uv[12] = {};
    mesh.SetUv(4, uv, 2, 3);
    mesh.SetUv(0, uv, 5, 3);
    EXPECT_EQ(held, &mesh.GetSharedMeshData());
    held->Release();
    EXPECT_EQ(1u, user.m_Heard.size());
    mesh.SetUv(0, uv, 3, 3);
    EXPECT_EQ(3, mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension);
    // Two coordinates for three vertices are refused. The text counts the sets from one, so index
    // 1 appears as uv2.
    mesh.SetUv(1, uv, 3, 2);
    EXPECT_EQ("Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
              MessageOf(1));

    // Float colours change the format of the channel itself, and the state bit for device-ordered
    // colours has to be off with them.
    const ColorRGBAf floatColors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5F}};
    mesh.SetColors(floatColors, 3);
    EXPECT_EQ(kChannelFormatFloat, mesh.GetVertexData().GetChannel(kShaderChannelColor).format);
    EXPECT_EQ(0, mesh.GetStateBits() & Mesh::kColorsInDeviceOrder);

    // The mesh has only coordinate set 0, so a request for set 2 falls back to it. A channel that
    // is no texture coordinate gives -1, as does a mesh without any coordinates.
    EXPECT_EQ(kShaderChannelTexCoord0, mesh.GetPreferredTexCoordChannel(kShaderChannelTexCoord2));
    EXPECT_EQ(-1, mesh.GetPreferredTexCoordChannel(kShaderChannelNormal));
    EXPECT_EQ(-1, NewMesh(1).GetPreferredTexCoordChannel(kShaderChannelTexCoord3));
}

// The arguments after the data are element size, count, first vertex (when writing) and stream.
// The mesh has 3 vertices in one stream of 12 bytes each. Each of the first seven calls breaks one
// rule and must log its own text, change nothing and tell nobody.
TEST_F(MeshAssetTest, RawStreamAccessChecksAndNotifies)
{
    Mesh& mesh = NewMesh(3);
    MeshUserProbe& user = NewUser(mesh);
    float bytes[9] = {};
    mesh.SetVertexData(bytes, 12, 1, 0, 4);
    mesh.SetVertexData(bytes, 16, 1, 0, 0);
    // The start is checked even when the count is 0: vertex 4 lies past the end at 3. In the next
    // call the start is valid, but 2 + 2 passes 3.
    mesh.SetVertexData(bytes, 12, 0, 4, 0);
    mesh.SetVertexData(bytes, 12, 2, 2, 0);
    mesh.GetVertexData(bytes, 12, 3, 4);
    mesh.GetVertexData(bytes, 8, 3, 0);
    mesh.GetVertexData(bytes, 12, 2, 0);
    const std::vector<std::string> expected = {
        "Invalid stream index in SetVertexData",
        "Array in SetVertexData() has wrong element size. Got 16 but expected 12.",
        "Invalid destOffset in SetVertexDataRange()",
        "Invalid count in SetVertexDataRange()",
        "Invalid stream index in GetVertexData",
        "Array in GetVertexData() has wrong element size. Got 8 but expected 12.",
        "Array in GetVertexData() has wrong size. Got 2 but expected 3.",
    };
    ASSERT_EQ(expected.size(), m_Log.Count());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], MessageOf(i));
    EXPECT_TRUE(user.m_Heard.empty());

    mesh.SetVertexData(bytes, 12, 0, 3, 0); // at the end, nothing to copy: still a change
    EXPECT_EQ(1u, user.m_Heard.size());
    // Reading raw data reaches the users as well: the count of messages goes from 1 to 2.
    mesh.GetVertexData(bytes, 12, 3, 0);
    EXPECT_EQ(2u, user.m_Heard.size());
    EXPECT_EQ(2.0F, bytes[3 + 0] + 1.0F); // vertex 1 is (1, 2, -1)
    const float written[3] = {7, 8, 9};
    // Writes a single element at vertex 2, the last one.
    mesh.SetVertexData(written, 12, 1, 2, 0);
    Vector3f out[3];
    mesh.ExtractVertexArray(out);
    EXPECT_EQ(Vector3f(7, 8, 9), out[2]);
}

TEST_F(MeshAssetTest, BoundsOfPositionsStoredInAnyFormat)
{
    // A position channel that was not float × 3 left the bounds at their infinite start (NaN centre).
    Mesh& mesh = NewMesh();
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    // Positions of four half floats make an element of 8 bytes, the size the raw write below has
    // to pass.
    layout.channels[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    mesh.ResizeVertices(2, 1u << kShaderChannelVertex, 1u << kShaderChannelVertex, layout);
    const uint16_t halves[8] = {FloatToHalf(-1), FloatToHalf(2), FloatToHalf(0), FloatToHalf(1),
                                FloatToHalf(3),  FloatToHalf(4), FloatToHalf(8), FloatToHalf(1)};
    mesh.SetVertexData(halves, 8, 2, 0, 0);
    mesh.RecalculateBounds();
    // The vertices are (-1, 2, 0) and (3, 4, 8), with a fourth component that takes no part. On x
    // the centre is (-1 + 3) / 2 = 1 and the extent (3 + 1) / 2 = 2.
    EXPECT_EQ(Vector3f(1, 3, 4), mesh.GetBounds().m_Center);
    EXPECT_EQ(Vector3f(2, 1, 4), mesh.GetBounds().m_Extent);

    // A triangle without area is enough here: it refers to both vertices, so the submesh's box
    // must equal the mesh's.
    const uint16_t triangle[3] = {0, 1, 1};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh.GetBounds(), mesh.GetSubMesh(0).localAABB);
    EXPECT_EQ(AABB::zero, NewMesh().GetBounds());
}

TEST_F(MeshAssetTest, ClearKeepsOrDropsTheLayout)
{
    const std::vector<Vector3f> normals(3, Vector3f(1, 0, 0));
    for (bool keep : {true, false})
    {
        Mesh& mesh = NewMesh(3);
        mesh.SetNormals(normals.data(), 3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        mesh.Clear(keep);
        EXPECT_EQ(0u, mesh.GetVertexCount());
        // With the layout kept, the bits of the position and normal channels stay set although no
        // vertices are left. Either way one submesh remains, without indices.
        EXPECT_EQ(keep ? 0x03u : 0u, mesh.GetAvailableChannels());
        EXPECT_EQ(0u, mesh.GetTotalIndexCount());
        EXPECT_EQ(1u, mesh.GetSubMeshCount());
    }
}

TEST_F(MeshAssetTest, TransformedCopyMirrorsButKeepsTheSourceBounds)
{
    Mesh& source = NewMesh(2);
    const std::vector<Vector3f> normals = {Vector3f(1, 0, 0), Vector3f(0, 0, 3)};
    source.SetNormals(normals.data(), 2);
    Matrix4x4f mirror = Matrix4x4f::identity;
    // Scales x by -2; the next line adds 5 to y. Vertex 1 goes from (1, 2, -1) to (-2, 7, -1).
    mirror.Get(0, 0) = -2.0F;
    mirror.Get(1, 3) = 5.0F;
    Mesh& copy = NewMesh();
    copy.CopyTransformed(source, mirror);
    Vector3f positions[2], outNormals[2];
    copy.ExtractVertexArray(positions);
    copy.ExtractNormalArray(outNormals);
    EXPECT_EQ(Vector3f(-2, 7, -1), positions[1]);
    // Normals take the mirroring but not the translation, and come out at unit length: (1, 0, 0)
    // turns to (-1, 0, 0) and (0, 0, 3) shrinks to (0, 0, 1).
    EXPECT_EQ(Vector3f(-1, 0, 0), outNormals[0]);
    EXPECT_EQ(Vector3f(0, 0, 1), outNormals[1]);
    // The box is taken over untransformed, so it does not enclose the moved vertices until the
    // bounds are recalculated.
    EXPECT_EQ(source.GetBounds(), copy.GetBounds());
}

TEST_F(MeshAssetTest, InstantiationForAnOwner)
{
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    Mesh& rock = NewMesh(3);
    rock.SetName("Rock");
    MeshUserProbe& owner = NewUser(rock);
    // The owner's first request makes a copy with " Instance" added to the name. Passing that copy
    // back with the same owner returns it unchanged, so repeated requests do not pile up copies.
    Mesh* instance = Mesh::GetInstantiatedMesh(&rock, owner);
    ASSERT_NE(instance, &rock);
    // The test adds the instance to the fixture's list itself, as NewMesh did not make it.
    m_Objects.push_back(instance);
    EXPECT_STREQ("Rock Instance", instance->GetName());
    EXPECT_EQ(instance, Mesh::GetInstantiatedMesh(instance, owner));
    EXPECT_EQ(3u, instance->GetVertexCount());
    // Editing the instance leaves the original alone.
    std::vector<Vector3f> positions = Positions(5);
    instance->SetVertices(positions.data(), 5);
    EXPECT_EQ(3u, rock.GetVertexCount());
    EXPECT_EQ(0u, m_Log.Count());

    SetIsWorldPlaying(false);
    // No source mesh still gives a mesh with an id of its own. Outside play mode the call also
    // logs the message about leaking; the call made while playing logged nothing.
    Mesh* made = Mesh::GetInstantiatedMesh(nullptr, owner);
    m_Objects.push_back(made);
    EXPECT_EQ("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use "
              "MeshFilter.sharedMesh instead.",
              MessageOf());
    EXPECT_NE(0u, made->GetMeshID());
    SetIsWorldPlaying(wasPlaying);
}

TEST_F(MeshAssetTest, NormalsFromTriangles)
{
    Mesh& mesh = NewMesh();
    // The square lies in the plane y = 0. For triangle 0, 2, 1 the cross product of the edges (2,
    // 0, 2) and (2, 0, 0) is (0, 4, 0), which is (0, 1, 0) at unit length; the second triangle
    // gives the same.
    const std::vector<Vector3f> quad = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0, 2), Vector3f(0, 0, 2),
                                        Vector3f(5, 5, 5)};
    mesh.SetVertices(quad.data(), 5);
    const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    MeshUserProbe& user = NewUser(mesh);
    mesh.RecalculateNormals();
    Vector3f normals[5];
    mesh.ExtractNormalArray(normals);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Vector3f(0, 1, 0), normals[i]) << i;
    EXPECT_EQ(Vector3f(0, 0, 0), normals[4]); // in no triangle
    EXPECT_EQ(1u, user.m_Heard.size());
}

TEST_F(MeshAssetTest, CollisionDataHearsOfPositionAndIndexChangesOnly)
{
    // Static because the hooks capture nothing. It outlives the test, so it is emptied first in
    // case the test runs again in the same process.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    MeshCollisionHooks hooks;
    hooks.vertexDataHasChanged = [](Mesh&) { s_Calls.push_back("changed"); };
    hooks.cleanup = [](Mesh&) { s_Calls.push_back("cleanup"); };
    // Set before the mesh is made, so that giving it its first positions is already counted as the
    // first call.
    SetMeshCollisionHooks(hooks);
    Mesh& mesh = NewMesh(3);
    EXPECT_EQ(1u, s_Calls.size());
    const std::vector<Vector3f> normals(3, Vector3f(0, 1, 0));
    mesh.SetNormals(normals.data(), 3);
    const float uv[6] = {};
    mesh.SetUv(0, uv, 2, 3);
    EXPECT_EQ(1u, s_Calls.size());
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(2u, s_Calls.size());
    DestroySingleObject(&mesh);
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ("cleanup", s_Calls.back());
    // Back to empty hooks, or meshes of later tests would go on calling these.
    SetMeshCollisionHooks(MeshCollisionHooks());
}
