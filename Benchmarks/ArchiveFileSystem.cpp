// Open, read 4 KiB and close through the global file system: files of a warm LZ4 archive mounted
// with ArchiveFileSystem, beside the same files loose on a page-cache-hot disk. Both sides must read
// the same bytes before anything is timed.
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Persistence/Archive/ArchiveFileSystem.h"
#include "Runtime/Persistence/Archive/ArchiveStorageCreator.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ProgramFolder.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr int kFileCount = 64;
constexpr size_t kFileSize = 16384;
constexpr size_t kReadSize = 4096;

struct Scene
{
    std::string folder;
    std::vector<std::string> archivePaths;
    std::vector<std::string> loosePaths;
    std::vector<std::vector<char>> contents;
    ArchiveFileSystem* archive = nullptr;
    bool ok = false;
};

std::vector<char> MakeContents(int index)
{
    // Text-like bytes, so LZ4 has something to do.
    std::vector<char> bytes(kFileSize);
    uint32_t state = 2166136261u ^ uint32_t(index);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes[i] = "the quick brown fox jumps over lazy dogs\n"[(state >> 16) % 41];
    }
    return bytes;
}

Scene& GetScene()
{
    static Scene scene;
    static std::once_flag once;
    std::call_once(once, [] {
        scene.folder = MakeProgramFolder("/tmp/archive-bench-XXXXXX");
        if (scene.folder.empty())
            return;
        const std::string archivePath = scene.folder + "/data.tavlo3d";
        ArchiveStorageCreator creator;
        if (!creator.Initialize(archivePath, false) || !creator.BeginBlock(kCompressionLz4, kCompressionLevelFastest, 131072))
            return;
        for (int i = 0; i < kFileCount; ++i)
        {
            const std::string name = "level/file" + std::to_string(i);
            scene.contents.push_back(MakeContents(i));
            if (!creator.AppendData(name, 0, scene.contents.back().data(), kFileSize))
                return;
            const std::string loose = scene.folder + "/loose" + std::to_string(i);
            std::ofstream(loose, std::ios::binary).write(scene.contents.back().data(), std::streamsize(kFileSize));
            scene.loosePaths.push_back(loose);
            scene.archivePaths.push_back(scene.folder + "/mnt/" + name);
        }
        if (!creator.Finalize())
            return;
        scene.archive = new ArchiveFileSystem((scene.folder + "/mnt").c_str());
        if (!scene.archive->MountArchive(archivePath.c_str(), nullptr) || !GetFileSystem().MountHandler(scene.archive))
            return;
        scene.ok = true;
    });
    return scene;
}

bool OpenReadClose(const std::string& path, char* buffer)
{
    FileAccessor file;
    uint64_t got = 0;
    return file.Open(path.c_str(), kReadPermission, kNormalBehavior) && file.Read(kReadSize, buffer, &got) &&
           got == kReadSize && file.Close();
}

void Run(benchmark::State& state, bool fromArchive)
{
    Scene& scene = GetScene();
    if (!scene.ok)
    {
        state.SkipWithError("scene could not be made");
        return;
    }
    const std::vector<std::string>& paths = fromArchive ? scene.archivePaths : scene.loosePaths;
    std::vector<char> buffer(kReadSize);
    for (int i = 0; i < kFileCount; ++i)
    {
        // Warms the archive's block cache and the page cache, and checks both sides agree.
        if (!OpenReadClose(paths[size_t(i)], buffer.data()) ||
            !std::equal(buffer.begin(), buffer.end(), scene.contents[size_t(i)].begin()))
        {
            state.SkipWithError("read disagrees with the written file");
            return;
        }
    }
    // Keep one file open so the archive stays in use (and its cache warm) between iterations.
    FileAccessor keepWarm;
    keepWarm.Open(paths[0].c_str(), kReadPermission, kNormalBehavior);
    size_t index = 0;
    for (auto _ : state)
    {
        if (!OpenReadClose(paths[index], buffer.data()))
        {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        index = (index + 1) % paths.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadSize));
}

void BM_ArchiveOpenReadClose(benchmark::State& state)
{
    Run(state, true);
}
void BM_LooseDiskOpenReadClose(benchmark::State& state)
{
    Run(state, false);
}
} // namespace

BENCHMARK(BM_ArchiveOpenReadClose);
BENCHMARK(BM_LooseDiskOpenReadClose);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ArchiveOpenReadClose", "BM_LooseDiskOpenReadClose", "<=1.0");
