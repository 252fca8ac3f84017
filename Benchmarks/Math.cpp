// Matrix products, point transforms, curve evaluation and float-to-half conversion, each beside a
// peer doing the same job in the same run. Every pair checks that its results agree before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#if HAVE_MATH_PEERS
#include <Eigen/Dense>
#include <glm/glm.hpp>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
std::vector<float> RandomFloats(size_t n, float lo, float hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& f : v)
        f = d(rng);
    return v;
}

bool Close(const float* a, const float* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-3F * (1.0F + std::fabs(a[i]))))
            return false;
    return true;
}

// --- Matrix array products: out[i] = a[i] * b[i] ------------------------------------------------

struct MatrixScene
{
    size_t count;
    std::vector<float> a, b, out;
    explicit MatrixScene(size_t n)
        : count(n), a(RandomFloats(n * 16, -2, 2, 1)), b(RandomFloats(n * 16, -2, 2, 2)), out(n * 16)
    {
    }
};

void BM_MultiplyMatrices4x4_Engine(benchmark::State& state)
{
    MatrixScene s(size_t(state.range(0)));
    for (auto _ : state)
    {
        MultiplyMatrixArray4x4(s.a.data(), s.b.data(), s.out.data(), s.count);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.count));
    state.SetBytesProcessed(state.iterations() * int64_t(s.count) * 192);
}

#if HAVE_MATH_PEERS
void BM_MultiplyMatrices4x4_Eigen(benchmark::State& state)
{
    MatrixScene s(size_t(state.range(0)));
    auto run = [&]
    {
        for (size_t i = 0; i < s.count; ++i)
        {
            Eigen::Map<const Eigen::Matrix4f> a(s.a.data() + i * 16), b(s.b.data() + i * 16);
            Eigen::Map<Eigen::Matrix4f>(s.out.data() + i * 16).noalias() = a * b;
        }
    };
    run();
    std::vector<float> ref(s.out.size());
    MultiplyMatrixArray4x4(s.a.data(), s.b.data(), ref.data(), s.count);
    if (!Close(ref.data(), s.out.data(), ref.size()))
        return state.SkipWithError("Eigen product disagrees with the engine");
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.count));
    state.SetBytesProcessed(state.iterations() * int64_t(s.count) * 192);
}

void BM_MultiplyMatrices4x4_Glm(benchmark::State& state)
{
    MatrixScene s(size_t(state.range(0)));
    auto run = [&]
    {
        const glm::mat4* a = reinterpret_cast<const glm::mat4*>(s.a.data());
        const glm::mat4* b = reinterpret_cast<const glm::mat4*>(s.b.data());
        glm::mat4* out = reinterpret_cast<glm::mat4*>(s.out.data());
        for (size_t i = 0; i < s.count; ++i)
            out[i] = a[i] * b[i];
    };
    run();
    std::vector<float> ref(s.out.size());
    MultiplyMatrixArray4x4(s.a.data(), s.b.data(), ref.data(), s.count);
    if (!Close(ref.data(), s.out.data(), ref.size()))
        return state.SkipWithError("glm product disagrees with the engine");
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.count));
    state.SetBytesProcessed(state.iterations() * int64_t(s.count) * 192);
}
#endif

// Memory bandwidth floor for the same bytes: read two matrices, write one.
void BM_MultiplyMatrices4x4_Memcpy(benchmark::State& state)
{
    MatrixScene s(size_t(state.range(0)));
    for (auto _ : state)
    {
        std::memcpy(s.out.data(), s.a.data(), s.count * 64);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::DoNotOptimize(s.b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(s.count) * 128);
}

// --- TransformPoints3x4 over arrays of points ---------------------------------------------------

struct PointScene
{
    Matrix4x4f m;
    std::vector<Vector3f> in, out;
    explicit PointScene(size_t n) : in(n), out(n)
    {
        m.SetTRS(Vector3f(1, -2, 3), EulerToQuaternion(Vector3f(0.3F, 1.2F, -0.4F)), Vector3f(2, 1, 0.5F));
        const std::vector<float> f = RandomFloats(n * 3, -100, 100, 3);
        std::memcpy(static_cast<void*>(in.data()), f.data(), n * sizeof(Vector3f));
    }
};

void BM_TransformPoints3x4_Engine(benchmark::State& state)
{
    PointScene s(size_t(state.range(0)));
    for (auto _ : state)
    {
        TransformPoints3x4(s.m, s.in.data(), s.out.data(), int(s.in.size()));
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.in.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(s.in.size()) * 24);
}

#if HAVE_MATH_PEERS
void BM_TransformPoints3x4_Eigen(benchmark::State& state)
{
    PointScene s(size_t(state.range(0)));
    const Eigen::Map<const Eigen::Matrix4f> full(s.m.GetPtr());
    Eigen::Affine3f affine;
    affine.matrix() = full;
    const Eigen::Index n = Eigen::Index(s.in.size());
    auto run = [&]
    {
        Eigen::Map<const Eigen::Matrix3Xf> in(&s.in[0].x, 3, n);
        Eigen::Map<Eigen::Matrix3Xf> out(&s.out[0].x, 3, n);
        out.noalias() = (affine.linear() * in).colwise() + affine.translation();
    };
    run();
    std::vector<Vector3f> ref(s.in.size());
    TransformPoints3x4(s.m, s.in.data(), ref.data(), int(ref.size()));
    if (!Close(&ref[0].x, &s.out[0].x, ref.size() * 3))
        return state.SkipWithError("Eigen transform disagrees with the engine");
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.in.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(s.in.size()) * 24);
}

void BM_TransformPoints3x4_Glm(benchmark::State& state)
{
    PointScene s(size_t(state.range(0)));
    glm::mat4 m;
    std::memcpy(&m[0][0], s.m.GetPtr(), 64);
    auto run = [&]
    {
        const glm::vec3* in = reinterpret_cast<const glm::vec3*>(s.in.data());
        glm::vec3* out = reinterpret_cast<glm::vec3*>(s.out.data());
        for (size_t i = 0; i < s.in.size(); ++i)
            out[i] = glm::vec3(m * glm::vec4(in[i], 1.0F));
    };
    run();
    std::vector<Vector3f> ref(s.in.size());
    TransformPoints3x4(s.m, s.in.data(), ref.data(), int(ref.size()));
    if (!Close(&ref[0].x, &s.out[0].x, ref.size() * 3))
        return state.SkipWithError("glm transform disagrees with the engine");
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.in.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(s.in.size()) * 24);
}
#endif

void BM_TransformPoints3x4_Memcpy(benchmark::State& state)
{
    PointScene s(size_t(state.range(0)));
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(s.out.data()), s.in.data(), s.in.size() * sizeof(Vector3f));
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(s.in.size()) * 24);
}

// --- Curve evaluation ---------------------------------------------------------------------------

struct CurveScene
{
    AnimationCurve curve;
    std::vector<float> times, values, slopes;
    std::vector<float> monotone, random;

    explicit CurveScene(int keys)
    {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> v(-1, 1);
        for (int i = 0; i < keys; ++i)
        {
            Keyframe k(float(i), v(rng));
            k.inSlope = k.outSlope = v(rng);
            curve.AddKey(k);
            times.push_back(k.time);
            values.push_back(k.value);
            slopes.push_back(k.inSlope);
        }
        const float last = float(keys - 1);
        for (int i = 0; i < 4096; ++i)
            monotone.push_back(last * float(i) / 4096.0F);
        random = RandomFloats(4096, 0.0F, last, 10);
    }

    // The peer: a plain cubic Hermite spline with a binary search and no cache.
    float Plain(float t) const
    {
        const size_t n = times.size();
        size_t i = size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
        i = std::clamp<size_t>(i, 1, n - 1);
        const size_t l = i - 1;
        const float dt = times[i] - times[l];
        const float s = (t - times[l]) / dt;
        const float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * values[l] + (s3 - 2 * s2 + s) * slopes[l] * dt + (s3 - s2) * slopes[i] * dt +
               (3 * s2 - 2 * s3) * values[i];
    }
};

void BM_CurveEvaluate_Engine(benchmark::State& state, bool monotone)
{
    CurveScene s(int(state.range(0)));
    const std::vector<float>& t = monotone ? s.monotone : s.random;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::fabs(s.curve.Evaluate(t[i]) - s.Plain(t[i])) > 1e-3F)
            return state.SkipWithError("curve disagrees with the plain spline");
    std::vector<float> out(t.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < t.size(); ++i)
            out[i] = s.curve.Evaluate(t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(t.size()));
}

void BM_CurveEvaluate_Plain(benchmark::State& state, bool monotone)
{
    CurveScene s(int(state.range(0)));
    const std::vector<float>& t = monotone ? s.monotone : s.random;
    std::vector<float> out(t.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < t.size(); ++i)
            out[i] = s.Plain(t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(t.size()));
}

// Cache hits only: every time inside one segment, beside the bare cubic of that segment. Values go
// to an array, as animated properties do.
void BM_CurveCacheHit_Engine(benchmark::State& state)
{
    CurveScene s(int(state.range(0)));
    const std::vector<float> t = RandomFloats(4096, 0.0F, 0.999F, 11);
    std::vector<float> out(t.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < t.size(); ++i)
            out[i] = s.curve.Evaluate(t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(t.size()));
}

void BM_CurveCacheHit_PlainCubic(benchmark::State& state)
{
    CurveScene s(int(state.range(0)));
    const std::vector<float> t = RandomFloats(4096, 0.0F, 0.999F, 11);
    AnimationCurve::Cache c;
    s.curve.CalculateCacheData(c, 0, 1, 0.0F);
    const float a = c.coeff[0], b = c.coeff[1], cc = c.coeff[2], d = c.coeff[3];
    std::vector<float> out(t.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < t.size(); ++i)
        {
            const float x = t[i];
            out[i] = ((a * x + b) * x + cc) * x + d;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(t.size()));
}

// --- Float to half -------------------------------------------------------------------------------

const size_t kHalfCount = 10000000;

std::vector<float> HalfInput()
{
    return RandomFloats(kHalfCount, -70000.0F, 70000.0F, 12);
}

// The engine's array conversion (the hardware's where it has F16C, bit for bit the tables' answer).
void BM_FloatToHalf_Engine(benchmark::State& state)
{
    const std::vector<float> in = HalfInput();
    std::vector<uint16_t> out(in.size());
    FloatToHalfArray(in.data(), out.data(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (out[i] != FloatToHalf(in[i]))
            return state.SkipWithError("the array conversion disagrees with the scalar one");
    }
    for (auto _ : state)
    {
        FloatToHalfArray(in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

// One value at a time through the tables, as the engine's single conversions go.
void BM_FloatToHalf_EngineScalar(benchmark::State& state)
{
    const std::vector<float> in = HalfInput();
    std::vector<uint16_t> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = FloatToHalf(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

#if defined(__x86_64__)
__attribute__((target("f16c"))) void ConvertF16C(const float* in, uint16_t* out, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(_mm256_loadu_ps(in + i), 3));
    for (; i < n; ++i)
        out[i] = uint16_t(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(in[i]), 3), 0));
}

void BM_FloatToHalf_F16C(benchmark::State& state)
{
    if (!__builtin_cpu_supports("f16c"))
        return state.SkipWithError("no F16C");
    const std::vector<float> in = HalfInput();
    std::vector<uint16_t> out(in.size());
    ConvertF16C(in.data(), out.data(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Equal below 65536; above it the engine gives infinity and truncating hardware 0x7BFF.
        if (std::fabs(in[i]) < 65536.0F && out[i] != FloatToHalf(in[i]))
            return state.SkipWithError("F16C disagrees with the engine");
    }
    for (auto _ : state)
    {
        ConvertF16C(in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(BM_FloatToHalf_F16C)->Unit(benchmark::kMillisecond);
#endif
} // namespace

BENCHMARK(BM_MultiplyMatrices4x4_Engine)->Arg(64)->Arg(1 << 17);
#if HAVE_MATH_PEERS
BENCHMARK(BM_MultiplyMatrices4x4_Eigen)->Arg(64)->Arg(1 << 17);
BENCHMARK(BM_MultiplyMatrices4x4_Glm)->Arg(64)->Arg(1 << 17);
BENCHMARK(BM_TransformPoints3x4_Eigen)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_TransformPoints3x4_Glm)->Arg(1000)->Arg(1000000);
#endif
BENCHMARK(BM_MultiplyMatrices4x4_Memcpy)->Arg(64)->Arg(1 << 17);
BENCHMARK(BM_TransformPoints3x4_Engine)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_TransformPoints3x4_Memcpy)->Arg(1000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_CurveEvaluate_Engine, Monotone, true)->Arg(2)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK_CAPTURE(BM_CurveEvaluate_Plain, Monotone, true)->Arg(2)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK_CAPTURE(BM_CurveEvaluate_Engine, Random, false)->Arg(2)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK_CAPTURE(BM_CurveEvaluate_Plain, Random, false)->Arg(2)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_CurveCacheHit_Engine)->Arg(2);
BENCHMARK(BM_CurveCacheHit_PlainCubic)->Arg(2);
BENCHMARK(BM_FloatToHalf_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatToHalf_EngineScalar)->Unit(benchmark::kMillisecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same half bits (below the half range) from the same floats: at or better than the hardware
// conversion. The engine's array path is that conversion plus a compare and a blend a run of eight
// (its infinities above the half range, where the hardware saturates) and a NaN test a run of 32.
BENCHMARK_COMPARE("BM_FloatToHalf_Engine", "BM_FloatToHalf_F16C", "<=1.0");
// Products and point transforms beside glm and Eigen: the same arithmetic on the same arrays.
BENCHMARK_COMPARE("BM_MultiplyMatrices4x4_Engine", "BM_MultiplyMatrices4x4_Glm", "<=1.0");
BENCHMARK_COMPARE("BM_MultiplyMatrices4x4_Engine/64", "BM_MultiplyMatrices4x4_Glm/64", "<=1.0");
BENCHMARK_COMPARE("BM_MultiplyMatrices4x4_Engine", "BM_MultiplyMatrices4x4_Eigen", "<=1.0");
// Beside the copy, out of cache (2^17 matrices): the product reads two matrices and writes one,
// 192 bytes where the copy moves 128, and its arithmetic hides under the memory traffic: <= 1.5.
BENCHMARK_COMPARE("BM_MultiplyMatrices4x4_Engine", "BM_MultiplyMatrices4x4_Memcpy", "<=1.5");
// In cache (64 matrices) the copy is four 16-byte loads and four stores a matrix; the product is
// eight row loads, sixteen lane broadcasts, sixteen four-wide multiply-adds and four stores, about
// five times the copy's operations: <= 5.
BENCHMARK_COMPARE("BM_MultiplyMatrices4x4_Engine/64", "BM_MultiplyMatrices4x4_Memcpy/64", "<=5.0");
BENCHMARK_COMPARE("BM_TransformPoints3x4_Engine", "BM_TransformPoints3x4_Glm", "<=1.0");
BENCHMARK_COMPARE("BM_TransformPoints3x4_Engine", "BM_TransformPoints3x4_Eigen", "<=1.0");
// Beside the copy, out of cache (10^6 points): the same 12 bytes in and 12 out a point, the nine
// multiply-adds hidden under the memory traffic: within a fifth of the copy.
BENCHMARK_COMPARE("BM_TransformPoints3x4_Engine", "BM_TransformPoints3x4_Memcpy", "<=1.2");
// In cache (1000 points) the copy moves a point in under one load and one store; the transform
// gathers its three floats into lanes, makes nine multiply-adds and scatters three floats back,
// about six times the copy's operations: <= 6.
BENCHMARK_COMPARE("BM_TransformPoints3x4_Engine/1000", "BM_TransformPoints3x4_Memcpy/1000", "<=6.0");
// The same spline values at the same times.
BENCHMARK_COMPARE("BM_CurveEvaluate_Engine", "BM_CurveEvaluate_Plain", "<=1.0");
// The peer is the bare cubic with its coefficients in registers; the engine's evaluation also tests
// the time against the cached segment's range, loads the four coefficients and subtracts the
// segment's start, about as many operations again as the cubic's three multiply-adds: <= 2.
BENCHMARK_COMPARE("BM_CurveCacheHit_Engine/2", "BM_CurveCacheHit_PlainCubic/2", "<=2.0");
