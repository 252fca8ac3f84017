// Emitter shapes: where many samples of every primitive kind fall and which way they point, the
// radial spread of the disc and ball kinds, the facing and rotation axis of the store step, and
// the module's mesh state across a reset and a load.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
// With 20 bins in the uniformity test below, this count puts 5000 expected samples in each, and it
// gives a bound broken by only a small share of the draws a good chance to show.
const size_t kSamples = 100000;

// Two parallel arrays: entry i of both comes from particle i, so they must be filled together and
// in the same order.
struct Samples
{
    std::vector<Vector3f> positions, directions;
};

// kSamples particles of unit speed along z, placed by the shape under the identity.
Samples Sample(ShapeModule& shape, uint32_t seed = 5)
{
    // The seed goes in before Start, so that one seed stands for one set of samples.
    // TheScaleStretchesOffsetsNotDirections repeats this setup by hand and relies on the default
    // of 5.
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = seed;
    shape.ResetSeed(ro);
    ParticleSystemParticles p;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return one.
    EXPECT_TRUE(p.array_reserve(kSamples) && p.array_resize(kSamples));
    for (size_t i = 0; i < kSamples; ++i)
        for (int c = 0; c < 3; ++c)
        {
            // Positions begin at zero, so what Start leaves there is the shape's offset alone.
            // Adding c to the x channel reaches y and z, which needs the three channels to be
            // consecutive.
            p.Float(kParticlePositionX + c)[i] = 0.0F;
            p.Float(kParticleVelocityX + c)[i] = c == 2 ? 1.0F : 0.0F;
        }
    ParticleSystemState state;
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.Start(state, p, identity, 0);
    Samples out;
    for (size_t i = 0; i < kSamples; ++i)
    {
        // The store step turns the velocity and keeps its speed, so at unit speed the velocity
        // read back here is the direction itself.
        out.positions.emplace_back(p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i],
                                   p.Float(kParticlePositionZ)[i]);
        out.directions.emplace_back(p.Float(kParticleVelocityX)[i], p.Float(kParticleVelocityY)[i],
                                    p.Float(kParticleVelocityZ)[i]);
    }
    return out;
}

// Pearson's statistic of values expected uniform on [0, 1] over 20 bins; 43.8 is the 0.1 % point
// of 19 degrees of freedom.
double ChiSquareUniform(const std::vector<double>& values)
{
    const int bins = 20;
    std::vector<double> counts(bins, 0.0);
    // The clamp keeps the ends in range: a value of exactly 1 gives index 20 and goes to bin 19,
    // and one that rounding pushed just below 0 goes to bin 0. Values far outside pile up in the
    // end bins and so raise the statistic instead of being lost.
    for (double v : values)
        counts[size_t(std::clamp(int(v * bins), 0, bins - 1))] += 1.0;
    // For 100000 values this is 5000, so a bin that holds 5100 adds 100 * 100 / 5000 = 2 to the
    // sum.
    const double expected = double(values.size()) / bins;
    double chi = 0.0;
    for (double c : counts)
        chi += (c - expected) * (c - expected) / expected;
    return chi;
}

// Distance from the z axis, which is the axis of the cone kinds and the normal of the circle.
float Planar(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The cross product's length is |a||b| times the sine of the angle, so for a unit b the first test
// allows about a thousandth of a radian whatever the length of a. It would also accept opposite
// vectors, which the dot product rules out. A zero vector on either side passes.
bool Along(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(Cross(a, b)) <= 1e-3F * Magnitude(a) && Dot(a, b) >= 0.0F;
}
} // namespace

// The table pairs a shape kind with an optional setup and a check. The loop at the end builds a
// new module for each case, samples it once and runs the check on one particle after another.
TEST(ShapeSampling, EveryPrimitiveKindPlacesAndAimsItsSamples)
{
    const float R = 2.0F, eps = 1e-4F;
    const float sin30 = 0.5F, cos30 = std::sqrt(3.0F) / 2.0F;
    struct Case
    {
        const char* name;
        int type;
        // May be empty, in which case the kind is tested with just the fields that the loop sets.
        std::function<void(ShapeModule&)> setup;
        std::function<void(const Vector3f& p, const Vector3f& d)> check;
    };
    const Case cases[] = {
        {"sphere", kShapeSphere, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             // 0.171 is the cube root of 0.005: the draw is blended in the cube of the radius from
             // a floor of 0.005, so no sample lies nearer the centre than 0.342 for R = 2.
             EXPECT_GE(Magnitude(p), 0.171F * R - eps);
             EXPECT_LE(Magnitude(p), R + eps);
             EXPECT_TRUE(Along(p, d));
         }},
        {"sphere surface", kShapeSphereSurface, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             // The surface kinds have no inner floor: the whole radius is used for every sample,
             // within rounding.
             EXPECT_NEAR(R, Magnitude(p), eps);
             EXPECT_TRUE(Along(p, d));
         }},
        {"hemisphere", kShapeHemisphere, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             // There is no tolerance on this side, so a sample even slightly below the base plane
             // fails.
             EXPECT_GE(p.z, 0.0F);
             EXPECT_GE(Magnitude(p), 0.171F * R - eps);
             EXPECT_LE(Magnitude(p), R + eps);
             EXPECT_TRUE(Along(p, d));
         }},
        {"hemisphere surface", kShapeHemisphereSurface, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             EXPECT_GE(p.z, 0.0F);
             EXPECT_NEAR(R, Magnitude(p), eps);
             EXPECT_TRUE(Along(p, d));
         }},
        {"cone of angle 0, random directions", kShapeCone,
         [](ShapeModule& s)
         {
             s.angle = 0.0F;
             // Full randomness on a cone of angle 0 must still aim along +z, as the check demands:
             // the random direction stays within the cone's angle, and here that leaves no room.
             s.randomDirectionAmount = 1.0F;
         },
         [&](const Vector3f& p, const Vector3f& d)
         {
             EXPECT_EQ(0.0F, p.z);
             // 0.0707 is the square root of 0.005, since the base is an area and its blend runs in
             // the radius squared. For R = 2 the hole in the middle is about 0.141 wide in radius.
             EXPECT_GE(Planar(p), 0.0707F * R - eps);
             EXPECT_LE(Planar(p), R + eps);
             EXPECT_EQ(Vector3f(0, 0, 1), d);
         }},
        {"cone rim", kShapeConeRim, [](ShapeModule& s) { s.angle = 30.0F; },
         [&](const Vector3f& p, const Vector3f& d)
         {
             EXPECT_NEAR(R, Planar(p), eps);
             // A unit direction tilted 30 degrees from the axis has cos 30 = 0.866 along z and sin
             // 30 = 0.5 across it, which this line and the next check separately.
             EXPECT_NEAR(cos30, d.z, 1e-5F) << "the rim leaves at the cone's angle";
             EXPECT_NEAR(sin30, Planar(d), 1e-5F);
         }},
        {"cone volume", kShapeConeVolume, [](ShapeModule& s) { s.angle = 30.0F; },
         [&](const Vector3f& p, const Vector3f& d)
         {
             // From the base along the sample's own direction, at most the length.
             EXPECT_GE(p.z, 0.0F);
             // The 5 stands for the cone's length, which neither the setup nor the loop sets, so
             // this bound and the next depend on the module's initial value.
             EXPECT_LE(p.z, 5.0F + eps);
             // A sample moves at most 5 along a direction that leans out by at most sin 30, so it
             // ends no further from the axis than 2 + 5 * 0.5 = 4.5.
             EXPECT_LE(Planar(p), R + 5.0F * sin30 + eps);
             EXPECT_NEAR(1.0F, Magnitude(d), 1e-5F);
             // Inside the volume the tilt may be anything from none to the full angle, hence a
             // bound where the rim and surface kinds demand the exact angle.
             EXPECT_LE(Planar(d), sin30 + 1e-5F);
         }},
        {"cone surface", kShapeConeSurface, [](ShapeModule& s) { s.angle = 30.0F; },
         [&](const Vector3f& p, const Vector3f& d)
         {
             // On the side: the distance from the axis grows with the height as the angle says.
             EXPECT_NEAR(R + p.z * sin30 / cos30, Planar(p), 1e-3F);
             EXPECT_NEAR(cos30, d.z, 1e-5F);
         }},
        {"box", kShapeBox, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             // The sizes 1, 2 and 3 are full widths around the centre, so the limits are their
             // halves: 0.5, 1 and 1.5.
             EXPECT_LE(std::fabs(p.x), 0.5F);
             EXPECT_LE(std::fabs(p.y), 1.0F);
             EXPECT_LE(std::fabs(p.z), 1.5F);
             EXPECT_EQ(Vector3f(0, 0, 1), d);
         }},
        {"box surface", kShapeBoxSurface, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             // Counts the faces a sample lies on: 1 within a face, 2 on an edge, 3 at a corner.
             // The exact comparison works because the half sizes have exact float values, and it
             // requires the sampler to put the coordinate on the face itself and not merely near
             // it.
             const int faces = int(std::fabs(p.x) == 0.5F) + int(std::fabs(p.y) == 1.0F) + int(std::fabs(p.z) == 1.5F);
             EXPECT_GE(faces, 1);
             EXPECT_LE(std::fabs(p.y), 1.0F);
             EXPECT_EQ(Vector3f(0, 0, 1), d);
         }},
        {"box edges", kShapeBoxEdges, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             const int faces = int(std::fabs(p.x) == 0.5F) + int(std::fabs(p.y) == 1.0F) + int(std::fabs(p.z) == 1.5F);
             // Two coordinates at their limits at once make an edge, so a point in the middle of a
             // face fails here though it passes for the surface kind.
             EXPECT_GE(faces, 2);
             EXPECT_EQ(Vector3f(0, 0, 1), d);
         }},
        {"circle of arc 90", kShapeCircle, [](ShapeModule& s) { s.arc = 90.0F; },
         [&](const Vector3f& p, const Vector3f& d)
         {
             // An arc of 90 degrees covers the quadrant of positive x and y. The slack is for the
             // cosine of a right angle, which comes out in floats as a tiny number of either sign.
             EXPECT_GE(p.x, -eps);
             EXPECT_GE(p.y, -eps);
             EXPECT_EQ(0.0F, p.z);
             // The circle's floor is a distance of 0.005 that does not grow with R, unlike the
             // floors of the ball and the cone, which are fractions of the radius.
             EXPECT_GE(Magnitude(p), 0.005F - 1e-6F);
             EXPECT_LE(Magnitude(p), R + eps);
             EXPECT_TRUE(Along(p, d));
         }},
        {"circle rim", kShapeCircleRim, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             EXPECT_NEAR(R, Magnitude(p), eps);
             EXPECT_TRUE(Along(p, d));
         }},
        {"line", kShapeLine, nullptr,
         [&](const Vector3f& p, const Vector3f& d)
         {
             // The line runs along x from -R to R and aims along +y, the one kind in this table
             // with a fixed direction other than +z.
             EXPECT_LE(std::fabs(p.x), R);
             EXPECT_EQ(0.0F, p.y);
             EXPECT_EQ(0.0F, p.z);
             EXPECT_EQ(Vector3f(0, 1, 0), d);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape;
        shape.type = c.type;
        shape.radius = R;
        // Three different sizes, so that a mix-up of two axes breaks a bound of the box checks.
        shape.boxX = 1.0F;
        shape.boxY = 2.0F;
        shape.boxZ = 3.0F;
        // Runs after the shared fields so that a case can override them. The test for an empty
        // function is needed, since calling one throws.
        if (c.setup)
            c.setup(shape);
        const Samples s = Sample(shape);
        for (size_t i = 0; i < kSamples; ++i)
        {
            c.check(s.positions[i], s.directions[i]);
            // Stops at the first bad sample, or one broken formula would print up to 100000
            // failures. The return ends the whole test, so the kinds further down the table are
            // not run after a failure.
            if (::testing::Test::HasFailure())
            {
                ADD_FAILURE() << "sample " << i;
                return;
            }
        }
    }
}

TEST(ShapeSampling, DiscAndBallSamplesSpreadAsTheirRadiusFormulasSay)
{
    // The ball's radius cubed, the cone base's radius squared and the circle's radius are each a
    // straight blend of one unit draw: uniform between the inner floor and the full radius.
    struct Case
    {
        const char* name;
        int type;
        // Turns a position back into the unit draw it came from. For the sphere with R = 3, a
        // sample at distance 1.5 gives (0.125 - 0.005) / 0.995 = 0.12, which lands in bin 2 of 20.
        std::function<double(const Vector3f&)> uniform;
    };
    const float R = 3.0F;
    const Case cases[] = {
        {"sphere", kShapeSphere, [&](const Vector3f& p) { return (std::pow(Magnitude(p) / R, 3.0) - 0.005) / 0.995; }},
        {"cone", kShapeCone, [&](const Vector3f& p) { return (std::pow(Planar(p) / R, 2.0) - 0.005) / 0.995; }},
        {"circle", kShapeCircle, [&](const Vector3f& p) { return (Magnitude(p) - 0.005) / (R - 0.005); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape;
        shape.type = c.type;
        shape.radius = R;
        const Samples s = Sample(shape);
        std::vector<double> values;
        for (const Vector3f& p : s.positions)
            values.push_back(c.uniform(p));
        // The seed is fixed, so the result is the same on each run and the 0.1 % chance of a good
        // sampler going over the limit is not taken anew every time.
        EXPECT_LT(ChiSquareUniform(values), 43.8);
        // A wrong formula (a uniform radius for the ball) is far off the same test.
        if (c.type == kShapeSphere)
        {
            // Shows that the statistic can fail. Evenly filled volume puts about 14300 samples in
            // the outermost twentieth of the radius instead of 5000, and that bin alone adds over
            // 17000.
            std::vector<double> linear;
            for (const Vector3f& p : s.positions)
                linear.push_back(Magnitude(p) / R);
            EXPECT_GT(ChiSquareUniform(linear), 1000.0);
        }
    }
}

TEST(ShapeSampling, TheScaleStretchesOffsetsNotDirections)
{
    ShapeModule shape;
    shape.type = kShapeSphereSurface;
    const Samples plain = Sample(shape);
    // Same seed and same first index as in Sample, so particles 0 to 7 should get the draws behind
    // the first eight entries of plain; the comparison below rests on that.
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = 5;
    shape.ResetSeed(ro);
    ParticleSystemParticles p;
    ASSERT_TRUE(p.array_reserve(8) && p.array_resize(8));
    for (size_t i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            p.Float(kParticlePositionX + c)[i] = p.Float(kParticleVelocityX + c)[i] = c == 2 ? 1.0F : 0.0F;
    // The joint assignment above also put 1 into the z position. This takes it back, so the
    // particles start at the origin as they do in Sample.
    for (size_t i = 0; i < 8; ++i)
        p.Float(kParticlePositionZ)[i] = 0.0F;
    ParticleSystemState state;
    state.shapeScale = Vector3f(2, 1, 1);
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.Start(state, p, identity, 0);
    for (size_t i = 0; i < 8; ++i)
    {
        // For a radius of 1, an offset of (0.6, 0, 0.8) becomes (1.2, 0, 0.8) under this scale
        // while its direction stays (0.6, 0, 0.8).
        EXPECT_FLOAT_EQ(2.0F * plain.positions[i].x, p.Float(kParticlePositionX)[i]);
        EXPECT_FLOAT_EQ(plain.positions[i].y, p.Float(kParticlePositionY)[i]);
        EXPECT_FLOAT_EQ(plain.directions[i].x, p.Float(kParticleVelocityX)[i]);
    }
}

TEST(ShapeStore, AlignToDirectionFacesTheParticleAndTheAxisIsPerpendicular)
{
    const float pi = 3.14159265F;
    struct Case
    {
        // The direction and offset go into WriteStart; pitch and yaw in radians and the axis are
        // what must come out. The rows show that zero rotation faces -z. The axis is perpendicular
        // to the offset where there is one, as in the second row, and to the direction where the
        // offset is zero.
        Vector3f d, offset;
        float pitch, yaw;
        Vector3f axis;
    };
    const Case cases[] = {
        {Vector3f(0, 0, -1), Vector3f(0, 0, 0), 0.0F, 0.0F, Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 1), Vector3f(2, 0, 0), 0.0F, pi, Vector3f(0, 0, -1)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.0F, pi / 2, Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(0, 0, 0), -pi / 2, -pi / 2, Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.d.x << " " << c.d.y << " " << c.d.z);
        ShapeModule shape;
        shape.alignToDirection = true;
        ParticleSystemParticles p;
        ASSERT_TRUE(p.array_reserve(4) && p.array_resize(4));
        // The x and y rotations and the axis are optional channels, so they are switched on before
        // WriteStart fills them and the test reads them.
        ASSERT_TRUE(p.SetUses3DRotation() && p.SetUsesAxisOfRotation());
        for (int k = 0; k < 3; ++k)
            p.Float(kParticlePositionX + k)[0] = p.Float(kParticleVelocityX + k)[0] = 0.0F;
        // The incoming velocity gives only the speed: its 3 along z must come out as 3 along the
        // direction, so the last row ends with 3 along y.
        p.Float(kParticleVelocityZ)[0] = 3.0F;
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.WriteStart(p, 0, c.offset, c.d, identity);
        EXPECT_NEAR(c.pitch, p.Float(kParticleRotationX)[0], 1e-5F);
        EXPECT_NEAR(c.yaw, p.Float(kParticleRotationY)[0], 1e-5F);
        EXPECT_NEAR(3.0F * c.d.y, p.Float(kParticleVelocityY)[0], 1e-5F) << "the speed kept";
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.axis[k], p.Float(kParticleAxisOfRotationX + k)[0], 1e-6F) << k;

        // Emission that brings its own axes keeps them.
        shape.setAxisOfRotation = false;
        // No component of a unit axis can be 7, so finding it after the call proves that particle
        // 1's axis was left alone.
        for (int k = 0; k < 3; ++k)
            p.Float(kParticleAxisOfRotationX + k)[1] = 7.0F;
        shape.WriteStart(p, 1, c.offset, c.d, identity);
        EXPECT_EQ(7.0F, p.Float(kParticleAxisOfRotationX)[1]);
    }
}

// A start direction that a blend cancelled gave its particle a facing from the arc tangents of
// zeros.
TEST(ShapeStore, AZeroDirectionAddsNoFacing)
{
    ShapeModule shape;
    shape.alignToDirection = true;
    ParticleSystemParticles p;
    ASSERT_TRUE(p.array_reserve(4) && p.array_resize(4));
    ASSERT_TRUE(p.SetUses3DRotation());
    for (int k = 0; k < 3; ++k)
        p.Float(kParticlePositionX + k)[0] = p.Float(kParticleVelocityX + k)[0] = 0.0F;
    // Two different starting values that are not zero, so that overwriting them, adding an angle
    // or swapping them would each show in the exact comparison.
    p.Float(kParticleRotationX)[0] = 0.25F;
    p.Float(kParticleRotationY)[0] = 0.5F;
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.WriteStart(p, 0, Vector3f(1, 0, 0), Vector3f(0, 0, 0), identity);
    EXPECT_EQ(0.25F, p.Float(kParticleRotationX)[0]);
    EXPECT_EQ(0.5F, p.Float(kParticleRotationY)[0]);
}

namespace
{
class ShapeMeshStateTest : public ParticleFixture
{
protected:
    void TearDown() override
    {
        // The base class is torn down first and the mesh destroyed after it, so the mesh outlives
        // whatever the fixture still holds.
        ParticleFixture::TearDown();
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
    }
    // Call it at most once in a test: m_Mesh keeps a single pointer, and TearDown destroys only
    // the mesh it points to.
    Mesh& MakeMesh(uint32_t subMeshes)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        m_Mesh->SetVertices(positions, 3);
        m_Mesh->SetSubMeshCount(subMeshes);
        return *m_Mesh;
    }
    Mesh* m_Mesh = nullptr;
};
} // namespace

// A reset while an update held the mesh's data dropped the reference, and the data leaked.
TEST_F(ShapeMeshStateTest, AResetLetsTheHeldMeshDataGo)
{
    Mesh& mesh = MakeMesh(1);
    ShapeModule shape;
    SharedMeshData* data = mesh.AcquireSharedMeshData();
    ASSERT_NE(nullptr, data);
    // Taken after the acquire, so it includes the reference that is handed to the module two lines
    // down. Reset must give back exactly that one.
    const uint32_t held = data->GetRefCount();
    shape.cachedMesh = &mesh;
    shape.meshData = data;
    shape.totalArea = 3.0F;
    shape.Reset();
    EXPECT_EQ(held - 1, data->GetRefCount());
    EXPECT_EQ(nullptr, shape.meshData);
    EXPECT_EQ(nullptr, shape.cachedMesh);
    EXPECT_EQ(0.0F, shape.totalArea);
}

TEST_F(ShapeMeshStateTest, TheMaterialIndexIsClampedOnlyAgainstACachedMesh)
{
    Mesh& mesh = MakeMesh(3);
    const struct
    {
        // With three submeshes the valid indices are 0 to 2, so 5 becomes 2 and -1 becomes 0. With
        // no mesh cached there is no count to clamp against, and the stored value must survive,
        // even -1.
        bool cached;
        int stored, loaded;
    } cases[] = {{true, 5, 2}, {true, -1, 0}, {true, 1, 1}, {false, 5, 5}, {false, -1, -1}};
    for (const auto& c : cases)
    {
        ShapeModule shape;
        shape.cachedMesh = c.cached ? &mesh : nullptr;
        shape.meshMaterialIndex = c.stored;
        shape.CheckConsistency();
        EXPECT_EQ(c.loaded, shape.meshMaterialIndex) << c.cached << " " << c.stored;
        // Clears the borrowed pointer before the module goes out of scope; the fixture owns the
        // mesh.
        shape.cachedMesh = nullptr;
    }
}

// A mesh shape's closed-form bounds were a point at the emitter whatever its mesh held.
TEST(ShapeBounds, AMeshShapeIsBoundedByItsMesh)
{
    ShapeModule shape;
    shape.type = kShapeMesh;
    // Centre and half sizes: the box spans x from 8 to 12, y from -1 to 1 and z from -0.5 to 0.5.
    // The scale of 2 in the first call doubles only the y span.
    shape.cachedMeshBounds = AABB(Vector3f(10, 0, 0), Vector3f(2, 1, 0.5F));
    MinMaxAABB bounds;
    shape.CalculateProceduralBounds(bounds, Vector3f(1, 2, 1), Vector2f(0, 0));
    // The box always holds the emitter's origin too (where the slowest speed leaves from).
    EXPECT_EQ(Vector3f(0, -2, -0.5F), bounds.m_Min);
    EXPECT_EQ(Vector3f(12, 2, 0.5F), bounds.m_Max);
    // Directions of every kind: a speed reaches out on every axis.
    shape.CalculateProceduralBounds(bounds, Vector3f(1, 1, 1), Vector2f(0, 1));
    // The speed of 1 widens the box to 7..13 in x, and only then does the origin pull the minimum
    // to 0; joined in the other order it would be -1. In y the 2 is now 1 of mesh and 1 of speed.
    EXPECT_EQ(Vector3f(0, -2, -1.5F), bounds.m_Min);
    EXPECT_EQ(Vector3f(13, 2, 1.5F), bounds.m_Max);
}

// A run started inside a group of four took its samples from the lanes of the group below it, so
// the same seed placed a run from index 5 otherwise than one from a group's start.
TEST(ShapeSampling, ARunTakesItsLanesFromItsFirstParticle)
{
    // Places six particles from the given index on and returns their x positions. Six is more than
    // one group of four, so the run crosses a group boundary from either start.
    auto placeFrom = [](size_t from)
    {
        ShapeModule shape;
        shape.type = kShapeSphere;
        ParticleSystemReadOnlyState ro;
        ro.randomSeed = 17;
        shape.ResetSeed(ro);
        ParticleSystemParticles p;
        EXPECT_TRUE(p.array_reserve(16) && p.array_resize(from + 6));
        for (size_t i = 0; i < from + 6; ++i)
            for (int c = 0; c < 3; ++c)
                p.Float(kParticlePositionX + c)[i] = p.Float(kParticleVelocityX + c)[i] = 0.0F;
        ParticleSystemState state;
        Matrix4x4f identity;
        identity.SetIdentity();
        shape.Start(state, p, identity, from);
        std::vector<float> xs;
        for (size_t i = from; i < from + 6; ++i)
            xs.push_back(p.Float(kParticlePositionX)[i]);
        return xs;
    };
    // Index 5 is the second lane of its group and 0 the first of its own, so equality holds only
    // if lanes are counted from the run's first particle.
    EXPECT_EQ(placeFrom(0), placeFrom(5));
}

namespace
{
class ShapeAlignedEmissionTest : public ParticleFixture
{
};
} // namespace

TEST_F(ShapeAlignedEmissionTest, AlignToDirectionKeepsThreeAxesOfRotationForTheFacing)
{
    // A system whose shape aligns its particles to their direction kept only the z rotation: the
    // facing was never written, so the setting did nothing in a game.
    const float pi = 3.14159265F;
    // Both settings are tried, so the test also fails if the extra rotation channels are switched
    // on for a shape that does not align.
    for (bool align : {false, true})
    {
        SCOPED_TRACE(align ? "aligned" : "not aligned");
        ParticleSystem& system = MakeQuietSystem();
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeCone;
        shape.angle = 0.0F;
        // With angle 0 and no randomness the six particles all leave along +z, so one expected
        // facing fits them all.
        shape.sphericalDirectionAmount = shape.randomDirectionAmount = 0.0F;
        shape.alignToDirection = align;
        // With no start rotation, the angles read at the end come from the facing alone.
        system.GetInitialModule().startRotation.SetConstant(0.0F);
        system.Play();
        system.Emit(6);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_EQ(6u, p.array_size());
        ASSERT_EQ(align, p.Uses3DRotation());
        if (!align)
            continue;
        // Along +z the facing is a half turn about y.
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_NEAR(0.0F, p.Float(kParticleRotationX)[i], 1e-5F) << i;
            // A half turn is the same facing as pi or as -pi, so the sign is dropped.
            EXPECT_NEAR(pi, std::fabs(p.Float(kParticleRotationY)[i]), 1e-5F) << i;
        }
    }
}
