// The kit's cloth against a plain reference solve and against its constraints: a sheet pinned at
// two corners sags as far as the reference, a sheet dropped on a sphere drapes outside it, motion
// constraints and tethers hold, capsules never name a sphere that is gone, the scene lists and
// steps its cloths, and a resting cloth falls asleep until something changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/PhysX/PxCloth.h"

namespace
{
// Steps small square cloth sheets in a scene with no rigid bodies and checks where their particles
// end up. A sheet holds positions, inverse weights and triangles; the fixture cooks a fabric from
// it, makes the cloth, adds it to the scene and keeps it for the tear-down. Tests then run frames
// and read back a copy of the particles. Pins are particles of inverse weight zero and must be set
// on the sheet before the cloth is made, because the fabric takes its tethers from them. One test
// also feeds the same sheet to a separate plain solver.
struct ClothAllocator : physx::PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { free(ptr); }
};

struct ClothErrors : physx::PxErrorCallback
{
    void reportError(physx::PxErrorCode, const char* message, const char*, int) override
    {
        // The text is copied into a string, so tests can compare it long after the call that
        // reported it.
        messages.push_back(message);
    }
    std::vector<std::string> messages;
};

struct ClothInlineDispatcher : physx::PxCpuDispatcher
{
    void submitTask(physx::PxBaseTask& task) override
    {
        // Work is done inline, so a scene step needs no threads and runs its tasks in the order
        // they are submitted.
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

// The scene description needs a filter shader, but with no rigid bodies here there are no pairs
// for it to decide on, and it leaves the pair flags alone.
physx::PxFilterFlags ClothNoShader(physx::PxFilterObjectAttributes, physx::PxFilterData,
                                   physx::PxFilterObjectAttributes, physx::PxFilterData, physx::PxPairFlags&,
                                   const void*, uint32_t)
{
    return physx::PxFilterFlag::eDEFAULT;
}

// A flat sheet of n x n particles, spacing apart, in the x-z plane at height y, two triangles per cell.
struct ClothSheet
{
    std::vector<physx::PxClothParticle> particles;
    std::vector<uint16_t> triangles;
    int n = 0;
    // Particles are stored row by row: the one in row r and column c has index r * n + c, with x
    // growing along the column and z along the row. Tests that name particles by number rely on
    // this.
    ClothSheet(int size, float spacing, float y)
    {
        n = size;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                particles.emplace_back(physx::PxVec3(c * spacing, y, r * spacing), 1.0f);
        for (int r = 0; r + 1 < n; ++r)
            for (int c = 0; c + 1 < n; ++c)
            {
                // Corners of the cell: a, b beside it, d in the next row, e opposite a. For n = 3
                // the first cell has 0, 1, 3, 4 and gives triangles 0 1 4 and 0 4 3. Both share
                // the diagonal from a to e, the one the reference solver uses too. Sixteen-bit
                // indices allow n up to 256.
                const uint16_t a = uint16_t(r * n + c), b = uint16_t(a + 1), d = uint16_t(a + n), e = uint16_t(d + 1);
                triangles.insert(triangles.end(), {a, b, e, a, e, d});
            }
    }
    // The description points into the sheet's own arrays, so the sheet must outlive its use and
    // must not be empty.
    physx::PxClothMeshDesc Desc() const
    {
        physx::PxClothMeshDesc desc;
        // Positions and inverse weights sit interleaved in one array, so both views step by the
        // size of a whole particle.
        desc.points = {uint32_t(particles.size()), sizeof(physx::PxClothParticle), &particles[0].pos};
        desc.invMasses = {uint32_t(particles.size()), sizeof(physx::PxClothParticle), &particles[0].invWeight};
        // The stride of 6 is three two-byte indices, which the flag below has to agree with.
        desc.triangles = {uint32_t(triangles.size() / 3), 6, triangles.data()};
        desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};

class ClothKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
        physics = physx::PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
        // Base physics comes without cloth support, so this has to happen before any cloth is
        // created.
        physx::PxRegisterCloth(*physics);
        physx::PxSceneDesc desc;
        desc.gravity = physx::PxVec3(0, -9.81f, 0);
        desc.filterShader = ClothNoShader;
        desc.cpuDispatcher = &dispatcher;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        // Cloths go before the scene and the physics they belong to. A test that releases a cloth
        // itself must also take it out of this list.
        for (physx::PxCloth* cloth : cloths)
            cloth->release();
        scene->release();
        physics->release();
        foundation->release();
    }
    physx::PxCloth* Make(const ClothSheet& sheet)
    {
        // The same sheet serves twice: here its inverse weights decide the tethers, and below its
        // particles become the starting state. The last argument asks for tethers measured along
        // the surface.
        physx::PxClothFabric* fabric =
            physx::PxClothFabricCreate(*physics, sheet.Desc(), physx::PxVec3(0, -1, 0), true);
        EXPECT_NE(fabric, nullptr);
        physx::PxCloth* cloth = physics->createCloth(physx::PxTransform(), *fabric, sheet.particles.data(), 0);
        fabric->release(); // the cloth keeps it
        EXPECT_NE(cloth, nullptr);
        EXPECT_TRUE(scene->addActor(*cloth));
        cloths.push_back(cloth);
        return cloth;
    }
    void Run(int frames, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Each step is fetched, waiting if need be, before the next one starts. A failed
            // assertion here leaves this helper but not the test that called it.
            ASSERT_TRUE(scene->simulate(dt));
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }
    // Copies the particles while they are locked and unlocks before returning, so a caller can go
    // on to step the scene. Positions are in the cloth's own frame.
    static std::vector<physx::PxClothParticle> Positions(physx::PxCloth& cloth)
    {
        physx::PxClothParticleData* data = cloth.lockParticleData();
        EXPECT_NE(data, nullptr);
        std::vector<physx::PxClothParticle> out(data->particles, data->particles + cloth.getNbParticles());
        data->unlock();
        return out;
    }

    ClothAllocator allocator;
    ClothErrors errors;
    ClothInlineDispatcher dispatcher;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxScene* scene = nullptr;
    std::vector<physx::PxCloth*> cloths;
};

// The same sheet solved by a plain loop: verlet with the kit's damping, then every edge of every
// cell (rows, columns, the cell diagonal) as a distance constraint, in grid order.
float ClothReferenceLowestY(const ClothSheet& sheet, int frames, float dt, float frequency, float damping)
{
    const int n = sheet.n;
    std::vector<physx::PxVec3> x, prev;
    std::vector<float> w;
    for (const physx::PxClothParticle& p : sheet.particles)
    {
        x.push_back(p.pos);
        // The previous position equals the current one, which in Verlet terms is a start at rest.
        prev.push_back(p.pos);
        w.push_back(p.invWeight);
    }
    struct Edge
    {
        int a, b;
        float rest;
    };
    std::vector<Edge> edges;
    // The rest length is measured from the positions as they are now, so the edges have to be
    // gathered before anything moves.
    const auto add = [&](int a, int b) { edges.push_back({a, b, (x[b] - x[a]).magnitude()}); };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            const int a = r * n + c;
            if (c + 1 < n)
                add(a, a + 1);
            if (r + 1 < n)
                add(a, a + n);
            if (c + 1 < n && r + 1 < n)
                add(a, a + n + 1);
        }
    // A frame of 1/60 s at 120 Hz gives 2 substeps. Rounding keeps a product just under 2 from
    // being cut to 1, and the maximum keeps at least one substep at low frequencies.
    const int substeps = std::max(1, int(std::lround(dt * frequency)));
    const float h = dt / substeps;
    // Damping is stated per 1/60 s, so it is scaled to the substep: with 0.1 and two substeps each
    // keeps 0.9 to the power 0.5, about 0.949, and together they keep 0.9.
    const float keep = std::pow(1.0f - damping, h * 60.0f);
    for (int f = 0; f < frames * substeps; ++f)
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            // Pinned particles feel neither gravity nor velocity; the zero weight also keeps the
            // edge corrections below from moving them.
            if (w[i] == 0.0f)
                continue;
            const physx::PxVec3 v = (x[i] - prev[i]) * keep;
            prev[i] = x[i];
            // The velocity v is already a displacement per substep, so gravity enters with h
            // squared.
            x[i] = x[i] + v + physx::PxVec3(0, -9.81f, 0) * (h * h);
        }
        for (const Edge& e : edges)
        {
            const float sum = w[e.a] + w[e.b];
            const physx::PxVec3 d = x[e.b] - x[e.a];
            const float len = d.magnitude();
            // Two pinned ends would divide by a zero weight sum, and two coinciding ends by a zero
            // length.
            if (sum == 0.0f || len == 0.0f)
                continue;
            // The stretch is shared by inverse weight. An edge 0.02 too long between two free
            // particles moves each by 0.01; with one end pinned the free end takes the whole 0.02.
            // Positions change at once, so later edges see the corrected ones.
            const physx::PxVec3 c = d * ((len - e.rest) / len / sum);
            x[e.a] += c * w[e.a];
            x[e.b] += c * -w[e.b];
        }
    }
    float lowest = INFINITY;
    for (const physx::PxVec3& p : x)
        lowest = std::min(lowest, p.y);
    return lowest;
}
} // namespace

TEST_F(ClothKit, ASheetPinnedAtTwoCornersSagsAsFarAsAPlainReferenceSolve)
{
    ClothSheet sheet(20, 0.1f, 0.0f);
    // Particles 0 and 19 are the two ends of the first row, at x = 0 and x = 1.9.
    sheet.particles[0].invWeight = 0.0f;
    sheet.particles[19].invWeight = 0.0f;
    physx::PxCloth* cloth = Make(sheet);
    cloth->setSolverFrequency(120.0f);
    cloth->setDampingCoefficient(physx::PxVec3(0.1f, 0.1f, 0.1f));
    // The reference has no bending or tether constraints, so both are switched off here to make
    // the two solves comparable.
    cloth->setStretchConfig(physx::PxClothFabricPhaseType::eBENDING, physx::PxClothStretchConfig{0.0f});
    cloth->setTetherConfig(physx::PxClothTetherConfig{0.0f, 1.0f});
    Run(240);

    const std::vector<physx::PxClothParticle> p = Positions(*cloth);
    float lowest = INFINITY;
    for (const physx::PxClothParticle& q : p)
        lowest = std::min(lowest, q.pos.y);
    const float reference = ClothReferenceLowestY(sheet, 240, 1.0f / 60.0f, 120.0f, 0.1f);
    // The sheet is 1.9 long: hanging from one edge its far edge is about that far down.
    EXPECT_LT(reference, -1.5f);
    // The two solvers need not meet the constraints in the same order, so the sag is compared
    // within five percent.
    EXPECT_NEAR(lowest, reference, std::fabs(reference) * 0.05f);
    // The pins stay put.
    EXPECT_EQ(p[0].pos.y, 0.0f);
    EXPECT_EQ(p[19].pos.x, sheet.particles[19].pos.x);
}

TEST_F(ClothKit, ASheetDroppedOnASphereDrapesOverItWithNoParticleInside)
{
    struct Case
    {
        bool virtualParticles;
        bool swept;
    };
    // Cloths from earlier rounds stay in the scene and are stepped again, but each round reads its
    // own.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}})
    {
        // The sheet spans 0 to 1.5, so the sphere sits under its middle, and it starts 0.3 above
        // the sphere's top at 0.5.
        ClothSheet sheet(16, 0.1f, 0.8f);
        physx::PxCloth* cloth = Make(sheet);
        const physx::PxClothCollisionSphere sphere{physx::PxVec3(0.75f, 0.0f, 0.75f), 0.5f};
        cloth->setCollisionSpheres(&sphere, 1);
        cloth->setFrictionCoefficient(0.5f);
        cloth->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, c.swept);
        std::vector<uint32_t> indices;
        // A virtual particle takes four numbers: three particle indices and the index of a weight
        // triple. The 0 picks the single triple given below, which puts one virtual particle at
        // the centre of each triangle.
        for (size_t t = 0; t < sheet.triangles.size(); t += 3)
            indices.insert(indices.end(), {sheet.triangles[t], sheet.triangles[t + 1], sheet.triangles[t + 2], 0u});
        const physx::PxVec3 third(1.0f / 3, 1.0f / 3, 1.0f / 3);
        if (c.virtualParticles)
            cloth->setVirtualParticles(uint32_t(indices.size() / 4), indices.data(), 1, &third);
        Run(180);
        float lowest = INFINITY;
        for (const physx::PxClothParticle& q : Positions(*cloth))
        {
            // One percent of the radius is allowed as solver slack.
            EXPECT_GE((q.pos - sphere.pos).magnitude(), sphere.radius * 0.99f);
            lowest = std::min(lowest, q.pos.y);
        }
        // Draped: the edges hang below the sphere's centre, the sheet did not fall through or off.
        EXPECT_LT(lowest, 0.0f) << c.virtualParticles << c.swept;
        const std::vector<physx::PxClothParticle> p = Positions(*cloth);
        // Row 8, column 8 lies 0.05 from the sphere's axis in both x and z. The surface there is
        // about 0.495 high, so 0.45 means the middle still rests on top.
        EXPECT_GT(p[8 * 16 + 8].pos.y, 0.45f) << c.virtualParticles << c.swept;
    }
}

TEST_F(ClothKit, MotionConstraintsHoldEachParticleWithinItsRadiusAndSeparationOutside)
{
    ClothSheet sheet(8, 0.1f, 0.0f);
    physx::PxCloth* cloth = Make(sheet);
    // Loose fabric, so that only the constraints hold the particles.
    for (const auto phase : {physx::PxClothFabricPhaseType::eVERTICAL, physx::PxClothFabricPhaseType::eHORIZONTAL,
                             physx::PxClothFabricPhaseType::eBENDING})
        cloth->setStretchConfig(phase, physx::PxClothStretchConfig{0.0f});
    std::vector<physx::PxClothParticleMotionConstraint> motion(sheet.particles.size());
    // Every third particle is fixed by a zero radius. The others get 0 to 0.2 by their index:
    // particle 4 has 0.05 * 4 = 0.2, while 5 and 10 come out at 0 as well.
    for (size_t i = 0; i < motion.size(); ++i)
        motion[i] = {sheet.particles[i].pos, i % 3 == 0 ? 0.0f : 0.05f * float(i % 5)};
    cloth->setMotionConstraints(motion.data());
    EXPECT_EQ(cloth->getNbMotionConstraints(), sheet.particles.size());
    Run(60);
    std::vector<physx::PxClothParticle> p = Positions(*cloth);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_LE((p[i].pos - motion[i].pos).magnitude(), motion[i].radius + 1e-5f) << i;
    // A particle that a radius of 0.2 lets fall does fall to its limit.
    EXPECT_NEAR(p[4].pos.y, -0.2f, 1e-3f);

    // Separation: a sphere under each particle that it must stay out of.
    std::vector<physx::PxClothParticleSeparationConstraint> apart(sheet.particles.size());
    // Each sphere's top is 0.05 below the particle's starting place. Particle 4, having fallen
    // 0.2, is now 0.1 from its centre and has to be pushed back out.
    for (size_t i = 0; i < apart.size(); ++i)
        apart[i] = {sheet.particles[i].pos + physx::PxVec3(0, -0.3f, 0), 0.25f};
    cloth->setSeparationConstraints(apart.data());
    // The motion constraints are still set. The two kinds can be met together, since each starting
    // place lies outside its separation sphere.
    Run(60);
    p = Positions(*cloth);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_GE((p[i].pos - apart[i].pos).magnitude(), apart[i].radius - 1e-5f) << i;
    // A null array removes the constraints, and the count drops to zero with them.
    cloth->setMotionConstraints(nullptr);
    EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);
}

TEST_F(ClothKit, TethersKeepFreeParticlesWithinTheirGeodesicLengthOfThePins)
{
    ClothSheet sheet(10, 0.1f, 0.0f);
    sheet.particles[0].invWeight = 0.0f;
    physx::PxClothFabric* fabric = physx::PxClothFabricCreate(*physics, sheet.Desc(), physx::PxVec3(0, -1, 0), true);
    ASSERT_NE(fabric, nullptr);
    // One pin among 100 particles leaves 99 free ones, with one tether each.
    EXPECT_EQ(fabric->getNbTethers(), 99u);
    fabric->release();
    physx::PxCloth* cloth = Make(sheet);
    cloth->setStretchConfig(physx::PxClothFabricPhaseType::eVERTICAL, physx::PxClothStretchConfig{0.0f});
    cloth->setStretchConfig(physx::PxClothFabricPhaseType::eHORIZONTAL, physx::PxClothStretchConfig{0.0f});
    cloth->setTetherConfig(physx::PxClothTetherConfig{1.0f, 1.0f});
    Run(60);
    // With no stretch phase only the tethers hold the sheet: the far corner is along the edges
    // (0.9 + 0.9 over the grid, shorter over the diagonals) from the pin, and no further.
    const std::vector<physx::PxClothParticle> p = Positions(*cloth);
    const float reach = (p[99].pos - p[0].pos).magnitude();
    // The shortest way over the mesh follows nine cell diagonals, 9 * 0.1 * 1.414 = 1.273, which
    // is also the straight distance. The lower bound below shows that the sheet was not pulled in
    // towards the pin.
    EXPECT_LE(reach, 0.9f * std::sqrt(2.0f) + 1e-3f);
    EXPECT_GT(reach, 1.0f);
}

TEST_F(ClothKit, CapsulesNeverNameASphereThatIsGone)
{
    ClothSheet sheet(4, 0.1f, 0.0f);
    physx::PxCloth* cloth = Make(sheet);
    const physx::PxClothCollisionSphere spheres[3] = {
        {physx::PxVec3(0, -1, 0), 0.1f}, {physx::PxVec3(1, -1, 0), 0.1f}, {physx::PxVec3(2, -1, 0), 0.2f}};
    cloth->setCollisionSpheres(spheres, 3);
    EXPECT_TRUE(cloth->addCollisionCapsule(0, 1));
    EXPECT_TRUE(cloth->addCollisionCapsule(1, 2));
    // With three spheres the valid indices are 0 to 2. The refused capsule is reported and does
    // not add to the count.
    EXPECT_FALSE(cloth->addCollisionCapsule(2, 3));
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 2u);
    ASSERT_FALSE(errors.messages.empty());
    EXPECT_EQ(errors.messages.back(), "PxCloth::addCollisionCapsule: sphere index out of range");
    // Two spheres left: the capsule over the third goes with it.
    cloth->setCollisionSpheres(spheres, 2);
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 1u);
    // Stepping after the list has shrunk makes the solver use the remaining capsule with the
    // shorter sphere array.
    Run(5);
}

TEST_F(ClothKit, TheSceneListsItsClothsAndAnUnsoundMeshMakesNoFabric)
{
    ClothSheet sheet(3, 0.1f, 0.0f);
    EXPECT_EQ(scene->getNbActors(physx::PxActorTypeFlag::eCLOTH), 0u);
    physx::PxCloth* a = Make(sheet);
    physx::PxCloth* b = Make(sheet);
    EXPECT_EQ(scene->getNbActors(physx::PxActorTypeFlag::eCLOTH), 2u);
    EXPECT_EQ(scene->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC | physx::PxActorTypeFlag::eRIGID_STATIC), 0u);
    physx::PxCloth* listed[4] = {};
    // Cloths are listed in the order they were added. The last argument is where to start: from 1,
    // the second cloth lands in the first slot of the buffer.
    EXPECT_EQ(scene->getActors(physx::PxActorTypeFlag::eCLOTH, listed, 4, 0), 2u);
    EXPECT_EQ(listed[0], a);
    EXPECT_EQ(listed[1], b);
    EXPECT_EQ(scene->getActors(physx::PxActorTypeFlag::eCLOTH, listed, 4, 1), 1u);
    EXPECT_EQ(listed[0], b);
    // The cloth is in the scene already, and adding it again must be refused.
    EXPECT_FALSE(scene->addActor(*a));

    ClothSheet broken(3, 0.1f, 0.0f);
    // A 3 x 3 sheet has particles 0 to 8, so 9 is the first index out of range.
    broken.triangles[4] = 9;
    EXPECT_EQ(physx::PxClothFabricCreate(*physics, broken.Desc(), physx::PxVec3(0, -1, 0), true), nullptr);
    EXPECT_EQ(errors.messages.back(), "PxClothFabricCreate: mesh description is not valid");
}

TEST_F(ClothKit, ARestingClothFallsAsleepAndWakesWhenItsAccelerationChanges)
{
    ClothSheet sheet(4, 0.1f, 0.0f);
    for (physx::PxClothParticle& p : sheet.particles)
        p.invWeight = p.pos.x == 0.0f ? 0.0f : 1.0f;
    physx::PxCloth* cloth = Make(sheet);
    // A sleep threshold of 0.1 together with strong damping lets the swing die out within the 240
    // frames.
    cloth->setSleepLinearVelocity(0.1f);
    cloth->setDampingCoefficient(physx::PxVec3(0.5f, 0.5f, 0.5f));
    Run(240);
    EXPECT_TRUE(cloth->isSleeping());
    const std::vector<physx::PxClothParticle> asleep = Positions(*cloth);
    Run(10);
    // Exact equality is meant: a sleeping cloth is not moved at all, not even by rounding.
    EXPECT_EQ(Positions(*cloth)[15].pos.x, asleep[15].pos.x);
    cloth->setExternalAcceleration(physx::PxVec3(30.0f, 0, 0));
    // The setter wakes the cloth by itself, before any step is run.
    EXPECT_FALSE(cloth->isSleeping());
    Run(10);
    // The sheet hangs from its pinned column, so a pull along x swings its free corner that way.
    // Ten frames are a sixth of a second, enough for more than 0.05.
    EXPECT_GT(Positions(*cloth)[15].pos.x, asleep[15].pos.x + 0.05f);
}

TEST_F(ClothKit, TheFrameMovesTheClothAsFarAsItsInertiaScaleSays)
{
    // Without gravity, a frame moved 1 along x: inertia 0 carries the cloth along (local
    // positions unchanged), inertia 1 leaves it behind in the world.
    for (const float inertia : {0.0f, 1.0f})
    {
        ClothSheet sheet(3, 0.1f, 0.0f);
        physx::PxCloth* cloth = Make(sheet);
        cloth->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, true);
        // With the stretch phases loosened, no gravity and no pins to tether to, the particles
        // move by the frame's inertia alone.
        cloth->setStretchConfig(physx::PxClothFabricPhaseType::eVERTICAL, physx::PxClothStretchConfig{0.0f});
        cloth->setStretchConfig(physx::PxClothFabricPhaseType::eHORIZONTAL, physx::PxClothStretchConfig{0.0f});
        cloth->setStretchConfig(physx::PxClothFabricPhaseType::eBENDING, physx::PxClothStretchConfig{0.0f});
        cloth->setInertiaScale(inertia);
        cloth->setTargetPose(physx::PxTransform(physx::PxVec3(1, 0, 0)));
        Run(1);
        EXPECT_EQ(cloth->getGlobalPose().p.x, 1.0f);
        // Particle 4 is the middle of the 3 x 3 sheet, at local x = 0.1. Carried along it ends at
        // 1 + 0.1 = 1.1 in the world; left behind it stays at 0.1.
        const float worldX = cloth->getGlobalPose().transform(Positions(*cloth)[4].pos).x;
        EXPECT_NEAR(worldX, inertia == 0.0f ? 1.1f : 0.1f, 1e-4f) << inertia;
        cloth->release();
        // The cloth was released here, so it leaves the list before the tear-down would release it
        // a second time.
        cloths.pop_back();
    }
}
