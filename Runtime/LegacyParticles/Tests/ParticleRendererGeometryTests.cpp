// The legacy particle quads against their closed forms: billboards under the size limit of a
// perspective and an orthographic camera, the axis billboards and their switch to the rotated form,
// the two stretches at rest, sorting far to near under a turned camera, unknown modes, and the
// texture frame of each part of a particle's life.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/LegacyParticles/ParticleRenderer.h"

namespace
{
Particle At(const Vector3f& position, float size, float rotation = 0.0F, float energy = 1.0F, float startEnergy = 1.0F)
{
    Particle p;
    p.position = position;
    p.velocity = Vector3f(0, 0, 0);
    p.size = size;
    p.rotation = rotation;
    p.angularVelocity = 0.0F;
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.color = ColorRGBA32(10, 20, 30, 40);
    return p;
}

// A camera at the origin looking along -z (the identity view), with a size limit that never binds.
LegacyParticleRenderingData Data(int mode, int count)
{
    LegacyParticleRenderingData data{};
    data.localToWorld.SetIdentity();
    data.worldToCamera.SetIdentity();
    data.cameraVelocity = Vector3f(0, 0, 0);
    data.cameraRotation = Quaternionf::identity();
    data.maxSizeDepthFactor = 0.0F;
    data.maxSizeConstant = 1000.0F;
    data.lengthScale = 2.0F;
    data.renderMode = mode;
    data.useWorldSpace = true;
    data.particleCount = count;
    return data;
}

std::vector<ParticleVertex> Fill(const LegacyParticleRenderingData& data, const std::vector<Particle>& particles,
                                 const Rectf* frames = nullptr)
{
    std::vector<ParticleVertex> out(particles.size() * 4);
    ParticleRenderer_FillVertexData(out.data(), data, particles.data(), frames);
    return out;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5F) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5F) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5F) << what;
}

void ExpectQuad(const ParticleVertex* v, const Vector3f& w, const Vector3f& a, const Vector3f& b, float h,
                const char* what)
{
    ExpectNear(v[0].position, w - a * h + b * h, what);
    ExpectNear(v[1].position, w + a * h + b * h, what);
    ExpectNear(v[2].position, w + a * h - b * h, what);
    ExpectNear(v[3].position, w - a * h - b * h, what);
}

TEST(ParticleRendererGeometry, BillboardCornersNormalColourAndFullTextureWithoutFrames)
{
    const std::vector<Particle> particles = {At(Vector3f(1, 2, -5), 2.0F)};
    const std::vector<ParticleVertex> v = Fill(Data(kBillboard, 1), particles);
    ExpectQuad(v.data(), Vector3f(1, 2, -5), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 1.0F, "billboard");
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        ExpectNear(v[k].normal, Vector3f(0, 0, 1), "normal toward the camera");
        EXPECT_EQ(v[k].color, ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(v[k].u, uv[k][0]) << k;
        EXPECT_EQ(v[k].v, uv[k][1]) << k;
    }
}

TEST(ParticleRendererGeometry, SizeLimitScalesWithDepthInPerspectiveAndNotInOrthographic)
{
    // Two particles of size 10 at depths 2 and 8: the perspective limit 0.5 * depth binds both
    // (1 and 4), the orthographic one (3) binds both alike.
    const std::vector<Particle> particles = {At(Vector3f(0, 0, -2), 10.0F), At(Vector3f(0, 0, -8), 10.0F)};
    LegacyParticleRenderingData perspective = Data(kBillboard, 2);
    perspective.maxSizeDepthFactor = -0.5F;
    perspective.maxSizeConstant = 0.0F;
    std::vector<ParticleVertex> v = Fill(perspective, particles);
    ExpectQuad(&v[0], Vector3f(0, 0, -2), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0.5F, "near, perspective");
    ExpectQuad(&v[4], Vector3f(0, 0, -8), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0F, "far, perspective");

    LegacyParticleRenderingData orthographic = Data(kBillboard, 2);
    orthographic.maxSizeConstant = 3.0F;
    v = Fill(orthographic, particles);
    ExpectQuad(&v[0], Vector3f(0, 0, -2), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 1.5F, "near, orthographic");
    ExpectQuad(&v[4], Vector3f(0, 0, -8), Vector3f(1, 0, 0), Vector3f(0, 1, 0), 1.5F, "far, orthographic");
}

TEST(ParticleRendererGeometry, RotatedBillboardTurnsTheCameraAxes)
{
    const float theta = 0.5F;
    const std::vector<Particle> particles = {At(Vector3f(0, 0, -3), 2.0F, theta)};
    const std::vector<ParticleVertex> v = Fill(Data(kBillboard, 1), particles);
    const Vector3f r(std::cos(theta), -std::sin(theta), 0), u(std::sin(theta), std::cos(theta), 0);
    ExpectQuad(v.data(), Vector3f(0, 0, -3), r, u, 1.0F, "rotated billboard");
}

struct AxisCase
{
    int mode;
    Vector3f a, b; // the emitter axes of the quad (identity emitter, camera looking along -z)
};

TEST(ParticleRendererGeometry, AxisBillboardsSwitchToTheRotatedFormAtTheFirstTurnedParticle)
{
    // Mode 5: B = Y, A = cross(Y, camera z) = X.
    const AxisCase cases[] = {{kHorizontalBillboard, Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
                              {kVerticalBillboard, Vector3f(1, 0, 0), Vector3f(0, 1, 0)}};
    for (const AxisCase& c : cases)
    {
        const std::vector<Particle> particles = {At(Vector3f(0, 0, -4), 2.0F), At(Vector3f(5, 0, -4), 2.0F, 0.25F),
                                                 At(Vector3f(-5, 0, -4), 2.0F)};
        const std::vector<ParticleVertex> v = Fill(Data(c.mode, 3), particles);
        ExpectQuad(&v[0], Vector3f(0, 0, -4), c.a, c.b, 1.0F, "first, unrotated: square on the axes");
        // Corners on the axes, even for the later particle of rotation 0.
        const float angles[2] = {0.25F, 0.0F};
        const Vector3f centres[2] = {Vector3f(5, 0, -4), Vector3f(-5, 0, -4)};
        for (int j = 0; j < 2; ++j)
        {
            const float cs = std::cos(angles[j]), sn = std::sin(angles[j]);
            const Vector3f p = c.a * cs + c.b * sn, q = c.b * cs - c.a * sn;
            const ParticleVertex* quad = &v[size_t(4 + 4 * j)];
            ExpectNear(quad[0].position, centres[j] + p, "k1 on the axes");
            ExpectNear(quad[1].position, centres[j] + q, "k2 on the axes");
            ExpectNear(quad[2].position, centres[j] - p, "k3 on the axes");
            ExpectNear(quad[3].position, centres[j] - q, "k4 on the axes");
        }
    }
}

TEST(ParticleRendererGeometry, StretchesAtRest)
{
    const std::vector<Particle> particles = {At(Vector3f(1, 1, -5), 2.0F)};
    // Mode 3: no stretch vector, every corner at the particle.
    std::vector<ParticleVertex> v = Fill(Data(kStretch, 1), particles);
    for (int k = 0; k < 4; ++k)
        ExpectNear(v[size_t(k)].position, Vector3f(1, 1, -5), "stretch at rest");
    // Mode 1: direction (1, 0), so the corners are the position +- (0, h) and the quad has no width.
    v = Fill(Data(kStretchForward, 1), particles);
    ExpectNear(v[0].position, Vector3f(1, 2, -5), "k1");
    ExpectNear(v[1].position, Vector3f(1, 2, -5), "k2");
    ExpectNear(v[2].position, Vector3f(1, 0, -5), "k3");
    ExpectNear(v[3].position, Vector3f(1, 0, -5), "k4");
}

TEST(ParticleRendererGeometry, ForwardStretchRunsAlongTheVelocity)
{
    // Moving along +x at speed 4, size 1, length scale 2: d = 2 along x; width 0.5 each side in y.
    std::vector<Particle> particles = {At(Vector3f(0, 0, -5), 1.0F)};
    particles[0].velocity = Vector3f(4, 0, 0);
    const std::vector<ParticleVertex> v = Fill(Data(kStretchForward, 1), particles);
    ExpectNear(v[0].position, Vector3f(0, 0.5F, -5), "k1");
    ExpectNear(v[1].position, Vector3f(2, 0.5F, -5), "k2");
    ExpectNear(v[2].position, Vector3f(2, -0.5F, -5), "k3");
    ExpectNear(v[3].position, Vector3f(0, -0.5F, -5), "k4");
}

// Sorted billboards were keyed by the third column of the model-view matrix while the size limit
// used the view-space depth: under a camera turned about y the far particle drew last.
TEST(ParticleRendererGeometry, SortedBillboardsDrawFarthestFirstUnderATurnedCamera)
{
    // The view turns world +x into view -z: the particle at x = 5 is 5 in front, the one at x = 1
    // is 1 in front; the far one is drawn first whatever the input order.
    LegacyParticleRenderingData data = Data(kSortedBillboard, 3);
    float* m = data.worldToCamera.GetPtr();
    m[0] = 0;
    m[2] = -1;
    m[8] = 1;
    m[10] = 0;
    const std::vector<Particle> particles = {At(Vector3f(1, 0, 0), 1.0F), At(Vector3f(5, 0, 0), 1.0F),
                                             At(Vector3f(3, 0, 0), 1.0F)};
    const std::vector<ParticleVertex> v = Fill(data, particles);
    const float order[3] = {5, 3, 1};
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f centre = (v[size_t(4 * i)].position + v[size_t(4 * i + 2)].position) * 0.5F;
        EXPECT_NEAR(centre.x, order[i], 1e-5F) << i;
    }
}

TEST(ParticleRendererGeometry, SortedBillboardsOfManyParticlesAreOrderedByDepth)
{
    // 300 particles take the heap key buffer, in front of the camera and behind it: every quad is
    // no nearer than the one before.
    std::vector<Particle> particles;
    for (int i = 0; i < 300; ++i)
        particles.push_back(At(Vector3f(0, 0, 150.0F - float((i * 37) % 300) - 0.5F), 0.5F));
    const std::vector<ParticleVertex> v = Fill(Data(kSortedBillboard, 300), particles);
    for (int i = 1; i < 300; ++i)
        EXPECT_LE(v[size_t(4 * (i - 1))].position.z, v[size_t(4 * i)].position.z) << i;
    EXPECT_FLOAT_EQ(v[0].position.z, -149.5F);
    EXPECT_FLOAT_EQ(v[4 * 299].position.z, 149.5F);
}

// A stored render mode outside 0 ... 5 (scripts and files store any value) drew no quads.
TEST(ParticleRendererGeometry, ModesWithoutGeometryDrawAsBillboards)
{
    const std::vector<Particle> particles = {At(Vector3f(2, 0, -5), 2.0F), At(Vector3f(-2, 0, -9), 2.0F)};
    const std::vector<ParticleVertex> billboard = Fill(Data(kBillboard, 2), particles);
    for (int mode : {6, -1, 1000000})
    {
        const std::vector<ParticleVertex> v = Fill(Data(mode, 2), particles);
        for (size_t k = 0; k < v.size(); ++k)
            ExpectNear(v[k].position, billboard[k].position, "unknown mode");
    }
}

struct FrameCase
{
    float energy;
    int frame;
};

TEST(ParticleRendererGeometry, FrameFollowsTheLifeFraction)
{
    // Four frames of the 2 x 2 grid, one cycle: birth frame 0, half life frame 2, death 4 mod 4 = 0;
    // a quarter of life gone frame 1.
    const Rectf frames[4] = {Rectf(0, 0.5F, 0.5F, 0.5F), Rectf(0.5F, 0.5F, 0.5F, 0.5F), Rectf(0, 0, 0.5F, 0.5F),
                             Rectf(0.5F, 0, 0.5F, 0.5F)};
    const FrameCase cases[] = {{4.0F, 0}, {3.0F, 1}, {2.0F, 2}, {0.0F, 0}, {-1.0F, 0}};
    for (const FrameCase& c : cases)
    {
        LegacyParticleRenderingData data = Data(kBillboard, 1);
        data.uvFrameCount = 4;
        data.uvFrameCycles = 4;
        const std::vector<ParticleVertex> v = Fill(data, {At(Vector3f(0, 0, -5), 1.0F, 0.0F, c.energy, 4.0F)}, frames);
        const Rectf& f = frames[c.frame];
        EXPECT_EQ(v[0].u, f.x) << c.energy;
        EXPECT_EQ(v[0].v, f.y + f.height) << c.energy;
        EXPECT_EQ(v[2].u, f.x + f.width) << c.energy;
        EXPECT_EQ(v[2].v, f.y) << c.energy;
    }
}
} // namespace
