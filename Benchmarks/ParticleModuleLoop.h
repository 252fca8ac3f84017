#pragma once
// A particle module's update timed beside a plain loop of the same arithmetic a particle at a time.
// The set-up holds the module with its read-only state, state and particles, the loop's three
// velocity streams plain[3] and the loop itself, Plain(), and says in Agree() whether the two give
// the same velocities (through ModuleVelocitiesAgree once its curves are as the timing needs). The
// program makes one set-up of a kind, on first use, for both of its benchmarks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Particles/ParticleSystemParticles.h"

// From zero velocities on both sides: the module's update over count particles, then the loop;
// true when every particle's three module velocities are the loop's within 1e-5.
template<class Setup>
bool ModuleVelocitiesAgree(Setup& setup, size_t count)
{
    for (int c = 0; c < 3; ++c)
    {
        memset(setup.particles.Float(kParticleModuleVelocityX + c), 0, count * sizeof(float));
        setup.plain[c].assign(count, 0.0F);
    }
    setup.module.Update(setup.ro, setup.state, setup.particles, 0, count);
    setup.Plain();
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < count; ++i)
            if (std::fabs(setup.particles.Float(kParticleModuleVelocityX + c)[i] - setup.plain[c][i]) > 1e-5F)
                return false;
    return true;
}

// The module's update over count particles, once the set-up has agreed with its loop.
template<class Setup>
void TimeModuleUpdate(benchmark::State& run, Setup& setup, size_t count)
{
    if (!setup.Agree())
        run.SkipWithError("the module and the plain loop disagree");
    for (auto _ : run)
    {
        setup.module.Update(setup.ro, setup.state, setup.particles, 0, count);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(count));
}

// The plain loop of the same arithmetic over the same particles.
template<class Setup>
void TimePlainLoop(benchmark::State& run, Setup& setup, size_t count)
{
    for (auto _ : run)
    {
        setup.Plain();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(count));
}

template<class Setup>
Setup& SharedModuleSetup()
{
    static Setup setup;
    return setup;
}

// Registers name, the module's update, and name_PlainLoop, the loop, over count particles of the
// program's set-up of the kind.
template<class Setup>
bool RegisterModuleAgainstLoop(const std::string& name, size_t count)
{
    benchmark::RegisterBenchmark(name.c_str(), [count](benchmark::State& run)
                                 { TimeModuleUpdate(run, SharedModuleSetup<Setup>(), count); });
    benchmark::RegisterBenchmark((name + "_PlainLoop").c_str(), [count](benchmark::State& run)
                                 { TimePlainLoop(run, SharedModuleSetup<Setup>(), count); });
    return true;
}
