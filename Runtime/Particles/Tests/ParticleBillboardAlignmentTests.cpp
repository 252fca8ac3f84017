// Billboards aligned as the renderer asks: to the camera's view, the world's axes, the emitter's or
// facing the camera's position, turned about z or about three axes, with pivots and emitter scale.
// The quads are written by the four-wide writer straight from a job record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/ParticleQuadWriter.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
// One living particle of size 1 at rest, unturned.
struct BillboardParticle
{
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f rotation = Vector3f(0, 0, 0); // x and y only with three axes
    float size = 1.0F;
    float agePercent = 0.0F;
};

void FillParticles(ParticleSystemParticles& p, const std::vector<BillboardParticle>& in, bool threeAxes)
{
    ASSERT_TRUE(p.array_reserve(in.size()) && p.array_resize(in.size()));
    if (threeAxes)
    {
        ASSERT_TRUE(p.SetUses3DRotation());
    }
    for (int s = 0; s < kParticleStreamCount; ++s)
        if (p.IsStreamPresent(s))
            for (size_t i = 0; i < in.size(); ++i)
                p.Float(s)[i] = 0.0F;
    for (size_t i = 0; i < in.size(); ++i)
    {
        p.Float(kParticlePositionX)[i] = in[i].position.x;
        p.Float(kParticlePositionY)[i] = in[i].position.y;
        p.Float(kParticlePositionZ)[i] = in[i].position.z;
        p.Float(kParticleRotationZ)[i] = in[i].rotation.z;
        if (threeAxes)
        {
            p.Float(kParticleRotationX)[i] = in[i].rotation.x;
            p.Float(kParticleRotationY)[i] = in[i].rotation.y;
        }
        p.Float(kParticleSizeX)[i] = in[i].size;
        p.Float(kParticleAgePercent)[i] = in[i].agePercent;
        p.Colors()[i] = ColorRGBA32(255, 255, 255, 255);
    }
}

// A record of a system seen by a camera with this view matrix (no size limit without a camera).
ParticleSystemTempData MakeRecord(int alignment, const Vector3f& scale, const Vector3f& pivot, uint32_t mask,
                                  const Matrix4x4f& view = Matrix4x4f::identity)
{
    ParticleSystemRendererData data;
    data.renderMode = kParticleRenderBillboard;
    data.renderAlignment = alignment;
    data.pivot = pivot;
    data.activeStreamMask = mask;
    ParticleSystemTempData record;
    PrepareParticleTempData(record, nullptr, view, Matrix4x4f::identity, scale, data);
    return record;
}

// The corner positions of every particle slot written with position alone.
std::vector<Vector3f> Corners(ParticleSystemTempData& record, const ParticleSystemParticles& p)
{
    record.particleCount = uint32_t(p.array_size());
    std::vector<Vector3f> out(RoundUpMultiple4(p.array_size()) * 4);
    DrawParticlesWithPivot(reinterpret_cast<uint8_t*>(out.data()), record, p);
    return out;
}

void ExpectCorners(const Vector3f (&expected)[4], const Vector3f* corners, const char* what)
{
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(expected[k][a], corners[k][a], 2e-5F) << what << " corner " << k << " axis " << a;
}
} // namespace

TEST(ParticleBillboardAlignment, CornersFollowTheAlignmentTheTurnThePivotAndTheEmittersScale)
{
    const float quarter = 1.5707964F;
    struct Case
    {
        const char* what;
        int alignment;
        Vector3f scale, pivot;
        bool threeAxes;
        BillboardParticle particle;
        Vector3f expected[4];
    } const cases[] = {
        // World axes scaled by the emitter's scale with y and z exchanged; the pivot's depth in
        // units of the width.
        {"world, scale (1, 2, 3), pivot z 1",
         1,
         {1, 2, 3},
         {0, 0, 1},
         false,
         {},
         {{-0.5F, 1.5F, 2}, {0.5F, 1.5F, 2}, {0.5F, -1.5F, 2}, {-0.5F, -1.5F, 2}}},
        // A dead particle keeps only its pivot's offset.
        {"world, dead",
         1,
         {1, 2, 3},
         {0, 0, 1},
         false,
         {{0, 0, 0}, {0, 0, 0}, 1.0F, 100.0F},
         {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}}},
        {"view",
         0,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 0, -5}},
         {{-0.5F, 0.5F, -5}, {0.5F, 0.5F, -5}, {0.5F, -0.5F, -5}, {-0.5F, -0.5F, -5}}},
        {"alignment 5 is the view's",
         5,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 0, -5}},
         {{-0.5F, 0.5F, -5}, {0.5F, 0.5F, -5}, {0.5F, -0.5F, -5}, {-0.5F, -0.5F, -5}}},
        {"alignment -1 is the view's",
         -1,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 0, -5}},
         {{-0.5F, 0.5F, -5}, {0.5F, 0.5F, -5}, {0.5F, -0.5F, -5}, {-0.5F, -0.5F, -5}}},
        // Facing the camera's position: mirrored left to right against the view's quad.
        {"facing",
         3,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 0, -5}},
         {{0.5F, 0.5F, -5}, {-0.5F, 0.5F, -5}, {-0.5F, -0.5F, -5}, {0.5F, -0.5F, -5}}},
        {"facing ignores the emitter's scale",
         3,
         {1, 2, 3},
         {0, 0, 0},
         false,
         {{0, 0, -5}},
         {{0.5F, 0.5F, -5}, {-0.5F, 0.5F, -5}, {-0.5F, -0.5F, -5}, {0.5F, -0.5F, -5}}},
        // The pivot's depth moves a facing quad away from the camera, a view-aligned one towards it.
        {"facing, pivot z 1",
         3,
         {1, 1, 1},
         {0, 0, 1},
         false,
         {{0, 0, -5}},
         {{0.5F, 0.5F, -6}, {-0.5F, 0.5F, -6}, {-0.5F, -0.5F, -6}, {0.5F, -0.5F, -6}}},
        {"view, pivot z 1",
         0,
         {1, 1, 1},
         {0, 0, 1},
         false,
         {{0, 0, -5}},
         {{-0.5F, 0.5F, -4}, {0.5F, 0.5F, -4}, {0.5F, -0.5F, -4}, {-0.5F, -0.5F, -4}}},
        // A positive turn about z: clockwise in the view, counter-clockwise on screen when facing.
        {"view, z turn",
         0,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 0, 0}, {0, 0, quarter}, 2.0F},
         {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}},
        {"facing, z turn",
         3,
         {1, 1, 1},
         {0, 0, 0},
         true,
         {{0, 0, -5}, {0, 0, quarter}, 2.0F},
         {{-1, 1, -5}, {-1, -1, -5}, {1, -1, -5}, {1, 1, -5}}},
        // A quarter turn about y stands the quad edge-on across the world's x axis.
        {"world, y turn",
         1,
         {1, 1, 1},
         {0, 0, 0},
         true,
         {{0, 0, 0}, {0, quarter, 0}, 2.0F},
         {{0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}}},
        // At the camera's position the quad looks along +z; straight above it its x axis is +x.
        {"facing at the camera",
         3,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 0, 0}},
         {{-0.5F, 0.5F, 0}, {0.5F, 0.5F, 0}, {0.5F, -0.5F, 0}, {-0.5F, -0.5F, 0}}},
        {"facing along up",
         3,
         {1, 1, 1},
         {0, 0, 0},
         false,
         {{0, 5, 0}},
         {{-0.5F, 5, -0.5F}, {0.5F, 5, -0.5F}, {0.5F, 5, 0.5F}, {-0.5F, 5, 0.5F}}},
    };
    for (const Case& c : cases)
    {
        ParticleSystemParticles p;
        FillParticles(p, {c.particle}, c.threeAxes);
        ParticleSystemTempData record = MakeRecord(c.alignment, c.scale, c.pivot, kParticleStreamPosition);
        const std::vector<Vector3f> corners = Corners(record, p);
        ASSERT_EQ(16u, corners.size());
        ExpectCorners(c.expected, corners.data(), c.what);
    }
}

TEST(ParticleBillboardAlignment, LocalAlignmentTakesTheEmittersAxesAndTheCameraDoesNot)
{
    ParticleSystemParticles p;
    FillParticles(p, {{}}, false);
    // The camera turned a quarter about y must not matter; the emitter's quarter turn about z does.
    Matrix4x4f view;
    view.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(1, 0, 0));
    ParticleSystemTempData record = MakeRecord(2, {1, 1, 1}, {0, 0, 0}, kParticleStreamPosition, view);
    record.emitterRotation.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    const Vector3f expected[4] = {{-0.5F, -0.5F, 0}, {-0.5F, 0.5F, 0}, {0.5F, 0.5F, 0}, {0.5F, -0.5F, 0}};
    ExpectCorners(expected, Corners(record, p).data(), "local");
}

TEST(ParticleBillboardAlignment, ALivingParticleOfSizeZeroIsAPointAtItsCentre)
{
    // A living particle of size 0 divided 0 by 0 in the size limit and wrote NaN corners.
    for (int alignment : {0, 1, 2, 3})
        for (bool threeAxes : {false, true})
        {
            ParticleSystemParticles p;
            FillParticles(p, {{{1, 2, -5}, {0.3F, 0.2F, 0.1F}, 0.0F}}, threeAxes);
            ParticleSystemTempData record =
                MakeRecord(alignment, {1, 2, 3}, {0.3F, -0.2F, 0.5F}, kParticleStreamPosition | kParticleStreamNormal);
            // A lower size limit makes the factor a positive value over 0.
            record.orthographicSizeLimit[0] = 0.25F;
            record.particleCount = 1;
            std::vector<float> v(4 * 4 * 6);
            DrawParticlesWithPivot(reinterpret_cast<uint8_t*>(v.data()), record, p);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(Vector3f(1, 2, -5), Vector3f(&v[k * 6])) << alignment << " " << threeAxes << " " << k;
                for (int a = 0; a < 3; ++a)
                    EXPECT_TRUE(std::isfinite(v[k * 6 + 3 + a])) << alignment << " " << threeAxes << " " << k;
            }
        }
}

TEST(ParticleBillboardAlignment, TheSharedTurnIsStorageIndexZerosExceptWhenFacing)
{
    const float quarter = 1.5707964F;
    // Particle 1 (turned) is drawn first; with the shared turn both take particle 0's (none).
    std::vector<BillboardParticle> in(2);
    in[0].position = Vector3f(3, 0, -5);
    in[1].position = Vector3f(0, 0, -5);
    in[1].rotation.z = quarter;
    in[1].size = 2.0F;
    ParticleSystemParticles p;
    FillParticles(p, in, false);
    std::vector<ParticleSortData> order = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int alignment : {0, 3})
    {
        ParticleSystemTempData record = MakeRecord(alignment, {1, 1, 1}, {0, 0, 0}, kParticleStreamPosition);
        record.flags |= kParticleFlagSharedRotation;
        std::vector<Vector3f> corners(16);
        WriteParticleQuads<false, ParticleFloat4>(reinterpret_cast<uint8_t*>(corners.data()), record, p, 2,
                                                  order.data());
        const Vector3f unturned[4] = {{-1, 1, -5}, {1, 1, -5}, {1, -1, -5}, {-1, -1, -5}};
        const Vector3f facingTurned[4] = {{-1, 1, -5}, {-1, -1, -5}, {1, -1, -5}, {1, 1, -5}};
        ExpectCorners(alignment == 3 ? facingTurned : unturned, corners.data(), alignment == 3 ? "facing" : "view");
    }
}

TEST(ParticleBillboardAlignment, FourParticlesAStepWriteTheBytesOfOneAtATimeInEveryAlignment)
{
    Rand random(99);
    std::vector<BillboardParticle> in(7);
    for (BillboardParticle& b : in)
    {
        b.position = Vector3f(random.GetRange(-4.0F, 4.0F), random.GetRange(-4.0F, 4.0F), random.GetRange(-9.0F, 0.0F));
        b.rotation = Vector3f(random.GetRange(-4.0F, 4.0F), random.GetRange(-4.0F, 4.0F), random.GetRange(-4.0F, 4.0F));
        b.size = random.GetRange(0.1F, 2.0F);
        b.agePercent = random.GetRange(0.0F, 99.0F);
    }
    in[3].size = 0.0F;
    in[5].agePercent = 100.0F;
    // One at the camera, one straight above it.
    in[6].position = Vector3f(0, 0.0001F, 0);
    in[4].position = Vector3f(0, 3, 0);
    Matrix4x4f view;
    view.SetTRS(Vector3f(0.5F, -1, 2), Quaternionf(0.1F, 0.3F, -0.2F, 0.927F), Vector3f(1, 1, 1));
    for (bool threeAxes : {false, true})
    {
        ParticleSystemParticles p;
        FillParticles(p, in, threeAxes);
        for (int alignment : {0, 1, 2, 3})
            for (const Vector3f& pivot : {Vector3f(0, 0, 0), Vector3f(0.3F, -0.2F, 0.4F)})
                for (uint32_t mask : {uint32_t(kParticleStreamDefault), 0x3FFFu})
                {
                    ParticleSystemTempData record = MakeRecord(alignment, {1, 2, 0.5F}, pivot, mask, view);
                    record.emitterRotation.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(0.6F, 0, 0.8F));
                    record.particleCount = 7;
                    const size_t stride = ParticleVertexStride(mask | kParticleStreamPosition);
                    std::vector<uint8_t> four(32 * stride, 0xAB), one(32 * stride, 0xCD);
                    DrawParticlesWithPivot(four.data(), record, p);
                    if (ParticleQuadsUsePivot(record, p))
                        WriteParticleQuads<true, float>(one.data(), record, p, 7, nullptr);
                    else
                        WriteParticleQuads<false, float>(one.data(), record, p, 7, nullptr);
                    EXPECT_EQ(0, memcmp(four.data(), one.data(), four.size()))
                        << threeAxes << " " << alignment << " " << mask;
                    for (size_t v = 0; v < 28; ++v)
                    {
                        float position[3];
                        memcpy(position, four.data() + v * stride, sizeof(position));
                        for (float f : position)
                            ASSERT_TRUE(std::isfinite(f)) << threeAxes << " " << alignment << " " << v;
                    }
                }
    }
}
