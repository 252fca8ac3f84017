// Five seconds of a system of 10,000 particles simulated from a restart: in closed form from its
// emission records (the system qualifies: local space, no module that needs a particle's history),
// beside the same system stepped through every fixed step (a rate over distance of 0.0001, which
// emits nothing from an emitter at rest, keeps it from qualifying). Both must give the same
// particles within 1e-4 before anything is timed: matched by age, since the closed form draws each
// record's start values in an order of its own (its seeds are other draws than the steps').
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"
#include "Benchmarks/QuietLoopingParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kParticles = 10000;
const float kCatchUp = 5.0F;
const uint32_t kRestart = ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep;

ParticleSystem* MakeSystem(const char* name, bool closedForm)
{
    // 2,000 a second for 5 s, none dying: 10,000 at the end.
    ParticleSystem& system =
        MakeQuietLoopingSystem(name, {10.0F, 1234, kParticles, 20.0F, 3.0F, float(kParticles) / kCatchUp});
    system.GetEmissionModule().data.rateOverDistance.scalar = closedForm ? 0.0F : 0.0001F;
    system.Play();
    if (ParticleSystem::CheckSupportsProcedural(system) != closedForm)
        return nullptr;
    return &system;
}

struct Particle
{
    float age, position[3];
};

std::vector<Particle> ByAge(const ParticleSystem& system)
{
    const ParticleSystemParticles& p = system.GetParticles();
    std::vector<Particle> out(system.GetParticleCount());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {p.Float(kParticleAgePercent)[i] / p.Float(kParticleInvStartLifetime)[i] * 0.01F,
                  {p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i], p.Float(kParticlePositionZ)[i]}};
    std::sort(out.begin(), out.end(), [](const Particle& a, const Particle& b) { return a.age < b.age; });
    return out;
}

struct Scene
{
    ParticleSystem* closedForm = nullptr;
    ParticleSystem* stepped = nullptr;
};

// Both systems, once their catch-ups were seen to agree.
Scene* MakeScene()
{
    static Scene* scene = []() -> Scene*
    {
        if (!StartHeadlessEngine())
            return nullptr;
        SetIsWorldPlaying(true);
        Scene made{MakeSystem("Closed form", true), MakeSystem("Stepped", false)};
        if (made.closedForm == nullptr || made.stepped == nullptr)
            return nullptr;
        made.closedForm->Simulate(kCatchUp, kRestart);
        made.stepped->Simulate(kCatchUp, kRestart);
        const std::vector<Particle> a = ByAge(*made.closedForm), b = ByAge(*made.stepped);
        if (a.size() < size_t(kParticles) * 99 / 100 || a.size() != b.size())
            return nullptr;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (std::fabs(a[i].age - b[i].age) > 1e-4F)
                return nullptr;
            for (int c = 0; c < 3; ++c)
                if (std::fabs(a[i].position[c] - b[i].position[c]) > 1e-4F)
                    return nullptr;
        }
        return new Scene(made);
    }();
    return scene;
}

void Run(benchmark::State& run, bool closedForm)
{
    Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        run.SkipWithError("the closed form and the steps did not give the same particles");
        return;
    }
    ParticleSystem& system = closedForm ? *scene->closedForm : *scene->stepped;
    for (auto _ : run)
    {
        system.Simulate(kCatchUp, kRestart);
        benchmark::DoNotOptimize(system.GetParticles().Float(kParticlePositionZ));
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(system.GetParticleCount()));
}

void BM_ParticleCatchUpClosedForm(benchmark::State& run)
{
    Run(run, true);
}
BENCHMARK(BM_ParticleCatchUpClosedForm)->Unit(benchmark::kMillisecond);

void BM_ParticleCatchUpStepped(benchmark::State& run)
{
    Run(run, false);
}
BENCHMARK(BM_ParticleCatchUpStepped)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ParticleCatchUpClosedForm", "BM_ParticleCatchUpStepped", "<=0.2");
