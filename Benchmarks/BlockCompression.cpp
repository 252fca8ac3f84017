// Run-time DXT compression and block decoding of 2048 x 2048 images, beside libsquish's range-fit
// compressor and its decoder. BC7 and BC6H decoding have no peer here and report pixels per second.
#include <benchmark/benchmark.h>

#include <squish.h>

#include <cstdint>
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

void BM_FastCompressImage(benchmark::State& state)
{
    const bool dxt5 = state.range(0) != 0;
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
