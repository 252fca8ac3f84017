// Frame pacing: TimeManager::Sync at 60, 144 and 1000 Hz beside clock_nanosleep with an absolute
// deadline advanced by one period. Each run paces 240 frames and reports the 99th percentile of the
// period error (microseconds) and the CPU time spent per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "Benchmarks/ObjectModelStartup.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
constexpr int kFrames = 240;

double Seconds(const timespec& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return Seconds(t);
}

// A frame's work: 50 microseconds of spinning. Sync does not pace a frame that starts within a
// microsecond of the last tick, so an empty frame would be paced only every other time.
void Work()
{
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    do
        clock_gettime(CLOCK_MONOTONIC, &now);
    while (Seconds(now) - Seconds(start) < 50e-6);
}

double P99Error(std::vector<double>& periods, double target)
{
    for (double& p : periods)
        p = std::fabs(p - target);
    std::sort(periods.begin(), periods.end());
    return periods[size_t(double(periods.size() - 1) * 0.99)] * 1e6;
}

// Sync's period is 1/rate - 0.0001 s; the peer is given the same period so both aim at one cadence.
double PeriodOf(double rate)
{
    return 1.0 / rate - 0.0001;
}

void BM_Sync(benchmark::State& state)
{
    const float rate = float(state.range(0));
    static const bool s_Started = (RegisterAndNumberAllClasses(), true);
    (void)s_Started;
    TimeManager* time =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    double p99 = 0, cpu = 0;
    for (auto _ : state)
    {
        std::vector<double> periods;
        time->Sync(rate, false);
        double last = GetTimeSinceStartup();
        const double cpuStart = ProcessCpuSeconds();
        for (int i = 0; i < kFrames; ++i)
        {
            Work();
            time->Sync(rate, false);
            const double now = GetTimeSinceStartup();
            periods.push_back(now - last);
            last = now;
        }
        cpu = (ProcessCpuSeconds() - cpuStart) / kFrames * 1e6;
        p99 = P99Error(periods, PeriodOf(rate));
    }
    state.counters["p99_error_us"] = p99;
    state.counters["cpu_us_per_frame"] = cpu;
    DestroySingleObject(time);
}

void BM_ClockNanosleep(benchmark::State& state)
{
    const double period = PeriodOf(double(state.range(0)));
    double p99 = 0, cpu = 0;
    for (auto _ : state)
    {
        std::vector<double> periods;
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        double last = Seconds(deadline);
        const double cpuStart = ProcessCpuSeconds();
        for (int i = 0; i < kFrames; ++i)
        {
            Work();
            long nanoseconds = deadline.tv_nsec + long(period * 1e9);
            deadline.tv_sec += nanoseconds / 1000000000L;
            deadline.tv_nsec = nanoseconds % 1000000000L;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            periods.push_back(Seconds(now) - last);
            last = Seconds(now);
        }
        cpu = (ProcessCpuSeconds() - cpuStart) / kFrames * 1e6;
        p99 = P99Error(periods, period);
    }
    state.counters["p99_error_us"] = p99;
    state.counters["cpu_us_per_frame"] = cpu;
}

BENCHMARK(BM_Sync)->Arg(60)->Arg(144)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockNanosleep)->Arg(60)->Arg(144)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
