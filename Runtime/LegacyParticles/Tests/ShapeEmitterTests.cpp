// Where the ellipsoid and mesh emitters start their particles: against closed forms (the shell,
// the tangent directions, the draw order), the mesh modes (systematic, random, triangles, strips)
// and the meshes they cannot read, which fall back to the emitter's position in bounded time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/LegacyParticles/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshFilter.h"

namespace
{
float Unit(Rand& rand)
{
    return float(rand.Get() & 0x7FFFFFu) * 1.192093e-7F;
}

class ShapeEmitterTest : public LegacyParticleTest
{
protected:
    void TearDown() override
    {
        LegacyParticleTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    EllipsoidParticleEmitter& Ellipsoid(const Vector3f& radii, float range)
    {
        EllipsoidParticleEmitter& emitter =
            Get<EllipsoidParticleEmitter>(Legacy("Ellipsoid", Vector3f(0, 0, 0), "EllipsoidParticleEmitter"));
        emitter.m_Ellipsoid = radii;
        emitter.m_MinEmitterRange = range;
        return emitter;
    }
    MeshParticleEmitter& MeshEmitter(Mesh* mesh, const Vector3f& position = Vector3f(0, 0, 0))
    {
        MeshParticleEmitter& emitter = Get<MeshParticleEmitter>(Legacy("Mesh", position, "MeshParticleEmitter"));
        emitter.SetMesh(PPtr<Mesh>(mesh));
        return emitter;
    }
    Mesh& NewMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices,
                  GfxPrimitiveType topology, const std::vector<Vector3f>& normals = {})
    {
        Mesh* mesh = static_cast<Mesh*>(::Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        mesh->Reset();
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (!normals.empty())
            mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        mesh->SetSubMeshCount(1, false);
        // Written as they are: the emitter is what must cope with indices past the vertices.
        mesh->SetIndexData(0, uint32_t(indices.size()), indices.data(), topology, kIndices16Bit);
        return *mesh;
    }
    // The script's emission of n: positions snapped, no inherited speed.
    static void EmitNow(ParticleEmitter& emitter, unsigned n)
    {
        emitter.ResetEmitterPos();
        emitter.Emit(n, 0.0F);
    }

    std::vector<Mesh*> m_Meshes;
};

// Range 1 puts every offset on the ellipsoid's surface; range 0 fills the ball evenly: the cube of
// the radius is uniform (a chi-squared test over ten bins, 9 degrees of freedom, p = 0.001).
TEST_F(ShapeEmitterTest, TheShellRangeGoesFromTheSurfaceToAnEvenBall)
{
    Tick(0.02F);
    EllipsoidParticleEmitter& surface = Ellipsoid(Vector3f(1, 1, 1), 1.0F);
    EmitNow(surface, 500);
    for (const Particle& p : surface.GetParticles())
        EXPECT_NEAR(1.0F, Magnitude(p.position), 2e-6F);

    EllipsoidParticleEmitter& stretched = Ellipsoid(Vector3f(2, 3, 0.5F), 1.0F);
    EmitNow(stretched, 200);
    for (const Particle& p : stretched.GetParticles())
    {
        const Vector3f q(p.position.x / 2.0F, p.position.y / 3.0F, p.position.z / 0.5F);
        EXPECT_NEAR(1.0F, Magnitude(q), 4e-6F);
    }

    EllipsoidParticleEmitter& ball = Ellipsoid(Vector3f(1, 1, 1), 0.0F);
    const int n = 5000;
    EmitNow(ball, n);
    int bins[10] = {};
    for (const Particle& p : ball.GetParticles())
    {
        const float cube = std::pow(Magnitude(p.position), 3.0F);
        ASSERT_LE(cube, 1.0F + 1e-5F);
        ++bins[std::min(9, int(cube * 10.0F))];
    }
    double chi2 = 0.0;
    for (int count : bins)
        chi2 += (count - n / 10.0) * (count - n / 10.0) / (n / 10.0);
    EXPECT_LT(chi2, 27.88) << "radius cubes are not uniform";
    EXPECT_GT(chi2, 0.0);
}

// The tangent speeds: an offset along x gets R x (1, 0, 0) from the second speed and R x (0, 0, -1)
// per unit of the first; one along y gets R x (0, 0, -1) from the second; the third pushes away
// from the centre; an emitter of zero radius gets none.
TEST_F(ShapeEmitterTest, TangentSpeedsFollowTheOffsetsDirections)
{
    Tick(0.02F);
    EllipsoidParticleEmitter& alongX = Ellipsoid(Vector3f(1, 0, 0), 1.0F);
    alongX.m_TangentVelocity = Vector3f(0, 1, 0);
    EmitNow(alongX, 50);
    EllipsoidParticleEmitter& alongY = Ellipsoid(Vector3f(0, 1, 0), 1.0F);
    alongY.m_TangentVelocity = Vector3f(0, 1, 0);
    EmitNow(alongY, 50);
    EllipsoidParticleEmitter& around = Ellipsoid(Vector3f(1, 0, 0), 1.0F);
    around.m_TangentVelocity = Vector3f(2, 0, 3);
    EmitNow(around, 50);
    EllipsoidParticleEmitter& centre = Ellipsoid(Vector3f(0, 0, 0), 1.0F);
    centre.m_TangentVelocity = Vector3f(5, 5, 5);
    EmitNow(centre, 10);
    for (size_t i = 0; i < 50; ++i)
    {
        const Particle& x = alongX.GetParticles()[i];
        if (std::fabs(x.position.x) > 1e-4F)
        {
            EXPECT_EQ(Vector3f(x.position.x > 0 ? 1.0F : -1.0F, 0, 0), x.velocity);
        }
        const Particle& y = alongY.GetParticles()[i];
        if (std::fabs(y.position.y) > 1e-4F)
        {
            EXPECT_EQ(Vector3f(0, 0, y.position.y > 0 ? -1.0F : 1.0F), y.velocity);
        }
        const Particle& a = around.GetParticles()[i];
        if (std::fabs(a.position.x) > 1e-4F)
        {
            const float s = a.position.x > 0 ? 1.0F : -1.0F;
            EXPECT_EQ(Vector3f(3.0F * s, 0, -2.0F * s), a.velocity);
        }
    }
    for (const Particle& c : centre.GetParticles())
        EXPECT_EQ(Vector3f(0, 0, 0), c.velocity);
}

// The draw order: life, time offset, spread, three for the shell, three for the random velocity,
// the rotation only when random, the spin and the size; so without a random rotation the size is
// the eleventh draw, with it the twelfth.
TEST_F(ShapeEmitterTest, ARandomRotationTakesOneDrawMore)
{
    Tick(0.02F);
    for (const bool randomRotation : {false, true})
    {
        ResetGenerators();
        EllipsoidParticleEmitter& emitter = Ellipsoid(Vector3f(1, 1, 1), 0.0F);
        emitter.m_RndRotation = randomRotation;
        emitter.m_MinSize = 0.0F;
        emitter.m_MaxSize = 1.0F;
        emitter.m_MinEnergy = 1.0F;
        emitter.m_MaxEnergy = 2.0F;
        EmitNow(emitter, 2);
        Rand rand(3);
        for (int particle = 0; particle < 2; ++particle)
        {
            const float energy = Unit(rand);
            for (int skip = 0; skip < 8; ++skip)
                Unit(rand);
            if (randomRotation)
                Unit(rand);
            Unit(rand);
            const float size = Unit(rand);
            const Particle& p = emitter.GetParticles()[size_t(particle)];
            EXPECT_EQ(energy * 1.0F + (1.0F - energy) * 2.0F, p.startEnergy);
            EXPECT_EQ(size * 0.0F + (1.0F - size) * 1.0F, p.size) << randomRotation << " particle " << particle;
            if (!randomRotation)
            {
                EXPECT_EQ(0.0F, p.rotation);
            }
        }
    }
}

// Systematic emission walks the vertices and goes on where it stopped (6 from 4 vertices: 0, 1, 2,
// 3, 0, 1, then 2), taking precedence over triangles; the transform's scale scales the points.
TEST_F(ShapeEmitterTest, SystematicEmissionWalksTheVerticesOnFromWhereItStopped)
{
    Tick(0.02F);
    const std::vector<Vector3f> corners = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1)};
    Mesh& mesh = NewMesh(corners, {0, 1, 2, 1, 2, 3}, kPrimitiveTriangles);
    MeshParticleEmitter& emitter = MeshEmitter(&mesh);
    emitter.m_Systematic = true;
    emitter.m_InterpolateTriangles = true;
    emitter.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    EmitNow(emitter, 6);
    EmitNow(emitter, 1);
    const int expected[] = {0, 1, 2, 3, 0, 1, 2};
    ASSERT_EQ(7u, emitter.GetParticles().size());
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(corners[size_t(expected[i])] * 2.0F, emitter.GetParticles()[i].position) << i;
    EXPECT_EQ(3, emitter.GetVertexIndex());
}

// The strip 0, 1, 2, 2, 3, 4 names (0, 1, 2), two degenerate triangles and (2, 3, 4): every particle
// lies in one of the two whole ones, and both are used. Normals push along the surface normal.
TEST_F(ShapeEmitterTest, StripEmissionSkipsDegenerateTriangles)
{
    Tick(0.02F);
    // Two triangles far apart in z, so that a point tells which one it came from.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 5),
                                             Vector3f(1, 0, 5)};
    const std::vector<Vector3f> normals(5, Vector3f(0, 0, 1));
    Mesh& mesh = NewMesh(positions, {0, 1, 2, 2, 3, 4}, kPrimitiveTriangleStrip, normals);
    MeshParticleEmitter& emitter = MeshEmitter(&mesh);
    emitter.m_InterpolateTriangles = true;
    emitter.m_MinNormalVelocity = emitter.m_MaxNormalVelocity = 2.0F;
    EmitNow(emitter, 400);
    int first = 0, last = 0;
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_NEAR(2.0F, p.velocity.z, 1e-6F);
        if (p.position.z == 0.0F)
        {
            ++first;
            EXPECT_LE(p.position.x + p.position.y, 1.0F + 1e-6F);
        }
        else
        {
            ++last;
            // (2, 3, 4): (0, 1, 0), (0, 0, 5), (1, 0, 5).
            const float c = p.position.y; // the weight of corner 2
            EXPECT_NEAR(5.0F * (1.0F - c), p.position.z, 1e-4F);
        }
    }
    EXPECT_EQ(400, first + last);
    EXPECT_GT(first, 50);
    EXPECT_GT(last, 50);
}

// Meshes the emitter cannot read used to loop for ever (a strip of only degenerate triangles) or
// read past their lists (fewer than three indices, indices past the vertices, positions that are
// not three floats): each now emits from the emitter's position with no normal speed.
TEST_F(ShapeEmitterTest, UnreadableMeshesEmitFromTheEmitterInBoundedTime)
{
    Tick(0.02F);
    const std::vector<Vector3f> three = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    const std::vector<Vector3f> up(3, Vector3f(0, 1, 0));
    std::vector<Mesh*> meshes = {
        &NewMesh(three, {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip, up),
        &NewMesh(three, {0, 1}, kPrimitiveTriangleStrip, up),
        &NewMesh(three, {0, 1}, kPrimitiveTriangles, up),
        &NewMesh(three, {0, 1, 7}, kPrimitiveTriangles, up),
        &NewMesh(three, {0, 1, 2, 60000}, kPrimitiveTriangleStrip, up),
    };
    // Positions in half floats.
    Mesh& halves = NewMesh(three, {0, 1, 2}, kPrimitiveTriangles, up);
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    layout.channels[kShaderChannelNormal] = {kChannelFormatFloat, 3};
    halves.ResizeVertices(3, halves.GetAvailableChannels(), 1u << kShaderChannelVertex, layout);
    ASSERT_EQ(kChannelFormatFloat16, halves.GetVertexData().GetChannel(kShaderChannelVertex).format);
    meshes.push_back(&halves);
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        MeshParticleEmitter& emitter = MeshEmitter(meshes[m], Vector3f(4, 5, 6));
        emitter.m_InterpolateTriangles = true;
        emitter.m_MinNormalVelocity = emitter.m_MaxNormalVelocity = 3.0F;
        EmitNow(emitter, 20);
        ASSERT_EQ(20u, emitter.GetParticles().size()) << m;
        for (const Particle& p : emitter.GetParticles())
        {
            EXPECT_EQ(Vector3f(4, 5, 6), p.position) << "mesh " << m;
            EXPECT_EQ(Vector3f(0, 0, 0), p.velocity) << "mesh " << m;
            EXPECT_GT(p.energy, 0.0F);
        }
    }
}
} // namespace

namespace
{
// The mesh emitter follows its game object's mesh filter whenever the filter's mesh changes.
TEST_F(ShapeEmitterTest, TheMeshFollowsTheMeshFilter)
{
    Mesh& first = NewMesh({Vector3f(1, 2, 3)}, {0, 0, 0}, kPrimitiveTriangles);
    Mesh& second = NewMesh({Vector3f(4, 5, 6)}, {0, 0, 0}, kPrimitiveTriangles);
    GameObject& go = Legacy("Filtered", Vector3f(0, 0, 0), "MeshFilter", "MeshParticleEmitter");
    MeshParticleEmitter& emitter = Get<MeshParticleEmitter>(go);
    Get<MeshFilter>(go).SetSharedMesh(PPtr<Mesh>(&first));
    EXPECT_EQ(first.GetInstanceID(), emitter.GetMesh().GetInstanceID());
    Get<MeshFilter>(go).SetSharedMesh(PPtr<Mesh>(&second));
    EXPECT_EQ(second.GetInstanceID(), emitter.GetMesh().GetInstanceID());
    Tick(0.02F);
    EmitNow(emitter, 1);
    EXPECT_EQ(Vector3f(4, 5, 6), emitter.GetParticles()[0].position);
}
} // namespace
