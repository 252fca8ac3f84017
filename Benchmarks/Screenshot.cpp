// Screenshot writing: the writer's RGBA -> RGB conversion and PNG file of a 1920 x 1080 frame
// beside libpng's png_write_image of the same RGB pixels at the same compression level, and the
// interleave of a factor-4 tiled capture (16 tiles of 640 x 480) beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/PngDecoder.h"

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A frame with smooth gradients, hard edges and some noise, as rendered frames have.
std::vector<uint8_t> MakeFrame()
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
            const bool panel = ((x / 240) + (y / 180)) % 3 == 0;
            p[0] = uint8_t(panel ? 40 : x * 255 / kWidth);
            p[1] = uint8_t(panel ? 200 : y * 255 / kHeight);
            p[2] = uint8_t(((x + y) / 8) + ((noise >> 28) & 3));
            p[3] = 255;
        }
    return rgba;
}

std::string OutputPath(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/" + name;
}

// libpng's own whole-image write of RGB rows (top row first, as the engine writes them).
bool WriteWithLibpng(const std::vector<uint8_t>& rgb, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(&rgb[size_t(kHeight - 1 - y) * kWidth * 3]);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, kPNGCompressionLevel);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

std::vector<uint8_t> ToRGB(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3)
        std::memcpy(&rgb[j], &rgba[i], 3);
    return rgb;
}

size_t ReadFromFile(void* user, void* destination, size_t size)
{
    return std::fread(destination, 1, size, static_cast<FILE*>(user));
}

std::vector<uint8_t> Decode(const std::string& path)
{
    PngDecoder decoder;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    decoder.SetReadFunc(file, ReadFromFile);
    const bool ok = decoder.Decode();
    std::fclose(file);
    return ok ? decoder.GetPixels().ToVector() : std::vector<uint8_t>();
}

bool LoadFrame(Image& image, const std::vector<uint8_t>& rgba)
{
    if (!image.Create(kWidth, kHeight, kTexFormatRGBA32))
        return false;
    std::memcpy(image.GetImageData(), rgba.data(), rgba.size());
    return true;
}

void BM_ScreenshotWriter(benchmark::State& state)
{
    const std::vector<uint8_t> frame = MakeFrame();
    const std::string path = OutputPath("screenshot-engine.png");
    const std::string peerPath = OutputPath("screenshot-libpng.png");
    Image image;
    // Both writers must produce the same picture before either is timed.
    if (!LoadFrame(image, frame) || !WriteScreenshotImage(image, TavloStr(path.c_str())) ||
        !WriteWithLibpng(ToRGB(frame), peerPath) || Decode(path).empty() || Decode(path) != Decode(peerPath))
    {
        state.SkipWithError("the engine's file and libpng's differ");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        LoadFrame(image, frame);
        state.ResumeTiming();
        benchmark::DoNotOptimize(WriteScreenshotImage(image, TavloStr(path.c_str())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_ScreenshotWriter)->Unit(benchmark::kMillisecond);

void BM_LibpngWriteImage(benchmark::State& state)
{
    const std::vector<uint8_t> rgb = ToRGB(MakeFrame());
    const std::string path = OutputPath("screenshot-libpng.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteWithLibpng(rgb, path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size() / 3 * 4));
}
BENCHMARK(BM_LibpngWriteImage)->Unit(benchmark::kMillisecond);

constexpr int kTileWidth = 640;
constexpr int kTileHeight = 480;
constexpr int kFactor = 4;

struct Tiles
{
    std::vector<Image> tiles = std::vector<Image>(kFactor * kFactor);
    Image result;
    bool ok = true;
    Tiles()
    {
        ok = result.Create(kTileWidth * kFactor, kTileHeight * kFactor, kTexFormatRGBA32);
        for (size_t t = 0; t < tiles.size() && ok; ++t)
        {
            ok = tiles[t].Create(kTileWidth, kTileHeight, kTexFormatRGBA32);
            uint32_t* pixels = reinterpret_cast<uint32_t*>(tiles[t].GetImageData());
            for (size_t p = 0; ok && p < size_t(kTileWidth) * kTileHeight; ++p)
                pixels[p] = uint32_t(t) << 24 | uint32_t(p);
        }
    }
    void Interleave()
    {
        // As the tiled capture does: the tiles of one row together.
        for (int i = 0; i < kFactor; ++i)
            InterleaveScreenshotTileRow(&tiles[size_t(i * kFactor)], result, kFactor, i);
    }
    // Every result pixel holds the tile and pixel that belong there.
    bool Check() const
    {
        const uint32_t* out = reinterpret_cast<const uint32_t*>(result.GetImageData());
        for (int y = 0; y < kTileHeight * kFactor; ++y)
            for (int x = 0; x < kTileWidth * kFactor; ++x)
            {
                const uint32_t tile = uint32_t((y % kFactor) * kFactor + x % kFactor);
                const uint32_t pixel = uint32_t((y / kFactor) * kTileWidth + x / kFactor);
                if (out[size_t(y) * kTileWidth * kFactor + size_t(x)] != (tile << 24 | pixel))
                    return false;
            }
        return true;
    }
};

void BM_InterleaveFactor4(benchmark::State& state)
{
    Tiles tiles;
    if (!tiles.ok || (tiles.Interleave(), !tiles.Check()))
    {
        state.SkipWithError("the interleave put pixels in the wrong place");
        return;
    }
    for (auto _ : state)
    {
        tiles.Interleave();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tiles.result.GetSize()));
}
BENCHMARK(BM_InterleaveFactor4)->Unit(benchmark::kMillisecond);

void BM_MemcpyFactor4(benchmark::State& state)
{
    Tiles tiles;
    if (!tiles.ok)
    {
        state.SkipWithError("no memory");
        return;
    }
    const size_t tileBytes = tiles.tiles[0].GetSize();
    for (auto _ : state)
    {
        uint8_t* out = tiles.result.GetImageData();
        for (const Image& tile : tiles.tiles)
        {
            std::memcpy(out, tile.GetImageData(), tileBytes);
            out += tileBytes;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tiles.result.GetSize()));
}
BENCHMARK(BM_MemcpyFactor4)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The writer also turns the RGBA frame into RGB, one pass over the pixels beside the compression's
// many: at most a tenth more than the peer's write of the RGB pixels.
BENCHMARK_COMPARE("BM_ScreenshotWriter", "BM_LibpngWriteImage", "<=1.1");
BENCHMARK_COMPARE("BM_InterleaveFactor4", "BM_MemcpyFactor4", "<=2.0");
