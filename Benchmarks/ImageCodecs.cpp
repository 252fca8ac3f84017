// Image files into textures and textures into files, beside the libraries doing the same job in
// the same run: LoadMemoryBufferIntoTexture of a 2048 x 2048 PNG beside libpng's
// png_image_finish_read, of a 2048 x 2048 JPEG beside libjpeg's own scanline decode, EncodeToPNG
// beside libpng writing at the same level, and EncodeToJPG beside libjpeg at the same quality.
// Each pair is checked to give the same pixels (or bytes) before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ImagePeers.h"
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// One side for the picture, the image and the peer encoders: an RGB row is 2048 * 3 = 6144 bytes
// and the whole picture 12,582,912. The two decoders take their size from the file instead.
constexpr int kSide = 2048;
// Shared by the fixture's JPEG, the engine's encode and the peer's. The byte comparison in
// EncodeJpeg only holds while all of them use the same quality.
constexpr int kQuality = 75;

// libpng writing top-down rows at the engine's level; bottomUp reads the rows as a texture holds them.
std::string PeerPng(const std::vector<uint8_t>& rgb, bool bottomUp)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failure in any later call frees both
    // structs and gives an empty string.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    // libpng hands its output to AppendPngBytes with the address of out, so the file grows in
    // memory and no flush function is needed.
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_compression_level(png, kPNGCompressionLevel);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y of the file comes from row y of rgb, or with bottomUp from the mirrored one: y = 0
    // reads row 2047 and y = 2047 reads row 0.
    for (int y = 0; y < kSide; ++y)
        png_write_row(png, &rgb[size_t(bottomUp ? kSide - 1 - y : y) * kSide * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool PeerDecodePng(const std::string& file, std::vector<uint8_t>& argb)
{
    png_image image = {};
    // libpng checks the version when the read begins, so it has to be set first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return false;
    // The size and stride macros below work from this format. With four bytes a pixel the buffer
    // becomes 2048 * 2048 * 4 = 16,777,216 bytes, so the format must be chosen before the resize.
    image.format = PNG_FORMAT_ARGB;
    argb.resize(PNG_IMAGE_SIZE(image));
    // A negative stride writes the rows bottom-up, as the texture holds them.
    return png_image_finish_read(&image, nullptr, argb.data(), -int(PNG_IMAGE_ROW_STRIDE(image)), nullptr) != 0;
}

// Decodes to RGB with the bottom row first, the order the texture is compared in. The standard
// error handler ends the process on a fatal error, so there is no failing return.
bool PeerDecodeJpeg(const std::string& file, std::vector<uint8_t>& rgb)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error handler goes in before the decompressor is created, because creation can already
    // report an error through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    rgb.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height)
    {
        // Scanlines arrive top first and are stored from the end of the buffer: scanline 0 goes to
        // row 2047, at byte 12,576,768. The row is worked out anew each time because reading
        // advances output_scanline.
        JSAMPROW row = &rgb[size_t(info.output_height - 1 - info.output_scanline) * info.output_width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The inputs that the benchmarks share. Members are initialised in the order they are declared, so
// rgb must stay ahead of png and jpeg, which are encoded from it.
struct Fixture
{
    std::vector<uint8_t> rgb = MakePhotoLikeRGB(kSide, 12345);
    std::string png = PeerPng(rgb, false);
    std::string jpeg = PeerJpeg(rgb, kSide, kQuality, false);
    std::unique_ptr<Texture2D> texture = std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
    Image image{kSide, kSide, kTexFormatRGB24};
    Fixture()
    {
        // The image as a texture holds it: bottom row first.
        for (int y = 0; y < kSide; ++y)
            memcpy(image.GetRowPtr(y), &rgb[size_t(kSide - 1 - y) * kSide * 3], size_t(kSide) * 3);
    }
};

// Built once, at the first call. Both load benchmarks overwrite its one texture, so each loads its
// own file before comparing pixels.
Fixture& Shared()
{
    static Fixture s_Fixture;
    return s_Fixture;
}

bool Load(Texture2D& texture, const std::string& file)
{
    return LoadMemoryBufferIntoTexture(texture, reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                       kLoadImageNoCompression, false);
}

// The size is tested before memcmp so that the comparison can't read past the texture's data.
// Bytes beyond the expected ones are not compared.
bool SamePixels(const Texture2D& texture, const std::vector<uint8_t>& expected)
{
    return texture.HasPixelData() && texture.GetImageDataSize() >= expected.size() &&
           memcmp(texture.GetRawImageData(), expected.data(), expected.size()) == 0;
}

void LoadPng(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<uint8_t> expected;
    // The peer's decode fills expected before the texture is compared with it. Any failing step
    // skips the run with an error, so a wrong decode never gets a time.
    if (!PeerDecodePng(f.png, expected) || !Load(*f.texture, f.png) || !SamePixels(*f.texture, expected))
        return state.SkipWithError("the engine's decode differs from libpng's");
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(*f.texture, f.png));
}

void PeerLoadPng(benchmark::State& state)
{
    // Kept outside the loop: after the first decode the resize finds the size already right, and
    // later iterations reuse the memory.
    std::vector<uint8_t> argb;
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerDecodePng(Shared().png, argb));
}

void LoadJpeg(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<uint8_t> expected;
    if (!PeerDecodeJpeg(f.jpeg, expected) || !Load(*f.texture, f.jpeg) || !SamePixels(*f.texture, expected))
        return state.SkipWithError("the engine's decode differs from libjpeg's");
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(*f.texture, f.jpeg));
}

void PeerLoadJpeg(benchmark::State& state)
{
    std::vector<uint8_t> rgb;
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerDecodeJpeg(Shared().jpeg, rgb));
}

void EncodePng(benchmark::State& state)
{
    Fixture& f = Shared();
    dynamic_array<uint8_t> out;
    // The engine gets the bottom-first image and the peer the top-first rgb, so both files should
    // show the picture upright. Equal bytes mean that the compressed streams match too, not just
    // the pixels.
    if (!ConvertImageToPNGBuffer(f.image, out) ||
        std::string(reinterpret_cast<const char*>(out.data()), out.size()) != PeerPng(f.rgb, false))
        return state.SkipWithError("the engine's PNG differs from libpng's at the same level");
    for (auto _ : state)
    {
        out.clear();
        benchmark::DoNotOptimize(ConvertImageToPNGBuffer(f.image, out));
    }
}

void PeerEncodePng(benchmark::State& state)
{
    // Unlike the check in EncodePng, the timed run walks the rows from last to first, as an
    // encoder must when its image is stored bottom row first.
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerPng(Shared().rgb, true));
}

void EncodeJpeg(benchmark::State& state)
{
    Fixture& f = Shared();
    dynamic_array<uint8_t> out;
    // JPEG loses detail, so the encoded bytes are compared with the peer's rather than decoded
    // pixels with the source.
    if (!ConvertImageToJPGBuffer(f.image, out, kQuality) ||
        std::string(reinterpret_cast<const char*>(out.data()), out.size()) != PeerJpeg(f.rgb, kSide, kQuality, false))
        return state.SkipWithError("the engine's JPEG differs from libjpeg's at the same quality");
    for (auto _ : state)
    {
        out.clear();
        benchmark::DoNotOptimize(ConvertImageToJPGBuffer(f.image, out, kQuality));
    }
}

void PeerEncodeJpeg(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerJpeg(Shared().rgb, kSide, kQuality, true));
}

// Each function is registered under its own name, and the comparisons below repeat those names as
// strings. Renaming a function means changing its string as well.
BENCHMARK(LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerLoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerLoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerEncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerEncodeJpeg)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("LoadPng", "PeerLoadPng", "<=1.1");
BENCHMARK_COMPARE("LoadJpeg", "PeerLoadJpeg", "<=1.1");
BENCHMARK_COMPARE("EncodePng", "PeerEncodePng", "<=1.0");
BENCHMARK_COMPARE("EncodeJpeg", "PeerEncodeJpeg", "<=1.0");
