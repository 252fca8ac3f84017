// Image blits beside their peers: an equal-format 2048 x 2048 copy and an RGBA32 to ARGB32
// conversion of the same image beside memcpy bandwidth, bilinear halving of that image beside
// pixman's bilinear scaling, and float to half conversion of 4M values beside Imath's half. Each
// answer is checked against the peer's before it is timed:
// - halving: within 1 per channel. Both sample each output at the centre of its 2 x 2 source
//   block with equal weights; the engine truncates after each direction ((a + b) >> 1, then the
//   same across rows), pixman weights with 7 bits and truncates once ((a + b + c + d) >> 2).
// - float to half: bit for bit, but at exact ties (normal or denormal results), where the engine
//   rounds away from zero and Imath to even (checked to be the case). Outside the benchmark's
//   values the two also differ by design on -0 and values too small for a half (the engine gives
//   +0, Imath a signed 0) and on NaNs whose payload lies below the half's mantissa (the engine
//   gives infinity, Imath keeps a NaN); both agree on infinities, overflow to infinity (65520 and
//   up) and denormal results away from ties.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/Peers/ImathHalfPeer.h"

#include <pixman.h>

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

// pixman's view of an image of four 8-bit channels: bilinear weighting treats every channel
// alike, so the channel order it is told does not matter.
pixman_image_t* PixmanImage(const ImageReference& image)
{
    return pixman_image_create_bits(PIXMAN_a8b8g8r8, image.GetWidth(), image.GetHeight(),
                                    reinterpret_cast<uint32_t*>(image.GetImageData()), image.GetRowBytes());
}

void PixmanHalve(const ImageReference& source, const ImageReference& destination)
{
    pixman_image_t* from = PixmanImage(source);
    pixman_image_t* to = PixmanImage(destination);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
    pixman_image_set_transform(from, &scale);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, destination.GetWidth(),
                             destination.GetHeight());
    pixman_image_unref(from);
    pixman_image_unref(to);
}

void BM_BilinearHalving(benchmark::State& state)
{
    Image destination(kSize / 2, kSize / 2, kTexFormatRGBA32);
    destination.BlitImage(Source(), ImageReference::kBlitModeBilinear);
    Image peer(kSize / 2, kSize / 2, kTexFormatRGBA32);
    PixmanHalve(Source(), peer);
    bool agrees = true;
    for (size_t i = 0; i < destination.GetSize(); ++i)
        agrees &= std::abs(int(destination.GetImageData()[i]) - int(peer.GetImageData()[i])) <= 1;
    Check(agrees, "bilinear halving");
    for (auto _ : state)
    {
        destination.BlitImage(Source(), ImageReference::kBlitModeBilinear);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Source().GetSize()));
}

void BM_PixmanBilinearHalving(benchmark::State& state)
{
    Image destination(kSize / 2, kSize / 2, kTexFormatRGBA32);
    for (auto _ : state)
    {
        PixmanHalve(Source(), destination);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Source().GetSize()));
}

const std::vector<float>& FloatValues()
{
    static const std::vector<float> s_Values = []
    {
        std::vector<float> values(size_t(1) << 22);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(i) * (1.0f / 65536.0f) - 32.0f;
        return values;
    }();
    return s_Values;
}

// Whether the engine's half of f matches Imath's: the same bits, or at an exact tie between two
// halves Imath's even one and the engine's the one further from zero.
bool HalvesAgree(float f, uint16_t engine, uint16_t imath)
{
    if (engine == imath)
        return true;
    if ((engine & 0x8000) != (imath & 0x8000) || (imath & 1) != 0 || (engine & 0x7FFF) != (imath & 0x7FFF) + 1)
        return false;
    const double nearer = double(peer::ImathHalfToFloat(imath));
    const double further = double(peer::ImathHalfToFloat(engine));
    return double(f) - nearer == further - double(f);
}

void BM_FloatToHalf(benchmark::State& state)
{
    const std::vector<float>& values = FloatValues();
    std::vector<uint16_t> halves(values.size());
    half::FromFloats(values.data(), halves.data(), values.size());
    std::vector<uint16_t> peerHalves(values.size());
    peer::ImathFloatsToHalves(values.data(), peerHalves.data(), values.size());
    bool agrees = true;
    for (size_t i = 0; i < values.size(); ++i)
        agrees &= HalvesAgree(values[i], halves[i], peerHalves[i]);
    Check(agrees, "float to half");
    for (auto _ : state)
    {
        half::FromFloats(values.data(), halves.data(), values.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

void BM_ImathFloatToHalf(benchmark::State& state)
{
    const std::vector<float>& values = FloatValues();
    std::vector<uint16_t> halves(values.size());
    for (auto _ : state)
    {
        peer::ImathFloatsToHalves(values.data(), halves.data(), values.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values.size()));
}

BENCHMARK(BM_CopyEqualFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRGBA32ToARGB32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearHalving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanBilinearHalving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatToHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImathFloatToHalf)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_CopyEqualFormat", "BM_Memcpy", "<=1.0");
BENCHMARK_COMPARE("BM_ConvertRGBA32ToARGB32", "BM_Memcpy", ">=0.5");
BENCHMARK_COMPARE("BM_BilinearHalving", "BM_PixmanBilinearHalving", "<=1.0");
BENCHMARK_COMPARE("BM_FloatToHalf", "BM_ImathFloatToHalf", "<=1.0");
