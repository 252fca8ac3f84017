// Delta-packing the state of 1,000 transforms (position and rotation, seven floats each) against
// the previous state record, as a reliable view sends it, beside a memcpy of the same floats. Every
// other transform has moved, so half the values travel and half are one marker bit. Before
// anything is timed, the packed stream is read back against the same previous record and must give
// every value (within the tolerance) and the same new record.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"

namespace
{
const int kTransforms = 1000;
const float kTolerance = 0.001f;

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
};

std::vector<Pose> Poses(float offset)
{
    std::vector<Pose> poses(kTransforms);
    for (int i = 0; i < kTransforms; ++i)
    {
        const float moved = (i % 2 == 0) ? offset : 0.0f;
        poses[size_t(i)].position = Vector3f(float(i) + moved, float(i) * 0.5f, -float(i) + moved);
        poses[size_t(i)].rotation = Quaternionf(0.0f, std::sin(float(i) + moved), 0.0f, std::cos(float(i) + moved));
    }
    return poses;
}

void Pack(BitstreamPacker& packer, std::vector<Pose>& poses)
{
    for (Pose& pose : poses)
    {
        packer.Serialize(pose.position, kTolerance);
        packer.Serialize(pose.rotation, kTolerance);
    }
}

// The previous record: what the first packing of the unmoved poses left.
std::vector<uint8_t> PreviousRecord()
{
    std::vector<Pose> poses = Poses(0.0f);
    std::vector<uint8_t> stream, record;
    BitstreamPacker out(stream, &record, nullptr, 0);
    Pack(out, poses);
    return record;
}

bool Close(float a, float b)
{
    return std::fabs(a - b) <= kTolerance;
}

bool RoundTripHolds()
{
    const std::vector<uint8_t> previous = PreviousRecord();
    std::vector<Pose> moved = Poses(0.25f);
    const std::vector<Pose> expected = moved;
    std::vector<uint8_t> stream, written, read;
    {
        BitstreamPacker out(stream, &written, previous.data(), previous.size());
        Pack(out, moved);
    }
    std::vector<Pose> back(kTransforms);
    BitstreamPacker in(stream.data(), stream.size(), &read, previous.data(), previous.size());
    Pack(in, back);
    if (in.HasReadPastEnd() || read != written)
        return false;
    for (int i = 0; i < kTransforms; ++i)
    {
        const Pose& a = expected[size_t(i)];
        const Pose& b = back[size_t(i)];
        if (!Close(a.position.x, b.position.x) || !Close(a.position.y, b.position.y) ||
            !Close(a.position.z, b.position.z) || !Close(a.rotation.x, b.rotation.x) ||
            !Close(a.rotation.y, b.rotation.y) || !Close(a.rotation.z, b.rotation.z) ||
            !Close(a.rotation.w, b.rotation.w))
            return false;
    }
    return true;
}

void BM_NetworkStatePack_Delta(benchmark::State& state)
{
    const std::vector<uint8_t> previous = PreviousRecord();
    std::vector<Pose> moved = Poses(0.25f);
    std::vector<uint8_t> stream, record;
    stream.reserve(64 << 10);
    record.reserve(previous.size());
    for (auto _ : state)
    {
        stream.clear();
        record.clear();
        BitstreamPacker out(stream, &record, previous.data(), previous.size());
        Pack(out, moved);
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransforms * int64_t(sizeof(float)) * 7);
}

void BM_NetworkStatePack_Memcpy(benchmark::State& state)
{
    const std::vector<Pose> moved = Poses(0.25f);
    std::vector<float> floats(size_t(kTransforms) * 7);
    for (auto _ : state)
    {
        float* at = floats.data();
        for (const Pose& pose : moved)
        {
            memcpy(at, &pose.position, sizeof(float) * 3);
            memcpy(at + 3, &pose.rotation, sizeof(float) * 4);
            at += 7;
        }
        benchmark::DoNotOptimize(floats.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransforms * int64_t(sizeof(float)) * 7);
}
} // namespace

int main(int argc, char** argv)
{
    if (!RoundTripHolds())
    {
        fprintf(stderr, "NetworkStatePack: the delta-packed transforms did not read back\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

BENCHMARK(BM_NetworkStatePack_Delta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworkStatePack_Memcpy)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_NetworkStatePack_Delta", "BM_NetworkStatePack_Memcpy", "<=5");
