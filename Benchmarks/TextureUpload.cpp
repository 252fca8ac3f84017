// 2D textures from their stored record to the device, beside the plain work of the same bytes:
// - reading a 2048 x 2048 RGBA32 texture with its mips from a stored record in memory and uploading
//   it to the null device, beside allocating a buffer and memcpy of the same bytes;
// - uploading a 1000 x 1000 RGBA32 chain to a device without NPOT textures (a rescaled 1024 x 1024
//   chain, each level from the source level of its power-of-two size, plus the padded unscaled
//   copy), beside pixman's bilinear scaling of the same levels into the 1024 chain.
// Before timing: the read texture's bytes equal the written ones and reach the device unchanged,
// and the device's rescaled levels down to 16 x 16 agree with pixman's within 2 per channel.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kSide = 2048;
constexpr int kNpotSide = 1000;
constexpr int kScaledSide = 1024;
constexpr size_t kReadBlock = 256 * 1024;

void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        fprintf(stderr, "TextureUpload: %s disagrees; nothing timed\n", what);
        exit(1);
    }
}

// Copies what it receives only when asked to (the checks before timing); else takes it as the null
// device does.
class CheckingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t* data, int dataSize, int width, int height, int, int mipCount,
                         uint32_t, int, int) override
    {
        if (!keep)
            return;
        uploads.push_back({std::vector<uint8_t>(data, data + dataSize), width, height, mipCount});
    }
    struct Upload
    {
        std::vector<uint8_t> bytes;
        int width, height, mipCount;
    };
    bool keep = false;
    std::vector<Upload> uploads;
};

CheckingDevice& Device()
{
    static CheckingDevice* device = []
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        auto* made = new CheckingDevice();
        SetGfxDevice(made);
        GetGraphicsCaps().maxTextureSize = 4096;
        return made;
    }();
    return *device;
}

std::unique_ptr<Texture2D> NewTexture()
{
    Device();
    return std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
}

// Smooth gradients on every level: bilinear samples of them hardly depend on where exactly the two
// scalers sample.
void Fill(Texture2D& texture)
{
    uint8_t* data = texture.GetRawImageData();
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    for (int level = 0; level < texture.GetMipCount(); ++level)
    {
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        uint8_t* p = data + CalculateMipMapOffset(width, height, kTexFormatRGBA32, level);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, p += 4)
            {
                p[0] = uint8_t(x * 255 / std::max(w - 1, 1));
                p[1] = uint8_t(y * 255 / std::max(h - 1, 1));
                p[2] = uint8_t((x + y) * 255 / std::max(w + h - 2, 1));
                p[3] = uint8_t(255 - (x + 2 * y) * 255 / std::max(w + 2 * h - 3, 1));
            }
    }
}

struct Stored
{
    std::vector<uint8_t> record;
    std::vector<uint8_t> pixels;
    std::unique_ptr<MemoryBlockSource> source;
};

const Stored& StoredRecord()
{
    static const Stored stored = []
    {
        Stored s;
        std::unique_ptr<Texture2D> texture = NewTexture();
        Check(texture->InitTexture(kSide, kSide, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1), "init");
        Fill(*texture);
        s.pixels.assign(texture->GetRawImageData(), texture->GetRawImageData() + texture->GetImageDataSize());
        s.record = WriteStreamed<false>(*texture);
        s.source = std::make_unique<MemoryBlockSource>(s.record, kReadBlock);
        return s;
    }();
    return stored;
}

std::unique_ptr<Texture2D> ReadAndUpload(const Stored& stored)
{
    std::unique_ptr<Texture2D> texture = NewTexture();
    StreamedBinaryRead<false> in;
    in.GetCachedReader().InitRead(stored.source->Cacher(), 0, stored.record.size());
    texture->VirtualRedirectTransfer(in);
    texture->UploadTexture();
    return texture;
}

void BM_ReadAndUpload(benchmark::State& state)
{
    const Stored& stored = StoredRecord();
    GetGraphicsCaps().npot = 2;
    Device().keep = true;
    Device().uploads.clear();
    {
        std::unique_ptr<Texture2D> texture = ReadAndUpload(stored);
        Check(texture->GetImageDataSize() == stored.pixels.size() &&
                  memcmp(texture->GetRawImageData(), stored.pixels.data(), stored.pixels.size()) == 0,
              "read pixels");
        Check(Device().uploads.size() == 1 && Device().uploads[0].bytes == stored.pixels &&
                  Device().uploads[0].mipCount == 12,
              "uploaded chain");
    }
    Device().keep = false;
    Device().uploads.clear();
    for (auto _ : state)
    {
        std::unique_ptr<Texture2D> texture = ReadAndUpload(stored);
        benchmark::DoNotOptimize(texture->GetRawImageData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.pixels.size()));
}

void BM_PeerAllocateAndCopy(benchmark::State& state)
{
    const Stored& stored = StoredRecord();
    for (auto _ : state)
    {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[stored.pixels.size()]);
        memcpy(copy.get(), stored.pixels.data(), stored.pixels.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.pixels.size()));
}

Texture2D& NpotTexture()
{
    static std::unique_ptr<Texture2D> texture = []
    {
        // Its GPU size is fixed when it is made: on a device without NPOT textures, 1024 x 1024.
        std::unique_ptr<Texture2D> made = NewTexture();
        const int npot = GetGraphicsCaps().npot;
        GetGraphicsCaps().npot = 0;
        Check(made->InitTexture(kNpotSide, kNpotSide, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1), "init");
        GetGraphicsCaps().npot = npot;
        Check(made->GetGPUWidth() == kScaledSide, "GPU size");
        Fill(*made);
        return made;
    }();
    return *texture;
}

// pixman's bilinear scaling into each level of the 1024 chain from the source level of the same
// power-of-two size (the last source level for the 1 x 1 one), as the engine picks its source.
void PixmanChain(const uint8_t* source, std::vector<uint8_t>& chain, int levels)
{
    constexpr int kSourceLevels = 10; // 1000 down to 1
    size_t offset = 0;
    for (int level = 0; level < levels; ++level)
    {
        const int sourceLevel = std::min(level, kSourceLevels - 1);
        const int sourceSide = std::max(1, kNpotSide >> sourceLevel);
        const uint8_t* sourceBytes =
            source + CalculateMipMapOffset(kNpotSide, kNpotSide, kTexFormatRGBA32, sourceLevel);
        pixman_image_t* from =
            pixman_image_create_bits(PIXMAN_a8b8g8r8, sourceSide, sourceSide,
                                     reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(sourceBytes)), sourceSide * 4);
        pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
        const int side = std::max(1, kScaledSide >> level);
        pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8b8g8r8, side, side,
                                                      reinterpret_cast<uint32_t*>(chain.data() + offset), side * 4);
        pixman_transform_t scale;
        const pixman_fixed_t factor = pixman_double_to_fixed(double(sourceSide) / double(side));
        pixman_transform_init_scale(&scale, factor, factor);
        pixman_image_set_transform(from, &scale);
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, side, side);
        pixman_image_unref(to);
        pixman_image_unref(from);
        offset += size_t(side) * size_t(side) * 4;
    }
}

void BM_NpotUpload(benchmark::State& state)
{
    Texture2D& texture = NpotTexture();
    GetGraphicsCaps().npot = 0;
    Device().keep = true;
    Device().uploads.clear();
    texture.UploadTexture();
    Check(Device().uploads.size() == 2, "two uploads: the rescaled chain and the padded copy");
    const CheckingDevice::Upload& scaled = Device().uploads[0];
    Check(scaled.width == kScaledSide && scaled.height == kScaledSide && scaled.mipCount == 11, "rescaled size");
    std::vector<uint8_t> peer(scaled.bytes.size());
    PixmanChain(texture.GetRawImageData(), peer, scaled.mipCount);
    int worst = 0;
    // Levels from sources of a few texels (8 x 8 from 7 x 7 and below) depend on where each scaler puts
    // its samples; the comparison covers the levels down to 16 x 16.
    const size_t compared = size_t(CalculateMipMapOffset(kScaledSide, kScaledSide, kTexFormatRGBA32, 7));
    for (size_t i = 0; i < compared; ++i)
        worst = std::max(worst, std::abs(int(scaled.bytes[i]) - int(peer[i])));
    Check(worst <= 2, "rescaled chain beside pixman's");
    Device().keep = false;
    Device().uploads.clear();
    for (auto _ : state)
    {
        texture.UploadTexture();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture.GetImageDataSize()));
    GetGraphicsCaps().npot = 2;
}

void BM_PeerPixmanChain(benchmark::State& state)
{
    Texture2D& texture = NpotTexture();
    const int levels = 11; // the full 1024 chain the device receives
    std::vector<uint8_t> chain(size_t(CalculateMipMapOffset(kScaledSide, kScaledSide, kTexFormatRGBA32, levels)));
    for (auto _ : state)
    {
        PixmanChain(texture.GetRawImageData(), chain, levels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture.GetImageDataSize()));
}
} // namespace

BENCHMARK(BM_ReadAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAllocateAndCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NpotUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPixmanChain)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("BM_ReadAndUpload", "BM_PeerAllocateAndCopy", "<=1.5");
BENCHMARK_COMPARE("BM_NpotUpload", "BM_PeerPixmanChain", "<=1.0");
