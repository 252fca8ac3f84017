// One update of a particle system of 100,000 particles (gravity into the velocities, the module
// velocities cleared, every particle aged and moved, none dying, the bounds taken) beside memcpy of
// the ten streams the step writes, the bytes it must move at least. The step's result is checked
// first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const size_t kParticles = 100000;
const float kStep = 0.02F;
// The streams the step writes: velocities, module velocities, ages and positions.
const int kWrittenStreams = 10;

struct Scene
{
    ParticleSystem* system = nullptr;
    std::vector<float> source, target;
};

// A playing system that emits nothing more, its particles at rest with a life of 1000 s.
Scene* MakeScene()
{
    static Scene* scene = []() -> Scene*
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return nullptr;
        MessageHandler::Get().ResolveCallbacks();
        CreateMissingGlobalGameManagers();
        SetIsWorldPlaying(true);
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
        system.Stop(kStopEmittingAndClear);
        system.GetShapeModule().enabled = false;
        system.GetEmissionModule().enabled = false;
        InitialModule& initial = system.GetInitialModule();
        initial.maxNumParticles = int(kParticles);
        initial.startLifetime.scalar = 1000.0F;
        initial.startSpeed.scalar = 0.0F;
        initial.gravityModifier.scalar = 1.0F;
        system.Play();
        system.Emit(int(kParticles));
        if (system.GetParticleCount() != kParticles)
            return nullptr;
        Scene* made = new Scene;
        made->system = &system;
        made->source.assign(kParticles * kWrittenStreams, 1.0F);
        made->target.assign(kParticles * kWrittenStreams, 0.0F);
        return made;
    }();
    return scene;
}

// One step of 0.02 s: every particle falls by g dt each step and has moved by its velocity.
bool CheckedStep(ParticleSystem& system)
{
    ParticleSystemParticles& p = system.GetParticles();
    const size_t last = kParticles - 1;
    const float y = p.Float(kParticlePositionY)[last], vy = p.Float(kParticleVelocityY)[last];
    const float age = p.Float(kParticleAgePercent)[last];
    ParticleSystem::Update(system, kStep, 0, 0);
    const float g = system.GetInitialModule().GetGravity().y;
    return system.GetParticleCount() == kParticles &&
           std::fabs(p.Float(kParticleVelocityY)[last] - (vy + g * kStep)) < 1e-4F &&
           std::fabs(p.Float(kParticlePositionY)[last] - (y + (vy + g * kStep) * kStep)) < 1e-4F &&
           std::fabs(p.Float(kParticleAgePercent)[last] - (age + kStep * 0.1F)) < 1e-4F;
}

void BM_ParticleUpdate(benchmark::State& run)
{
    Scene* scene = MakeScene();
    if (scene == nullptr || !CheckedStep(*scene->system))
    {
        run.SkipWithError("the particle step did not give the expected particles");
        return;
    }
    for (auto _ : run)
    {
        ParticleSystem::Update(*scene->system, kStep, 0, 0);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ParticleUpdate);

void BM_CopyTenStreams(benchmark::State& run)
{
    Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        run.SkipWithError("no scene");
        return;
    }
    for (auto _ : run)
    {
        memcpy(scene->target.data(), scene->source.data(), scene->source.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_CopyTenStreams);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ParticleUpdate", "BM_CopyTenStreams", "<=1.5");
