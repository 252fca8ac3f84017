// The trigger module: which particles a step finds inside its colliders, the four actions on the
// inside, outside, entering and leaving ones, the lists scripts read, and the stored settings.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A world whose one trigger is the slab lo <= x <= hi: a swept sphere overlaps it when its path,
// widened by its radius, reaches into the slab. It keeps the tags of the lanes it was asked about.
class SlabWorld : public IRaycast
{
public:
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>&, size_t, dynamic_array<BatchedRaycastResult, 16>&,
                        uint32_t, bool, int, QueryTriggerInteraction, bool) const override
    {
    }
    void BatchOverlap(dynamic_array<BatchedOverlaps>& records, Collider**, int count) const override
    {
        for (BatchedOverlaps& block : records)
            for (int lane = 0; lane < 4; ++lane)
            {
                tags.push_back(block.tag[lane]);
                const float a = std::min(block.firstX[lane], block.secondX[lane]) - block.radius[lane];
                const float b = std::max(block.firstX[lane], block.secondX[lane]) + block.radius[lane];
                block.result[lane] = count > 0 && b >= lo && a <= hi ? 1 : 0;
            }
    }
    bool Raycast(const Ray&, float, uint32_t, QueryTriggerInteraction, RaycastHit&) const override { return false; }
    int RaycastAll(const Ray&, float, uint32_t, QueryTriggerInteraction, dynamic_array<RaycastHit, 8>&) const override
    {
        return 0;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }

    float lo = 2.5F, hi = 3.5F;
    mutable std::vector<int32_t> tags;
};

class TriggerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetRaycastInterface();
        SetRaycastInterface(&m_World);
        m_Ro.moveWithTransform = kSimWorld;
        // Any collider will do: the world knows its one trigger.
        m_Module.enabled = true;
        m_Module.colliders[0] = reinterpret_cast<Collider*>(&m_World);
        m_Module.colliderCount = 1;
    }
    void TearDown() override { SetRaycastInterface(m_Saved); }
    // count particles of size 0.2 at x = 0 moving along +x at 10 a second.
    void Make(size_t count)
    {
        ASSERT_TRUE(m_Particles.array_reserve(RoundUpMultiple4(count)));
        ASSERT_TRUE(m_Particles.array_resize(count));
        for (size_t i = 0; i < count; ++i)
        {
            for (int s :
                 {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityY, kParticleVelocityZ,
                  kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleAgePercent})
                m_Particles.Float(s)[i] = 0.0F;
            m_Particles.Float(kParticleVelocityX)[i] = 10.0F;
            m_Particles.Float(kParticleSizeX)[i] = 0.2F;
        }
    }
    // One step of 0.1 s: the particles move 1 along x, then the module tests them.
    void Step()
    {
        float* x = m_Particles.Float(kParticlePositionX);
        for (size_t i = 0; i < m_Particles.array_size(); ++i)
            x[i] += 1.0F;
        m_Module.Update(m_Ro, m_State, m_Particles, 0, 0.1F);
    }
    size_t Listed(TriggerEvents::EventType type) const { return m_Particles.triggerEvents.size(type); }
    float Age(size_t i) { return m_Particles.Float(kParticleAgePercent)[i]; }

    SlabWorld m_World;
    IRaycast* m_Saved = nullptr;
    TriggerModule m_Module;
    ParticleSystemParticles m_Particles;
    ParticleSystemReadOnlyState m_Ro;
    ParticleSystemState m_State;
};
} // namespace

// The particle reaches x = 1, 2, 3, 4, 5: its paths (2, 3] and (3, 4] reach into the slab 2.5 ... 3.5,
// so it is inside in steps 3 and 4, enters in step 3 and leaves in step 5. Enter and exit gather
// until the system delivers them; inside and outside are those of the last step.
TEST_F(TriggerTest, EachActionTakesTheParticlesInsideOutsideEnteringOrLeavingInTheirStep)
{
    m_Module.inside = m_Module.outside = m_Module.enter = m_Module.exit = kParticleTriggerCallback;
    Make(1);
    const struct
    {
        size_t inside, outside, enter, exit;
    } expected[5] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 1}};
    for (int step = 0; step < 5; ++step)
    {
        Step();
        SCOPED_TRACE(step + 1);
        EXPECT_EQ(expected[step].inside, Listed(TriggerEvents::kInside));
        EXPECT_EQ(expected[step].outside, Listed(TriggerEvents::kOutside));
        EXPECT_EQ(expected[step].enter, Listed(TriggerEvents::kEnter));
        EXPECT_EQ(expected[step].exit, Listed(TriggerEvents::kExit));
        EXPECT_EQ(0.0F, Age(0)) << "reported, never killed";
    }
    // The radius counts: a particle of size 2 reaches the slab one step earlier.
    m_Particles.triggerEvents.Clear();
    m_Particles.Float(kParticlePositionX)[0] = 0.0F;
    m_Particles.Float(kParticleSizeX)[0] = 2.0F;
    Step();
    Step();
    EXPECT_EQ(1u, Listed(TriggerEvents::kInside));
}

// Killing sets the age to the end (the core removes the particle in its next step); which particles
// die depends on the action: inside (and enter) at the slab, outside everywhere else, exit once past.
TEST_F(TriggerTest, KillActionsEndTheParticlesTheirSituationNames)
{
    const struct
    {
        int inside, outside, enter, exit;
        int diesInStep; // 0: never
    } cases[] = {
        {kParticleTriggerKill, 0, 0, 0, 3},
        {0, 0, kParticleTriggerKill, 0, 3},
        {0, kParticleTriggerKill, 0, 0, 1},
        {0, 0, 0, kParticleTriggerKill, 5},
        {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inside << c.outside << c.enter << c.exit);
        m_Particles.array_resize(0);
        m_Particles.SetUsesTriggerEvents(false);
        m_Particles.triggerEvents.Clear();
        m_Module.inside = c.inside;
        m_Module.outside = c.outside;
        m_Module.enter = c.enter;
        m_Module.exit = c.exit;
        m_World.tags.clear();
        Make(1);
        int died = 0;
        for (int step = 1; step <= 5 && died == 0; ++step)
        {
            Step();
            if (Age(0) == 100.0F)
                died = step;
        }
        EXPECT_EQ(c.diesInStep, died);
        if (c.inside == 0 && c.outside == 0 && c.enter == 0 && c.exit == 0)
        {
            EXPECT_TRUE(m_World.tags.empty()) << "nothing to do, nothing tested";
            EXPECT_FALSE(m_Particles.UsesTriggerEvents());
        }
    }
}

// Six particles make two groups; the spare lanes repeat the group's first particle under the live
// count. Without any collider, those that were inside have left.
TEST_F(TriggerTest, GroupsOfFourAreTestedAndLosingTheCollidersLetsTheInsideOnesLeave)
{
    m_Module.inside = 0;
    m_Module.exit = kParticleTriggerCallback;
    Make(6);
    for (int step = 0; step < 3; ++step)
        Step();
    ASSERT_EQ(8u, m_World.tags.size() / 3);
    const int32_t tags[8] = {0, 1, 2, 3, 4, 5, 6, 6};
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(tags[k], m_World.tags[16 + k]) << k;
    m_Module.colliderCount = 0;
    m_Module.Update(m_Ro, m_State, m_Particles, 0, 0.1F);
    EXPECT_EQ(6u, Listed(TriggerEvents::kExit));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FALSE(m_Particles.InsideTrigger().Get(i)) << i;
    // Reported once: nobody is inside any more.
    m_Module.Update(m_Ro, m_State, m_Particles, 0, 0.1F);
    EXPECT_EQ(6u, Listed(TriggerEvents::kExit));
}

TEST(TriggerModule, ALoadedRadiusScaleIsAtLeastAHundredth)
{
    for (float stored : {0.0F, -3.0F, NAN, 0.005F})
    {
        TriggerModule module;
        module.radiusScale = stored;
        module.CheckConsistency();
        EXPECT_EQ(0.01F, module.radiusScale) << stored;
    }
    TriggerModule module;
    module.radiusScale = 2.0F;
    module.CheckConsistency();
    EXPECT_EQ(2.0F, module.radiusScale);
    EXPECT_EQ(kParticleTriggerKill, module.inside);
    EXPECT_EQ(kParticleTriggerIgnore, module.ActionFor(7));
}

namespace
{
using TriggerParticlesTest = ParticleFixture;
} // namespace

// Scripts read a list only when its action reports; records written back land on the particles the
// list names, and writing past the list stops with one error, keeping what was written before.
TEST_F(TriggerParticlesTest, ListedParticlesAreReadAndWrittenBackThroughTheSystem)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().startSpeed.scalar = 0.0F;
    system.Emit(4);
    TriggerModule& trigger = system.GetTriggerModule();
    trigger.enabled = true;
    trigger.enter = kParticleTriggerCallback;
    TriggerEvents& events = system.GetParticles().triggerEvents;
    events.Add(TriggerEvents::kEnter, 3);
    events.Add(TriggerEvents::kEnter, 1);
    events.Add(TriggerEvents::kInside, 2);
    system.GetParticles().Float(kParticlePositionX)[3] = 7.0F;
    EXPECT_EQ(2, system.GetSafeTriggerParticlesSize(TriggerEvents::kEnter));
    EXPECT_EQ(0, system.GetSafeTriggerParticlesSize(TriggerEvents::kInside)) << "inside kills, it does not report";
    EXPECT_EQ(0, system.GetSafeTriggerParticlesSize(4));
    ParticleSystemParticle records[3] = {};
    EXPECT_EQ(2, system.GetTriggerParticlesExternal(TriggerEvents::kEnter, records, 3));
    EXPECT_EQ(7.0F, records[0].position.x);
    EXPECT_EQ(1, system.GetTriggerParticlesExternal(TriggerEvents::kEnter, records, 1));
    EXPECT_EQ(0, system.GetTriggerParticlesExternal(TriggerEvents::kInside, records, 3));

    records[0].position.x = 1.5F;
    records[1].position.x = 2.5F;
    records[2].position.x = 3.5F;
    LogCapture log;
    system.SetTriggerParticlesExternal(TriggerEvents::kEnter, records, 1, 3);
    EXPECT_EQ(1.5F, system.GetParticles().Float(kParticlePositionX)[1]) << "entry 1 names particle 1";
    EXPECT_EQ(7.0F, system.GetParticles().Float(kParticlePositionX)[3]);
    EXPECT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("Assigning trigger particles to the wrong event type!"));
    // The system's delivery empties the lists.
    Frame(0.02F);
    EXPECT_EQ(0u, events.size(TriggerEvents::kEnter));
}

// Writing trigger particles back cleared their inside state, so the next step saw them enter
// again, and dropped the axis of rotation the script gave.
TEST_F(TriggerParticlesTest, WritingBackKeepsTheInsideStateAndTheGivenAxisAndAnUnknownTypeWritesNothing)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().startSpeed.scalar = 0.0F;
    system.Emit(3);
    TriggerModule& trigger = system.GetTriggerModule();
    trigger.enabled = true;
    trigger.inside = trigger.enter = kParticleTriggerCallback;
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_TRUE(p.SetUsesTriggerEvents(true));
    p.InsideTrigger().Set(2, true);
    p.triggerEvents.Add(TriggerEvents::kInside, 2);
    ParticleSystemParticle record = {};
    ASSERT_EQ(1, system.GetTriggerParticlesExternal(TriggerEvents::kInside, &record, 1));
    record.position.x = 9.0F;
    record.axisOfRotation = Vector3f(1, 0, 0);
    system.SetTriggerParticlesExternal(TriggerEvents::kInside, &record, 0, 1);
    EXPECT_EQ(9.0F, p.Float(kParticlePositionX)[2]);
    EXPECT_TRUE(p.InsideTrigger().Get(2)) << "still inside";
    EXPECT_TRUE(p.UsesTriggerEvents());
    ASSERT_TRUE(p.UsesAxisOfRotation());
    EXPECT_EQ(1.0F, p.Float(kParticleAxisOfRotationX)[2]);
    EXPECT_EQ(2, p.GetNumEmitAccumulators());

    // A type past the four lists reads and writes nothing and logs nothing.
    LogCapture log;
    record.position.x = -4.0F;
    EXPECT_EQ(0, system.GetTriggerParticlesExternal(4, &record, 1));
    system.SetTriggerParticlesExternal(4, &record, 0, 1);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(-4.0F, p.Float(kParticlePositionX)[i]) << i;
    EXPECT_EQ(0u, log.Count());
}
