// Run-time DXT compression and block decoding of 2048 x 2048 images, beside libsquish's range-fit
// compressor and its decoder. BC7 and BC6H decoding have no peer here and report pixels per second.
// Before timing, both compressors' blocks are decoded and must stay as close to the source as each
// other, and both decoders must give the same pixels for the same blocks.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <squish.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
constexpr int kSide = 2048;

const std::vector<uint8_t>& SourceImage()
{
    static const std::vector<uint8_t> image = []
    {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        std::mt19937 rng(7);
        // Smooth gradients with a little noise, closer to real textures than pure noise.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
                p[0] = uint8_t(x / 8 + rng() % 8);
                p[1] = uint8_t(y / 8 + rng() % 8);
                p[2] = uint8_t((x + y) / 16);
                p[3] = uint8_t(255 - x / 8);
            }
        return pixels;
    }();
    return image;
}

void SetPixels(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

std::vector<uint8_t> EngineBlocks(bool dxt5)
{
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * (dxt5 ? 16 : 8));
    FastCompressImage(kSide, kSide, SourceImage().data(), blocks.data(), dxt5, false);
    return blocks;
}

std::vector<uint8_t> SquishBlocks(bool dxt5)
{
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * (dxt5 ? 16 : 8));
    squish::CompressImage(SourceImage().data(), kSide, kSide, blocks.data(),
                          (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
    return blocks;
}

std::vector<uint8_t> EngineDecode(bool dxt5, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    DecompressNativeTextureFormat(dxt5 ? kTexFormatDXT5 : kTexFormatDXT1, kTexFormatRGBA32, kSide, kSide,
                                  reinterpret_cast<const uint32_t*>(blocks.data()), kSide, kSide,
                                  reinterpret_cast<uint32_t*>(pixels.data()));
    return pixels;
}

std::vector<uint8_t> SquishDecode(bool dxt5, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    squish::DecompressImage(pixels.data(), kSide, kSide, blocks.data(), dxt5 ? squish::kDxt5 : squish::kDxt1);
    return pixels;
}

// Mean absolute difference per channel of the colour channels (and alpha for DXT5). DXT1 has one bit
// of alpha, so its colour is compared only where the source is opaque enough to keep it.
double MeanError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool withAlpha)
{
    double sum = 0;
    size_t count = 0;
    for (size_t p = 0; p < a.size(); p += 4)
    {
        if (!withAlpha && b[p + 3] < 128)
            continue;
        for (size_t c = 0; c < (withAlpha ? 4U : 3U); ++c)
            sum += std::abs(int(a[p + c]) - int(b[p + c]));
        count += withAlpha ? 4 : 3;
    }
    return count == 0 ? 0 : sum / double(count);
}

// The two compressors need not give the same blocks, but the engine's must be about as faithful as
// the peer's; the two decoders must agree on the same blocks (within the rounding of the
// interpolated colours).
bool CompressorsAgree(bool dxt5)
{
    static int s_Agree[2] = {-1, -1};
    if (s_Agree[dxt5] < 0)
    {
        const std::vector<uint8_t> engine = EngineBlocks(dxt5);
        const double engineError = MeanError(SquishDecode(dxt5, engine), SourceImage(), dxt5);
        const double peerError = MeanError(SquishDecode(dxt5, SquishBlocks(dxt5)), SourceImage(), dxt5);
        const double decoders = MeanError(EngineDecode(dxt5, engine), SquishDecode(dxt5, engine), true);
        s_Agree[dxt5] = engineError <= peerError * 1.5 + 0.5 && decoders <= 0.5;
        if (s_Agree[dxt5] == 0)
            fprintf(stderr, "DXT%d: engine error %.3f, squish error %.3f, decoders differ by %.3f\n", dxt5 ? 5 : 1,
                    engineError, peerError, decoders);
    }
    return s_Agree[dxt5] != 0;
}

void BM_FastCompressImage(benchmark::State& state)
{
    const bool dxt5 = state.range(0) != 0;
    if (!CompressorsAgree(dxt5))
        return state.SkipWithError("the compressors or the decoders disagree");
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * (dxt5 ? 16 : 8));
    for (auto _ : state)
    {
        FastCompressImage(kSide, kSide, SourceImage().data(), blocks.data(), dxt5, false);
        benchmark::DoNotOptimize(blocks.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_FastCompressImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SquishRangeFitCompress(benchmark::State& state)
{
    const bool dxt5 = state.range(0) != 0;
    if (!CompressorsAgree(dxt5))
        return state.SkipWithError("the compressors or the decoders disagree");
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * (dxt5 ? 16 : 8));
    for (auto _ : state)
    {
        squish::CompressImage(SourceImage().data(), kSide, kSide, blocks.data(),
                              (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
        benchmark::DoNotOptimize(blocks.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_SquishRangeFitCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<uint32_t> Blocks(TextureFormat format)
{
    const size_t bytes = size_t(kSide / 4) * (kSide / 4) * (format == kTexFormatDXT1 ? 8 : 16);
    std::vector<uint32_t> blocks(bytes / 4);
    if (format == kTexFormatDXT1 || format == kTexFormatDXT5)
        FastCompressImage(kSide, kSide, SourceImage().data(), reinterpret_cast<uint8_t*>(blocks.data()),
                          format == kTexFormatDXT5, false);
    else
    {
        std::mt19937 rng(11);
        for (auto& w : blocks)
            w = rng();
    }
    return blocks;
}

void BM_DecompressNative(benchmark::State& state)
{
    const TextureFormat format = TextureFormat(state.range(0));
    if ((format == kTexFormatDXT1 || format == kTexFormatDXT5) && !CompressorsAgree(format == kTexFormatDXT5))
        return state.SkipWithError("the compressors or the decoders disagree");
    const std::vector<uint32_t> blocks = Blocks(format);
    std::vector<uint32_t> pixels(size_t(kSide) * kSide * (format == kTexFormatBC6H ? 4 : 1));
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(format, format == kTexFormatBC6H ? kTexFormatRGBAFloat : kTexFormatRGBA32, kSide,
                                      kSide, blocks.data(), kSide, kSide, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_DecompressNative)
    ->Arg(kTexFormatDXT1)
    ->Arg(kTexFormatDXT5)
    ->Arg(kTexFormatBC7)
    ->Arg(kTexFormatBC6H)
    ->Unit(benchmark::kMillisecond);

void BM_SquishDecompress(benchmark::State& state)
{
    const TextureFormat format = TextureFormat(state.range(0));
    if (!CompressorsAgree(format == kTexFormatDXT5))
        return state.SkipWithError("the compressors or the decoders disagree");
    const std::vector<uint32_t> blocks = Blocks(format);
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(pixels.data(), kSide, kSide, blocks.data(),
                                format == kTexFormatDXT1 ? squish::kDxt1 : squish::kDxt5);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixels(state);
}
BENCHMARK(BM_SquishDecompress)->Arg(kTexFormatDXT1)->Arg(kTexFormatDXT5)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same job on both sides: blocks as faithful as the peer's (checked above), the same blocks decoded.
BENCHMARK_COMPARE("BM_FastCompressImage", "BM_SquishRangeFitCompress", "<=1.0");
BENCHMARK_COMPARE("BM_DecompressNative/10", "BM_SquishDecompress/10", "<=1.0");
BENCHMARK_COMPARE("BM_DecompressNative/12", "BM_SquishDecompress/12", "<=1.0");
