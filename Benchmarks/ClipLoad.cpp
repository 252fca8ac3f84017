// The streamed read of a stored clip of 300 curves and 40,000 keys (100 rotation curves of 134
// keys, 100 position and 100 scale curves of 133), from 1 MiB memory blocks, beside memcpy of the
// same key bytes, curve by curve. Before anything is timed the read clip is checked to hold every
// curve's path and keys byte for byte.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/StoredObjectStreams.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
// Builds one clip in memory, stores it to bytes, and times reading those bytes back into a second
// clip against plain copies of the first clip's key arrays. The scene is built once, on the first
// GetScene call, and both timed runs and the check in main share it. That call produces clip
// objects, so main sets up the runtime and the class types first. Both runs report throughput over
// the same count of key bytes, which makes their figures comparable.
const size_t kBlockSize = 1 << 20;
const int kCurvesPerKind = 100;

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Key values depend on both the curve and the key number, so within one kind a curve or key read
// into the wrong place shows up in SameKeys. The counts 134 and 133 are repeated in GetScene's
// keyBytes and must change together with it.
AnimationClip* MakeSource()
{
    AnimationClip* clip = NewClip();
    for (int c = 0; c < kCurvesPerKind; ++c)
    {
        AnimationClip::QuaternionCurve rotation;
        rotation.path = "Root/Spine/Bone" + std::to_string(c);
        for (int k = 0; k < 134; ++k)
        {
            // The quaternion (0, sin a, 0, cos a) has unit length for any a. Curve 2, key 3 gets a
            // = 0.05.
            const float angle = 0.01f * float(k + c);
            rotation.curve.AddKey(
                KeyframeTpl<Quaternionf>(float(k) / 30.0f, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle))));
        }
        clip->GetRotationCurves().push_back(rotation);
        AnimationClip::Vector3Curve vector;
        vector.path = rotation.path;
        for (int k = 0; k < 133; ++k)
            vector.curve.AddKey(KeyframeTpl<Vector3f>(float(k) / 30.0f, Vector3f(float(k), float(c), 0.5f)));
        // Position and scale each get their own copy of the same curve, under the path of the
        // rotation curve.
        clip->GetPositionCurves().push_back(vector);
        clip->GetScaleCurves().push_back(vector);
    }
    return clip;
}

std::vector<uint8_t> Write(AnimationClip& object)
{
    return WriteStoredObject(object, kBlockSize);
}

bool Read(AnimationClip& object, const std::vector<uint8_t>& bytes, BlockedBytes& blocks)
{
    return ReadStoredObject(object, bytes.size(), blocks);
}

// Keys are compared as raw bytes, not as floats, so 0.0 and -0.0 count as different. The size
// tests come first because memcmp reads x.size() keys from both arrays.
template<class Curve>
bool SameKeys(const std::vector<Curve>& a, const std::vector<Curve>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i].curve.GetKeys();
        const auto& y = b[i].curve.GetKeys();
        if (a[i].path != b[i].path || x.size() != y.size() || memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) != 0)
            return false;
    }
    return true;
}

// The peer: every curve's keys copied as they lie in memory.
template<class Curve>
uint8_t* CopyKeys(const std::vector<Curve>& curves, uint8_t* destination)
{
    for (const Curve& curve : curves)
    {
        const size_t size = curve.curve.GetKeys().size() * sizeof(curve.curve.GetKeys()[0]);
        memcpy(destination, curve.curve.GetKeys().data(), size);
        destination += size;
    }
    return destination;
}

struct Scene
{
    AnimationClip* source = nullptr;
    AnimationClip* target = nullptr;
    std::vector<uint8_t> bytes;
    std::unique_ptr<BlockedBytes> blocks;
    size_t keyBytes = 0;
};

Scene& GetScene()
{
    // The scene is allocated once and never deleted, so its clips are not destroyed during static
    // destruction at exit.
    static Scene* scene = []
    {
        Scene* s = new Scene();
        s->source = MakeSource();
        s->bytes = Write(*s->source);
        // The blocks are cut at the same size that Write used for storing.
        s->blocks = std::make_unique<BlockedBytes>(s->bytes, kBlockSize);
        s->target = NewClip();
        // 100 * 134 = 13,400 rotation keys and 100 * 2 * 133 = 26,600 vector keys. This also sizes
        // the memcpy run's buffer, so a count below MakeSource's would let CopyKeys write past its
        // end.
        s->keyBytes =
            size_t(kCurvesPerKind) * (134 * sizeof(KeyframeTpl<Quaternionf>) + 2 * 133 * sizeof(KeyframeTpl<Vector3f>));
        return s;
    }();
    return *scene;
}

void BM_ClipRead_Streamed(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // Each iteration reads into the same target, so from the second read on it already holds
        // the curves of the one before. The result is not tested here because main's check covers
        // it.
        Read(*scene.target, scene.bytes, *scene.blocks);
        benchmark::DoNotOptimize(scene.target->GetRotationCurves().data());
        benchmark::ClobberMemory();
    }
    // Counts the key bytes, not the larger subject of paths and other stored data, to match the
    // memcpy run.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.keyBytes));
}
BENCHMARK(BM_ClipRead_Streamed)->Unit(benchmark::kMicrosecond);

void BM_ClipRead_Memcpy(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Allocated and zeroed before the loop, so the timing holds only the copies.
    std::vector<uint8_t> destination(scene.keyBytes);
    for (auto _ : state)
    {
        uint8_t* at = CopyKeys(scene.source->GetRotationCurves(), destination.data());
        at = CopyKeys(scene.source->GetPositionCurves(), at);
        CopyKeys(scene.source->GetScaleCurves(), at);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.keyBytes));
}
BENCHMARK(BM_ClipRead_Memcpy)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    TypeManager::Get().CallInitializeTypes();
    const auto readBackWhole = []
    {
        Scene& scene = GetScene();
        // The && chain compares curves only after a read that reported success.
        return Read(*scene.target, scene.bytes, *scene.blocks) &&
               SameKeys(scene.source->GetRotationCurves(), scene.target->GetRotationCurves()) &&
               SameKeys(scene.source->GetPositionCurves(), scene.target->GetPositionCurves()) &&
               SameKeys(scene.source->GetScaleCurves(), scene.target->GetScaleCurves());
    };
    return RunCheckedBenchmarks(argc, argv,
                                {{readBackWhole, "ClipLoad: the clip read back differs from the one written"}});
}

// The two names must match the registered benchmark functions. The aim is a streamed read of at
// most 1.2 times the memcpy run.
BENCHMARK_COMPARE("BM_ClipRead_Streamed", "BM_ClipRead_Memcpy", "<=1.2");
