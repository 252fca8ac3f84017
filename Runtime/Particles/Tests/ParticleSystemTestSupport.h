#pragma once
// Particle systems on game objects of their own, a job system, a playing world and frames of a
// chosen delta time run through the two particle stages of the player loop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/RuntimeStartup.h"

// A time manager of the test's own in the manager context, and a playing world, for its lifetime.
class ScopedParticleTime
{
public:
    ScopedParticleTime()
    {
        m_SavedTime = GetTimeManagerPtr();
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        SetIsWorldPlaying(true);
        m_SavedStep = TimeManager::GetFrameStep();
    }
    ~ScopedParticleTime()
    {
        ParticleSystem::SyncJobs(true);
        TimeManager::SetFrameStep(m_SavedStep);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetIsWorldPlaying(false);
    }
    ScopedParticleTime(const ScopedParticleTime&) = delete;
    ScopedParticleTime& operator=(const ScopedParticleTime&) = delete;
    TimeManager& Time() { return *m_Time; }

private:
    TimeManager* m_Time = nullptr;
    TimeManager* m_SavedTime = nullptr;
    double m_SavedStep = 0.0;
};

class ParticleFixture : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        // Systems that draw their seeds take them from the manager, which the clock seeds: a fixed
        // seed here keeps what a test sees the same from run to run.
        if (gParticleSystemManager != nullptr)
            gParticleSystemManager->random.SetSeed(20261231);
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_Clock = std::make_unique<ScopedParticleTime>();
        m_Time = &m_Clock->Time();
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        // Latest first: a system read from another's stored bytes names that one's game object,
        // which must outlive it.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_GameObjects.clear();
        m_Clock.reset();
        if (m_OwnJobs)
            DestroyJobSystem();
        RuntimeStartupTest::TearDown();
    }
    ParticleSystem& MakeSystem(const char* name = "Particles")
    {
        GameObject& go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_GameObjects.push_back(&go);
        return *go.QueryComponent<ParticleSystem>();
    }
    // A system that emits only what the test asks of it, at its origin along its z axis.
    ParticleSystem& MakeQuietSystem(const char* name = "Particles")
    {
        ParticleSystem& system = MakeSystem(name);
        system.Stop(kStopEmittingAndClear);
        system.GetShapeModule().enabled = false;
        system.GetEmissionModule().data.rateOverTime.scalar = 0.0F;
        system.GetReadOnlyStateForWrite().playOnAwake = false;
        return system;
    }
    // One frame of dt through the particle stages.
    static void Frame(float dt)
    {
        TimeManager::SetFrameStep(dt);
        GetTimeManager().Update();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
    // What run returns on job queues of 1, 2 and 8 workers, each made in place of the one before.
    // Only for a test whose fixture owns the job system.
    template<class Run>
    std::vector<uint64_t> OnOneTwoAndEightWorkers(Run run)
    {
        ParticleSystem::SyncJobs(true);
        std::vector<uint64_t> results;
        for (int workers : {1, 2, 8})
        {
            DestroyJobSystem();
            CreateJobQueue("Job", "Worker", workers);
            EXPECT_EQ(unsigned(workers), GetJobQueueThreadCount());
            results.push_back(run());
        }
        return results;
    }

    std::vector<GameObject*> m_GameObjects;
    bool m_OwnJobs = false;
    std::unique_ptr<ScopedParticleTime> m_Clock;
    TimeManager* m_Time = nullptr;
};

// Reads what stored was written as, through the safe reader over stored's own type tree.
template<class Module, class Stored>
bool SafeReadAs(Module& module, Stored& stored)
{
    TypeTree tree;
    GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    MemoryBlockSource source(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags)
        .InitRead(source.Cacher(), 0, bytes.size());
    reader.TransferRoot(module, Stored::GetTypeString());
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

// A curve setting of one value; one falling in a straight line from 1 at birth to 0 at death.
inline MinMaxCurve ConstantCurve(float value)
{
    MinMaxCurve curve;
    curve.SetConstant(value);
    return curve;
}
// A random value between two constants.
inline MinMaxCurve Between(float low, float high)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCTwoConstants;
    curve.scalar = 1.0F;
    Keyframe lowKey(0.0F, low), highKey(0.0F, high);
    curve.minCurve.Assign(&lowKey, &lowKey + 1);
    curve.maxCurve.Assign(&highKey, &highKey + 1);
    curve.RebuildOptimizedCurves();
    return curve;
}

// The n-th float draw (from 1) of a generator seeded with seed.
inline float NthDraw(uint32_t seed, int n)
{
    Rand random(seed);
    float value = 0.0F;
    for (int i = 0; i < n; ++i)
        value = random.GetFloat();
    return value;
}
inline MinMaxCurve FadingCurve()
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0F;
    Keyframe keys[2] = {Keyframe(0.0F, 1.0F), Keyframe(1.0F, 0.0F)};
    keys[0].outSlope = keys[0].inSlope = keys[1].inSlope = keys[1].outSlope = -1.0F;
    curve.maxCurve.Assign(keys, keys + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}
