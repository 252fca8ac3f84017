// The snapshot of a 32-machine controller memory (32 layers, two motion sets a machine, 24
// parameters) as one relocatable block, beside memcpy of the same image into a buffer of its size.
// The live memory is its own image, as the controller playable holds it: the snapshot copies it and
// sets its two flags; the copy moves the finished bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <vector>

#include "Runtime/Animation/Velkran/ControllerMemory.h"

namespace
{
const int kMachines = 32;

struct SnapshotSource
{
    std::vector<velkran::statemachine::StateMachineMemory> machines;
    std::vector<float> motionSetWeights = std::vector<float>(2 * kMachines); // the machines'
    std::vector<float> weights;
    velkran::ValueArray values;
    SnapshotSource()
    {
        for (int i = 0; i < kMachines; ++i)
        {
            velkran::statemachine::StateMachineMemory memory;
            float* sets = &motionSetWeights[2 * size_t(i)];
            sets[0] = 1.0f;
            sets[1] = 0.5f;
            memory.m_MotionSetAutoWeightArray.m_Data.Set(sets);
            memory.m_MotionSetAutoWeightArray.m_Count = 2;
            memory.m_CurrentStateIndex = uint32_t(i % 7);
            memory.m_CurrentStatePreviousTime = 0.01f * float(i);
            memory.m_InTransition = i % 3 == 0;
            machines.push_back(memory);
            weights.push_back(i == 0 ? 1.0f : 0.5f);
        }
        values.m_FloatValues.assign(12, 0.25f);
        values.m_IntValues.assign(4, 3);
        values.m_BoolValues.assign(8, 1);
        if (!velkran::animation::WriteControllerMemoryBlob(
                velkran::animation::ControllerMemoryState{machines, weights, &values, 2, false}, live))
            live.clear();
    }
    // The live memory as the controller playable holds it: its own image.
    BlobWrite::container live{kMemTempAlloc};
    velkran::animation::ControllerMemoryState State() const
    {
        velkran::animation::ControllerMemoryState state;
        state.m_FirstEval = 2;
        state.m_Image = reinterpret_cast<const velkran::animation::ControllerMemory*>(live.data());
        state.m_ImageSize = live.size();
        return state;
    }
};

void BM_ControllerSnapshot_Engine(benchmark::State& state)
{
    const SnapshotSource source;
    if (source.live.size() == 0)
        state.SkipWithError("no memory for the live image");
    BlobWrite::container blob(kMemTempAlloc);
    for (auto _ : state)
    {
        velkran::animation::WriteControllerMemoryBlob(source.State(), blob);
        benchmark::DoNotOptimize(blob.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_ControllerSnapshot_Engine);

void BM_ControllerSnapshot_Memcpy(benchmark::State& state)
{
    const SnapshotSource source;
    BlobWrite::container image(kMemTempAlloc);
    if (!velkran::animation::WriteControllerMemoryBlob(source.State(), image))
        state.SkipWithError("no memory for the image");
    std::vector<uint8_t> copy(image.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ControllerSnapshot_Memcpy);

BENCHMARK_COMPARE("BM_ControllerSnapshot_Engine", "BM_ControllerSnapshot_Memcpy", "<=2.0");
} // namespace
