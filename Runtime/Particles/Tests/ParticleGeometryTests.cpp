// Particle billboards as drawn: shared indices, modes and stream masks, nodes and their draws, sorting,
// orthographic size limits, colour and size over lifetime, sizes per axis, texture sheets, turns and the
// flags word.
#include "Runtime/Particles/Tests/ParticleGeometryTest.h"

namespace particlegeometry
{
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
            keys[i] = mode == 1   ? std::min(view.MultiplyPoint3(p).z, -1.1920929e-7F)
                      : mode == 2 ? std::max(0.0F, 100.0F - age)
                                  : age;
        }
        std::vector<uint32_t> expected(count);
        for (size_t i = 0; i < count; ++i)
            expected[i] = uint32_t(i);
        // Farthest (most negative) first for distances, largest first for ages.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](uint32_t a, uint32_t b) { return mode == 1 ? keys[a] < keys[b] : keys[a] > keys[b]; });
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
        record.modules.sizeOverLifetime = &size;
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
        p.Float(kParticleSizeX)[i] *= size.Factor(0, ParticleSpeed(bySpeed.GetParticles(), i), bySpeed.GetParticles().Seeds()[i]);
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
} // namespace particlegeometry
