// A scene of 10^4 small stored objects loaded additively in the background (read on the loading
// thread, integrated on the main thread frame after frame), beside the persistent manager's
// whole-file load and integration of the same file on the calling thread alone. The scene load runs
// with the loading thread at its default priority (below normal, argument 0) and at normal priority
// (1). It also reports its longest main-thread step before activation ("longest_step_ms") against
// the per-frame budget ("budget_ms"), and the activation step ("activation_ms"), in which the
// scene's objects awake together.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TestObjectClasses.h"

TEST_VALUE_OBJECT_CLASS(BenchSceneObject, Object)
TAVLO_IMPLEMENT_CLASS(BenchSceneObject, "BenchSceneObject", "", 1391, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BenchSceneObject)

namespace
{
const int kObjectCount = 10000;
const int kFrameRestMicroseconds = 500;

struct SceneFile
{
    std::string folder;
    std::string level;
    int64_t expectedSum = 0;

    SceneFile()
    {
        RuntimeInitialize();
        InitializeEngineNoGraphics();
        char pattern[] = "/tmp/tavlo-scene-bench-XXXXXX";
        folder = mkdtemp(pattern);
        level = folder + "/level1";
        TestSerializedFile file;
        file.hasTypeTrees = false;
        TestSerializedFile::Type type;
        type.classID = 1391;
        file.types = {type};
        for (int i = 1; i <= kObjectCount; ++i)
        {
            StoredValue stored{i};
            TestSerializedFile::Object object;
            object.pathID = i;
            object.data = WriteStreamed<false>(stored);
            file.objects.push_back(object);
            expectedSum += i;
        }
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
        if (!WriteBytesToFile(bytes.data(), bytes.size(), level))
        {
            std::fprintf(stderr, "cannot write %s\n", level.c_str());
            std::abort();
        }
        // The scene that stays loaded, so that each benchmark scene can be unloaded again.
        GetSceneManager().PrepareNewBootstrapScene();
    }
    ~SceneFile() { DeleteFileOrDirectoryIfExists(folder, true); }
};

SceneFile& GetSceneFile()
{
    static SceneFile s_File;
    return s_File;
}

// The benchmark's objects that are loaded now, whichever way they were read: a scene's objects are
// read as not persistent, so they are not listed under the level file's path.
std::vector<int> LoadedIDs()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<BenchSceneObject>(), objects);
    std::set<int> ids;
    for (Object* object : objects)
        ids.insert(object->GetInstanceID());
    return std::vector<int>(ids.begin(), ids.end());
}

int64_t SumOf(const std::vector<int>& ids)
{
    int64_t sum = 0;
    for (int id : ids)
        if (BenchSceneObject* object = dynamic_pptr_cast<BenchSceneObject>(Object::IDToPointer(id)))
            sum += object->m_Value;
    return sum;
}

void UnloadAll(const std::vector<int>& ids)
{
    for (int id : ids)
        UnloadObject(Object::IDToPointer(id));
    GetPersistentManager().UnloadStream(GetSceneFile().level, true);
}

struct Steps
{
    double longest = 0.0;    // before activation
    double activation = 0.0; // the step that completed the load
};

// The scene load, frame after frame, with the main thread's step times in milliseconds.
Steps LoadScene(TavloScene*& scene)
{
    LoadSceneOperation* operation =
        GetSceneManager().LoadSceneAsync("Assets/Bench.tavlo", GetSceneFile().level.c_str(), "", TavloGUID(), -1,
                                         RuntimeSceneManager::kLoadSceneAdditive, false, &scene);
    Steps steps;
    while (!operation->IsDone())
    {
        const auto start = std::chrono::steady_clock::now();
        GetPreloadManager().UpdatePreloading();
        const double step = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (operation->IsDone())
            steps.activation = step;
        else
            steps.longest = std::max(steps.longest, step);
        // The rest of a frame: the main thread does other work (here it yields its core).
        if (!operation->IsDone())
            std::this_thread::sleep_for(std::chrono::microseconds(kFrameRestMicroseconds));
    }
    operation->Release();
    return steps;
}

void UnloadScene(TavloScene* scene)
{
    const std::vector<int> ids = LoadedIDs();
    GetSceneManager().UnloadScene(*scene);
    UnloadAll(ids);
}

void LoadWholeFile()
{
    PersistentManager& manager = GetPersistentManager();
    LoadProgress progress;
    manager.LoadFileCompletelyThreaded(GetSceneFile().level, nullptr, nullptr, -1, false, progress);
    manager.IntegrateAllThreadedObjects();
}

void Check()
{
    TavloScene* scene = nullptr;
    LoadScene(scene);
    const std::vector<int> sceneIDs = LoadedIDs();
    const int64_t sceneSum = SumOf(sceneIDs);
    UnloadScene(scene);
    LoadWholeFile();
    const std::vector<int> fileIDs = LoadedIDs();
    const int64_t fileSum = SumOf(fileIDs);
    UnloadAll(fileIDs);
    if (sceneIDs.size() != size_t(kObjectCount) || sceneSum != GetSceneFile().expectedSum || fileSum != sceneSum)
    {
        std::fprintf(stderr, "the scene load and the whole-file load disagree\n");
        std::abort();
    }
}

void BM_SceneLoadInTheBackground(benchmark::State& state)
{
    Check();
    GetPreloadManager().SetThreadPriority(state.range(0) != 0 ? kNormalPriority : kBelowNormalPriority);
    const int budget = GetPreloadManager().GetTimeSliceTimeout();
    Steps worst;
    for (auto _ : state)
    {
        TavloScene* scene = nullptr;
        const Steps steps = LoadScene(scene);
        worst.longest = std::max(worst.longest, steps.longest);
        worst.activation = std::max(worst.activation, steps.activation);
        state.PauseTiming();
        UnloadScene(scene);
        state.ResumeTiming();
    }
    GetPreloadManager().SetThreadPriority(kBelowNormalPriority);
    state.counters["longest_step_ms"] = worst.longest;
    state.counters["activation_ms"] = worst.activation;
    state.counters["budget_ms"] = budget;
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void BM_WholeFileLoadAndIntegrate(benchmark::State& state)
{
    Check();
    for (auto _ : state)
    {
        LoadWholeFile();
        state.PauseTiming();
        UnloadAll(LoadedIDs());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
} // namespace

BENCHMARK(BM_SceneLoadInTheBackground)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFileLoadAndIntegrate)->UseRealTime()->Unit(benchmark::kMillisecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same read and integration, the read on the loading thread while the main thread rests
// between its steps; what the scene load adds is the scene's own bookkeeping, the hand-over of
// objects from frame to frame and the rests after the read has ended: within a quarter of the
// load on one thread.
BENCHMARK_COMPARE("BM_SceneLoadInTheBackground/0/real_time", "BM_WholeFileLoadAndIntegrate/real_time", "<=1.25");
BENCHMARK_COMPARE("BM_SceneLoadInTheBackground/1/real_time", "BM_WholeFileLoadAndIntegrate/real_time", "<=1.25");
