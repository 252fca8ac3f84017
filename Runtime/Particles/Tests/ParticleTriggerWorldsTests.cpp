// The trigger module against the colliders of both physics worlds: the 3D world's swept spheres and
// the 2D world's segments, their results joined, every situation with each of its actions, and all
// six colliders handed to the worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Tests/Support/Physics2DModuleDouble.h"

namespace
{
// One trigger as a slab lo <= x <= hi; a collider pointer handed to a world points at one of these.
struct TriggerSlab
{
    float lo, hi;
};

bool SlabReached(const TriggerSlab& slab, float a, float b, float radius)
{
    return std::max(a, b) + radius >= slab.lo && std::min(a, b) - radius <= slab.hi;
}

// 3D: the sphere swept from the previous to the current position, widened by its radius.
class SlabWorld3D : public IRaycast
{
public:
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>&, size_t, dynamic_array<BatchedRaycastResult, 16>&,
                        uint32_t, bool, int, QueryTriggerInteraction, bool) const override
    {
    }
    void BatchOverlap(dynamic_array<BatchedOverlaps>& records, Collider** colliders, int count) const override
    {
        counts.push_back(count);
        for (BatchedOverlaps& block : records)
            for (int lane = 0; lane < 4; ++lane)
            {
                block.result[lane] = 0;
                for (int c = 0; c < count; ++c)
                    if (SlabReached(*reinterpret_cast<const TriggerSlab*>(colliders[c]), block.firstX[lane],
                                    block.secondX[lane], block.radius[lane]))
                        block.result[lane] = 1;
            }
    }
    bool Raycast(const Ray&, float, uint32_t, QueryTriggerInteraction, RaycastHit&) const override { return false; }
    int RaycastAll(const Ray&, float, uint32_t, QueryTriggerInteraction, dynamic_array<RaycastHit, 8>&) const override
    {
        return 0;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }

    mutable std::vector<int> counts;
};

// 2D: the segment from the previous to the current x/y; it only ever sets results.
class SlabWorld2D : public Physics2DModuleDouble
{
public:
    void BatchOverlap(dynamic_array<BatchedOverlaps, 16>& records, Collider2D** colliders, int count) override
    {
        counts.push_back(count);
        for (BatchedOverlaps& block : records)
            for (int lane = 0; lane < 4; ++lane)
                for (int c = 0; c < count; ++c)
                    if (SlabReached(*reinterpret_cast<const TriggerSlab*>(colliders[c]), block.firstX[lane],
                                    block.secondX[lane], 0.0F))
                        block.result[lane] = 1;
    }

    std::vector<int> counts;
};

class TriggerWorldsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved3D = GetRaycastInterface();
        m_Saved2D = GetIPhysics2D();
        SetRaycastInterface(&m_World3D);
        SetIPhysics2D(&m_World2D);
        m_Ro.moveWithTransform = kSimWorld;
        m_Module.enabled = true;
    }
    void TearDown() override
    {
        SetRaycastInterface(m_Saved3D);
        SetIPhysics2D(m_Saved2D);
    }
    void Use3D(TriggerSlab* slabs, int count)
    {
        for (int i = 0; i < count; ++i)
            m_Module.colliders[i] = reinterpret_cast<Collider*>(&slabs[i]);
        m_Module.colliderCount = count;
    }
    void Use2D(TriggerSlab* slabs, int count)
    {
        for (int i = 0; i < count; ++i)
            m_Module.colliders2D[i] = reinterpret_cast<Collider2D*>(&slabs[i]);
        m_Module.colliderCount2D = count;
    }
    // Particles of size 0.2 at the given x, moving along +x at the given speed.
    void Make(const std::vector<float>& xs, float speed)
    {
        const size_t count = xs.size();
        ASSERT_TRUE(m_Particles.array_reserve(RoundUpMultiple4(count)));
        ASSERT_TRUE(m_Particles.array_resize(count));
        for (size_t i = 0; i < count; ++i)
        {
            for (int s :
                 {kParticlePositionY, kParticlePositionZ, kParticleVelocityY, kParticleVelocityZ,
                  kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleAgePercent})
                m_Particles.Float(s)[i] = 0.0F;
            m_Particles.Float(kParticlePositionX)[i] = xs[i];
            m_Particles.Float(kParticleVelocityX)[i] = speed;
            m_Particles.Float(kParticleSizeX)[i] = 0.2F;
        }
    }
    // One step of 0.1 s at 10 a second: every particle moves 1 along x, then the module tests it.
    void Step()
    {
        float* x = m_Particles.Float(kParticlePositionX);
        for (size_t i = 0; i < m_Particles.array_size(); ++i)
            x[i] += 1.0F;
        m_Module.Update(m_Ro, m_State, m_Particles, 0, 0.1F);
    }
    size_t Listed(TriggerEvents::EventType type) const { return m_Particles.triggerEvents.size(type); }

    SlabWorld3D m_World3D;
    SlabWorld2D m_World2D;
    IRaycast* m_Saved3D = nullptr;
    IPhysics2D* m_Saved2D = nullptr;
    TriggerModule m_Module;
    ParticleSystemParticles m_Particles;
    ParticleSystemReadOnlyState m_Ro;
    ParticleSystemState m_State;
};

// Which worlds hold a slab, and the steps (of nine, the particle at x = 1 ... 9) it is inside: 'I'.
struct WorldCase
{
    const char* name;
    bool with3D, with2D;
    const char* insideSteps;
};
// The 3D slab 2.5 ... 3.5 is reached by the paths ending at 3 and 4; the 2D slab 6.5 ... 7.5 by
// those ending at 7 and 8. With both, the 2D world must keep the 3D world's hits.
const WorldCase kWorlds[] = {
    {"3D", true, false, "..II....."},
    {"2D", false, true, "......II."},
    {"both", true, true, "..II..II."},
};
} // namespace

// Reporting every situation: inside and outside name the last step's particles, enter lists the
// step after one outside, exit the step after one inside, in either world and in both joined.
TEST_F(TriggerWorldsTest, EachWorldsCollidersReportInsideOutsideEnterAndExit)
{
    for (const WorldCase& world : kWorlds)
    {
        SCOPED_TRACE(world.name);
        TriggerSlab slab3D{2.5F, 3.5F}, slab2D{6.5F, 7.5F};
        Use3D(&slab3D, world.with3D ? 1 : 0);
        Use2D(&slab2D, world.with2D ? 1 : 0);
        m_Module.inside = m_Module.outside = m_Module.enter = m_Module.exit = kParticleTriggerCallback;
        m_Particles.array_resize(0);
        m_Particles.SetUsesTriggerEvents(false);
        Make({0.0F}, 10.0F);
        for (int step = 0; step < 9; ++step)
        {
            m_Particles.triggerEvents.Clear();
            Step();
            SCOPED_TRACE(step + 1);
            const bool in = world.insideSteps[step] == 'I';
            const bool was = step > 0 && world.insideSteps[step - 1] == 'I';
            EXPECT_EQ(in ? 1u : 0u, Listed(TriggerEvents::kInside));
            EXPECT_EQ(in ? 0u : 1u, Listed(TriggerEvents::kOutside));
            EXPECT_EQ(in && !was ? 1u : 0u, Listed(TriggerEvents::kEnter));
            EXPECT_EQ(!in && was ? 1u : 0u, Listed(TriggerEvents::kExit));
            EXPECT_EQ(0.0F, m_Particles.Float(kParticleAgePercent)[0]) << "reported, never killed";
        }
    }
}

// Killing in every situation: the first step the situation names ends the particle (age 100), in
// either world; a kill on exit needs the step before to have seen it inside.
TEST_F(TriggerWorldsTest, EachWorldsCollidersKillInTheStepTheirSituationNames)
{
    const struct
    {
        const char* name;
        int inside, outside, enter, exit;
        int dies3D, dies2D; // step of death, 0: never
    } cases[] = {
        {"inside", kParticleTriggerKill, 0, 0, 0, 3, 7},
        {"enter", 0, 0, kParticleTriggerKill, 0, 3, 7},
        {"outside", 0, kParticleTriggerKill, 0, 0, 1, 1},
        {"exit", 0, 0, 0, kParticleTriggerKill, 5, 9},
        {"exit, entering reported", 0, 0, kParticleTriggerCallback, kParticleTriggerKill, 5, 9},
    };
    for (const auto& c : cases)
        for (bool in2D : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (in2D ? " 2D" : " 3D"));
            TriggerSlab slab3D{2.5F, 3.5F}, slab2D{6.5F, 7.5F};
            Use3D(&slab3D, in2D ? 0 : 1);
            Use2D(&slab2D, in2D ? 1 : 0);
            m_Module.inside = c.inside;
            m_Module.outside = c.outside;
            m_Module.enter = c.enter;
            m_Module.exit = c.exit;
            m_Particles.array_resize(0);
            m_Particles.SetUsesTriggerEvents(false);
            m_Particles.triggerEvents.Clear();
            Make({0.0F}, 10.0F);
            int died = 0;
            for (int step = 1; step <= 9 && died == 0; ++step)
            {
                Step();
                if (m_Particles.Float(kParticleAgePercent)[0] == 100.0F)
                    died = step;
            }
            EXPECT_EQ(in2D ? c.dies2D : c.dies3D, died);
        }
}

// All six colliders of each world reach its test: a resting particle in each of six slabs is inside,
// a seventh beside them all is outside; a world with no collider of its own is not asked.
TEST_F(TriggerWorldsTest, SixCollidersOfEachWorldAreTested)
{
    for (bool in2D : {false, true})
    {
        SCOPED_TRACE(in2D ? "2D" : "3D");
        TriggerSlab slabs[TriggerModule::kMaxColliders];
        std::vector<float> xs;
        for (int i = 0; i < TriggerModule::kMaxColliders; ++i)
        {
            slabs[i] = {10.0F * float(i) - 0.5F, 10.0F * float(i) + 0.5F};
            xs.push_back(10.0F * float(i) - 1.0F); // at 10 i after the step
        }
        xs.push_back(-16.0F);
        Use3D(slabs, in2D ? 0 : TriggerModule::kMaxColliders);
        Use2D(slabs, in2D ? TriggerModule::kMaxColliders : 0);
        m_World3D.counts.clear();
        m_World2D.counts.clear();
        m_Module.inside = m_Module.outside = kParticleTriggerCallback;
        m_Module.enter = m_Module.exit = kParticleTriggerIgnore;
        m_Particles.array_resize(0);
        m_Particles.triggerEvents.Clear();
        Make(xs, 0.0F);
        Step();
        ASSERT_EQ(size_t(TriggerModule::kMaxColliders), Listed(TriggerEvents::kInside));
        for (int i = 0; i < TriggerModule::kMaxColliders; ++i)
            EXPECT_EQ(uint32_t(i), m_Particles.triggerEvents(TriggerEvents::kInside, size_t(i))) << i;
        ASSERT_EQ(1u, Listed(TriggerEvents::kOutside));
        EXPECT_EQ(6u, m_Particles.triggerEvents(TriggerEvents::kOutside, 0));
        const std::vector<int> asked{TriggerModule::kMaxColliders};
        EXPECT_EQ(in2D ? std::vector<int>{} : asked, m_World3D.counts);
        EXPECT_EQ(in2D ? asked : std::vector<int>{}, m_World2D.counts);
    }
}
