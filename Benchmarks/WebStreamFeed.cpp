// A downloaded bundle built while it arrives: a 16 MiB text asset's bundle archive (LZ4 chunks of
// 128 KiB) fed to a streamed web data object in 16 KiB blocks, as the transfer thread hands them
// over, its conversion on its own thread; then the bundle taken and the asset read out of it. Beside
// the file load of the same archive (opened where it lies, on the calling thread) and the same read.
// Both sides' texts are checked against the stored one before timing; each pass unloads its bundle.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleLoadFromFileAsyncOperation.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
const size_t kTextSize = size_t(16) << 20;
const size_t kBlockSize = 16384;
const char kSource[] = "http://bench/feed.bundle";

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "WebStreamFeed benchmark: %s\n", what);
        abort();
    }
}

struct Fixture
{
    std::string text;
    archivetest::Bytes archive;
    std::string path = "/tmp/lumbrel-web-stream-feed-" + std::to_string(getpid());

    Fixture()
    {
        const archivetest::Bytes made = archivetest::MakeText(kTextSize, 53);
        text.assign(made.begin(), made.end());
        TestSerializedFile file;
        file.hasTypeTrees = false;
        TestSerializedFile::Type bundleType;
        bundleType.classID = 142;
        TestSerializedFile::Type textType;
        textType.classID = 49;
        file.types = {bundleType, textType};
        StoredAssetBundle bundle = StoredOneAssetBundle("feed", "assets/feed.txt");
        StoredTextAsset stored;
        stored.name = core::string("Feed");
        stored.script.assign(text.data(), text.size());
        TestSerializedFile::Object bundleObject;
        bundleObject.pathID = 1;
        bundleObject.type = 0;
        bundleObject.data = WriteStreamed<false>(bundle);
        TestSerializedFile::Object textObject;
        textObject.pathID = 2;
        textObject.type = 1;
        textObject.data = WriteStreamed<false>(stored);
        file.objects = {bundleObject, textObject};
        archive = archivetest::WriteCurrentArchive({{"CAB-feed", WriteTestSerializedFile(file), 4}},
                                                   archivetest::CurrentOptions());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        Require(bool(out), "cannot write the archive file");
    }
    ~Fixture() { unlink(path.c_str()); }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The bundle's main text asset's length (0 when it did not load; with check, also 0 unless the text
// is the stored one), and the bundle unloaded with it.
size_t ReadAndUnload(AssetBundle* bundle, bool check)
{
    if (bundle == nullptr)
        return 0;
    const TextAsset* asset =
        dynamic_pptr_cast<TextAsset>(ResolveAssetBundleObject(bundle->m_MainAsset.asset.GetInstanceID()));
    size_t size = asset != nullptr ? asset->GetScript().size() : 0;
    if (check && (asset == nullptr || std::string(asset->GetScript().c_str(), size) != GetFixture().text))
        size = 0;
    UnloadAssetBundle(*bundle, true);
    return size;
}

size_t StreamedFeed(bool check)
{
    const Fixture& f = GetFixture();
    // Made linked (the list's reference) and retained as a download retains it.
    TavloWebStream* stream = new TavloWebStream(kSource, Hash128(), 0, false);
    stream->Retain();
    for (size_t at = 0; at < f.archive.size(); at += kBlockSize)
    {
        const size_t size = std::min(kBlockSize, f.archive.size() - at);
        stream->FeedDownloadData(f.archive.data() + at, int32_t(size), at + size == f.archive.size());
    }
    stream->WaitForThreadDecompression();
    stream->UpdateProgress();
    AssetBundle* bundle = dynamic_pptr_cast<AssetBundle>(ResolveAssetBundleObject(stream->GetAssetBundleInstanceId()));
    const size_t size = ReadAndUnload(bundle, check);
    stream->Release();
    return size;
}

size_t FileLoad(bool check)
{
    const Fixture& f = GetFixture();
    AssetBundleLoadFromFileAsyncOperation* load = new AssetBundleLoadFromFileAsyncOperation(f.path);
    load->SetPath(f.path);
    load->ExecuteSynchronously(); // consumes the integration's reference
    const int id = load->GetAssetBundleInstanceID();
    AssetBundle* bundle = id != 0 ? dynamic_pptr_cast<AssetBundle>(ResolveAssetBundleObject(id)) : nullptr;
    const size_t size = ReadAndUnload(bundle, check);
    load->Release();
    return size;
}

void BM_WebStreamFeed(benchmark::State& state)
{
    for (auto _ : state)
        Require(StreamedFeed(false) == kTextSize, "the streamed bundle's text did not load");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GetFixture().archive.size()));
}
BENCHMARK(BM_WebStreamFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileBundleLoad(benchmark::State& state)
{
    for (auto _ : state)
        Require(FileLoad(false) == kTextSize, "the file bundle's text did not load");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GetFixture().archive.size()));
}
BENCHMARK(BM_FileBundleLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!StartHeadlessEngine())
    {
        fprintf(stderr, "WebStreamFeed benchmark: the engine did not start\n");
        return 1;
    }
    const bool madeJobSystem = !JobQueueCreated();
    if (madeJobSystem)
        CreateJobSystem();
    const bool startedBackgroundQueue = !GetBackgroundJobQueue().IsInitialized();
    if (startedBackgroundQueue)
        GetBackgroundJobQueue().Initialize();
    GetPreloadManager();
    const int status = RunCheckedBenchmarks(
        argc, argv,
        {{[] { return StreamedFeed(true) == kTextSize; }, "the streamed bundle's text differs from the stored one"},
         {[] { return FileLoad(true) == kTextSize; }, "the file bundle's text differs from the stored one"}});
    if (startedBackgroundQueue)
        GetBackgroundJobQueue().Shutdown();
    if (madeJobSystem)
        DestroyJobSystem();
    return status;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_WebStreamFeed/real_time", "BM_FileBundleLoad/real_time", "<=1.2");
