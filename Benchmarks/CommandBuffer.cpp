// Recording 100,000 global-float commands into a command buffer and walking them back, beside a
// memcpy of the same stream's bytes. The walk must give back every recorded value before anything
// is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <vector>

#include "Runtime/Renderers/RenderingCommandBuffer.h"

namespace
{
const int kCommands = 100000;

void Record(RenderingCommandBuffer& buffer)
{
    buffer.ClearCommands();
    for (int i = 0; i < kCommands; ++i)
        buffer.AddSetGlobalFloat(i, float(i));
}

// The sum of the recorded values and the number of commands met.
double Walk(const RenderingCommandBuffer& buffer, int& count)
{
    double sum = 0.0;
    int met = 0;
    size_t record = 0;
    RenderCommandType kind;
    RenderingCommandBuffer::CommandWalker walker(buffer);
    while (walker.Next(kind, record))
    {
        sum += double(buffer.RecordAt<RenderCommandRecords::SetGlobalFloat>(record).value);
        ++met;
    }
    count = met;
    return sum;
}

void BM_CommandBufferRecordAndWalk(benchmark::State& state)
{
    RenderingCommandBuffer buffer(kMemRenderer);
    Record(buffer);
    int count = 0;
    const double expected = double(kCommands - 1) * double(kCommands) / 2.0;
    if (Walk(buffer, count) != expected || count != kCommands || buffer.GetBufferSize() != size_t(kCommands) * 12)
    {
        state.SkipWithError("the walk does not give back what was recorded");
        return;
    }
    for (auto _ : state)
    {
        Record(buffer);
        benchmark::DoNotOptimize(Walk(buffer, count));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.GetBufferSize()));
}
BENCHMARK(BM_CommandBufferRecordAndWalk);

void BM_MemcpyStream(benchmark::State& state)
{
    const size_t bytes = size_t(kCommands) * 12;
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyStream);

BENCHMARK_COMPARE("BM_CommandBufferRecordAndWalk", "BM_MemcpyStream", ">=0.3");
} // namespace
