// The particle renderer's settings: its defaults and clamps, the stored form and its older layout,
// the vertex layouts built from the stream settings, the script's stream switches and the cache of
// usable particle meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
// The fixture owns the meshes its tests make, so a test can hand them to a renderer and leave the
// cleanup to TearDown.
class ParticleRendererTest : public ParticleFixture
{
protected:
    void TearDown() override
    {
        // The meshes go before the base fixture is torn down, and the list is emptied so that no
        // pointer to a destroyed mesh stays behind.
        for (Object* object : m_Meshes)
            DestroySingleObject(object);
        m_Meshes.clear();
        ParticleFixture::TearDown();
    }
    // Goes through MakeQuietSystem on each call, so a test that needs the same renderer twice
    // keeps the reference. The component is dereferenced without a check: the system's game object
    // must carry a renderer.
    ParticleSystemRenderer& Renderer()
    {
        ParticleSystem& system = MakeQuietSystem();
        return *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    }
    // A mesh of three vertices with the given channels and sub-meshes (the first a strip when asked).
    Mesh& NewMesh(int subMeshes, bool normals, bool tangents, int uvSets, bool strip = false)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        // The corners of a 3 by 2 quad in the plane z = 0. Its half extents of 1.5, 1 and 0 are
        // what the check of largestMeshExtent counts on.
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0), Vector3f(3, 2, 0)};
        mesh->SetVertices(positions, 4);
        const Vector3f up[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        if (normals)
            mesh->SetNormals(up, 4);
        const Vector4f along[4] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1),
                                   Vector4f(1, 0, 0, 1)};
        if (tangents)
            mesh->SetTangents(along, 4);
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
        for (int set = 0; set < uvSets; ++set)
            mesh->SetUv(set, uv, 4);
        mesh->SetSubMeshCount(uint32_t(subMeshes));
        const uint16_t quad[4] = {0, 1, 2, 3};
        // The same two triangles that the strip 0, 1, 2, 3 stands for, with the second one's first
        // two indices swapped to keep the winding.
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < subMeshes; ++i)
        {
            // Sub-mesh 0 alone can be a strip; the others are lists, and all of them index the
            // same four vertices.
            if (strip && i == 0)
                mesh->SetIndices(quad, 4, 0, kPrimitiveTriangleStrip);
            else
                mesh->SetIndices(triangles, 6, uint32_t(i), kPrimitiveTriangles);
        }
        return *mesh;
    }

    // Raw pointers that TearDown destroys. A test that destroys one of these meshes itself must
    // also take it out of the list, or it would be destroyed twice.
    std::vector<Object*> m_Meshes;
};
} // namespace

TEST_F(ParticleRendererTest, StartsWithItsDefaultsInvisibleAndClampsWhatItReads)
{
    ParticleSystemRenderer& renderer = Renderer();
    // Stays bound to the renderer's live settings: the values written through GetDataForWrite
    // further down are read back through this reference once CheckConsistency has run.
    const ParticleSystemRendererData& data = renderer.GetData();
    EXPECT_EQ(0, data.renderMode);
    EXPECT_EQ(0, data.sortMode);
    EXPECT_EQ(0.0F, data.minParticleSize);
    EXPECT_EQ(0.5F, data.maxParticleSize);
    EXPECT_EQ(2.0F, data.lengthScale);
    EXPECT_EQ(1.0F, data.normalDirection);
    EXPECT_EQ(27, data.vertexStreamMask);
    EXPECT_EQ(0, renderer.GetCastShadows());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(0, renderer.GetReflectionProbeUsage());
    EXPECT_EQ(0, renderer.GetMeshCount());

    ParticleSystemRendererData& write = renderer.GetDataForWrite();
    // Each value lies outside its range: the negative minimum rises to 0, the maximum of -3 rises
    // to 0 as well, and 1.5 falls to 1.
    write.minParticleSize = -1.0F;
    write.maxParticleSize = -3.0F;
    write.normalDirection = 1.5F;
    renderer.CheckConsistency();
    EXPECT_EQ(0.0F, data.minParticleSize);
    EXPECT_EQ(0.0F, data.maxParticleSize);
    EXPECT_EQ(1.0F, data.normalDirection);
    // When the two sizes cross, the minimum wins: 0.2 and 0.1 leave the maximum at 0.2.
    write.minParticleSize = 0.2F;
    write.maxParticleSize = 0.1F;
    renderer.CheckConsistency();
    EXPECT_EQ(0.2F, data.maxParticleSize);
}

TEST_F(ParticleRendererTest, StoredFormKeepsItsMaskAndAnOlderMaskOtherThanTheBuiltInTurnsCustomStreamsOn)
{
    ParticleSystemRenderer& renderer = Renderer();
    renderer.GetDataForWrite().vertexStreamMask = 0x2019;
    renderer.GetDataForWrite().pivot = Vector3f(1, 2, 3);
    TypeTree tree;
    GenerateTypeTree(renderer, tree, kNoTransferInstructionFlags);
    const std::string described = TransferTest::DescribeTree(tree);
    // The pivot's node carries its flag; the mask is a 32-bit integer.
    EXPECT_NE(std::string::npos, described.find("Vector3f m_Pivot 12 0x200000")) << described;
    EXPECT_NE(std::string::npos, described.find("int m_VertexStreamMask 4")) << described;
    const std::vector<uint8_t> bytes = TransferTest::Write(renderer);
    const struct
    {
        int version, mask;
        bool custom;
    } cases[] = {{2, 0x2019, false}, {1, 0x2019, true}, {1, 27, false}};
    for (const auto& c : cases)
    {
        // Set before both the tree and the bytes are produced, so that the two describe the same
        // object. The source never has its custom streams turned on here, so a true flag in the
        // copy comes from the read.
        renderer.GetDataForWrite().vertexStreamMask = c.mask;
        TypeTree stored;
        GenerateTypeTree(renderer, stored, kNoTransferInstructionFlags);
        // Only the version in the tree's root changes; the bytes are those of the current layout.
        // The reader goes by this number when it decides whether to adjust the flag.
        stored.NodeOf(stored.Root()).m_Version = int16_t(c.version);
        const std::vector<uint8_t> storedBytes = TransferTest::Write(renderer);
        ParticleSystemRenderer& copy = Renderer();
        ASSERT_TRUE(TransferTest::SafeReadObject(copy, stored, storedBytes));
        EXPECT_EQ(c.mask, copy.GetData().vertexStreamMask) << c.version;
        EXPECT_EQ(c.custom, copy.GetData().useCustomVertexStreams) << c.version << " " << c.mask;
        EXPECT_EQ(Vector3f(1, 2, 3), copy.GetData().pivot);
    }
    EXPECT_FALSE(bytes.empty());
}

TEST_F(ParticleRendererTest, LayoutsFollowTheStreamSettings)
{
    struct Case
    {
        const char* name;
        bool custom;
        int mask;
        int mode;
        uint32_t flags, stride;
        // The strides add up from the streams: 27 = 1 + 2 + 8 + 16 is position, normal, color and
        // the first texture set, 12 + 12 + 4 + 8 = 36 bytes. 0x21 is position and the second set,
        // 12 + 16 = 28. 9 = 1 + 8 is position and color, 12 + 4 = 16, with no texture set.
        uint16_t uvSets;
    } const cases[] = {
        {"built-in", false, 27, kParticleRenderBillboard, 27, 36, 1},
        {"built-in whatever the stored mask", false, 0x3FFF, kParticleRenderStretch, 27, 36, 1},
        {"every stream", true, 0x3FFF, kParticleRenderBillboard, 0x3FFF, 176, 2},
        {"second set without the first", true, 0x21, kParticleRenderBillboard, 0x21, 28, 1},
        {"mesh without a mesh", false, 27, kParticleRenderMesh, 9, 16, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemRenderer& renderer = Renderer();
        ParticleSystemRendererData& data = renderer.GetDataForWrite();
        data.useCustomVertexStreams = c.custom;
        data.vertexStreamMask = c.mask;
        data.renderMode = uint16_t(c.mode);
        renderer.UpdateVertexInputLayout();
        EXPECT_EQ(c.flags, renderer.GetData().activeStreamMask);
        EXPECT_EQ(c.stride, renderer.GetData().vertexStride);
        EXPECT_EQ(c.uvSets, renderer.GetData().uvSetCount);
        ASSERT_NE(nullptr, renderer.GetFrameGeometry().vertexFormat);
    }

    // Every stream: the texture streams of bits 7-13 end on the last texture channel, tangent last.
    const ParticleVertexLayout all = BuildParticleVertexLayout(0x3FFF);
    EXPECT_EQ(176u, all.stride);
    EXPECT_EQ(0xFFu, all.channelMask);
    EXPECT_EQ(4, all.channels.channels[kShaderChannelTexCoord3].dimension);
    // Two floats here, because the first set is present and takes this channel; compare the layout
    // of 0x21 below.
    EXPECT_EQ(2, all.channels.channels[kShaderChannelTexCoord0].dimension);
    EXPECT_EQ(4, all.channels.channels[kShaderChannelColor].dimension);
    EXPECT_EQ(kChannelFormatColor, all.channels.channels[kShaderChannelColor].format);
    EXPECT_GT(all.channels.channels[kShaderChannelTangent].offset, all.channels.channels[kShaderChannelTexCoord3].offset);
    // The second set without the first takes the first texture channel at four floats.
    const ParticleVertexLayout second = BuildParticleVertexLayout(0x21);
    EXPECT_EQ(4, second.channels.channels[kShaderChannelTexCoord0].dimension);
    // Directly after the three floats of the position; 12 + 16 gives the stride of 28 in the table
    // above.
    EXPECT_EQ(12, second.channels.channels[kShaderChannelTexCoord0].offset);

    // A mesh layout without custom streams follows the first cached mesh: normals, tangents and two
    // texture sets give flags 15 and 12 + 12 + 16 + 4 + 8 + 16 = 68 bytes.
    ParticleSystemRenderer& renderer = Renderer();
    renderer.SetMesh(0, PPtr<Mesh>(&NewMesh(1, true, true, 2)));
    // The layout follows the cached mesh, so the cache is filled before UpdateVertexInputLayout
    // runs.
    renderer.UpdateCachedMesh();
    renderer.GetDataForWrite().renderMode = kParticleRenderMesh;
    renderer.UpdateVertexInputLayout();
    // The flags 1 + 2 + 4 + 8 cover position, normal, tangent and color, 44 bytes. The mesh's two
    // texture sets add 8 + 16 without setting a flag and show in uvSetCount instead.
    EXPECT_EQ(15u, renderer.GetData().activeStreamMask);
    EXPECT_EQ(68u, renderer.GetData().vertexStride);
    EXPECT_EQ(2u, renderer.GetData().uvSetCount);
}

TEST_F(ParticleRendererTest, ScriptStreamSwitchesNeverTouchThePositionAndTurnCustomStreamsOn)
{
    for (bool enabled : {true, false})
    {
        // The expected masks start from the default 27, so each pass needs a renderer whose
        // streams have not been switched yet.
        ParticleSystemRenderer& renderer = Renderer();
        renderer.SetActiveVertexStreams(kParticleStreamPosition | kParticleStreamVelocity |
                                            (enabled ? 0u : uint32_t(kParticleStreamNormal)),
                                        enabled);
        EXPECT_TRUE(renderer.GetData().useCustomVertexStreams);
        const uint32_t mask = uint32_t(renderer.GetData().vertexStreamMask);
        // Switching on adds velocity to 27. Switching off names position, velocity and normal, yet
        // only normal's bit goes, 27 - 2 = 25: velocity was not set and position stays.
        EXPECT_EQ(enabled ? 27u | kParticleStreamVelocity : 27u & ~uint32_t(kParticleStreamNormal), mask);
        EXPECT_EQ(kParticleStreamPosition & mask, renderer.GetEnabledVertexStreams(kParticleStreamPosition));
    }
}

TEST_F(ParticleRendererTest, OnlyMeshesOfOneSubMeshAreCachedPackedToTheFront)
{
    ParticleSystemRenderer& renderer = Renderer();
    Mesh& a = NewMesh(1, false, false, 1);
    Mesh& b = NewMesh(1, false, false, 1, true);
    Mesh& twoParts = NewMesh(2, false, false, 1);
    renderer.SetMesh(0, PPtr<Mesh>(&a));
    // Slot 1 is left empty on purpose: the cache closes the gap, so b lands at cached index 1, and
    // the count is 2 rather than 3.
    renderer.SetMesh(2, PPtr<Mesh>(&b));
    renderer.UpdateCachedMesh();
    EXPECT_EQ(&a, renderer.GetCachedMesh(0));
    EXPECT_EQ(&b, renderer.GetCachedMesh(1));
    EXPECT_EQ(nullptr, renderer.GetCachedMesh(2));
    EXPECT_EQ(2, renderer.GetMeshCount());
    // The strip's triangles, one winding.
    const dynamic_array<uint16_t>& triangles = renderer.GetCachedMeshTriangles(1);
    // Four strip indices make two triangles, hence six list indices.
    ASSERT_EQ(6u, triangles.size());
    // A mesh that is already a triangle list gets no converted copy, so an empty array here does
    // not mean a mesh without triangles.
    EXPECT_TRUE(renderer.GetCachedMeshTriangles(0).empty());
    // The bounds' extent of the 3 x 2 quad.
    EXPECT_NEAR(std::sqrt(1.5F * 1.5F + 1.0F), renderer.GetData().largestMeshExtent, 1e-5F);

    // A mesh of two sub-meshes counts but is never cached.
    renderer.SetMesh(0, PPtr<Mesh>(&twoParts));
    renderer.UpdateCachedMesh();
    // b is still assigned to slot 2 but moves from cached index 1 to 0: a cached index is not the
    // slot given to SetMesh, and it can change with each update.
    EXPECT_EQ(&b, renderer.GetCachedMesh(0));
    EXPECT_EQ(nullptr, renderer.GetCachedMesh(1));
    EXPECT_EQ(2, renderer.GetMeshCount());

    // A cached mesh that is destroyed leaves its slot.
    DestroySingleObject(&b);
    // Taken out of the fixture's list because it is already destroyed; TearDown would otherwise
    // destroy it again.
    m_Meshes.erase(std::find(m_Meshes.begin(), m_Meshes.end(), &b));
    // UpdateCachedMesh is not called in between: the destruction alone must empty the slot, so
    // that no caller is handed a dangling pointer.
    EXPECT_EQ(nullptr, renderer.GetCachedMesh(0));
}
