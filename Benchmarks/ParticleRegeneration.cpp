// 100,000 particles of a closed-form system rebuilt from the 1,000 emission records that twenty
// seconds of 100-particle steps left (one update of a fiftieth of a millisecond: the records age by
// that and the particles are drawn again from them), beside a twin that steps the same 100,000
// particles from their births through the same 1,000 steps. Before anything is timed both must hold
// the same number of particles, of the same ages, each where its age and speed put it.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"
#include "Benchmarks/QuietLoopingParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const float kStep = 0.02F;
const int kChunks = 10;          // updates of 2 s: each steps 100 times of kStep
const float kRate = 5000.0F;     // 100 particles a step
const float kSpeed = 3.0F;
const size_t kRecorded = 100000; // 1,000 steps of 100
const float kRebuildDt = 0.00002F;

ParticleSystem& MakeSystem(const char* name)
{
    // A life longer than the run, and short enough that a step's share of it stays well above what
    // a float age percentage loses over a thousand additions.
    return MakeQuietLoopingSystem(name, {100.0F, 4321, int(2 * kRecorded), 25.0F, kSpeed, kRate});
}

// From a restart through twenty seconds of fixed-length steps, in closed form or stepped.
void RunFromBirth(ParticleSystem& system, uint32_t flags)
{
    system.Stop(kStopEmittingAndClear);
    system.Play();
    for (int i = 0; i < kChunks; ++i)
        ParticleSystem::Update(system, kStep * 100.0F, flags, 0);
}

// Each particle's age in seconds, where it stands along its start direction set against where its
// age puts it, sorted by age.
std::vector<std::pair<float, float>> AgesAndOffsets(const ParticleSystem& system)
{
    const ParticleSystemParticles& p = system.GetParticles();
    std::vector<std::pair<float, float>> out;
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
    {
        const float age = p.Float(kParticleAgePercent)[i] * 0.01F / p.Float(kParticleInvStartLifetime)[i];
        out.emplace_back(age, p.Float(kParticlePositionZ)[i] - kSpeed * age);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct Scene
{
    ParticleSystem* closedForm;
    ParticleSystem* stepped;
};

Scene* MakeScene()
{
    static Scene* scene = []() -> Scene*
    {
        if (!StartHeadlessEngine())
            return nullptr;
        SetIsWorldPlaying(true);
        GetTimeManager().SetMaximumParticleDeltaTime(kStep);
        Scene made{&MakeSystem("Closed form"), &MakeSystem("Stepped")};
        if (!ParticleSystem::CheckSupportsProcedural(*made.closedForm))
            return nullptr;
        RunFromBirth(*made.closedForm, ParticleSystem::kUpdateProcedural);
        RunFromBirth(*made.stepped, 0);
        // From here on the rebuilds only age the records: nothing more is emitted.
        made.closedForm->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
        ParticleSystem::Update(*made.closedForm, kRebuildDt, ParticleSystem::kUpdateProcedural, 0);
        const auto a = AgesAndOffsets(*made.closedForm), b = AgesAndOffsets(*made.stepped);
        if (a.size() < kRecorded * 99 / 100 || a.size() != b.size())
            return nullptr;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (std::fabs(a[i].first - kRebuildDt - b[i].first) > 1e-4F)
                return nullptr;
            // The stepped positions carry what a thousand float additions lose.
            if (std::fabs(a[i].second) > 1e-4F || std::fabs(b[i].second) > 2e-3F)
                return nullptr;
        }
        return new Scene(made);
    }();
    return scene;
}

void BM_ParticleRegenerateFromRecords(benchmark::State& run)
{
    Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        run.SkipWithError("the rebuild and the steps did not give the same particles");
        return;
    }
    ParticleSystem& system = *scene->closedForm;
    for (auto _ : run)
    {
        ParticleSystem::Update(system, kRebuildDt, ParticleSystem::kUpdateProcedural, 0);
        benchmark::DoNotOptimize(system.GetParticles().Float(kParticlePositionZ));
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(system.GetParticleCount()));
}
BENCHMARK(BM_ParticleRegenerateFromRecords)->Unit(benchmark::kMillisecond);

void BM_ParticleStepFromBirth(benchmark::State& run)
{
    Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        run.SkipWithError("the rebuild and the steps did not give the same particles");
        return;
    }
    ParticleSystem& system = *scene->stepped;
    for (auto _ : run)
    {
        RunFromBirth(system, 0);
        benchmark::DoNotOptimize(system.GetParticles().Float(kParticlePositionZ));
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(system.GetParticleCount()));
}
BENCHMARK(BM_ParticleStepFromBirth)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ParticleRegenerateFromRecords", "BM_ParticleStepFromBirth", "<=0.2");
