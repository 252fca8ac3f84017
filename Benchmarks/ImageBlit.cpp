// Image blits beside memcpy bandwidth: an equal-format 2048 x 2048 copy and an RGBA32 to ARGB32
// conversion of the same image, each checked against a plain byte copy or swap before it is
// timed; bilinear halving of that image and float to half conversion of 4M values stand alone
// until their peers (a bilinear scaler and a half library) are packaged for the build.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Image/Half.h"

namespace
{
constexpr int kSize = 2048;

const Image& Source()
{
    static Image* s_Image = []
    {
        Image* image = new Image(kSize, kSize, kTexFormatRGBA32);
        uint32_t x = 2463534242u;
        for (size_t i = 0; i < image->GetSize(); ++i)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            image->GetImageData()[i] = uint8_t(x);
        }
        return image;
    }();
    return *s_Image;
}

void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        std::fprintf(stderr, "%s disagrees with its peer\n", what);
        std::abort();
    }
}

void BM_CopyEqualFormat(benchmark::State& state)
{
    Image destination(kSize, kSize, kTexFormatRGBA32);
    destination.BlitImage(Source());
    Check(std::memcmp(destination.GetImageData(), Source().GetImageData(), Source().GetSize()) == 0, "copy");
    for (auto _ : state)
    {
        destination.BlitImage(Source());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Source().GetSize()));
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> destination(Source().GetSize());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), Source().GetImageData(), destination.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Source().GetSize()));
}

void BM_ConvertRGBA32ToARGB32(benchmark::State& state)
{
    Image destination(kSize, kSize, kTexFormatARGB32);
    destination.BlitImage(Source());
    const uint8_t* s = Source().GetImageData();
    const uint8_t* d = destination.GetImageData();
    bool agrees = true;
    for (size_t i = 0; i < Source().GetSize(); i += 4)
        agrees &= d[i] == s[i + 3] && d[i + 1] == s[i] && d[i + 2] == s[i + 1] && d[i + 3] == s[i + 2];
    Check(agrees, "RGBA32 to ARGB32");
    for (auto _ : state)
    {
        destination.BlitImage(Source());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Source().GetSize()));
}

void BM_BilinearHalving(benchmark::State& state)
{
    Image destination(kSize / 2, kSize / 2, kTexFormatRGBA32);
    for (auto _ : state)
    {
        destination.BlitImage(Source(), ImageReference::kBlitModeBilinear);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Source().GetSize()));
}

void BM_FloatToHalf(benchmark::State& state)
{
    std::vector<float> values(size_t(1) << 22);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * (1.0f / 65536.0f) - 32.0f;
    std::vector<uint16_t> halves(values.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < values.size(); ++i)
            halves[i] = half::FromFloat(values[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

BENCHMARK(BM_CopyEqualFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA32ToARGB32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearHalving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatToHalf)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_CopyEqualFormat", "BM_Memcpy", "");
BENCHMARK_COMPARE("BM_ConvertRGBA32ToARGB32", "BM_Memcpy", "");
