// The physics kit's cooked meshes and height fields: triangle meshes hit from their front, convex hulls
// and their limits, lying cooked data, and height fields made, refused and landed on.
#include "Kits/PhysX/Tests/PhysicsKitTest.h"

namespace pxtests
{
// ---- meshes

struct ByteStream : PxOutputStream, PxInputStream
{
    uint32_t write(const void* source, uint32_t count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    uint32_t read(void* destination, uint32_t count) override
    {
        count = std::min<uint32_t>(count, uint32_t(bytes.size() - position));
        std::memcpy(destination, bytes.data() + position, count);
        position += count;
        return count;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// A 10 x 10 floor at y = 0 in two front-up triangles, with a degenerate triangle between them
// (dropped by the cooking, so the second kept triangle was number 2 before cooking).
struct Floor
{
    PxVec3 points[4] = {PxVec3(-5, 0, -5), PxVec3(-5, 0, 5), PxVec3(5, 0, 5), PxVec3(5, 0, -5)};
    uint16_t triangles[9] = {0, 1, 2, 0, 0, 1, 0, 2, 3};
    PxTriangleMeshDesc Desc() const
    {
        PxTriangleMeshDesc desc;
        desc.points = {4, sizeof(PxVec3), points};
        desc.triangles = {3, 6, triangles};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};

TEST_F(PhysicsKit, ATriangleMeshIsHitFromItsFrontWithTheTriangleAndItsBarycentricCoordinates)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    Floor floor;
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(floor.Desc(), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 2u);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 1, 0)));
    // Scaled by 2 across x: the floor spans x in [-10, 10].
    PxShape* shape =
        physics->createShape(PxGeometry::triangles(mesh, PxMeshScale(PxVec3(2, 1, 1), PxQuat())), *material);
    ground->attachShape(*shape);
    scene->addActor(*ground);
    mesh->release(); // the shape holds it
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 1u);

    PxRaycastHit hit;
    ASSERT_TRUE(scene->raycast(PxVec3(8, 5, -2), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.shape, shape);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // Triangle (0, 2, 3) scaled: p0 (-10, -5), p2 (10, 5), p3 (10, -5); (8, -2) = 0.1 p0 + 0.3 p2 + 0.6 p3.
    EXPECT_EQ(hit.faceIndex, 1u);
    EXPECT_NEAR(hit.u, 0.3f, 1e-4f);
    EXPECT_NEAR(hit.v, 0.6f, 1e-4f);
    ASSERT_TRUE(scene->raycast(PxVec3(-8, 5, 2), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.faceIndex, 0u);
    // From below only with both sides asked for; a box is never given a face.
    EXPECT_FALSE(scene->raycast(PxVec3(0, -3, 1), PxVec3(0, 1, 0), 10, hit));
    ASSERT_TRUE(scene->raycast(PxVec3(0, -3, 1), PxVec3(0, 1, 0), 10, hit, nullptr,
                               PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES));
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-5f);
    PxRigidDynamic* box = Box(PxVec3(0, 3, 0));
    ASSERT_TRUE(scene->raycast(PxVec3(0, 5, 0), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.actor, box);
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);

    // The box lands on the mesh and rests on it.
    Step(150);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.5f, 0.02f);
    ground->release();
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

TEST_F(PhysicsKit, AConvexHullFallsWithTheMassPropertiesOfItsSolid)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // A unit cube's corners and an inner point, which the hull leaves out.
    std::vector<PxVec3> points = {PxVec3(0, 0, 0)};
    for (int i = 0; i < 8; ++i)
        points.push_back(PxVec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    PxConvexMeshDesc desc;
    desc.points = {uint32_t(points.size()), sizeof(PxVec3), points.data()};
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookConvexMesh(desc, cooked));
    PxConvexMesh* hull = physics->createConvexMesh(cooked);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    // Flat points have no hull.
    const PxVec3 flat[4] = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 1)};
    desc.points = {4, sizeof(PxVec3), flat};
    ByteStream none;
    EXPECT_FALSE(cooking->cookConvexMesh(desc, none));

    Ground();
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 2, 0)));
    // Scaled to 2 x 1 x 1: inertia per unit mass (1 + 1, 4 + 1, 4 + 1) / 12 for mass 2.
    body->attachShape(
        *physics->createShape(PxGeometry::convex(hull, PxMeshScale(PxVec3(2, 1, 1), PxQuat())), *material));
    hull->release();
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f));
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    const float sorted[3] = {std::min({inertia.x, inertia.y, inertia.z}), inertia.x + inertia.y + inertia.z,
                             std::max({inertia.x, inertia.y, inertia.z})};
    EXPECT_NEAR(sorted[0], 2.0f * 2.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(sorted[2], 2.0f * 5.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(sorted[1], 2.0f * 12.0f / 12.0f, 1e-3f);
    EXPECT_NEAR(body->getCMassLocalPose().p.magnitude(), 0.0f, 1e-5f);
    scene->addActor(*body);
    Step(150);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
    body->release();
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

// A hull of more vertices than the limit was refused, so a detailed mesh got no convex shape. It is
// reduced to the limit, keeping input points that are extreme (those along each axis among them),
// and a ball of 2,000 points still rests on the ground at its radius.
TEST_F(PhysicsKit, AHullOverTheVertexLimitIsReducedToItsExtremePoints)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // 2,000 points spread over a sphere of radius 0.5, turned so that no point lies on an axis.
    std::vector<PxVec3> points;
    for (int k = 0; k < 2000; ++k)
    {
        const float y = 1.0f - 2.0f * (float(k) + 0.5f) / 2000.0f, ring = std::sqrt(1.0f - y * y);
        const float longitude = 2.3999632f * float(k) + 0.3f;
        points.push_back(PxVec3(ring * std::cos(longitude), y, ring * std::sin(longitude)) * 0.5f);
    }
    for (const uint16_t limit : {uint16_t(256), uint16_t(32)})
    {
        PxConvexMeshDesc desc;
        desc.points = {uint32_t(points.size()), sizeof(PxVec3), points.data()};
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = limit;
        ByteStream cooked;
        ASSERT_TRUE(cooking->cookConvexMesh(desc, cooked)) << limit;
        PxConvexMesh* hull = physics->createConvexMesh(cooked);
        ASSERT_NE(hull, nullptr);
        EXPECT_LE(hull->getNbVertices(), limit);
        EXPECT_GT(hull->getNbVertices(), limit * 3u / 4u);
        const PxVec3* begin = hull->getVertices();
        const PxVec3* end = begin + hull->getNbVertices();
        // The hull's integer arithmetic moves a point by a little (here under 3e-4).
        const auto near = [](const PxVec3& a, const PxVec3& b) { return (a - b).magnitude() < 1e-3f; };
        for (const PxVec3* v = begin; v != end; ++v)
            EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const PxVec3& p) { return near(p, *v); }));
        for (int axis = 0; axis < 6; ++axis)
        {
            const float sign = axis % 2 == 0 ? 1.0f : -1.0f;
            const auto extreme = std::max_element(points.begin(), points.end(),
                                                  [&](const PxVec3& a, const PxVec3& b)
                                                  { return sign * (&a.x)[axis / 2] < sign * (&b.x)[axis / 2]; });
            EXPECT_TRUE(std::any_of(begin, end, [&](const PxVec3& v) { return near(v, *extreme); })) << axis;
        }
        if (limit == 256)
        {
            Ground();
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 2, 0)));
            body->attachShape(*physics->createShape(PxGeometry::convex(hull, PxMeshScale()), *material));
            ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f));
            scene->addActor(*body);
            // The kept points stand all round: the solid's centre is the ball's.
            EXPECT_LT(body->getCMassLocalPose().p.magnitude(), 1e-3f);
            Step(150);
            EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
            body->release();
        }
        hull->release();
    }
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

TEST_F(PhysicsKit, CookedDataThatLiesAboutItsCountsOrIndicesMakesNoMesh)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    Floor floor;
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(floor.Desc(), cooked));
    // Header words: magic, version, platform, vertex count, triangle count; then vertices,
    // triangles and remap.
    const size_t trianglesAt = 20 + 4 * 12;
    struct Case
    {
        const char* what;
        size_t offset; // of a word to change, or of the end for a cut
        uint32_t value;
        bool cut;
    };
    const Case cases[] = {
        {"a huge vertex count", 12, 0x7FFFFFFFu, false},
        {"a huge triangle count", 16, 0x55555555u, false},
        {"a triangle count past the words", 16, 0xFFFFFFFFu, false},
        {"an index past the vertices", trianglesAt + 4, 4, false},
        {"another magic word", 0, 0x12345678u, false},
        {"a stream cut in the remap", cooked.bytes.size() - 2, 0, true},
        {"a stream cut in the header", 10, 0, true},
    };
    for (const Case& c : cases)
    {
        ByteStream lying;
        lying.bytes = cooked.bytes;
        if (c.cut)
            lying.bytes.resize(c.offset);
        else
            std::memcpy(lying.bytes.data() + c.offset, &c.value, 4);
        const size_t before = errors.codes.size();
        EXPECT_EQ(physics->createTriangleMesh(lying), nullptr) << c.what;
        EXPECT_EQ(errors.codes.size(), before + 1) << c.what;
    }
    // A triangle mesh's bytes are no convex mesh, nor an index out of range a triangle mesh.
    cooked.position = 0;
    EXPECT_EQ(physics->createConvexMesh(cooked), nullptr);
    const uint16_t outside[3] = {0, 1, 7};
    PxTriangleMeshDesc desc = floor.Desc();
    desc.triangles = {1, 6, outside};
    ByteStream refused;
    EXPECT_FALSE(cooking->cookTriangleMesh(desc, refused));
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

// Heights of a field of rows x columns, row-major, from a function of (row, column).
template<class F>
std::vector<PxHeightFieldSample> FieldSamples(uint32_t rows, uint32_t columns, F height)
{
    std::vector<PxHeightFieldSample> samples(rows * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[r * columns + c].height = int16_t(height(r, c));
    return samples;
}

PxHeightFieldDesc FieldDesc(uint32_t rows, uint32_t columns, const std::vector<PxHeightFieldSample>& samples)
{
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    return desc;
}

// A field's samples were taken through vectors, so a grid whose blocks the heap refused (a terrain's
// 8193 x 8193 under an address-space limit) ended the program: the creation now fails and says so.
TEST_F(PhysicsKit, AHeightFieldWhoseSamplesCannotBeHadIsRefusedAndTheProgramGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers end a process whose allocation they refuse";
#endif
    PxRegisterHeightFields(*physics);
    const uint32_t side = 8193;
    const std::vector<PxHeightFieldSample> samples = FieldSamples(side, side, [](uint32_t, uint32_t) { return 7; });
    const int outcome = RunUnderAddressSpaceCeiling(
        size_t(64) << 20,
        [&]
        {
            const size_t before = errors.codes.size();
            PxHeightField* field = physics->createHeightField(FieldDesc(side, side, samples));
            if (field != nullptr)
                return 1;
            if (errors.codes.size() != before + 1 || errors.codes.back() != PxErrorCode::eOUT_OF_MEMORY)
                return 2;
            if (PxPhysics::getLiveMeshCount() != 0)
                return 3;
            // A field that fits is still made.
            const std::vector<PxHeightFieldSample> small = FieldSamples(3, 3, [](uint32_t, uint32_t) { return 1; });
            PxHeightField* fits = physics->createHeightField(FieldDesc(3, 3, small));
            if (fits == nullptr)
                return 4;
            fits->release();
            return 0;
        });
    if (outcome == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, outcome);
}

// Height fields exist once registered; a ray meets a sloped field at its height between the samples
// (rows along x, columns along z), a ball lands on a flat one and rests there, and the field lives
// while a shape holds it.
TEST_F(PhysicsKit, AHeightFieldIsMadeOnceRegisteredAndABallLandsOnIt)
{
    // y = 1 + 0.2 x over x, z in [0, 4].
    const std::vector<PxHeightFieldSample> slope =
        FieldSamples(5, 5, [](uint32_t r, uint32_t) { return 100 + 20 * r; });
    const size_t before = errors.codes.size();
    EXPECT_EQ(physics->createHeightField(FieldDesc(5, 5, slope)), nullptr);
    EXPECT_EQ(errors.codes.size(), before + 1);
    PxRegisterHeightFields(*physics);
    struct Refused
    {
        const char* what;
        uint32_t rows, columns, stride;
        float thickness;
    };
    for (const Refused& c : {Refused{"one row", 1, 5, 4, -1.0f}, Refused{"a short stride", 5, 5, 2, -1.0f},
                             Refused{"rows and columns past any index", 0x10000, 0x10000, 4, -1.0f},
                             Refused{"a thickness that is no number", 5, 5, 4, NAN}})
    {
        PxHeightFieldDesc desc = FieldDesc(c.rows, c.columns, slope);
        desc.samples.stride = c.stride;
        desc.thickness = c.thickness;
        EXPECT_EQ(physics->createHeightField(desc), nullptr) << c.what;
    }
    PxHeightField* field = physics->createHeightField(FieldDesc(5, 5, slope));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getSample(3, 1).height, 160);
    EXPECT_EQ(field->getMinHeight(), 100);
    EXPECT_EQ(field->getMaxHeight(), 180);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* shape = physics->createShape(PxGeometry::heightFieldGeometry(field, 0.01f, 1.0f, 1.0f), *material);
    ASSERT_NE(shape, nullptr);
    ground->attachShape(*shape);
    scene->addActor(*ground);
    field->release(); // the shape holds it
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 1u);
    PxRaycastHit hit;
    ASSERT_TRUE(scene->raycast(PxVec3(2.5f, 10, 1.5f), PxVec3(0, -1, 0), 20, hit));
    EXPECT_EQ(hit.shape, shape);
    EXPECT_NEAR(hit.position.y, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -0.2f / std::sqrt(1.04f), 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f / std::sqrt(1.04f), 1e-4f);
    // Past the field's end the ray misses.
    EXPECT_FALSE(scene->raycast(PxVec3(4.5f, 10, 1.5f), PxVec3(0, -1, 0), 20, hit));

    // A flat field at height 2 under scales 2 (x) and 3 (z), placed at x = 10 on a compound actor.
    const std::vector<PxHeightFieldSample> flat = FieldSamples(3, 3, [](uint32_t, uint32_t) { return 200; });
    PxHeightField* flatField = physics->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(flatField, nullptr);
    PxRigidStatic* plateau = physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    PxShape* plateauShape =
        physics->createShape(PxGeometry::heightFieldGeometry(flatField, 0.01f, 2.0f, 3.0f), *material);
    PxShape* post = physics->createShape(PxGeometry::box(PxVec3(0.1f, 0.1f, 0.1f)), *material);
    post->setLocalPose(PxTransform(PxVec3(-5, 0, 0)));
    plateau->attachShape(*plateauShape);
    plateau->attachShape(*post);
    scene->addActor(*plateau);
    flatField->release();
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(13, 5, 5)));
    ball->attachShape(*physics->createShape(PxGeometry::sphere(0.5f), *material));
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    scene->addActor(*ball);
    ASSERT_TRUE(scene->raycast(PxVec3(11, 10, 1), PxVec3(0, -1, 0), 20, hit));
    EXPECT_EQ(hit.shape, plateauShape);
    EXPECT_NEAR(hit.position.y, 2.0f, 1e-4f);
    Step(150);
    const PxVec3 rest = ball->getGlobalPose().p;
    EXPECT_NEAR(rest.y, 2.5f, 0.02f);
    EXPECT_NEAR(rest.x, 13.0f, 0.01f);
    EXPECT_NEAR(rest.z, 5.0f, 0.01f);
    EXPECT_TRUE(ball->isSleeping());
    ground->release();
    plateau->release();
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
}
} // namespace pxtests
