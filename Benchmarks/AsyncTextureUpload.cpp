// Streaming 64 textures of 512 x 512 RGBA32 from one page-cache-hot resource file to a device that
// only sums what it receives: the asynchronous upload's reads through the file-read thread into its
// ring buffer and the uploads in 2 ms time slices, beside pread of the same bytes from the same file
// summed the same way. Before timing, every texture's sum is compared with pread's. The counter
// "overshoot_ms" is how far the longest time slice ran past its 2 ms setting.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Textures/AsyncUploadManager.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kTextureCount = 64;
constexpr int kSide = 512;
// One texture is 512 * 512 * 4 = 1,048,576 bytes, so the 64 textures make a 64 MiB file, many
// times larger than the 4 MB buffer setting below.
constexpr size_t kTextureBytes = size_t(kSide) * kSide * 4;
constexpr int kTimeSliceMs = 2;
constexpr int kBufferSizeMB = 4;

// Order-sensitive checksum over 8-byte words, wrapping modulo 2^64. A tail shorter than 8 bytes is
// ignored; a texture's size is a multiple of 8, so none of its bytes are skipped.
uint64_t SumBytes(const uint8_t* data, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 8 <= size; i += 8)
    {
        uint64_t word;
        // The copy avoids any alignment demand on data.
        memcpy(&word, data + i, 8);
        sum = sum * 31 + word;
    }
    return sum;
}

class SummingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int, int, int, int, uint32_t, int,
                         int) override
    {
        // Keyed by texture id, so streaming the same textures again overwrites their sums and the
        // map stays at one entry per texture.
        sums[texture.m_ID] = SumBytes(data, size_t(dataSize));
    }
    std::map<uint32_t, uint64_t> sums;
};

// Owns the temporary file and the lifetime of the process-wide read manager that streams from it.
struct StreamFile
{
    std::string folder;
    std::string path;
    StreamFile()
    {
        char name[] = "/tmp/AsyncTextureUploadXXXXXX";
        if (mkdtemp(name) == nullptr)
            abort();
        folder = name;
        path = folder + "/textures.resS";
        FILE* file = fopen(path.c_str(), "wb");
        std::vector<uint8_t> data(kTextureBytes);
        for (int t = 0; t < kTextureCount && file != nullptr; ++t)
        {
            // Adding t shifts every byte of the pattern, so no two of the 64 textures are equal
            // and a read from the wrong offset changes the sum. Byte 1 is 187 in texture 0 and 190
            // in texture 3.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = uint8_t((i * 2654435761u >> 13) + t);
            if (fwrite(data.data(), 1, data.size(), file) != data.size())
                abort();
        }
        // Buffered writes can still fail when flushed, so the result of fclose counts too.
        if (file == nullptr || fclose(file) != 0)
            abort();
        InitializeAsyncReadManager();
        AsyncUploadManager::SetDataFolder(folder);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
    }
    ~StreamFile()
    {
        // The read manager goes first, while the file still exists; rmdir then needs the folder to
        // be empty.
        CleanupAsyncReadManager();
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
};

// Built on the first call and kept until the program exits, so pointers into its strings outlive
// every upload.
StreamFile& File()
{
    static StreamFile s_File;
    return s_File;
}

TextureID IDOf(int texture)
{
    // Ids start at 1, leaving 0 unused by the textures.
    TextureID id;
    id.m_ID = uint32_t(texture + 1);
    return id;
}

// Streams every texture; the longest time slice in milliseconds.
double StreamAll(AsyncUploadManager& manager, SummingDevice& device)
{
    std::vector<AsyncFence> fences;
    for (int t = 0; t < kTextureCount; ++t)
    {
        FileTextureUploadInstruction* instruction = manager.CreateInstruction();
        instruction->textureID = IDOf(t);
        instruction->path = File().path.c_str();
        // The last offset is 63 MiB, well within 32 bits.
        instruction->fileOffset = uint32_t(size_t(t) * kTextureBytes);
        instruction->width = instruction->height = instruction->dataWidth = instruction->dataHeight = kSide;
        instruction->imageCount = 1;
        instruction->dataSize = kTextureBytes;
        instruction->format = kTexFormatRGBA32;
        instruction->uploadFlags = 1;
        instruction->flags = 1u | (uint32_t(2) << TextureUploadFlags::kDimensionShift);
        fences.push_back(manager.UploadStreamingTexture(instruction));
    }
    double longest = 0.0;
    for (;;)
    {
        if (std::all_of(fences.begin(), fences.end(), AsyncUploadManager::HasCompleted))
            break;
        const auto start = std::chrono::steady_clock::now();
        // Only this call is timed against the slice; waiting for the disk read happens after the
        // clock has been read.
        manager.AsyncResourceUpload(&device, kTimeSliceMs, kBufferSizeMB, TextureID());
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        manager.WaitForActiveAsyncRead();
    }
    // The step that frees the ring buffer, as the next frame would run it.
    manager.AsyncResourceUpload(&device, kTimeSliceMs, kBufferSizeMB, TextureID());
    return longest;
}

// Sums each texture's range of the file under the same ids as the device uses, so the two maps
// compare directly. A failed or short read gives an empty map.
std::map<uint32_t, uint64_t> PreadAll(int fd, std::vector<uint8_t>& buffer)
{
    std::map<uint32_t, uint64_t> sums;
    for (int t = 0; t < kTextureCount; ++t)
    {
        if (pread(fd, buffer.data(), kTextureBytes, off_t(size_t(t) * kTextureBytes)) != ssize_t(kTextureBytes))
            return {};
        sums[IDOf(t).m_ID] = SumBytes(buffer.data(), kTextureBytes);
    }
    return sums;
}

bool Agrees()
{
    AsyncUploadManager manager;
    SummingDevice device;
    StreamAll(manager, device);
    std::vector<uint8_t> buffer(kTextureBytes);
    const int fd = open(File().path.c_str(), O_RDONLY);
    // The size check keeps two empty maps, or a partial set, from passing as agreement.
    const bool same = fd >= 0 && device.sums == PreadAll(fd, buffer) && device.sums.size() == kTextureCount;
    if (fd >= 0)
        close(fd);
    return same;
}

void BM_StreamedTextureUpload(benchmark::State& state)
{
    if (!Agrees())
    {
        state.SkipWithError("uploaded bytes differ from pread");
        return;
    }
    AsyncUploadManager manager;
    SummingDevice device;
    double overshoot = 0.0;
    for (auto _ : state)
    {
        // Keeps the worst slice of all iterations: a longest slice of 2.5 ms gives 0.5, while one
        // of 1.6 ms leaves the value unchanged.
        overshoot = std::max(overshoot, StreamAll(manager, device) - kTimeSliceMs);
        benchmark::DoNotOptimize(device.sums);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes * kTextureCount));
    state.counters["overshoot_ms"] = std::max(overshoot, 0.0);
}
// Wall time is measured because the reads run on another thread, whose work this thread's CPU time
// would miss.
BENCHMARK(BM_StreamedTextureUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreadPeer(benchmark::State& state)
{
    // The buffer and descriptor are set up once, outside the loop, so the timing covers only
    // reading, summing and filling the map.
    std::vector<uint8_t> buffer(kTextureBytes);
    const int fd = open(File().path.c_str(), O_RDONLY);
    if (fd < 0)
    {
        state.SkipWithError("cannot open the file");
        return;
    }
    for (auto _ : state)
    {
        std::map<uint32_t, uint64_t> sums = PreadAll(fd, buffer);
        benchmark::DoNotOptimize(sums);
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes * kTextureCount));
}
BENCHMARK(BM_PreadPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_COMPARE("BM_StreamedTextureUpload", "BM_PreadPeer", ">=0.8");
