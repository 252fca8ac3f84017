// Remapper lookups over 10^5 stored addresses: 10^6 hits (address to identifier) and 10^6 misses
// (identifiers of no stored object to their address), the engine's remapper beside std::map and
// sparsehash's dense_hash_map holding the same pairs in both directions.
//
// Whole-file loads: a file of 10^5 small objects (a value and a reference each) read by the
// persistent manager on the calling thread and integrated (registration and awake), with and
// without preallocated identifiers, beside the streamed read alone (the same objects produced and
// read straight from the serialized file, no manager). Objects are unloaded between iterations,
// outside the timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Persistence/Remapper.h"

namespace
{
// Pairs drawn for the remapper and every peer. The probes are ten times as many, so a stored
// address is asked for about ten times in a pass.
const int kPairCount = 100000;
const int kProbeCount = 1000000;

// Mixes both parts of an address into one number: file 3 with local identifier 5 gives 5 * 31 + 3
// = 158. File indexes here are 0 to 9, below the factor 31, so two different addresses never mix
// to the same number.
struct AddressHash
{
    size_t operator()(const SerializedObjectIdentifier& id) const
    {
        return std::hash<int64_t>()(id.localIdentifierInFile * 31 + id.serializedFileIndex);
    }
};

// The remapper and its peers filled with the same pairs, and the probes that all benchmarks share.
// Nothing is timed until the constructor has seen them agree.
struct Scene
{
    Remapper remapper;
    std::map<SerializedObjectIdentifier, int> stdMap;
    google::dense_hash_map<SerializedObjectIdentifier, int, AddressHash> denseMap;
    std::map<int, SerializedObjectIdentifier> stdReverse;
    google::dense_hash_map<int, SerializedObjectIdentifier> denseReverse;
    std::vector<SerializedObjectIdentifier> hits;
    std::vector<int> missingInstanceIDs;

    Scene()
    {
        // dense_hash_map needs its empty key before the first insertion, and that key may never be
        // stored. Stored file indexes start at 0, so (-1, -1) is free.
        denseMap.set_empty_key(SerializedObjectIdentifier(-1, -1));
        // Identifier 0 marks an empty slot here, so it may be neither stored nor looked up; the
        // missing identifiers below start at -2 for that reason too.
        denseReverse.set_empty_key(0);
        // The fixed seed gives the same addresses and probes in every run, which keeps runs
        // comparable.
        std::mt19937_64 random(7);
        std::vector<SerializedObjectIdentifier> stored;
        // Ten files with sparse local identifiers, as the build pipeline writes them.
        for (int i = 0; i < kPairCount; ++i)
        {
            const SerializedObjectIdentifier id(i % 10, int64_t(random() % (1ull << 40)));
            // The remapper chooses the identifier and the peers copy it. Should an address be
            // drawn twice, the remapper gives back the identifier it has, and the peers keep one
            // entry as well.
            const int instanceID = remapper.GetOrGenerateInstanceID(id);
            stdMap.emplace(id, instanceID);
            denseMap[id] = instanceID;
            stdReverse.emplace(instanceID, id);
            denseReverse[instanceID] = id;
            stored.push_back(id);
        }
        for (int i = 0; i < kProbeCount; ++i)
        {
            // Random picks, repeats included, keep the probes from following the insertion order.
            hits.push_back(stored[random() % stored.size()]);
            // Even negative numbers from -2 to -200000. Agree checks on a sample that none of them
            // is a stored identifier.
            missingInstanceIDs.push_back(-2 * int(1 + random() % kPairCount));
        }
        if (!Agree())
        {
            std::fprintf(stderr, "remapper and peers disagree\n");
            std::abort();
        }
    }

    // Compares the containers on every 97th probe, 10310 of the million, with std::map as the
    // reference. Each sampled address must give one identifier everywhere and lead back to itself,
    // and each sampled missing identifier must be unknown everywhere.
    bool Agree()
    {
        for (int i = 0; i < kProbeCount; i += 97)
        {
            const int expected = stdMap.at(hits[i]);
            if (remapper.GetOrGenerateInstanceID(hits[i]) != expected || denseMap.find(hits[i])->second != expected)
                return false;
            SerializedObjectIdentifier found;
            if (!remapper.InstanceIDToSerializedObjectIdentifier(expected, found) || !(found == hits[i]))
                return false;
            if (remapper.InstanceIDToSerializedObjectIdentifier(missingInstanceIDs[i], found) ||
                stdReverse.count(missingInstanceIDs[i]) != 0 || denseReverse.count(missingInstanceIDs[i]) != 0)
                return false;
        }
        return true;
    }
};

// Built on the first call and shared by the benchmarks of look-ups. They call it before their
// timed loop, so filling the containers is not measured.
Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// Hits: the address of a stored object to its identifier.
void BM_RemapperHits(benchmark::State& state)
{
    Scene& scene = GetScene();
    // One iteration is a whole pass over the million probes; the item count below turns the time
    // into a rate per look-up.
    for (auto _ : state)
        for (const SerializedObjectIdentifier& id : scene.hits)
            benchmark::DoNotOptimize(scene.remapper.GetOrGenerateInstanceID(id));
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
// The ordered peer: each look-up walks a balanced tree, about 17 levels for 100,000 entries.
void BM_StdMapHits(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (const SerializedObjectIdentifier& id : scene.hits)
            benchmark::DoNotOptimize(scene.stdMap.find(id)->second);
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_DenseHashMapHits(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (const SerializedObjectIdentifier& id : scene.hits)
            benchmark::DoNotOptimize(scene.denseMap.find(id)->second);
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}

// Misses: identifiers of no stored object (run-time objects) asked for their address.
void BM_RemapperMisses(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Only there because the call needs somewhere to put an address; the result that counts is the
    // returned bool.
    SerializedObjectIdentifier found;
    for (auto _ : state)
        for (int instanceID : scene.missingInstanceIDs)
            benchmark::DoNotOptimize(scene.remapper.InstanceIDToSerializedObjectIdentifier(instanceID, found));
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_StdMapMisses(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Comparing with end() gives a bool, the same answer the remapper returns for a miss.
    for (auto _ : state)
        for (int instanceID : scene.missingInstanceIDs)
            benchmark::DoNotOptimize(scene.stdReverse.find(instanceID) == scene.stdReverse.end());
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_DenseHashMapMisses(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (int instanceID : scene.missingInstanceIDs)
            benchmark::DoNotOptimize(scene.denseReverse.find(instanceID) == scene.denseReverse.end());
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
} // namespace

BENCHMARK(BM_RemapperHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseHashMapHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapperMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseHashMapMisses)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------------
// Whole-file loads

#include <string>
#include <unistd.h>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/ResourceImage.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/SerializedFileWriter.h"

// The object the whole-file loads produce. It is kept small so that the cost per object, not the
// amount of data, dominates.
class BenchLoadedObject : public Object
{
    TAVLO_DECLARE_OBJECT(BenchLoadedObject, Object)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    BenchLoadedObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~BenchLoadedObject() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The file carries no type trees, so this order and these widths must match what
        // StoredBenchObject writes: the value, then the reference.
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Ref, "m_Ref");
    }
    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
};
// The class number must equal the classID that FileScene writes into the file's type, or the
// stored objects would not be read as this class.
TAVLO_IMPLEMENT_CLASS(BenchLoadedObject, "BenchLoadedObject", "", 1390, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BenchLoadedObject)

namespace
{
const int kFileObjectCount = 100000;

// The written twin of BenchLoadedObject, with the reference spelled out as its file and path
// numbers: 4 + 4 + 8 bytes of fields. A fileID of 0 points into the same file.
struct StoredBenchObject
{
    int32_t value = 0;
    int32_t fileID = 0;
    int64_t pathID = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

// Starts the engine's types and writes the test file into a temporary folder of its own, which
// goes away with the scene.
struct FileScene
{
    std::string folder;
    std::string path;
    // Sum of the values 1 to 100,000, which is 5,000,050,000: too large for 32 bits.
    int64_t expectedSum = 0;

    FileScene()
    {
        RuntimeInitialize();
        // Classes are registered before the type manager initializes them; the three type calls
        // then run in this order.
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tavlo-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/many.assets";
        TestSerializedFile file;
        file.hasTypeTrees = false;
        TestSerializedFile::Type type;
        type.classID = 1390;
        file.types = {type};
        for (int i = 1; i <= kFileObjectCount; ++i)
        {
            StoredBenchObject stored;
            stored.value = i;
            // The references form a ring: object 1 points to 2, object 2 to 3, and the last,
            // 100000 % 100000 + 1, back to 1. Every reference therefore has a target in the file.
            stored.pathID = i % kFileObjectCount + 1;
            TestSerializedFile::Object object;
            object.pathID = i;
            object.data = WriteStreamed<false>(stored);
            file.objects.push_back(object);
            expectedSum += i;
        }
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
        if (!WriteBytesToFile(bytes.data(), bytes.size(), path))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::abort();
        }
    }
    ~FileScene() { DeleteFileOrDirectoryIfExists(folder, true); }
};

FileScene& GetFileScene()
{
    static FileScene s_Scene;
    return s_Scene;
}

// Loads and integrates the whole file; the loaded objects' identifiers.
std::vector<int> LoadWholeFile(bool preallocate)
{
    FileScene& scene = GetFileScene();
    PersistentManager& manager = GetPersistentManager();
    // Path identifiers start at 1, so entry k of both arrays belongs to the object with path
    // identifier k + 1.
    std::vector<long long> locals(kFileObjectCount);
    for (int i = 0; i < kFileObjectCount; ++i)
        locals[size_t(i)] = i + 1;
    std::vector<int> ids(kFileObjectCount);
    LoadProgress progress;
    manager.LoadFileCompletelyThreaded(scene.path, locals.data(), ids.data(), kFileObjectCount, preallocate, progress);
    // Has to follow the load and finish before the identifiers are returned, as callers turn them
    // into objects with IDToPointer.
    manager.IntegrateAllThreadedObjects();
    return ids;
}

// Without the manager: the same objects produced and read straight from the file.
std::vector<Object*> ReadStreamedAlone()
{
    FileScene& scene = GetFileScene();
    SerializedFile* file = TAVLO_NEW(SerializedFile, kMemSerialization)();
    ResourceImageGroup images;
    std::vector<Object*> objects;
    // If the file does not open, the result stays empty; its sum of 0 then fails the comparison in
    // CheckWholeFileLoad.
    if (file->InitializeRead(scene.path, images, 7168, 2, 0) == kSerializedFileRead)
    {
        objects.reserve(kFileObjectCount);
        const Tavlo::Type* type = TypeOf<BenchLoadedObject>();
        for (int i = 1; i <= kFileObjectCount; ++i)
        {
            Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectFromNonMainThread);
            file->ReadObject(i, kCreateObjectFromNonMainThread, true, nullptr, nullptr, *object);
            // The objects belong to the caller, which frees them with delete_object_internal; they
            // outlive the file released below.
            objects.push_back(object);
        }
    }
    file->Release();
    return objects;
}

// The cast is unchecked: each pointer must be a non-null BenchLoadedObject.
int64_t SumOf(const std::vector<Object*>& objects)
{
    int64_t sum = 0;
    for (Object* object : objects)
        sum += static_cast<BenchLoadedObject*>(object)->m_Value;
    return sum;
}

// Removes what LoadWholeFile brought in, so that objects of one load are not still alive when the
// next begins.
void UnloadAll(const std::vector<int>& ids)
{
    for (int id : ids)
        UnloadObject(Object::IDToPointer(id));
}

// Loads the file both ways once and aborts unless the references and sums are right, so a fast but
// wrong load is never timed.
void CheckWholeFileLoad(bool preallocate)
{
    const std::vector<int> ids = LoadWholeFile(preallocate);
    std::vector<Object*> objects;
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        // Stopping at a missing object leaves the list shorter than the identifiers; the size test
        // below then fails before objects[0] is touched.
        if (object == nullptr)
            break;
        objects.push_back(object);
    }
    // Object 1 refers to path identifier 2, whose loaded identifier is ids[1].
    const bool referencesResolve =
        objects.size() == ids.size() && static_cast<BenchLoadedObject*>(objects[0])->m_Ref.GetInstanceID() == ids[1];
    const std::vector<Object*> streamed = ReadStreamedAlone();
    if (!referencesResolve || SumOf(objects) != GetFileScene().expectedSum || SumOf(streamed) != SumOf(objects))
    {
        std::fprintf(stderr, "the whole-file load and the streamed read disagree\n");
        std::abort();
    }
    // These never went through the manager, so they are deleted directly instead of being unloaded
    // by identifier.
    for (Object* object : streamed)
        delete_object_internal(object);
    UnloadAll(ids);
}

// Argument 0 loads without preallocated identifiers, 1 with them. The check ahead of the loop also
// writes the file, outside the timing.
void BM_WholeFileLoadAndIntegrate(benchmark::State& state)
{
    const bool preallocate = state.range(0) != 0;
    CheckWholeFileLoad(preallocate);
    for (auto _ : state)
    {
        const std::vector<int> ids = LoadWholeFile(preallocate);
        state.PauseTiming();
        UnloadAll(ids);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFileObjectCount);
}

void BM_StreamedReadAlone(benchmark::State& state)
{
    CheckWholeFileLoad(false);
    for (auto _ : state)
    {
        const std::vector<Object*> objects = ReadStreamedAlone();
        state.PauseTiming();
        // Freed while the clock stands, as the other benchmark does with its unloading, so both
        // time only the making of objects.
        for (Object* object : objects)
            delete_object_internal(object);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFileObjectCount);
}
} // namespace

// The arguments become the suffixes /0 and /1 by which the comparisons below name these runs.
BENCHMARK(BM_WholeFileLoadAndIntegrate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedReadAlone)->Unit(benchmark::kMillisecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The remapper's look-ups go through hash indexes of the same kind as the dense map: the same job
// as either map, at or better.
BENCHMARK_COMPARE("BM_RemapperHits", "BM_DenseHashMapHits", "<=1.0");
BENCHMARK_COMPARE("BM_RemapperHits", "BM_StdMapHits", "<=1.0");
BENCHMARK_COMPARE("BM_RemapperMisses", "BM_DenseHashMapMisses", "<=1.0");
BENCHMARK_COMPARE("BM_RemapperMisses", "BM_StdMapMisses", "<=1.0");
// The load makes the streamed read and then integrates each object: a pair in the remapper, an
// entry in the object table, its reference resolved through the remapper and its awake called,
// about as much again as producing and reading it: at most twice the read alone.
BENCHMARK_COMPARE("BM_WholeFileLoadAndIntegrate/0", "BM_StreamedReadAlone", "<=2.0");
// Preallocation gets the same limit: if the read alone took 50 ms, this load may take 100 ms.
BENCHMARK_COMPARE("BM_WholeFileLoadAndIntegrate/1", "BM_StreamedReadAlone", "<=2.0");
