// Mesh particles as drawn: batches, tinted copies, their draw order, sizes per axis, streams, strides,
// the system's world matrix, sheet tiles and turns.
#include "Runtime/Particles/Tests/ParticleGeometryTest.h"

namespace particlegeometry
{
TEST(ParticleMeshBatches, CloseBeforeTheSixteenBitLimitAndStopAtEight)
{
    ParticleSystemParticles particles;
    ASSERT_TRUE(particles.array_reserve(128));
    ASSERT_TRUE(particles.array_resize(100));
    for (size_t i = 0; i < 100; ++i)
        particles.Seeds()[i] = uint32_t(i * 7919u);
    const uint32_t small[1] = {1000}, smallIndices[1] = {1500};
    ParticleSystemTempMeshData plan;
    PlanParticleMeshBatches(particles, 70, small, smallIndices, 1, plan);
    ASSERT_EQ(2, plan.batchCount);
    EXPECT_EQ(65, plan.batchEndParticle[0]);
    EXPECT_EQ(65000, plan.batchEndVertex[0]);
    EXPECT_EQ(97500, plan.batchEndIndex[0]);
    EXPECT_EQ(70, plan.batchEndParticle[1]);
    EXPECT_EQ(70000, plan.batchEndVertex[1]);

    LogCapture log;
    const uint32_t large[1] = {40000}, largeIndices[1] = {60000};
    PlanParticleMeshBatches(particles, 100, large, largeIndices, 1, plan);
    EXPECT_EQ(8, plan.batchCount);
    EXPECT_EQ(8, plan.batchEndParticle[7]);
    EXPECT_NE(std::string::npos, log.Text().find("Mesh particle system has too many vertices - some particles will be "
                                                 "ignored (4000000 exceeds limit of 524280)"))
        << log.Text();

    // Several meshes: each particle keeps the one its seed chooses, and every mesh is chosen.
    int chosen[3] = {};
    for (size_t i = 0; i < 100; ++i)
    {
        const int mesh = ChooseParticleMesh(particles.Seeds()[i], 3);
        ASSERT_GE(mesh, 0);
        ++chosen[mesh];
        EXPECT_EQ(mesh, ChooseParticleMesh(particles.Seeds()[i], 3));
    }
    EXPECT_GT(chosen[0] * chosen[1] * chosen[2], 0);
}

TEST_F(ParticleGeometryTest, MeshParticlesAreWrittenAsTintedCopiesAndDrawnPerBatch)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(1);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    ParticleSystem& system = MakeSystem(3, kParticleRenderMesh, 2.0F);
    for (size_t i = 0; i < 3; ++i)
    {
        system.GetParticles().Float(kParticlePositionX)[i] = float(10 * i);
        system.GetParticles().Colors()[i] = ColorRGBA32(10, 20, 30, 40);
    }
    ParticleSystemRenderer& renderer = Renderer(system);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMesh();
    Cull({&renderer});
    const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
    ASSERT_TRUE(geometry.built);
    ASSERT_EQ(1, geometry.meshBatches.batchCount);
    EXPECT_EQ(12, geometry.meshBatches.batchEndVertex[0]);
    EXPECT_EQ(18, geometry.meshBatches.batchEndIndex[0]);
    // Position and colour (the mesh has neither normals nor tangents): 16 bytes.
    EXPECT_EQ(16u, geometry.vertexStride);
    const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
    ASSERT_NE(nullptr, chunk);
    ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 12u * 16u);
    for (size_t v = 0; v < 12; ++v)
    {
        float p[3];
        uint8_t c[4];
        memcpy(p, chunk->vertices.data() + geometry.vertexByteOffset + v * 16, 12);
        memcpy(c, chunk->vertices.data() + geometry.vertexByteOffset + v * 16 + 12, 4);
        // Particle v / 4 at x = 10 (v / 4), the mesh scaled by its size 2.
        EXPECT_NEAR(10.0F * float(v / 4) + 2.0F * positions[v % 4].x, p[0], 1e-5F) << v;
        EXPECT_NEAR(2.0F * positions[v % 4].y, p[1], 1e-5F) << v;
        // A mesh without colours gives the particle's colour exactly.
        EXPECT_EQ(10, c[0]);
        EXPECT_EQ(40, c[3]);
    }
    // Indices count from the batch's first vertex, after the chunk's other indices.
    const size_t firstIndex = geometry.indexByteOffset / 2;
    ASSERT_GE(chunk->indices.size(), firstIndex + 18);
    for (size_t k = 0; k < 18; ++k)
        EXPECT_EQ(uint16_t(triangles[k % 6] + 4 * (k / 6)), chunk->indices[firstIndex + k]) << k;

    RenderNodeQueue queue(kMemTempAlloc);
    BaseRenderer* base = &renderer;
    AddRenderersToRenderNodeQueue(&base, 1, queue);
    ASSERT_EQ(1u, queue.GetNodeCount());
    EXPECT_EQ(1u, queue.GetNode(0).batchKey);
    ChannelAssigns channels;
    queue.GetNode(0).renderCallback(queue, 0, channels, 0);
    ASSERT_EQ(1u, m_Device.VBO().draws.size());
    ASSERT_EQ(1u, m_Device.VBO().draws[0].ranges.size());
    EXPECT_EQ(18u, m_Device.VBO().draws[0].ranges[0].indexCount);
    EXPECT_EQ(12u, m_Device.VBO().draws[0].ranges[0].vertexCount);
    queue.Cleanup();
    DestroySingleObject(mesh);
}

// Sorted mesh particles are written farthest copy first, in the batches planned on the main thread;
// no sort, or a stored mode past the last, keeps the storage order.
TEST_F(ParticleGeometryTest, SortedMeshParticlesAreWrittenInTheirDrawOrder)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(1);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    const struct
    {
        uint16_t mode;
        float order[3];
    } cases[] = {{1, {5, 0, -5}}, {0, {0, 5, -5}}, {9, {0, 5, -5}}, {3, {-5, 0, 5}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ParticleSystem& system = MakeSystem(3, kParticleRenderMesh);
        const float z[3] = {0.0F, 5.0F, -5.0F}, ages[3] = {50.0F, 10.0F, 90.0F};
        for (size_t i = 0; i < 3; ++i)
        {
            system.GetParticles().Float(kParticlePositionZ)[i] = z[i];
            system.GetParticles().Float(kParticleAgePercent)[i] = ages[i];
        }
        ParticleSystemRenderer& renderer = Renderer(system);
        renderer.SetMesh(0, PPtr<Mesh>(mesh));
        renderer.UpdateCachedMesh();
        renderer.GetDataForWrite().sortMode = c.mode;
        Cull({&renderer});
        const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
        ASSERT_TRUE(geometry.built);
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        ASSERT_NE(nullptr, chunk);
        const uint32_t stride = geometry.vertexStride;
        ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 9u * stride);
        for (size_t v = 0; v < 9; ++v)
        {
            float p[3];
            memcpy(p, chunk->vertices.data() + geometry.vertexByteOffset + v * stride, 12);
            EXPECT_NEAR(c.order[v / 3], p[2], 1e-5F) << v;
        }
        const size_t firstIndex = geometry.indexByteOffset / 2;
        for (size_t k = 0; k < 9; ++k)
            EXPECT_EQ(uint16_t(triangle[k % 3] + 3 * (k / 3)), chunk->indices[firstIndex + k]) << k;
        DestroySystem(system);
    }
    DestroySingleObject(mesh);
}

// With sizes per axis each axis of a copy takes its own drawn size, and the size stream carries the
// stored sizes, before the size module scales them.
TEST_F(ParticleGeometryTest, MeshCopiesTakeASizeForEachAxisAndCarryTheStoredOnes)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(1);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    ParticleSystem& system = MakeSystem(1, kParticleRenderMesh);
    system.GetSizeModule().enabled = true;
    system.GetSizeModule().curve.SetConstant(0.5F);
    ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_TRUE(particles.SetUses3DSize());
    particles.Float(kParticleSizeX)[0] = 1.0F;
    particles.Float(kParticleSizeY)[0] = 2.0F;
    particles.Float(kParticleSizeZ)[0] = 3.0F;
    ParticleSystemRenderer& renderer = Renderer(system);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMesh();
    renderer.GetDataForWrite().useCustomVertexStreams = true;
    renderer.GetDataForWrite().vertexStreamMask = int(kParticleStreamPosition | kParticleStreamSize);
    Cull({&renderer});
    const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
    ASSERT_TRUE(geometry.built);
    ASSERT_EQ(24u, geometry.vertexStride);
    const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
    ASSERT_NE(nullptr, chunk);
    ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 3u * 24u);
    for (size_t v = 0; v < 3; ++v)
    {
        float f[6];
        memcpy(f, chunk->vertices.data() + geometry.vertexByteOffset + v * 24, sizeof(f));
        // Vertex v lies on axis v, scaled by half the stored size of that axis.
        const float drawn[3] = {0.5F, 1.0F, 1.5F};
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(a == int(v) ? drawn[a] : 0.0F, f[a], 1e-5F) << v << " " << a;
        EXPECT_EQ(1.0F, f[3]);
        EXPECT_EQ(2.0F, f[4]);
        EXPECT_EQ(3.0F, f[5]);
    }
    DestroySingleObject(mesh);
}

// Every stream of a mesh copy, in the layout's order and at its offsets: the mesh turned, scaled and
// moved, its colour tinted, its texture sets copied, the particle's own values repeated per vertex.
TEST_F(ParticleGeometryTest, MeshCopiesWriteEveryStreamInTheLayoutsOrder)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 1)};
    const Vector3f normals[4] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)};
    const Vector4f tangents[4] = {Vector4f(0, 1, 0, -1), Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, 1),
                                  Vector4f(0, 0, 1, -1)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 128, 0, 255), ColorRGBA32(0, 0, 0, 0),
                                   ColorRGBA32(255, 255, 255, 255), ColorRGBA32(1, 2, 3, 4)};
    const Vector2f uv0[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    const Vector2f uv1[4] = {Vector2f(0.5F, 0.25F), Vector2f(0.1F, 0.2F), Vector2f(0.3F, 0.4F), Vector2f(0.7F, 0.9F)};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetTangents(tangents, 4);
    mesh->SetColors(colors, 4);
    mesh->SetUv(0, uv0, 4);
    mesh->SetUv(1, uv1, 4);
    mesh->SetSubMeshCount(1);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    ParticleSystem& system = MakeSystem(1, kParticleRenderMesh, 2.0F);
    ParticleSystemParticles& particles = system.GetParticles();
    const float quarter = 1.57079633F;
    particles.Float(kParticlePositionX)[0] = 1.0F;
    particles.Float(kParticlePositionY)[0] = 2.0F;
    particles.Float(kParticlePositionZ)[0] = 3.0F;
    particles.Float(kParticleRotationZ)[0] = quarter;
    particles.Float(kParticleVelocityX)[0] = 1.0F;
    particles.Float(kParticleVelocityY)[0] = 0.0F;
    particles.Float(kParticleModuleVelocityY)[0] = 1.0F;
    particles.Float(kParticleAgePercent)[0] = 25.0F;
    particles.Float(kParticleInvStartLifetime)[0] = 0.5F;
    particles.Colors()[0] = ColorRGBA32(100, 200, 50, 255);
    ParticleSystemRenderer& renderer = Renderer(system);
    renderer.SetMesh(0, PPtr<Mesh>(mesh));
    renderer.UpdateCachedMesh();
    renderer.GetDataForWrite().useCustomVertexStreams = true;
    renderer.GetDataForWrite().vertexStreamMask = int(kParticleStreamAll);
    Cull({&renderer});
    const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
    ASSERT_TRUE(geometry.built);
    ASSERT_EQ(176u, geometry.vertexStride);
    const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
    ASSERT_NE(nullptr, chunk);
    ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 4u * 176u);
    // A quarter turn about z: (x, y, z) to (-y, x, z).
    const auto turned = [](const Vector3f& v) { return Vector3f(-v.y, v.x, v.z); };
    const uint32_t seed = particles.Seeds()[0];
    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const uint8_t* vertex = chunk->vertices.data() + geometry.vertexByteOffset + k * 176;
        float f[44];
        memcpy(f, vertex, sizeof(f));
        const auto near3 = [&](size_t at, const Vector3f& e)
        {
            EXPECT_NEAR(e.x, f[at], 1e-5F) << at;
            EXPECT_NEAR(e.y, f[at + 1], 1e-5F) << at;
            EXPECT_NEAR(e.z, f[at + 2], 1e-5F) << at;
        };
        near3(0, Vector3f(1, 2, 3) + turned(positions[k] * 2.0F));
        near3(3, turned(normals[k]));
        uint8_t c[4];
        memcpy(c, vertex + 24, 4);
        const ColorRGBA32& m = colors[k];
        EXPECT_EQ(((m.r + 1) * 100) >> 8, c[0]);
        EXPECT_EQ(((m.g + 1) * 200) >> 8, c[1]);
        EXPECT_EQ(((m.b + 1) * 50) >> 8, c[2]);
        EXPECT_EQ(((m.a + 1) * 255) >> 8, c[3]);
        // f[7]: texture set 0; f[9]: set 1 and its blend pair (no sheet: zeros).
        EXPECT_EQ(uv0[k].x, f[7]);
        EXPECT_EQ(uv0[k].y, f[8]);
        EXPECT_EQ(uv1[k].x, f[9]);
        EXPECT_EQ(uv1[k].y, f[10]);
        EXPECT_EQ(0.0F, f[11]);
        EXPECT_EQ(0.0F, f[12]);
        near3(13, Vector3f(1, 2, 3));
        EXPECT_EQ(float(k), f[16]);
        near3(17, Vector3f(2, 2, 2));
        near3(20, Vector3f(quarter, quarter, quarter));
        near3(23, turned(Vector3f(1, 1, 0)));
        EXPECT_EQ(0.25F, f[26]);
        EXPECT_EQ(0.5F, f[27]);
        for (int i = 28; i < 36; ++i)
            EXPECT_EQ(0.0F, f[i]) << i;
        EXPECT_EQ(ParticleRandomValue(seed, 0), f[36]);
        EXPECT_EQ(ParticleRandomValue(seed, 1), f[37]);
        EXPECT_EQ(ParticleRandomValue(seed, 2), f[38]);
        EXPECT_EQ(ParticleRandomValue(seed, 2500000), f[39]);
        near3(40, turned(Vector3f(tangents[k].x, tangents[k].y, tangents[k].z)));
        EXPECT_EQ(tangents[k].w, f[43]);
    }
    DestroySingleObject(mesh);
}

// Mesh-particle vertices whose streams and texture sets did not add up to the layout's stride were
// cut to the stride: the draw read every vertex from the wrong bytes. Such a record draws nothing,
// and the layout check says so once, not every frame.
TEST_F(ParticleGeometryTest, MeshParticlesWhoseVerticesDoNotFitTheStrideAreNotDrawn)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh->SetVertices(positions, 4);
    ParticleSystem& system = MakeSystem(2, kParticleRenderMesh);
    const ParticleSystemParticles& particles = system.GetParticles();
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ParticleSystemTempData record;
    record.meshes[0] = {mesh->AcquireSharedMeshData(), indices, 6, 4};
    record.particleCount = 2;
    const uint32_t vertexCounts[1] = {4}, indexCounts[1] = {6};
    PlanParticleMeshBatches(particles, 2, vertexCounts, indexCounts, 1, record.meshBatches);
    ASSERT_EQ(1, record.meshBatches.batchCount);
    // Position and colour, and the mesh's one texture set: 24 bytes.
    record.rendererData.activeStreamMask = kParticleStreamPosition | kParticleStreamColor;
    record.rendererData.uvSetCount = 1;
    const struct
    {
        uint16_t stride;
        bool drawn;
    } cases[] = {{16, false}, {32, false}, {24, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stride);
        record.rendererData.vertexStride = c.stride;
        std::vector<uint8_t> vertices(8 * 32 + 64, 0xAB);
        std::vector<uint16_t> written(12, 0xFFFF);
        DrawParticleMeshes(vertices.data(), written.data(), record, particles);
        const size_t touched =
            size_t(std::count_if(vertices.begin(), vertices.end(), [](uint8_t b) { return b != 0xAB; }));
        if (!c.drawn)
        {
            EXPECT_EQ(0u, touched);
            EXPECT_EQ(0xFFFF, written[0]);
            continue;
        }
        EXPECT_GT(touched, 0u);
        // Nothing past the eight vertices.
        for (size_t b = 8 * 24; b < vertices.size(); ++b)
            ASSERT_EQ(0xAB, vertices[b]) << b;
        float x;
        memcpy(&x, vertices.data() + 24 + 0, 4);
        EXPECT_NEAR(particles.Float(kParticlePositionX)[0] + particles.Float(kParticleSizeX)[0], x, 1e-5F);
        EXPECT_EQ(5, written[6 + 1]);
    }
    LogCapture log;
    record.rendererData.vertexStride = 16;
    EXPECT_FALSE(CheckParticleMeshLayout(record.rendererData));
    EXPECT_FALSE(CheckParticleMeshLayout(record.rendererData));
    EXPECT_EQ(1u, log.Count()) << log.Text();
    record.rendererData.vertexStride = 24;
    EXPECT_TRUE(CheckParticleMeshLayout(record.rendererData));
    EXPECT_EQ(1u, log.Count());
    record.meshes[0].shared->Release();
    DestroySingleObject(mesh);
}

// Mesh copies are written in the simulation space: a local system's draw takes them to the world
// by its local-to-world matrix, a world-space system's by none; mirrored copies are marked.
TEST_F(ParticleGeometryTest, MeshCopiesAreDrawnThroughTheSystemsWorldMatrix)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    Mesh* mesh = MakeTriangleMesh(positions);
    for (int space : {kSimLocal, kSimWorld})
    {
        SCOPED_TRACE(space);
        ParticleSystem& system = MakeSystem(1, kParticleRenderMesh, 1.0F);
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        system.GetReadOnlyStateForWrite().scalingMode = 0; // the hierarchy's scale
        Transform& transform = *system.GetGameObject().QueryComponent<Transform>();
        transform.SetPosition(Vector3f(100, 0, 0));
        transform.SetLocalScale(Vector3f(-1, 1, 1));
        system.GetParticles().Float(kParticlePositionX)[0] = 5.0F;
        // One short update takes the moved transform's matrices.
        system.GetEmissionModule().enabled = false;
        system.Play();
        ParticleSystem::Update(system, 0.001F, 0, 0);
        ParticleSystemRenderer& renderer = Renderer(system);
        renderer.SetMesh(0, PPtr<Mesh>(mesh));
        renderer.UpdateCachedMesh();
        Cull({&renderer});
        const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
        ASSERT_TRUE(geometry.built);
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        ASSERT_NE(nullptr, chunk);
        float first[3];
        memcpy(first, chunk->vertices.data() + geometry.vertexByteOffset, 12);
        EXPECT_NEAR(5.0F, first[0], 1e-5F) << "the particle's own place, not the world's";
        // Mirrored either way: by the draw's matrix, or in the copies by the system's scale.
        EXPECT_TRUE(geometry.oddNegativeScale);
        // The draw sets this matrix (and the mirror) as the device's world matrix.
        const Matrix4x4f& world = geometry.meshWorldMatrix;
        EXPECT_NEAR(space == kSimLocal ? 100.0F : 0.0F, world.GetPosition().x, 1e-5F);
        EXPECT_NEAR(space == kSimLocal ? -1.0F : 1.0F, world.Get(0, 0), 1e-5F);
        system.Stop(kStopEmittingAndClear);
    }
    DestroySingleObject(mesh);
}

// A mesh copy's texture coordinates are mapped into its frame's tile: a 4 x 2 sheet at frame value
// 5.6 (tile 5: second row, second column) takes (0.5, 0.5) to (0.375, 0.25); without the sheet
// they are copied.
TEST_F(ParticleGeometryTest, MeshCopiesTakeTheirFramesTileOfTheTextureSheet)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector2f uvs[3] = {Vector2f(0.5F, 0.5F), Vector2f(0, 0), Vector2f(1, 1)};
    mesh->SetVertices(positions, 3);
    mesh->SetUv(0, uvs, 3);
    mesh->SetSubMeshCount(1);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    for (bool animated : {true, false})
    {
        SCOPED_TRACE(animated);
        ParticleSystem& system = MakeSystem(1, kParticleRenderMesh, 1.0F);
        UVModule& sheet = system.GetUVModule();
        sheet.enabled = animated;
        sheet.tilesX = 4;
        sheet.tilesY = 2;
        sheet.frameOverTime.minMaxState = kMMCScalar;
        sheet.frameOverTime.scalar = 0.7F;
        ParticleSystemRenderer& renderer = Renderer(system);
        renderer.SetMesh(0, PPtr<Mesh>(mesh));
        renderer.UpdateCachedMesh();
        Cull({&renderer});
        const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
        ASSERT_TRUE(geometry.built);
        // Position, colour, the first texture set.
        ASSERT_EQ(24u, geometry.vertexStride);
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        ASSERT_NE(nullptr, chunk);
        float uv[2];
        memcpy(uv, chunk->vertices.data() + geometry.vertexByteOffset + 16, 8);
        EXPECT_NEAR(animated ? 0.375F : 0.5F, uv[0], 1e-5F);
        EXPECT_NEAR(animated ? 0.25F : 0.5F, uv[1], 1e-5F);
        system.Stop(kStopEmittingAndClear);
    }
    DestroySingleObject(mesh);
}

// Mesh copies turned about three axes: the copy's axes are the columns of Ry Rx Rz of the particle's
// angles; without 3D rotation only the angle about z is read.
TEST_F(ParticleGeometryTest, MeshCopiesTurnAboutAllThreeAxes)
{
    const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Mesh* mesh = MakeTriangleMesh(positions);
    const float quarter = 1.5707964F;
    struct Case
    {
        bool threeAxes;
        Vector3f rotation;
        Vector3f expected[3]; // the copies of the three vertices, size 2
    } cases[] = {
        {true, {quarter, 0, 0}, {{2, 0, 0}, {0, 0, 2}, {0, -2, 0}}},
        {true, {0, quarter, 0}, {{0, 0, -2}, {0, 2, 0}, {2, 0, 0}}},
        {true, {0, 0, quarter}, {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}},
        // Ry Rx: x goes to -z (x leaves it), y to z and then to x, z to -y (y leaves it).
        {true, {quarter, quarter, 0}, {{0, 0, -2}, {2, 0, 0}, {0, -2, 0}}},
        {false, {quarter, quarter, 0}, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.threeAxes << " " << c.rotation.x << " " << c.rotation.y);
        ParticleSystem& system = MakeSystem(1, kParticleRenderMesh, 2.0F);
        ParticleSystemParticles& particles = system.GetParticles();
        if (c.threeAxes)
        {
            ASSERT_TRUE(particles.SetUses3DRotation());
            particles.Float(kParticleRotationX)[0] = c.rotation.x;
            particles.Float(kParticleRotationY)[0] = c.rotation.y;
        }
        particles.Float(kParticleRotationZ)[0] = c.rotation.z;
        ParticleSystemRenderer& renderer = Renderer(system);
        renderer.SetMesh(0, PPtr<Mesh>(mesh));
        renderer.UpdateCachedMesh();
        Cull({&renderer});
        const ParticleSystemFrameGeometry& geometry = renderer.GetFrameGeometry();
        ASSERT_TRUE(geometry.built);
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        ASSERT_NE(nullptr, chunk);
        ASSERT_GE(chunk->vertices.size(), geometry.vertexByteOffset + 3u * geometry.vertexStride);
        for (size_t v = 0; v < 3; ++v)
        {
            float p[3];
            memcpy(p, chunk->vertices.data() + geometry.vertexByteOffset + v * geometry.vertexStride, 12);
            EXPECT_NEAR(c.expected[v].x, p[0], 1e-5F) << v;
            EXPECT_NEAR(c.expected[v].y, p[1], 1e-5F) << v;
            EXPECT_NEAR(c.expected[v].z, p[2], 1e-5F) << v;
        }
        DestroySystem(system);
    }
    DestroySingleObject(mesh);
}
} // namespace particlegeometry
