#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// A world of one collider, the ground y = height: each sphere cast from above it that reaches it
// hits where its centre stands one radius above it. It keeps the particle indices it was asked to
// cast.
class GroundWorld : public IRaycast
{
public:
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t endIndex,
                        dynamic_array<BatchedRaycastResult, 16>& results, uint32_t, bool, int maxShapes,
                        QueryTriggerInteraction, bool) const override
    {
        if (maxShapes < 1)
            return;
        for (const BatchedRaycast& block : raycasts)
            for (int lane = 0; lane < 4; ++lane)
            {
                if (block.index[lane] >= endIndex)
                    continue;
                cast.push_back(block.index[lane]);
                const Vector3f from(block.startX[lane], block.startY[lane], block.startZ[lane]);
                const Vector3f to(block.endX[lane], block.endY[lane], block.endZ[lane]);
                const float touch = height + block.radius[lane];
                if (!(from.y >= touch && to.y < touch))
                    continue;
                const float t = (from.y - touch) / (from.y - to.y);
                const Vector3f contact = from + (to - from) * t;
                const Vector3f direction = (to - from) / Magnitude(to - from);
                results.push_back(
                    {block.index[lane], from, direction, Vector3f(0, 1, 0), contact, colliderID, bodyID});
            }
    }
    void BatchOverlap(dynamic_array<BatchedOverlaps>&, Collider**, int) const override {}
    bool Raycast(const Ray&, float, uint32_t, QueryTriggerInteraction, RaycastHit&) const override { return false; }
    int RaycastAll(const Ray&, float, uint32_t, QueryTriggerInteraction, dynamic_array<RaycastHit, 8>&) const override
    {
        return 0;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }

    float height = 0.0F;
    int colliderID = 0;
    int bodyID = 0;
    mutable std::vector<uint32_t> cast;
};

class WorldCollisionFixture : public ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        m_SavedRaycast = GetRaycastInterface();
        SetRaycastInterface(&m_World);
        GameObject& ground = CreateGameObject("Ground", "Transform", nullptr);
        m_GameObjects.push_back(&ground);
        m_World.colliderID = m_World.bodyID = ground.QueryComponent<Transform>()->GetInstanceID();
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        SetRaycastInterface(m_SavedRaycast);
        ParticleFixture::TearDown();
    }
    // A playing world-collision system of count particles at the given positions falling at
    // (0, -5, 0), radius 0.1, no gravity.
    ParticleSystem& MakeFalling(const std::vector<Vector3f>& positions, int quality)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().gravityModifier.scalar = 0.0F;
        system.GetInitialModule().startLifetime.scalar = 50.0F;
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = kCollisionWorld;
        collision.quality = quality;
        collision.collisionMessages = true;
        system.Play();
        system.Emit(int(positions.size()));
        ParticleSystemParticles& p = system.GetParticles();
        for (size_t i = 0; i < positions.size(); ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                p.Float(kParticlePositionX + k)[i] = positions[i][k];
                p.Float(kParticleVelocityX + k)[i] = k == 1 ? -5.0F : 0.0F;
                p.Float(kParticleModuleVelocityX + k)[i] = 0.0F;
            }
            p.Float(kParticleSizeX)[i] = 0.2F;
        }
        return system;
    }
    static float Y(const ParticleSystem& s, size_t i) { return s.GetParticles().Float(kParticlePositionY)[i]; }
    static float VY(const ParticleSystem& s, size_t i) { return s.GetParticles().Float(kParticleVelocityY)[i]; }

    GroundWorld m_World;
    IRaycast* m_SavedRaycast = nullptr;
};
} // namespace

// At high quality every particle's move is cast every step: the one that reaches the ground bounces
// off it (from 0.15 it falls 0.2 to -0.05, touches at 0.1 and comes back to 0.25) and is told to
// scripts with the collider; nothing is remembered.
TEST_F(WorldCollisionFixture, AtHighQualityEveryParticleIsCastAndBouncesOffTheWorld)
{
    ParticleSystem& system = MakeFalling({Vector3f(0, 0.15F, 0), Vector3f(1, 5, 0)}, 0);
    ParticleSystem::Update(system, 0.04F, 0, 2);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), m_World.cast);
    EXPECT_NEAR(0.25F, Y(system, 0), 1e-5F);
    EXPECT_NEAR(5.0F, VY(system, 0), 1e-5F);
    EXPECT_NEAR(4.8F, Y(system, 1), 1e-5F) << "the other one falls on";
    const CollisionEvents& events = system.GetParticles().collisionEvents;
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(m_World.colliderID, events[0].colliderInstanceID);
    EXPECT_NEAR(0.1F, events[0].intersection.y, 1e-5F);
    EXPECT_EQ(0u, system.GetCollisionModule().planeCache.size());
    system.Stop(kStopEmittingAndClear);
}

// Above high quality a budget of 8 a frame goes round 20 particles: 0-7, 8-15, 16-19 (4 of the
// budget left for later steps), then 0-7 again.
TEST_F(WorldCollisionFixture, AboveHighQualityTheBudgetGoesRoundTheParticles)
{
    std::vector<Vector3f> high(20, Vector3f(0, 50, 0));
    ParticleSystem& system = MakeFalling(high, 1);
    const std::vector<std::pair<uint32_t, uint32_t>> ranges = {{0, 8}, {8, 16}, {16, 20}, {0, 8}};
    for (size_t frame = 0; frame < ranges.size(); ++frame)
    {
        m_World.cast.clear();
        ParticleSystem::Update(system, 0.02F, 0, 8);
        std::vector<uint32_t> expected;
        for (uint32_t i = ranges[frame].first; i < ranges[frame].second; ++i)
            expected.push_back(i);
        EXPECT_EQ(expected, m_World.cast) << "frame " << frame;
        EXPECT_EQ(frame == 2 ? 4 : 0, system.GetState().rayBudget) << "frame " << frame;
    }
    system.Stop(kStopEmittingAndClear);
}

// A surface met by one particle's cast is remembered for its cell: a particle that gets no cast of
// its own in the same cell and direction bounces off it when its move crosses it, and only then.
TEST_F(WorldCollisionFixture, TheRememberedSurfaceServesTheParticlesLeftWithoutACast)
{
    // A budget of 4 casts particles 0-3; 0 crosses the ground. Particle 4 shares its cell and
    // crosses the ground too; 5 shares the cell but stays above the ground in this step.
    const Vector3f away(0, 50, 0);
    ParticleSystem& system = MakeFalling({Vector3f(0.1F, 0.15F, 0.1F), away, away, away, Vector3f(0.3F, 0.12F, 0.3F),
                                          Vector3f(0.2F, 1.5F, 0.2F)},
                                         1);
    system.GetCollisionModule().voxelSize = 0.5F;
    ParticleSystem::Update(system, 0.04F, 0, 4);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), m_World.cast);
    EXPECT_EQ(1u, system.GetCollisionModule().planeCache.size());
    EXPECT_GT(VY(system, 0), 0.0F);
    EXPECT_GT(VY(system, 4), 0.0F) << "served from the remembered surface";
    EXPECT_NEAR(0.28F, Y(system, 4), 1e-5F);
    EXPECT_LT(VY(system, 5), 0.0F) << "its move does not reach the surface";
    system.Stop(kStopEmittingAndClear);
}

// Regression: with the cache on, a particle that does not move in a step was cast as a ray of no
// length, whose direction the world cannot tell (a zero vector normalised), and what such a cast met
// was remembered under a made-up direction. It now gets no ray that step; its neighbours do.
TEST_F(WorldCollisionFixture, AParticleThatDoesNotMoveIsNotCastWithTheCacheOn)
{
    ParticleSystem& system =
        MakeFalling({Vector3f(0, 0.15F, 0), Vector3f(0.2F, 0.05F, 0.2F), Vector3f(1, 0.15F, 1)}, 1);
    ParticleSystemParticles& p = system.GetParticles();
    p.Float(kParticleVelocityY)[1] = 0.0F;
    ParticleSystem::Update(system, 0.04F, 0, 8);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), m_World.cast);
    EXPECT_EQ(0.05F, Y(system, 1));
    EXPECT_EQ(0.0F, VY(system, 1));
    EXPECT_GT(VY(system, 0), 0.0F) << "its neighbours bounce as before";
    EXPECT_GT(VY(system, 2), 0.0F);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(Y(system, i))) << i;
    system.Stop(kStopEmittingAndClear);
}

// A system simulating upside down at (0, 10, 0) in its own space: its particles are cast in the
// world, the hits come back into its space (contact and normal), the cache is keyed by world cells
// and serves a particle of the same world cell in local terms, and scripts are told in the world.
TEST_F(WorldCollisionFixture, ALocalSpaceSystemCastsInTheWorldAndRespondsInItsOwnSpace)
{
    // Local y = 10 - world y; local x = -world x. Particle 0 stands at world (0.1, 0.15, 0.1),
    // particle 4 at world (0.3, 0.12, 0.3), both falling onto the ground in world terms.
    const Vector3f away(0, -40, 0);
    ParticleSystem& system =
        MakeFalling({Vector3f(-0.1F, 9.85F, 0.1F), away, away, away, Vector3f(-0.3F, 9.88F, 0.3F)}, 1);
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    Transform& transform = *system.GetGameObjectPtr()->QueryComponent<Transform>();
    transform.SetPosition(Vector3f(0, 10, 0));
    transform.SetRotation(Quaternionf(0, 0, 1, 0));
    ParticleSystemParticles& p = system.GetParticles();
    for (size_t i = 0; i < 5; ++i)
        p.Float(kParticleVelocityY)[i] = 5.0F;
    ParticleSystem::Update(system, 0.04F, 0, 4);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), m_World.cast);
    // Touched at world 0.1 (local 9.9), back to world 0.25 and 0.28.
    EXPECT_NEAR(9.75F, Y(system, 0), 1e-4F);
    EXPECT_NEAR(-5.0F, VY(system, 0), 1e-4F);
    EXPECT_NEAR(9.72F, Y(system, 4), 1e-4F) << "served from the cell its world position falls in";
    EXPECT_NEAR(-5.0F, VY(system, 4), 1e-4F);
    const CollisionModule& collision = system.GetCollisionModule();
    ASSERT_EQ(1u, collision.planeCache.size());
    Vector3f point, normal;
    int id1 = 0, id2 = 0;
    ASSERT_TRUE(collision.planeCache.Find(Vector3f(0.4F, 0.1F, 0.4F), Vector3f(0, -1, 0), point, normal, id1, id2,
                                          collision.voxelSize))
        << "keyed by the world cell";
    EXPECT_NEAR(9.9F, point.y, 1e-4F);
    EXPECT_NEAR(-1.0F, normal.y, 1e-5F) << "remembered in the system's space";
    const CollisionEvents& events = p.collisionEvents;
    ASSERT_EQ(2u, events.size());
    for (size_t e = 0; e < 2; ++e)
    {
        EXPECT_NEAR(0.1F, events[e].intersection.y, 1e-4F) << e;
        EXPECT_NEAR(1.0F, events[e].normal.y, 1e-5F) << e;
        EXPECT_NEAR(-5.0F, events[e].velocity.y, 1e-4F) << e;
    }
    system.Stop(kStopEmittingAndClear);
}

// A budget of 10 shared by systems of 100, 100 and 100 particles gives 4, 3, 3; by systems of 2
// and 100, 2 and 8; a quality-0 system takes its whole count outside the budget; a quality-2
// system casts in one frame of five.
TEST_F(WorldCollisionFixture, TheQualityLevelsBudgetIsSharedAmongTheSystems)
{
    QualitySettings* saved = GetQualitySettingsPtr();
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    for (QualitySetting& level : quality->GetQualitySettingsTable())
        level.particleRaycastBudget = 10;
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    struct Case
    {
        std::vector<int> counts, qualities, budgets;
    };
    const Case cases[] = {
        {{100, 100, 100}, {1, 1, 1}, {4, 3, 3}}, {{2, 100}, {1, 1}, {2, 8}}, {{100, 30}, {0, 1}, {100, 10}}};
    for (const Case& c : cases)
    {
        std::vector<ParticleSystem*> systems;
        for (size_t k = 0; k < c.counts.size(); ++k)
        {
            ParticleSystem& system =
                MakeFalling(std::vector<Vector3f>(size_t(c.counts[k]), Vector3f(0, 50, 0)), c.qualities[k]);
            systems.push_back(&system);
        }
        ParticleSystem::AssignRayBudgets();
        for (size_t k = 0; k < systems.size(); ++k)
        {
            EXPECT_EQ(c.budgets[k], systems[k]->GetRayBudget()) << k;
            EXPECT_TRUE(ParticleSystem::SystemWillRayCast(*systems[k])) << k;
        }
        for (ParticleSystem* system : systems)
            system->Stop(kStopEmittingAndClear);
        Frame(0.02F); // the emptied systems leave the list
    }
    ParticleSystem& low = MakeFalling(std::vector<Vector3f>(5, Vector3f(0, 50, 0)), 2);
    std::vector<int> budgets;
    for (int frame = 0; frame < 10; ++frame)
    {
        ParticleSystem::AssignRayBudgets();
        budgets.push_back(low.GetRayBudget());
        EXPECT_EQ(low.GetRayBudget() > 0, ParticleSystem::SystemWillRayCast(low)) << frame;
    }
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 5, 0, 0, 0, 0, 5}), budgets);
    // Granted rays are not cast by a system that no longer collides with the world.
    for (int frame = 0; frame < 5; ++frame)
        ParticleSystem::AssignRayBudgets();
    ASSERT_EQ(5, low.GetRayBudget());
    const_cast<CollisionModule&>(low.GetCollisionModule()).enabled = false;
    EXPECT_FALSE(ParticleSystem::SystemWillRayCast(low));
    low.Stop(kStopEmittingAndClear);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, saved);
    DestroySingleObject(quality);
}

namespace
{
// The engine's own worlds in place of the fixture's ground: a unit box collider at the origin, in
// the 3D world or the 2D one (its top at y = 0.5 either way).
class RealWorldCollisionFixture : public WorldCollisionFixture
{
protected:
    void SetUp() override
    {
        WorldCollisionFixture::SetUp();
        SetRaycastInterface(m_SavedRaycast);
        // A physics manager of the test's own over a new, empty scene.
        m_Physics = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedPhysics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->RecreateScene();
    }
    void TearDown() override
    {
        WorldCollisionFixture::TearDown();
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_SavedPhysics);
        DestroySingleObject(m_Physics);
    }
    PhysicsManager* m_Physics = nullptr;
    Object* m_SavedPhysics = nullptr;
    bool MakeBox(bool twoD)
    {
        GameObject& box = CreateGameObject("Box", "Transform", nullptr);
        m_GameObjects.push_back(&box);
        std::string error;
        if (AddComponent(box, twoD ? "BoxCollider2D" : "BoxCollider", &error) == nullptr)
        {
            ADD_FAILURE() << error;
            return false;
        }
        return twoD ? GetIPhysics2D() != nullptr : GetRaycastInterface() != nullptr;
    }
    // A column of `count` particles over the box top, 1 to 9 units up, falling at 5 units a second
    // for 2 s in steps of 0.02 s with the given budget a frame; their final heights.
    std::vector<float> RainOnTheBox(bool twoD, int quality, int count, int budget)
    {
        std::vector<Vector3f> column;
        for (int i = 0; i < count; ++i)
            column.push_back(Vector3f(-0.4F + 0.8F * float(i % 9) / 8.0F, 1.0F + 8.0F * float(i) / float(count),
                                      twoD ? 0.0F : -0.4F + 0.8F * float((i / 9) % 9) / 8.0F));
        ParticleSystem& system = MakeFalling(column, quality);
        EXPECT_EQ(size_t(count), system.GetParticles().array_size());
        system.GetCollisionModule().collisionMode = twoD ? kCollisionMode2D : kCollisionMode3D;
        for (int frame = 0; frame < 100; ++frame)
            ParticleSystem::Update(system, 0.02F, 0, budget);
        std::vector<float> heights;
        for (size_t i = 0; i < system.GetParticles().array_size(); ++i)
            heights.push_back(Y(system, i));
        std::vector<float> velocities;
        for (size_t i = 0; i < system.GetParticles().array_size(); ++i)
            velocities.push_back(VY(system, i));
        m_LastVelocities = velocities;
        system.Stop(kStopEmittingAndClear);
        return heights;
    }
    std::vector<float> m_LastVelocities;
};
} // namespace

// A column of 1,000 particles rains onto a box of the 3D world: at high quality every one is cast
// every step and bounces off the top, none ends below it; at medium quality with a budget of 100 a
// frame the remembered top serves the rest and they end where the high-quality ones did, within two
// radii. On the 2D world's box none passes through at either quality and at medium all bounce; at
// high quality the 2D world reports a circle that starts in contact whichever way it moves, so a
// particle ending its bounce within the 2D contact margin is turned back again and stays in it
// (its centre a few thousandths below the top; it never passes through).
TEST_F(RealWorldCollisionFixture, AColumnRainingOnABoxBouncesAtEveryQuality)
{
    for (bool twoD : {false, true})
    {
        SCOPED_TRACE(twoD ? "2D" : "3D");
        ASSERT_TRUE(MakeBox(twoD));
        const int count = 1000;
        const float radius = 0.1F, top = 0.5F;
        // In 2D a particle turned back within the contact margin sits a hair below the top.
        const float margin = twoD ? 2.0F * radius : 1e-3F;
        const std::vector<float> high = RainOnTheBox(twoD, 0, count, 0);
        ASSERT_EQ(size_t(count), high.size());
        int falling = 0, below = 0;
        for (int i = 0; i < count; ++i)
        {
            falling += m_LastVelocities[size_t(i)] <= 0.0F;
            below += high[size_t(i)] < top + radius - margin;
        }
        EXPECT_EQ(0, below);
        if (!twoD)
        {
            EXPECT_EQ(0, falling);
        }
        const std::vector<float> medium = RainOnTheBox(twoD, 1, count, 100);
        ASSERT_EQ(size_t(count), medium.size());
        int mediumFalling = 0, mediumBelow = 0, apart = 0;
        for (int i = 0; i < count; ++i)
        {
            mediumFalling += m_LastVelocities[size_t(i)] <= 0.0F;
            mediumBelow += medium[size_t(i)] < top + radius - margin;
            apart += std::fabs(high[size_t(i)] - medium[size_t(i)]) > 2.0F * radius;
        }
        EXPECT_EQ(0, mediumFalling);
        EXPECT_EQ(0, mediumBelow);
        if (!twoD)
        {
            EXPECT_EQ(0, apart);
        }
        DestroyObjectHighLevel(m_GameObjects.back()); // the box
        m_GameObjects.pop_back();
    }
}
