// Mesh particles of meshes lacking channels: the mesh's own texture sets in every combination the
// layout can take, and custom streams naming channels the mesh does not have; the pivot and dead
// particles' copies.
#include "Runtime/Particles/Tests/ParticleGeometryTest.h"

namespace particlegeometry
{
namespace
{
// A quad of positions only, with the texture sets whose bits are in sets (set j holds (j + k / 10,
// j + 0.5 + k / 10) at vertex k, so every set and vertex differ).
Mesh* MakeQuadWithSets(uint32_t sets)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh->SetVertices(positions, 4);
    for (int j = 0; j < 4; ++j)
        if (sets & (1u << j))
        {
            Vector2f uv[4];
            for (int k = 0; k < 4; ++k)
                uv[k] = Vector2f(float(j) + 0.1F * float(k), float(j) + 0.5F + 0.1F * float(k));
            mesh->SetUv(j, uv, 4);
        }
    mesh->SetSubMeshCount(1);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    return mesh;
}
} // namespace

TEST_F(ParticleGeometryTest, MeshCopiesWriteTheMeshsOwnTextureSetsUpToTheLastItHas)
{
    // sets: the mesh's texture sets; count: the sets the layout takes (up to the last present, the
    // ones before it that the mesh lacks written as zeros).
    const struct
    {
        uint32_t sets;
        uint16_t count;
    } cases[] = {{0x0, 0}, {0x1, 1}, {0x3, 2}, {0x2, 2}, {0x4, 3}, {0x7, 3}, {0xF, 4}, {0x9, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sets);
        Mesh* mesh = MakeQuadWithSets(c.sets);
        ParticleSystem& system = MakeSystem(1, kParticleRenderMesh, 1.0F);
        system.GetParticles().Colors()[0] = ColorRGBA32(10, 20, 30, 40);
        ParticleSystemRenderer& renderer = Renderer(system);
        renderer.SetMesh(0, PPtr<Mesh>(mesh));
        renderer.UpdateCachedMesh();
        Cull({&renderer});
        const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
        ASSERT_TRUE(geometry.built);
        EXPECT_EQ(c.count, renderer.GetData().uvSetCount);
        // Position, colour, then the sets: two floats each, four for the second.
        uint32_t setBytes = 0;
        for (int j = 0; j < c.count; ++j)
            setBytes += j == 1 ? 16 : 8;
        ASSERT_EQ(16u + setBytes, geometry.vertexStride);
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        ASSERT_NE(nullptr, chunk);
        ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 4u * geometry.vertexStride);
        for (size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            const uint8_t* vertex = chunk->vertices.data() + geometry.vertexByteOffset + k * geometry.vertexStride;
            // A mesh without colours takes the particle's colour as it is.
            uint8_t rgba[4];
            memcpy(rgba, vertex + 12, 4);
            EXPECT_EQ(10, rgba[0]);
            EXPECT_EQ(20, rgba[1]);
            EXPECT_EQ(30, rgba[2]);
            EXPECT_EQ(40, rgba[3]);
            size_t at = 16;
            for (int j = 0; j < c.count; ++j)
            {
                float uv[4];
                const int width = j == 1 ? 4 : 2;
                memcpy(uv, vertex + at, sizeof(float) * size_t(width));
                at += sizeof(float) * size_t(width);
                const bool has = (c.sets & (1u << j)) != 0;
                EXPECT_FLOAT_EQ(has ? float(j) + 0.1F * float(k) : 0.0F, uv[0]) << j;
                EXPECT_FLOAT_EQ(has ? float(j) + 0.5F + 0.1F * float(k) : 0.0F, uv[1]) << j;
                // No sheet: the second set's blend pair stays zero.
                for (int i = 2; i < width; ++i)
                    EXPECT_EQ(0.0F, uv[i]) << j;
            }
        }
        DestroySystem(system);
        DestroySingleObject(mesh);
    }
}

TEST_F(ParticleGeometryTest, MeshCopiesWriteZerosForChannelsTheMeshLacksAndTheParticlesCustomData)
{
    // Positions only; the streams ask for normals, tangents and both texture sets besides custom data.
    Mesh* mesh = MakeQuadWithSets(0);
    ParticleSystem& system = MakeSystem(2, kParticleRenderMesh, 1.0F);
    ParticleSystemParticles& particles = system.GetParticles();
    particles.Float(kParticlePositionX)[1] = 5.0F;
    ASSERT_TRUE(particles.EnsureCustomData(0, 0));
    ASSERT_TRUE(particles.EnsureCustomData(1, 0));
    const ParticleCustomData first[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    const ParticleCustomData second[2] = {{{-1, -2, -3, -4}}, {{0.5F, 0.25F, 0.125F, 9}}};
    particles.WriteCustomData(first, 0, 2);
    particles.WriteCustomData(second, 1, 2);
    ParticleSystemRenderer& renderer = Renderer(system);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMesh();
    ParticleSystemRendererData& data = renderer.GetDataForWrite();
    data.useCustomVertexStreams = true;
    data.vertexStreamMask = int(kParticleStreamPosition | kParticleStreamNormal | kParticleStreamTexCoord0 |
                                kParticleStreamTexCoord1AndBlend | kParticleStreamCustomData1 |
                                kParticleStreamCustomData2 | kParticleStreamTangent);
    Cull({&renderer});
    const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
    ASSERT_TRUE(geometry.built);
    // 12 position, 12 normal, 8 + 16 sets, 16 + 16 custom data, 16 tangent.
    ASSERT_EQ(96u, geometry.vertexStride);
    const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
    ASSERT_NE(nullptr, chunk);
    ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 8u * 96u);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    for (size_t v = 0; v < 8; ++v)
    {
        SCOPED_TRACE(v);
        const size_t p = v / 4;
        float f[24];
        memcpy(f, chunk->vertices.data() + geometry.vertexByteOffset + v * 96, sizeof(f));
        EXPECT_NEAR(5.0F * float(p) + positions[v % 4].x, f[0], 1e-5F);
        EXPECT_NEAR(positions[v % 4].y, f[1], 1e-5F);
        for (int i = 3; i < 12; ++i)
            EXPECT_EQ(0.0F, f[i]) << i;
        const ParticleCustomData& a = first[p];
        const ParticleCustomData& b = second[p];
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(a.values[i], f[12 + i]) << i;
            EXPECT_EQ(b.values[i], f[16 + i]) << i;
            EXPECT_EQ(0.0F, f[20 + i]) << i;
        }
    }
    DestroySingleObject(mesh);
}
TEST_F(ParticleGeometryTest, MeshCopiesOfDeadParticlesCollapseToTheirCentreAndKeepEveryVertex)
{
    // Ages 50 %, 100 % and past it: the living copy stands at centre + (p + o) x size, o the pivot
    // times the size on the swapped axes; the others write all four vertices at their centre.
    Mesh* mesh = MakeQuadWithSets(0);
    ParticleSystem& system = MakeSystem(3, kParticleRenderMesh, 2.0F);
    ParticleSystemParticles& particles = system.GetParticles();
    const float ages[3] = {50.0F, 100.0F, 250.0F};
    for (size_t i = 0; i < 3; ++i)
    {
        particles.Float(kParticlePositionX)[i] = 10.0F * float(i);
        particles.Float(kParticlePositionY)[i] = 1.0F;
        particles.Float(kParticleAgePercent)[i] = ages[i];
    }
    ParticleSystemRenderer& renderer = Renderer(system);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMesh();
    renderer.GetDataForWrite().pivot = Vector3f(0.3F, -0.2F, 0.1F);
    Cull({&renderer});
    const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
    ASSERT_TRUE(geometry.built);
    ASSERT_EQ(1, geometry.meshBatches.batchCount);
    EXPECT_EQ(12, geometry.meshBatches.batchEndVertex[0]);
    ASSERT_EQ(16u, geometry.vertexStride);
    const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
    ASSERT_NE(nullptr, chunk);
    ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 12u * 16u);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f offset(0.3F * 2.0F, -(0.1F * 2.0F), -0.2F * 2.0F);
    for (size_t v = 0; v < 12; ++v)
    {
        SCOPED_TRACE(v);
        const size_t p = v / 4;
        const Vector3f centre(10.0F * float(p), 1.0F, 0.0F);
        const Vector3f expected = p == 0 ? centre + (positions[v % 4] + offset) * 2.0F : centre;
        float f[3];
        memcpy(f, chunk->vertices.data() + geometry.vertexByteOffset + v * 16, sizeof(f));
        EXPECT_NEAR(expected.x, f[0], 1e-5F);
        EXPECT_NEAR(expected.y, f[1], 1e-5F);
        EXPECT_NEAR(expected.z, f[2], 1e-5F);
    }
    DestroySingleObject(mesh);
}
} // namespace particlegeometry
