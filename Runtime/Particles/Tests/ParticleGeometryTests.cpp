// Particle geometry: the quads of visible systems built in one chunk by geometry jobs on a device
// that records chunks and draws, the shared quad indices, the storage's holders, the render modes
// and stream masks, sorting, mesh particles and their batches, and the render nodes' draws.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Particles/ParticleQuadWriter.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Renderers/Tests/LineRenderTestDevice.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ParticleGeometryTest : public LineRenderingFixture
{
protected:
    void SetUp() override
    {
        LineRenderingFixture::SetUp();
        m_Clock = std::make_unique<ScopedParticleTime>();
        m_Camera = &MakeCamera();
        TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -10));
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        m_Clock.reset();
        LineRenderingFixture::TearDown();
    }
    // Destroys a system made by MakeSystem before the test ends (the fixture destroys the rest).
    void DestroySystem(ParticleSystem& system)
    {
        GameObject* go = system.GetGameObjectPtr();
        m_GameObjects.erase(std::remove(m_GameObjects.begin(), m_GameObjects.end(), go), m_GameObjects.end());
        DestroyObjectHighLevel(go);
    }
    ParticleSystem& MakeSystem(int count, int renderMode, float size = 1.0F)
    {
        ParticleSystem& system = *MakeObject("Particles", "ParticleSystem").QueryComponent<ParticleSystem>();
        system.Stop(kStopEmittingAndClear);
        // Born at the origin: the tests place the particles themselves.
        system.GetShapeModule().enabled = false;
        system.GetInitialModule().startSize.scalar = size;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetInitialModule().maxNumParticles = 100000;
        system.Emit(count);
        Renderer(system).GetDataForWrite().renderMode = uint16_t(renderMode);
        return system;
    }
    // A mesh of one triangle with these corners (destroyed by the test).
    static Mesh* MakeTriangleMesh(const Vector3f (&positions)[3])
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
        return mesh;
    }
    static ParticleSystemRenderer& Renderer(ParticleSystem& system)
    {
        return *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    }
    void Cull(std::vector<BaseRenderer*> renderers)
    {
        GlobalCallbacks::Get().rendererCullingOutputReady[kRendererParticleSystem].Invoke(
            renderers.data(), renderers.size(), m_Camera, m_Camera->GetWorldToCameraMatrix());
    }
    const LineTestVBO::StoredChunk* ChunkOf(ParticleSystem& system)
    {
        return m_Device.VBO().Find(Renderer(system).GetFrameGeometry().chunk.chunkId);
    }
    std::vector<float> Floats(ParticleSystem& system)
    {
        const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
        if (chunk == nullptr)
            return {};
        const ParticleSystemFrameGeometry& g = Renderer(system).GetFrameGeometry();
        const size_t bytes = RoundUpMultiple4(g.particleCount) * 4 * g.vertexStride;
        std::vector<float> out(bytes / 4);
        if (chunk->vertices.size() < g.vertexByteOffset + bytes)
            return {};
        memcpy(out.data(), chunk->vertices.data() + g.vertexByteOffset, bytes);
        return out;
    }

    std::unique_ptr<ScopedParticleTime> m_Clock;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(ParticleGeometryTest, BillboardsFaceTheCameraInWholeGroupsAndReleaseTheStorage)
{
    ParticleSystem& system = MakeSystem(5, kParticleRenderBillboard);
    ParticleSystemParticles& particles = system.GetParticles();
    for (size_t i = 0; i < 5; ++i)
        particles.Float(kParticlePositionX)[i] = float(i);
    Cull({&Renderer(system)});
    EXPECT_EQ(1, particles.refCount.load());
    const LineTestVBO::StoredChunk* chunk = ChunkOf(system);
    ASSERT_NE(nullptr, chunk);
    const ParticleSystemFrameGeometry& geometry = Renderer(system).GetFrameGeometry();
    EXPECT_EQ(36u, geometry.vertexStride);
    EXPECT_EQ(32u, chunk->record.vertexCount);
    // The shared index list: two triangles a quad.
    ASSERT_GE(chunk->indices.size(), 12u);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], chunk->indices[size_t(i)]) << i;
    const std::vector<float> v = Floats(system);
    ASSERT_EQ(32u * 9u, v.size());
    const Matrix4x4f cameraToWorld = m_Camera->GetCameraToWorldMatrix();
    const Vector3f right = cameraToWorld.GetAxisX(), up = cameraToWorld.GetAxisY();
    const float h = 0.5F;
    for (size_t p = 0; p < 5; ++p)
    {
        const Vector3f centre(float(p), 0, 0);
        const Vector3f corners[4] = {centre - right * h + up * h, centre + right * h + up * h,
                                     centre + right * h - up * h, centre - right * h - up * h};
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; ++k)
        {
            const float* vertex = &v[(p * 4 + size_t(k)) * 9];
            EXPECT_NEAR(corners[k].x, vertex[0], 1e-5F) << p << " " << k;
            EXPECT_NEAR(corners[k].y, vertex[1], 1e-5F) << p << " " << k;
            EXPECT_NEAR(corners[k].z, vertex[2], 1e-5F) << p << " " << k;
            uint32_t color;
            memcpy(&color, &vertex[6], 4);
            EXPECT_EQ(0xFFFFFFFFu, color);
            EXPECT_EQ(uv[k][0], vertex[7]);
            EXPECT_EQ(uv[k][1], vertex[8]);
        }
    }
    // The lanes that fill the last group are empty.
    for (size_t i = 20 * 9; i < v.size(); ++i)
        EXPECT_EQ(0.0F, v[i]) << i;

    // The same view again reuses the chunk; a moved camera rebuilds.
    const uint32_t chunkId = geometry.chunk.chunkId;
    Cull({&Renderer(system)});
    EXPECT_EQ(chunkId, Renderer(system).GetFrameGeometry().chunk.chunkId);
    TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -11));
    Cull({&Renderer(system)});
    EXPECT_NE(chunkId, Renderer(system).GetFrameGeometry().chunk.chunkId);
}

TEST_F(ParticleGeometryTest, SharedIndicesCoverTheLargestSystemUpToTheQuadLimit)
{
    ParticleSystem& large = MakeSystem(20000, kParticleRenderBillboard);
    ParticleSystem& small = MakeSystem(3, kParticleRenderStretch);
    Cull({&Renderer(small), &Renderer(large)});
    const LineTestVBO::StoredChunk* chunk = ChunkOf(large);
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ(ChunkOf(small), chunk);
    EXPECT_EQ(98304u, chunk->indices.size());
    EXPECT_EQ(4u * 4u + 20000u * 4u, chunk->record.vertexCount);
    EXPECT_EQ(1, large.GetParticles().refCount.load());
    EXPECT_EQ(1, small.GetParticles().refCount.load());
}

TEST_F(ParticleGeometryTest, EveryModeAndStreamMaskWritesFiniteVertices)
{
    // A size of 0 made 0 / 0 corners and a stretched particle at rest a NaN side; a mode past the
    // last one got quads that nothing wrote.
    struct Case
    {
        int mode;
        bool custom;
        int mask;
        float size;
    } const cases[] = {{0, false, 27, 1}, {1, false, 27, 1},    {2, false, 27, 1},
                       {3, false, 27, 1}, {0, true, 0x3FFF, 0}, {1, true, 0x3FFF, 0},
                       {1, false, 27, 2}, {2, true, 0x3FFF, 1}, {3, true, 0x3FFF, 0}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeSystem(6, c.mode, c.size);
        // Stretched particles move along x (one of them stays at rest).
        for (size_t i = 1; i < 6; ++i)
            system.GetParticles().Float(kParticleVelocityX)[i] = 1.0F;
        ParticleSystemRendererData& data = Renderer(system).GetDataForWrite();
        data.useCustomVertexStreams = c.custom;
        data.vertexStreamMask = c.mask;
        Cull({&Renderer(system)});
        const std::vector<float> v = Floats(system);
        const uint32_t stride = c.custom ? ParticleVertexStride(0x3FFF) : 36u;
        EXPECT_EQ(stride, Renderer(system).GetFrameGeometry().vertexStride) << c.mode;
        ASSERT_EQ(8u * 4u * stride / 4u, v.size()) << c.mode << " " << c.mask;
        for (size_t i = 0; i < v.size(); ++i)
        {
            // The colour's four bytes are not a float.
            if (i % (stride / 4) != 6)
            {
                ASSERT_TRUE(std::isfinite(v[i])) << c.mode << " " << c.mask << " " << i;
            }
        }
        // Nonzero size: the second particle's quad has area (its first two corners differ).
        const size_t q = 4 * stride / 4;
        if (c.size > 0.0F)
        {
            EXPECT_NE(Vector3f(v[q], v[q + 1], v[q + 2]),
                      Vector3f(v[q + stride / 4], v[q + stride / 4 + 1], v[q + stride / 4 + 2]))
                << c.mode;
        }
    }
    for (int mode : {4, 5, 7, 65535})
    {
        ParticleSystem& system = MakeSystem(4, mode);
        Cull({&Renderer(system)});
        EXPECT_FALSE(Renderer(system).GetFrameGeometry().built) << mode;
        EXPECT_EQ(1, system.GetParticles().refCount.load()) << mode;
    }
}

// A system above the shared index list's 16384 quads was cut there: the rest of it was never drawn.
TEST_F(ParticleGeometryTest, NodesDrawTheirQuadsInEntriesOfTheIndexListsSizeAndJoinOneDraw)
{
    ParticleSystem& large = MakeSystem(40000, kParticleRenderBillboard);
    ParticleSystem& small = MakeSystem(5, kParticleRenderStretch);
    ParticleSystem& hidden = MakeSystem(5, kParticleRenderNone);
    Cull({&Renderer(large), &Renderer(small), &Renderer(hidden)});
    RenderNodeQueue queue(kMemTempAlloc);
    BaseRenderer* renderers[3] = {&Renderer(large), &Renderer(small), &Renderer(hidden)};
    AddRenderersToRenderNodeQueue(renderers, 3, queue);
    // Nothing was built for the system that draws no particles.
    ASSERT_EQ(2u, queue.GetNodeCount());
    const RenderNode& node = queue.GetNode(0);
    ASSERT_NE(nullptr, node.renderCallback);
    ASSERT_NE(nullptr, node.renderMultipleCallback);
    // One layout, one key; bit 0 lets the nodes join a run.
    EXPECT_EQ((27u << 16) | 1u, node.batchKey);
    EXPECT_EQ(node.batchKey, queue.GetNode(1).batchKey);
    EXPECT_EQ(node.batchKey, node.batchFlags);

    ChannelAssigns channels;
    const BatchInstanceData instances[3] = {{0, 0}, {1, 0}, {1, 1}};
    RenderMultipleData run;
    run.instances = instances;
    run.count = 3;
    node.renderMultipleCallback(queue, run, channels);
    ASSERT_EQ(1u, m_Device.VBO().draws.size());
    const LineTestVBO::Draw& draw = m_Device.VBO().draws[0];
    EXPECT_EQ(36u, draw.stride);
    const uint32_t expected[4] = {16384, 16384, 7232, 5};
    ASSERT_EQ(4u, draw.ranges.size());
    // The ranges carry each entry's first vertex as its byte offset in the chunk.
    uint32_t firstByte = Renderer(large).GetFrameGeometry().vertexByteOffset;
    for (int i = 0; i < 4; ++i)
    {
        if (i == 3)
            firstByte = Renderer(small).GetFrameGeometry().vertexByteOffset;
        EXPECT_EQ(6 * expected[i], draw.ranges[size_t(i)].indexCount) << i;
        EXPECT_EQ(4 * expected[i], draw.ranges[size_t(i)].vertexCount) << i;
        EXPECT_EQ(firstByte, draw.ranges[size_t(i)].baseVertex + draw.ranges[size_t(i)].firstVertex) << i;
        firstByte += 4 * 36u * expected[i];
    }

    // One node alone draws its own entries.
    m_Device.VBO().draws.clear();
    queue.GetNode(1).renderCallback(queue, 1, channels, 0);
    ASSERT_EQ(1u, m_Device.VBO().draws.size());
    ASSERT_EQ(1u, m_Device.VBO().draws[0].ranges.size());
    EXPECT_EQ(30u, m_Device.VBO().draws[0].ranges[0].indexCount);
    queue.Cleanup();
}

TEST(ParticleSort, OrdersByDistanceOrAgeAndPadsToWholeGroups)
{
    ParticleSystemParticles particles;
    ASSERT_TRUE(particles.array_reserve(32));
    ASSERT_TRUE(particles.array_resize(5));
    // View depths -10, -1 and +3 (behind the camera), one not a number, one at -4; ages alike.
    const float depths[5] = {-1, -10, 3, std::nanf(""), -4};
    const float ages[5] = {10, 90, 50, 30, 70};
    for (size_t i = 0; i < 5; ++i)
    {
        particles.Float(kParticlePositionX)[i] = particles.Float(kParticlePositionY)[i] = 0.0F;
        particles.Float(kParticlePositionZ)[i] = depths[i];
        particles.Float(kParticleAgePercent)[i] = ages[i];
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    const struct
    {
        uint16_t mode;
        uint32_t order[5];
    } cases[] = {{1, {1, 4, 0, 2, 3}}, {2, {0, 3, 2, 4, 1}}, {3, {1, 4, 2, 3, 0}}};
    for (const auto& c : cases)
    {
        ParticleSortData sorted[8];
        ASSERT_EQ(8u, SortParticles(identity, particles, 5, c.mode, sorted)) << c.mode;
        for (int k = 0; k < 5; ++k)
        {
            // The two clamped ones (behind the camera and not a number) share their key and place.
            if (c.mode == 1 && k >= 3)
                EXPECT_TRUE(sorted[k].index == 2 || sorted[k].index == 3) << k;
            else
                EXPECT_EQ(c.order[k], sorted[k].index) << c.mode << " " << k;
        }
        for (int k = 5; k < 8; ++k)
            EXPECT_EQ(sorted[4].index, sorted[k].index) << k;
    }
    // A stored mode past the last sorts nothing (the writers then keep the storage order).
    ParticleSortData unused[8];
    EXPECT_EQ(0u, SortParticles(identity, particles, 5, 4, unused));
    EXPECT_EQ(0u, SortParticles(identity, particles, 5, 65535, unused));
    EXPECT_EQ(0u, SortParticles(identity, particles, 0, 1, unused));
}

// Ten thousand scattered particles seen by a turned, moved camera come out in the order of their
// keys, each particle once, as a stable sort of the same keys orders them (ties in any order).
TEST(ParticleSort, ManyParticlesComeOutInTheOrderOfTheirKeys)
{
    const size_t count = 10001;
    ParticleSystemParticles particles;
    ASSERT_TRUE(particles.array_reserve(RoundUpMultiple4(count) + 32));
    ASSERT_TRUE(particles.array_resize(count));
    Rand random(7);
    for (size_t i = 0; i < count; ++i)
    {
        particles.Float(kParticlePositionX)[i] = random.GetFloat() * 40.0F - 20.0F;
        particles.Float(kParticlePositionY)[i] = random.GetFloat() * 40.0F - 20.0F;
        particles.Float(kParticlePositionZ)[i] = random.GetFloat() * 40.0F - 20.0F;
        // Whole percents: many equal ages.
        particles.Float(kParticleAgePercent)[i] = std::floor(random.GetFloat() * 120.0F);
    }
    Matrix4x4f view;
    view.SetTRS(Vector3f(1, -2, 3), EulerToQuaternion(Vector3f(0.3F, 1.1F, -0.4F)), Vector3f(1, 1, 1));
    Matrix4x4f cameraToLocal;
    ASSERT_TRUE(InvertMatrix4x4_General3D(view.GetPtr(), cameraToLocal.GetPtr()));
    for (uint16_t mode : {uint16_t(1), uint16_t(2), uint16_t(3)})
    {
        SCOPED_TRACE(mode);
        std::vector<float> keys(count);
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f p(particles.Float(kParticlePositionX)[i], particles.Float(kParticlePositionY)[i],
                             particles.Float(kParticlePositionZ)[i]);
            const float age = particles.Float(kParticleAgePercent)[i];
            keys[i] = mode == 1 ? std::min(view.MultiplyPoint3(p).z, -1.1920929e-7F)
                      : mode == 2 ? std::max(0.0F, 100.0F - age)
                                  : age;
        }
        std::vector<uint32_t> expected(count);
        for (size_t i = 0; i < count; ++i)
            expected[i] = uint32_t(i);
        // Farthest (most negative) first for distances, largest first for ages.
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            return mode == 1 ? keys[a] < keys[b] : keys[a] > keys[b];
        });
        std::vector<ParticleSortData> sorted(RoundUpMultiple4(count));
        ASSERT_EQ(sorted.size(), SortParticles(view, particles, count, mode, sorted.data()));
        std::vector<bool> seen(count, false);
        for (size_t k = 0; k < count; ++k)
        {
            ASSERT_LT(sorted[k].index, count);
            ASSERT_FALSE(seen[sorted[k].index]) << k;
            seen[sorted[k].index] = true;
            ASSERT_NEAR(keys[expected[k]], sorted[k].key, 1e-4F) << k;
        }
        for (size_t k = count; k < sorted.size(); ++k)
            EXPECT_EQ(sorted[count - 1].index, sorted[k].index);
    }
    // Modes that do not sort leave the entries as they were.
    ParticleSortData untouched[4] = {{77, 1.0F}, {77, 1.0F}, {77, 1.0F}, {77, 1.0F}};
    for (uint16_t mode : {uint16_t(0), uint16_t(4), uint16_t(65535)})
    {
        GenerateSortIndices(untouched, Vector3f(0, 0, 1), 0.0F, particles, 4, mode);
        for (const ParticleSortData& entry : untouched)
            EXPECT_EQ(77u, entry.index) << mode;
    }
}

// Sorted quads are written farthest first; a stored sort mode above 3 would leave sort entries
// unwritten, so it draws in storage order.
TEST_F(ParticleGeometryTest, SortedSystemsAreWrittenFarthestFirstAndUnknownModesInStorageOrder)
{
    for (uint16_t mode : {uint16_t(1), uint16_t(9)})
    {
        ParticleSystem& system = MakeSystem(3, kParticleRenderBillboard);
        const float z[3] = {0.0F, 5.0F, -5.0F};
        for (size_t i = 0; i < 3; ++i)
            system.GetParticles().Float(kParticlePositionZ)[i] = z[i];
        Renderer(system).GetDataForWrite().sortMode = mode;
        Cull({&Renderer(system)});
        const std::vector<float> v = Floats(system);
        ASSERT_EQ(16u * 9u, v.size());
        // The camera at z = -10 looks along +z: z = 5 is the farthest.
        const float expected[3] = {mode == 1 ? 5.0F : 0.0F, mode == 1 ? 0.0F : 5.0F, -5.0F};
        for (int q = 0; q < 3; ++q)
            EXPECT_NEAR(expected[q], v[size_t(q) * 4 * 9 + 2], 1e-4F) << mode << " " << q;
    }
}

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

TEST_F(ParticleGeometryTest, OrthographicSizeLimitsAreFractionsOfTheFarPlanesWidth)
{
    m_Camera->SetOrthographic(true);
    // A far plane 20 units across.
    m_Camera->SetOrthographicSize(10.0F / m_Camera->GetAspect());
    const float length = m_Camera->CalculateFarPlaneWorldSpaceLength();
    ASSERT_NEAR(20.0F, length, 1e-3F);
    ParticleSystemRendererData data;
    data.minParticleSize = 0.1F;
    data.maxParticleSize = 0.5F;
    ParticleSystemTempData record;
    PrepareParticleTempData(record, m_Camera, m_Camera->GetWorldToCameraMatrix(), Matrix4x4f::identity,
                            Vector3f(1, 1, 1), data);
    EXPECT_NEAR(2.0F, record.orthographicSizeLimit[0], 1e-3F);
    EXPECT_NEAR(10.0F, record.orthographicSizeLimit[1], 1e-3F);
    EXPECT_EQ(0.0F, record.perspectiveSizeLimit[0]);
    EXPECT_EQ(0.0F, record.perspectiveSizeLimit[1]);
}

TEST(MinMaxGradient, EvaluatesEachStateAndBlendsInEightBitSteps)
{
    MinMaxGradient g;
    g.minColor = ColorRGBA32(0, 255, 10, 0);
    g.maxColor = ColorRGBA32(255, 0, 10, 255);
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0F}, {ColorRGBAf(0, 0, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    g.maxGradient.SetKeys(keys, 2, alphas, 2);
    const float belowOne = std::nextafter(1.0F, 0.0F);
    struct Case
    {
        int16_t state;
        float t, r;
        ColorRGBA32 expected;
    } const cases[] = {
        {kMMGColor, 0.3F, 0.7F, ColorRGBA32(255, 0, 10, 255)},
        {kMMGGradient, 0.0F, 0.9F, ColorRGBA32(255, 0, 0, 255)},
        {kMMGGradient, 1.0F, 0.9F, ColorRGBA32(0, 0, 255, 255)},
        // The factor is r x 255 truncated: just below 1 gives 254 and ends short of the far colour.
        {kMMGRandomBetweenTwoColors, 0.5F, 0.0F, ColorRGBA32(0, 255, 10, 0)},
        {kMMGRandomBetweenTwoColors, 0.5F, belowOne, ColorRGBA32(253, 2, 10, 253)},
        // A random colour of the gradient: the time is not used.
        {kMMGRandomColor, 0.0F, 1.0F, ColorRGBA32(0, 0, 255, 255)},
        {kMMGRandomColor, 0.9F, 0.0F, ColorRGBA32(255, 0, 0, 255)},
        {7, 0.9F, 0.0F, ColorRGBA32(255, 0, 0, 255)},
    };
    for (const Case& c : cases)
    {
        g.minMaxState = c.state;
        const ColorRGBA32 got = g.Evaluate(c.t, c.r);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int(c.expected[k]), int(got[k])) << "state " << c.state << " t " << c.t << " r " << c.r;
    }
}

TEST_F(ParticleGeometryTest, ColourOverLifetimeTintsTheDrawnColoursAtEachParticlesAge)
{
    // Colour over lifetime was loaded and switched on but never drawn.
    ParticleSystem& system = MakeSystem(4, kParticleRenderBillboard);
    ColorModule& module = system.GetColorModule();
    module.enabled = true;
    // White and opaque to black and half transparent.
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0F}, {ColorRGBAf(0, 0, 0, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {0.5F, 1.0F}};
    module.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    ParticleSystemParticles& particles = system.GetParticles();
    const float ages[4] = {0.0F, 25.0F, 50.0F, 99.0F};
    for (size_t i = 0; i < 4; ++i)
    {
        particles.Float(kParticleAgePercent)[i] = ages[i];
        particles.Float(kParticlePositionX)[i] = float(i);
        particles.Colors()[i] = ColorRGBA32(255, 100, 1, 255);
    }
    Cull({&Renderer(system)});
    const std::vector<float> v = Floats(system);
    ASSERT_EQ(16u * 9u, v.size());
    for (size_t p = 0; p < 4; ++p)
    {
        const ColorRGBA32 g = module.gradient.maxGradient.Evaluate(ages[p] * 0.01F);
        ColorRGBA32 got;
        memcpy(static_cast<void*>(&got), &v[p * 4 * 9 + 6], 4);
        for (int k = 0; k < 4; ++k)
        {
            const int stored = int(particles.Colors()[p][k]);
            // The stored colour times the gradient's, rounded to nearest.
            EXPECT_EQ(int(std::lround(stored * int(g[k]) / 255.0)), int(got[k])) << p << " " << k;
        }
    }
    ColorRGBA32 first, last;
    memcpy(static_cast<void*>(&first), &v[6], 4);
    memcpy(static_cast<void*>(&last), &v[3 * 4 * 9 + 6], 4);
    EXPECT_EQ(255, int(first.r));
    EXPECT_LT(int(last.r), 10);
    EXPECT_NEAR(128, int(last.a), 2);
    // The stored colours stay as they were.
    EXPECT_EQ(100, int(particles.Colors()[3].g));

    // The module's own products: c g / 255 to nearest.
    const struct
    {
        uint8_t c, g, expected;
    } products[] = {{255, 128, 128}, {100, 100, 39}, {1, 128, 1}, {77, 255, 77}, {0, 200, 0}, {200, 0, 0}};
    ColorModule plain;
    plain.gradient.minMaxState = kMMGColor;
    for (const auto& row : products)
    {
        plain.gradient.maxColor = ColorRGBA32(row.g, row.g, row.g, row.g);
        const ColorRGBA32 got = plain.Tint(ColorRGBA32(row.c, row.c, row.c, row.c), 40.0F, 7u);
        EXPECT_EQ(int(row.expected), int(got.r)) << int(row.c) << " x " << int(row.g);
    }
}

TEST_F(ParticleGeometryTest, SizeOverLifetimeScalesTheDrawnQuadsAtEachParticlesAge)
{
    // Size over lifetime was loaded and switched on but never drawn.
    ParticleSystem& system = MakeSystem(4, kParticleRenderBillboard, 1.0F);
    SizeModule& module = system.GetSizeModule();
    module.enabled = true;
    // Grows from 0 to 2 over the life, then a second system whose curve dips below 0.
    const AnimationCurve::Keyframe rising[2] = {AnimationCurve::Keyframe(0, 0), AnimationCurve::Keyframe(1, 2)};
    module.curve.maxCurve.Assign(rising, rising + 2);
    module.curve.RebuildOptimizedCurves();
    ParticleSystemParticles& particles = system.GetParticles();
    const float ages[4] = {0.0F, 25.0F, 50.0F, 99.0F};
    for (size_t i = 0; i < 4; ++i)
    {
        particles.Float(kParticleAgePercent)[i] = ages[i];
        particles.Float(kParticlePositionX)[i] = float(i) * 3.0F;
    }
    Cull({&Renderer(system)});
    const std::vector<float> v = Floats(system);
    ASSERT_EQ(16u * 9u, v.size());
    const Vector3f right = m_Camera->GetCameraToWorldMatrix().GetAxisX();
    for (size_t p = 0; p < 4; ++p)
    {
        // The quad's width: from its first corner to its second.
        const Vector3f a(v[p * 36 + 0], v[p * 36 + 1], v[p * 36 + 2]);
        const Vector3f b(v[p * 36 + 9], v[p * 36 + 10], v[p * 36 + 11]);
        const float expected = module.curve.Evaluate(ages[p] * 0.01F, 0.0F);
        EXPECT_NEAR(expected, Dot(b - a, right), 0.02F) << p;
    }
    // The stored sizes stay as they were.
    EXPECT_EQ(1.0F, particles.Float(kParticleSizeX)[3]);
    // The box leaves room for the largest factor.
    EXPECT_GE(system.GetState().boundsMax.x - 9.0F, 0.71F * 2.0F - 1e-4F);

    // A curve below 0 draws nothing, never a turned-over quad; two constants pick per particle.
    const AnimationCurve::Keyframe dipping[2] = {AnimationCurve::Keyframe(0, -1), AnimationCurve::Keyframe(1, -1)};
    module.curve.maxCurve.Assign(dipping, dipping + 2);
    module.curve.RebuildOptimizedCurves();
    // A moved camera builds the quads again.
    TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -10.5F));
    Cull({&Renderer(system)});
    const std::vector<float> dipped = Floats(system);
    ASSERT_EQ(16u * 9u, dipped.size());
    EXPECT_EQ(dipped[0], dipped[9]);
    module.curve.minMaxState = kMMCTwoConstants;
    module.curve.scalar = 3.0F;
    const AnimationCurve::Keyframe one[2] = {AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(1, 1)};
    module.curve.maxCurve.Assign(one, one + 2);
    module.curve.RebuildOptimizedCurves();
    TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -11.0F));
    Cull({&Renderer(system)});
    const std::vector<float> picked = Floats(system);
    ASSERT_EQ(16u * 9u, picked.size());
    for (size_t p = 0; p < 4; ++p)
    {
        const float r = ParticleRandomValue(particles.Seeds()[p], kParticleSaltSizeOverLifetime);
        const Vector3f a(picked[p * 36 + 0], picked[p * 36 + 1], picked[p * 36 + 2]);
        const Vector3f b(picked[p * 36 + 9], picked[p * 36 + 10], picked[p * 36 + 11]);
        EXPECT_NEAR(module.curve.Evaluate(0.5F, r), Dot(b - a, right), 1e-4F) << p;
    }
}

// The geometry jobs write four particles a step; the same writer one particle at a time is its
// reference: every byte must agree, in each mode and layout, with and without the pivot, 3D sizes,
// sorting and sizes over lifetime per axis, for a count that leaves a partial last group.
TEST_F(ParticleGeometryTest, FourParticlesAStepWriteTheBytesOfOneAtATime)
{
    struct Case
    {
        int mode;
        uint32_t mask;
        bool pivot;
        bool threeSizes;
        uint16_t sort;
    } const cases[] = {{0, 27, false, false, 0},    {1, 27, false, false, 0},    {2, 27, false, false, 0},
                       {3, 27, false, false, 0},    {0, 0x3FFF, true, true, 0},  {1, 0x3FFF, true, true, 1},
                       {2, 0x3FFF, true, false, 2}, {3, 0x3FFF, false, true, 3}, {1, 27, true, false, 0},
                       {0, 0x3FFF, false, false, 1}};
    ParticleSystem& system = MakeSystem(7, 0);
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_TRUE(p.SetUses3DSize());
    ASSERT_TRUE(p.EnsureCustomData(0, 0));
    Rand random(1234);
    for (int stream : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX,
                       kParticleVelocityY, kParticleVelocityZ, kParticleModuleVelocityX, kParticleRotationZ})
        for (size_t i = 0; i < 7; ++i)
            p.Float(stream)[i] = random.GetRange(-4.0F, 4.0F);
    for (size_t i = 0; i < 7; ++i)
    {
        p.Float(kParticleSizeX)[i] = 0.2F + random.GetFloat();
        p.Float(kParticleSizeY)[i] = 0.2F + random.GetFloat() * 2.0F;
        p.Float(kParticleAgePercent)[i] = random.GetFloat() * 99.0F;
    }
    // One at rest (no side when stretched), one dead, one of size 0.
    p.Float(kParticleVelocityX)[2] = p.Float(kParticleVelocityY)[2] = p.Float(kParticleVelocityZ)[2] = 0.0F;
    p.Float(kParticleModuleVelocityX)[2] = 0.0F;
    p.Float(kParticleAgePercent)[4] = 100.0F;
    p.Float(kParticleSizeX)[5] = p.Float(kParticleSizeY)[5] = 0.0F;
    const ParticleCustomData custom[7] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    p.WriteCustomData(custom, 0, 7);
    Transform& transform = *system.GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(1, 2, 3));
    transform.SetLocalScale(Vector3f(1, 2, 0.5F));
    for (const Case& c : cases)
    {
        if (!c.threeSizes)
            p.DisableUses3DSize();
        else if (!p.Uses3DSize())
        {
            ASSERT_TRUE(p.SetUses3DSize());
        }
        ParticleSystemRendererData data = Renderer(system).GetData();
        data.renderMode = uint16_t(c.mode);
        data.sortMode = c.sort;
        data.pivot = c.pivot ? Vector3f(0.3F, -0.2F, 0.1F) : Vector3f(0, 0, 0);
        data.activeStreamMask = c.mask;
        ParticleSystemTempData record;
        PrepareParticleTempData(record, m_Camera, m_Camera->GetWorldToCameraMatrix(), transform.GetLocalToWorldMatrix(),
                                Vector3f(1, 2, 0.5F), data);
        record.particleCount = 7;
        SizeModule size;
        size.enabled = c.threeSizes;
        size.separateAxes = true;
        const AnimationCurve::Keyframe rising[2] = {AnimationCurve::Keyframe(0, 0.5F), AnimationCurve::Keyframe(1, 2)};
        size.y.maxCurve.Assign(rising, rising + 2);
        size.y.RebuildOptimizedCurves();
        record.modules.sizeOverLifetime.From(size);
        const size_t stride = ParticleVertexStride(c.mask | kParticleStreamPosition);
        std::vector<uint8_t> four(32 * stride, 0xAB), one(32 * stride, 0xCD);
        DrawParticlesWithPivot(four.data(), record, p);
        std::vector<ParticleSortData> order(8);
        const bool sorted = SortParticles(record.viewMatrix * record.localToWorld, p, 7, c.sort, order.data()) != 0;
        if (ParticleQuadsUsePivot(record, p))
            WriteParticleQuads<true, float>(one.data(), record, p, 7, sorted ? order.data() : nullptr);
        else
            WriteParticleQuads<false, float>(one.data(), record, p, 7, sorted ? order.data() : nullptr);
        EXPECT_EQ(0, memcmp(four.data(), one.data(), four.size())) << c.mode << " " << c.mask << " " << c.sort;
        // Every value of the living lanes was written and is finite (the colour is not a float).
        for (size_t v = 0; v < 28; ++v)
            for (size_t f = 0; f < stride / 4; ++f)
            {
                float value;
                memcpy(&value, four.data() + v * stride + f * 4, 4);
                if (f != 6)
                {
                    ASSERT_TRUE(std::isfinite(value)) << c.mode << " " << v << " " << f;
                }
            }
    }
}

// Particles sized per axis: the main module's 3D start size and the size module's separate axes
// reach the drawn quads' widths and heights.
TEST_F(ParticleGeometryTest, SizesPerAxisGiveQuadsTheirOwnWidthAndHeight)
{
    ParticleSystem& system = *MakeObject("Particles", "ParticleSystem").QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    system.GetShapeModule().enabled = false;
    InitialModule& initial = system.GetInitialModule();
    initial.startSpeed.scalar = 0.0F;
    initial.size3D = true;
    initial.startSize.scalar = 1.0F;
    initial.startSizeY.scalar = 0.5F;
    initial.startSizeZ.scalar = 3.0F;
    SizeModule& size = system.GetSizeModule();
    size.enabled = true;
    size.separateAxes = true;
    size.curve.minMaxState = kMMCScalar;
    size.curve.scalar = 2.0F;
    size.y.minMaxState = kMMCScalar;
    size.y.scalar = 0.5F;
    system.Play();
    system.Emit(1);
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_TRUE(p.Uses3DSize());
    EXPECT_EQ(0.5F, p.Float(kParticleSizeY)[0]);
    EXPECT_EQ(3.0F, p.Float(kParticleSizeZ)[0]);
    ParticleSystemRendererData& data = Renderer(system).GetDataForWrite();
    data.useCustomVertexStreams = true;
    data.vertexStreamMask = kParticleStreamPosition | kParticleStreamSize;
    struct Case
    {
        bool separate;
        float width, height;
    } const cases[] = {{true, 2.0F, 0.25F}, {false, 2.0F, 1.0F}};
    float z = -10.0F;
    for (const Case& c : cases)
    {
        size.separateAxes = c.separate;
        TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, z -= 0.5F));
        Cull({&Renderer(system)});
        const std::vector<float> v = Floats(system);
        ASSERT_EQ(16u * 6u, v.size());
        EXPECT_FLOAT_EQ(c.width, v[3]) << c.separate;
        EXPECT_FLOAT_EQ(c.height, v[4]) << c.separate;
        // Corners 0 and 1 are a width apart, 1 and 2 a height.
        const Vector3f a(v[0], v[1], v[2]), b(v[6], v[7], v[8]), d(v[12], v[13], v[14]);
        EXPECT_NEAR(c.width, Magnitude(b - a), 1e-4F);
        EXPECT_NEAR(c.height, Magnitude(d - b), 1e-4F);
    }
    // With neither wanting them, the next update leaves the three sizes.
    initial.size3D = false;
    size.enabled = false;
    ParticleSystem::Update(system, 0.01F, 0, 0);
    EXPECT_FALSE(p.Uses3DSize());
}

// A texture sheet of 2 x 2 tiles: the default frame curve runs once over the life, so particles at
// ages 10, 30, 60 and 90 show the tiles 0 to 3 (left to right, top row first); mirrored both ways
// a quad's corners take the opposite slots, and the second set holds the next tile and the blend.
TEST_F(ParticleGeometryTest, ATextureSheetGivesEachQuadTheTileOfItsAge)
{
    ParticleSystem& system = MakeSystem(4, kParticleRenderBillboard);
    UVModule& sheet = system.GetUVModule();
    sheet.enabled = true;
    sheet.tilesX = sheet.tilesY = 2;
    ParticleSystemParticles& particles = system.GetParticles();
    const float ages[4] = {10.0F, 30.0F, 60.0F, 90.0F};
    for (size_t i = 0; i < 4; ++i)
        particles.Float(kParticleAgePercent)[i] = ages[i];
    const float slot[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float tile[4][2] = {{0, 0.5F}, {0.5F, 0.5F}, {0, 0}, {0.5F, 0}}; // left, bottom
    for (bool mirrored : {false, true})
    {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        sheet.flipU = sheet.flipV = mirrored ? 1.0F : 0.0F;
        Cull({&Renderer(system)});
        const std::vector<float> v = Floats(system);
        ASSERT_EQ(16u * 9u, v.size());
        for (size_t p = 0; p < 4; ++p)
            for (int k = 0; k < 4; ++k)
            {
                const int s = mirrored ? (k + 2) % 4 : k;
                EXPECT_FLOAT_EQ(tile[p][0] + 0.5F * slot[s][0], v[(p * 4 + k) * 9 + 7]) << p << " " << k;
                EXPECT_FLOAT_EQ(tile[p][1] + 0.5F * slot[s][1], v[(p * 4 + k) * 9 + 8]) << p << " " << k;
            }
        // The same view again builds the quads again only with a fresh chunk.
        Renderer(system).GetFrameGeometryForWrite().chunk = DynamicVBOChunkHandle();
    }

    // Both sets: the second takes the next tile, the way to it and the raw frame number.
    sheet.flipU = sheet.flipV = 0.0F;
    SampledUVModule sampled;
    sampled.From(sheet);
    ParticleQuadTexCoords coords;
    sampled.TexCoords(30.0F, particles.Seeds()[1], coords);
    const float raw = 0.3F * 0.9999F * 4.0F;
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(0.5F + 0.5F * slot[k][0], coords.uv[k][0]);
        EXPECT_FLOAT_EQ(0.0F + 0.5F * slot[k][0], coords.uv2[k][0]) << "tile 2";
        EXPECT_FLOAT_EQ(0.0F + 0.5F * slot[k][1], coords.uv2[k][1]);
        EXPECT_NEAR(raw - 1.0F, coords.uv2[k][2], 1e-5F);
        EXPECT_NEAR(raw, coords.uv2[k][3], 1e-5F);
    }
    // Without an animated channel nothing changes.
    sheet.uvChannelMask = 0;
    sampled.From(sheet);
    EXPECT_FALSE(sampled.Active());
}

// Positions on the sheet: cycles repeat the run, a start frame shifts it, one row keeps it within
// that row's share; loaded values are held to whole cycles, tiles and rows that exist.
TEST(UVModule, SheetPositionsFollowCyclesStartFrameAndRowAndLoadedValuesAreHeld)
{
    UVModule module;
    module.enabled = true;
    module.tilesX = 3;
    module.tilesY = 4;
    SampledUVModule s;
    s.From(module);
    EXPECT_NEAR(0.5F * 0.9999F, s.SheetPosition(50.0F, 1u), 1e-5F);
    module.cycles = 2.0F;
    module.startFrame.scalar = 0.25F;
    s.From(module);
    EXPECT_NEAR(0.25F + 2.0F * 0.3F * 0.9999F, s.SheetPosition(30.0F, 1u), 1e-5F);
    EXPECT_NEAR(std::fmod(0.25F + 2.0F * 0.8F * 0.9999F, 1.0F), s.SheetPosition(80.0F, 1u), 1e-5F);
    module.animationType = kSheetSingleRow;
    module.randomRow = false;
    module.rowIndex = 2;
    s.From(module);
    for (float age : {0.0F, 20.0F, 55.0F, 99.9F})
    {
        const float p = s.SheetPosition(age, 7u);
        EXPECT_GE(p, 0.5F) << age;
        EXPECT_LT(p, 0.75F) << age;
    }
    module.randomRow = true;
    s.From(module);
    for (uint32_t seed = 0; seed < 20; ++seed)
    {
        // Random rows: whole rows of a quarter each, the same for one particle at every age.
        const float row = std::floor(s.SheetPosition(0.0F, seed) * 4.0F);
        EXPECT_EQ(row, std::floor(s.SheetPosition(90.0F, seed) * 4.0F)) << seed;
    }

    struct Case
    {
        float cycles;
        int tiles, row, type;
        float cyclesAfter;
        int tilesAfter, rowAfter, typeAfter;
    } cases[] = {
        {2.5F, 4, 7, 0, 2.0F, 4, 3, 0}, {0.0F, 0, 1, 5, 1.0F, 1, 0, 1}, {std::nanf(""), -3, -2, -1, 1.0F, 1, 0, 0}};
    for (const Case& c : cases)
    {
        UVModule loaded;
        loaded.cycles = c.cycles;
        loaded.tilesY = loaded.tilesX = c.tiles;
        loaded.rowIndex = c.row;
        loaded.animationType = c.type;
        loaded.flipU = 3.0F;
        loaded.frameOverTime.scalar = 2.0F;
        loaded.CheckConsistency();
        EXPECT_EQ(c.cyclesAfter, loaded.cycles) << c.cycles;
        EXPECT_EQ(c.tilesAfter, loaded.tilesY);
        EXPECT_EQ(c.rowAfter, loaded.rowIndex);
        EXPECT_EQ(c.typeAfter, loaded.animationType);
        EXPECT_EQ(1.0F, loaded.flipU);
        EXPECT_EQ(0.9999F, loaded.frameOverTime.scalar);
    }
    UVModule written;
    written.enabled = true;
    written.tilesX = 5;
    written.flipV = 0.5F;
    written.randomRow = false;
    UVModule read;
    ASSERT_TRUE(TransferTest::Read(read, TransferTest::Write(written)));
    EXPECT_EQ(5, read.tilesX);
    EXPECT_EQ(0.5F, read.flipV);
    EXPECT_FALSE(read.randomRow);
    EXPECT_EQ(kMMCCurve, read.frameOverTime.minMaxState);
}

// Billboards turn by their rotation about the view axis, a quarter turn taking corner 0 from the
// upper left to the upper right; turned about three axes, a quarter turn about y shows the quad
// edge-on, its corners in depth. The rotation stream carries the three angles.
TEST_F(ParticleGeometryTest, BillboardsTurnAboutTheViewAxisOrAboutThreeAxes)
{
    ParticleSystem& system = MakeSystem(2, kParticleRenderBillboard, 2.0F);
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_TRUE(p.SetUses3DRotation());
    const float quarter = 1.5707964F;
    p.Float(kParticleRotationZ)[0] = quarter;
    p.Float(kParticleRotationY)[1] = quarter;
    p.Float(kParticlePositionX)[1] = 4.0F;
    Cull({&Renderer(system)});
    const std::vector<float> v = Floats(system);
    ASSERT_EQ(8u * 9u * 2u, v.size());
    // The camera looks along +z: the view's x and y are the world's, its depth the world's -z.
    const float expected[2][4][3] = {{{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}},
                                     {{4, 1, 1}, {4, 1, -1}, {4, -1, -1}, {4, -1, 1}}};
    for (int particle = 0; particle < 2; ++particle)
        for (int k = 0; k < 4; ++k)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(expected[particle][k][a], v[(particle * 4 + k) * 9 + a], 1e-5F)
                    << particle << " corner " << k << " axis " << a;

    ParticleSystemRendererData data = Renderer(system).GetData();
    data.activeStreamMask = kParticleStreamPosition | kParticleStreamRotation;
    ParticleSystemTempData record;
    PrepareParticleTempData(record, m_Camera, m_Camera->GetWorldToCameraMatrix(), Matrix4x4f::identity,
                            Vector3f(1, 1, 1), data);
    record.particleCount = 2;
    std::vector<float> rotated(4 * 4 * 6);
    DrawParticlesWithPivot(reinterpret_cast<uint8_t*>(rotated.data()), record, p);
    EXPECT_EQ(Vector3f(0, 0, quarter), Vector3f(&rotated[3]));
    EXPECT_EQ(Vector3f(0, quarter, 0), Vector3f(&rotated[4 * 6 + 3]));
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

// Particles share one turn only while nothing turns them, they start at one fixed angle (or the
// initial module is off), their stored angles on the axes in use are equal and the quads do not
// face each particle.
TEST_F(ParticleGeometryTest, QuadsShareOneTurnOnlyWhenEveryParticleHasTheSameFixedAngles)
{
    struct Case
    {
        const char* name;
        void (*change)(ParticleSystem&);
        bool shared;
    } cases[] = {
        {"fixed", [](ParticleSystem&) {}, true},
        {"rotation module", [](ParticleSystem& s) { s.GetRotationModule().enabled = true; }, false},
        {"rotation by speed", [](ParticleSystem& s) { s.GetRotationBySpeedModule().enabled = true; }, false},
        {"random start", [](ParticleSystem& s) { s.GetInitialModule().startRotation.minMaxState = kMMCTwoConstants; },
         false},
        {"random start, initial off",
         [](ParticleSystem& s)
         {
             s.GetInitialModule().startRotation.minMaxState = kMMCTwoConstants;
             s.GetInitialModule().enabled = false;
         },
         true},
        {"3D start random about x",
         [](ParticleSystem& s)
         {
             s.GetInitialModule().rotation3D = true;
             s.GetInitialModule().startRotationX.minMaxState = kMMCCurve;
         },
         false},
        {"random about x, 2D start",
         [](ParticleSystem& s) { s.GetInitialModule().startRotationX.minMaxState = kMMCCurve; }, true},
        {"one angle differs", [](ParticleSystem& s) { s.GetParticles().Float(kParticleRotationZ)[4] = 0.5F; }, false},
        {"one angle about y differs",
         [](ParticleSystem& s)
         {
             ASSERT_TRUE(s.GetParticles().SetUses3DRotation());
             s.GetParticles().Float(kParticleRotationY)[2] = 0.5F;
         },
         false},
        {"facing", [](ParticleSystem& s) { Renderer(s).GetDataForWrite().renderAlignment = 3; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSystem(5, kParticleRenderBillboard);
        for (size_t i = 0; i < 5; ++i)
            system.GetParticles().Float(kParticleRotationZ)[i] = 0.25F;
        c.change(system);
        ParticleSystemTempData record;
        record.rendererData = Renderer(system).GetData();
        record.fixedRotation = ParticleRotationIsFixed(system);
        EXPECT_EQ(c.shared, ParticleQuadsShareRotation(record, system.GetParticles(), 5));
        DestroySystem(system);
    }
}

// The shared turn gives the quads each particle's own turn would: about z, and about three axes
// in every mode of the quads that turn.
TEST_F(ParticleGeometryTest, TheSharedTurnDrawsTheQuadsOfTheParticlesOwnTurns)
{
    for (bool threeAxes : {false, true})
        for (int mode : {int(kParticleRenderBillboard), int(kParticleRenderHorizontalBillboard)})
        {
            SCOPED_TRACE(testing::Message() << threeAxes << " " << mode);
            ParticleSystem& system = MakeSystem(6, mode, 1.5F);
            ParticleSystemParticles& p = system.GetParticles();
            if (threeAxes)
            {
                ASSERT_TRUE(p.SetUses3DRotation());
            }
            for (size_t i = 0; i < 6; ++i)
            {
                p.Float(kParticlePositionX)[i] = float(i) - 2.0F;
                p.Float(kParticlePositionY)[i] = 0.3F * float(i);
                p.Float(kParticleRotationZ)[i] = 0.7F;
                if (threeAxes)
                {
                    p.Float(kParticleRotationX)[i] = -1.1F;
                    p.Float(kParticleRotationY)[i] = 2.3F;
                }
            }
            ParticleSystemRendererData data = Renderer(system).GetData();
            data.renderMode = uint16_t(mode);
            data.pivot = Vector3f(0.2F, -0.1F, 0.3F);
            ParticleSystemTempData record;
            PrepareParticleTempData(record, m_Camera, m_Camera->GetWorldToCameraMatrix(), Matrix4x4f::identity,
                                    Vector3f(1, 1, 1), data);
            record.particleCount = 6;
            const size_t stride = ParticleVertexStride(data.activeStreamMask | kParticleStreamPosition);
            std::vector<float> own(8 * 4 * stride / 4), shared(own.size());
            DrawParticlesWithPivot(reinterpret_cast<uint8_t*>(own.data()), record, p);
            record.fixedRotation = true;
            PrepareParticleFlagsThreaded(record, p, 6);
            ASSERT_NE(0u, record.flags & kParticleFlagSharedRotation);
            DrawParticlesWithPivot(reinterpret_cast<uint8_t*>(shared.data()), record, p);
            for (size_t v = 0; v < 6 * 4; ++v)
                for (size_t f = 0; f < 6; ++f) // position and normal
                    EXPECT_NEAR(own[v * stride / 4 + f], shared[v * stride / 4 + f], 1e-4F) << v << " " << f;
            DestroySystem(system);
        }
}

TEST_F(ParticleGeometryTest, SizeAndColourBySpeedAreDrawnAsTheSameParticlesScaledAndTintedByHand)
{
    // The by-speed modules were loaded and switched on but never drawn.
    const float speeds[4] = {0.0F, 2.5F, 5.0F, 30.0F};
    const auto place = [&](ParticleSystem& system)
    {
        ParticleSystemParticles& particles = system.GetParticles();
        for (size_t i = 0; i < 4; ++i)
        {
            particles.Float(kParticlePositionX)[i] = float(i);
            // Half of the speed in the animated velocity.
            particles.Float(kParticleVelocityY)[i] = speeds[i] * 0.5F;
            particles.Float(kParticleModuleVelocityY)[i] = speeds[i] * 0.5F;
            particles.Colors()[i] = ColorRGBA32(255, 200, 100, 255);
        }
    };
    ParticleSystem& bySpeed = MakeSystem(4, kParticleRenderBillboard);
    place(bySpeed);
    SizeBySpeedModule& size = bySpeed.GetSizeBySpeedModule();
    size.enabled = true;
    size.curve = ConstantCurve(1.0F);
    size.curve.minMaxState = kMMCCurve;
    const Keyframe rising[2] = {Keyframe(0, 1), Keyframe(1, 3)};
    size.curve.maxCurve.Assign(rising, rising + 2);
    size.curve.RebuildOptimizedCurves();
    size.range = Vector2f(0.0F, 5.0F);
    ColorBySpeedModule& colour = bySpeed.GetColorBySpeedModule();
    colour.enabled = true;
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0F}, {ColorRGBAf(0, 1, 0, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    colour.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    colour.range = Vector2f(0.0F, 5.0F);

    ParticleSystem& byHand = MakeSystem(4, kParticleRenderBillboard);
    place(byHand);
    ParticleDrawModules modules;
    modules.From(bySpeed);
    for (size_t i = 0; i < 4; ++i)
    {
        ParticleSystemParticles& p = byHand.GetParticles();
        p.Float(kParticleSizeX)[i] *= modules.AxisFactor(0, bySpeed.GetParticles(), i);
        p.Colors()[i] = modules.Color(bySpeed.GetParticles(), i);
    }
    Cull({&Renderer(bySpeed), &Renderer(byHand)});
    const std::vector<float> a = Floats(bySpeed), b = Floats(byHand);
    ASSERT_EQ(16u * 9u, a.size());
    EXPECT_EQ(a, b);
    // The fast particles are green and three times as wide, the still one white and plain.
    ColorRGBA32 still, fast;
    memcpy(static_cast<void*>(&still), &a[6], 4);
    memcpy(static_cast<void*>(&fast), &a[3 * 4 * 9 + 6], 4);
    EXPECT_EQ(ColorRGBA32(255, 200, 100, 255), still);
    EXPECT_EQ(ColorRGBA32(0, 200, 0, 255), fast);
    const float stillWidth = std::fabs(a[0] - a[9]) + std::fabs(a[0] - a[18]);
    const float fastWidth = std::fabs(a[3 * 36] - a[3 * 36 + 9]) + std::fabs(a[3 * 36] - a[3 * 36 + 18]);
    EXPECT_NEAR(3.0F * stillWidth, fastWidth, 1e-3F);
}

TEST_F(ParticleGeometryTest, TheFlagsWordCarriesTheSheetAndTheSharedTurnTheWritersChooseBy)
{
    ParticleSystem& system = MakeSystem(5, kParticleRenderBillboard);
    UVModule& uv = system.GetUVModule();
    const struct
    {
        bool enabled;
        int tilesX, tilesY, channels;
        float flipU;
        bool fixed;
        uint32_t expected;
    } cases[] = {
        // Tiles across and down whatever the module's state; the sets, frames and mirror in the job.
        {false, 3, 5, 1, 0.0F, false, 3u | (5u << 12) | (1u << 24)},
        {true, 3, 5, 0xF, 0.0F, false, 3u | (5u << 12) | (0xFu << 24) | kParticleFlagSheetFrames},
        {true, 1, 1, 2, 0.5F, true, 1u | (1u << 12) | (2u << 24) | kParticleFlagFlip | kParticleFlagSharedRotation},
        // No set: neither frames nor mirror.
        {true, 4, 4, 0, 0.5F, true, 4u | (4u << 12) | kParticleFlagSharedRotation},
        // Tiles held to their 12 bits.
        {false, 5000, -3, 1, 0.0F, false, 0xFFFu | (1u << 12) | (1u << 24)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tilesX << " " << c.channels << " " << c.flipU);
        uv.enabled = c.enabled;
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        uv.uvChannelMask = c.channels;
        uv.flipU = c.flipU;
        ParticleSystemTempData record;
        record.flags = 1u << 31; // kept
        record.sheet.From(uv);
        record.flags = ParticleTileFlags(record.flags, record.sheet);
        record.fixedRotation = c.fixed;
        PrepareParticleFlagsThreaded(record, system.GetParticles(), 5);
        EXPECT_EQ(c.expected | (1u << 31), record.flags);
    }
}

TEST_F(ParticleGeometryTest, ANodeKeepsTheCurrentCamerasCameraToWorldMatrix)
{
    TransformOf(*m_Camera).SetLocalRotation(Quaternionf(0.0F, std::sqrt(0.5F), 0.0F, std::sqrt(0.5F)));
    ParticleSystem& system = MakeSystem(3, kParticleRenderBillboard);
    Cull({&Renderer(system)});
    for (Camera* current : {m_Camera, static_cast<Camera*>(nullptr)})
    {
        GetRenderManager().SetCurrentCamera(current);
        RenderNodeQueue queue(kMemTempAlloc);
        BaseRenderer* renderer = &Renderer(system);
        AddRenderersToRenderNodeQueue(&renderer, 1, queue);
        ASSERT_EQ(1u, queue.GetNodeCount());
        const auto* data = static_cast<const ParticleSystemRenderNodeData*>(queue.GetNode(0).customData);
        const Matrix4x4f expected = current != nullptr ? current->GetCameraToWorldMatrix() : Matrix4x4f::identity;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(expected.GetPtr()[k], data->cameraToWorld.GetPtr()[k]) << k;
        EXPECT_EQ(3u, data->particleCount);
    }
    EXPECT_NEAR(-10.0F, m_Camera->GetCameraToWorldMatrix().GetPosition().z, 1e-5F);
}
