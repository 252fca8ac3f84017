// Frame pacing: TimeManager::Sync at 60, 144 and 1000 Hz beside clock_nanosleep with an absolute
// deadline advanced by one period. Each run paces at least 240 frames (one second's worth at high
// rates, so the 99th percentile rests on more than a few frames) and reports the 99th percentile of
// the period error (microseconds), the mean period, the frames more than a fifth late or early and
// the CPU time spent per frame. Run with repetitions and random interleaving so that both sides
// meet the same machine noise. Before the
// numbers count, both sides must keep the cadence: a mean period more than a quarter off the target
// fails the run.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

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
int FramesAt(double rate)
{
    return rate > 240 ? int(rate) : 240;
}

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

double MeanPeriod(const std::vector<double>& periods)
{
    double sum = 0;
    for (double p : periods)
        sum += p;
    return sum / double(periods.size());
}

// False (and the run marked failed) when the side did not keep the cadence it was asked for.
bool KeptCadence(benchmark::State& state, const std::vector<double>& periods, double target)
{
    const double mean = MeanPeriod(periods);
    state.counters["mean_period_us"] = mean * 1e6;
    // Frames more than a fifth off the period: a late frame and the catching up after it.
    int late = 0, early = 0;
    for (double p : periods)
    {
        late += p > 1.2 * target ? 1 : 0;
        early += p < 0.8 * target ? 1 : 0;
    }
    state.counters["late_frames"] = late;
    state.counters["early_frames"] = early;
    if (std::fabs(mean - target) > 0.25 * target)
    {
        state.SkipWithError("the mean period is off the target cadence");
        return false;
    }
    return true;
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
        const int frames = FramesAt(rate);
        for (int i = 0; i < frames; ++i)
        {
            Work();
            time->Sync(rate, false);
            const double now = GetTimeSinceStartup();
            periods.push_back(now - last);
            last = now;
        }
        cpu = (ProcessCpuSeconds() - cpuStart) / frames * 1e6;
        if (!KeptCadence(state, periods, PeriodOf(rate)))
            break;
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
        const int frames = FramesAt(double(state.range(0)));
        for (int i = 0; i < frames; ++i)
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
        cpu = (ProcessCpuSeconds() - cpuStart) / frames * 1e6;
        if (!KeptCadence(state, periods, period))
            break;
        p99 = P99Error(periods, period);
    }
    state.counters["p99_error_us"] = p99;
    state.counters["cpu_us_per_frame"] = cpu;
}

BENCHMARK(BM_Sync)->Arg(60)->Arg(144)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockNanosleep)->Arg(60)->Arg(144)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Both sleep to the same cadence: Sync's period error at or under the absolute deadline's.
BENCHMARK_COMPARE_COUNTER("BM_Sync", "BM_ClockNanosleep", "p99_error_us", "<=1.0");
// Both spend the frame's 50 us of work; Sync also reads the clock until the tick once its sleep
// ends, a few microseconds a frame: at most a fifth over the peer.
BENCHMARK_COMPARE_COUNTER("BM_Sync", "BM_ClockNanosleep", "cpu_us_per_frame", "<=1.2");
