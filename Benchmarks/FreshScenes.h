#pragma once
// Timing a scene's steps where making and destroying the scene stays outside the timing: each
// iteration makes a Scene (default-constructed), runs it for the steps, and destroys it.
#include <benchmark/benchmark.h>

#include <cstdint>

template<class Scene>
void TimeFreshScenes(benchmark::State& state, int steps)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Scene* scene = new Scene;
        state.ResumeTiming();
        scene->Run(steps);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * steps);
}
