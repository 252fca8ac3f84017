// The renderer's calls from a script against a running update: they do not wait for the jobs,
// whose update took the renderer's settings before it started, so what a script sets meanwhile
// bounds the particles from the next update on.
#include <memory>
#include <string>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
class ParticleRendererUpdateCallsTest : public ParticleRendererBindingsTest
{
protected:
    void SetUp() override
    {
        ParticleRendererBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_Clock = std::make_unique<ScopedParticleTime>();
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        m_System->Stop(kStopEmittingAndClear);
        m_Clock.reset();
        if (m_OwnJobs)
            DestroyJobSystem();
        ParticleRendererBindingsTest::TearDown();
    }
    void BeginFrame(float dt)
    {
        TimeManager::SetFrameStep(dt);
        m_Clock->Time().Update();
        ParticleSystem::BeginUpdateAll();
    }
    void Frame(float dt)
    {
        BeginFrame(dt);
        ParticleSystem::EndUpdateAll();
    }
    // The bounds' depth along the particle's flight (+z).
    float Depth() const
    {
        const AABB bounds = m_System->CalculateWorldBounds();
        return bounds.GetMax().z - bounds.GetMin().z;
    }

    bool m_OwnJobs = false;
    std::unique_ptr<ScopedParticleTime> m_Clock;
};

TEST_F(ParticleRendererUpdateCallsTest, SettingsSetDuringTheJobsBoundTheParticlesFromTheNextUpdate)
{
    // One particle of size 0.5 flying along +z at 2 units a second.
    InitialModule& initial = m_System->GetInitialModule();
    initial.startSpeed.SetConstant(2.0F);
    initial.startSize.SetConstant(0.5F);
    initial.startLifetime.SetConstant(10.0F);
    initial.gravityModifier.SetConstant(0.0F);
    m_System->GetEmissionModule().data.rateOverTime.SetConstant(0.0F);
    m_System->GetShapeModule().enabled = false;
    m_Renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    m_Renderer->GetDataForWrite().lengthScale = 2.0F;
    m_Renderer->GetDataForWrite().velocityScale = 0.0F;
    m_System->Play();
    m_System->Emit(1);
    Frame(0.05F);
    ASSERT_EQ(1u, m_System->GetParticleCount());
    const float billboard = Depth();

    int stretch = kParticleRenderStretch;
    float ten = 10.0F, one = 1.0F;
    const struct
    {
        const char* setter;
        void* value;
        float reach; // how far behind the particle the bounds reach from the next update on
    } rows[] = {
        {"set_renderMode", &stretch, 2.0F * 0.5F},
        {"set_lengthScale", &ten, 10.0F * 0.5F},
        {"set_velocityScale", &one, 10.0F * 0.5F + 2.0F * 1.0F}, // and the speed times the scale
    };
    float before = billboard;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.setter);
        BeginFrame(0.05F);
        ASSERT_TRUE(gParticleSystemManager->jobsInFlight);
        EXPECT_EQ("", Call(row.setter, m_RendererWrapper, {row.value}).exception);
        EXPECT_TRUE(gParticleSystemManager->jobsInFlight) << "the renderer's calls do not wait";
        ParticleSystem::EndUpdateAll();
        EXPECT_NEAR(before, Depth(), 1e-4F) << "the running update took the settings before the call";
        Frame(0.05F);
        EXPECT_NEAR(row.reach, Depth() - billboard, 0.05F) << Depth() << " against " << billboard;
        before = Depth();
    }
}
} // namespace
