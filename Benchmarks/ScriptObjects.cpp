// Collections of serializable objects in script fields, on the real runtime: a list of 10,000 small
// objects (an int, a float and a vector each; also as structs) written and read in the streamed form
// beside the same values held as one array per field (the flat bound), and the reference remapper over a list of
// 10,000 texture references beside a plain loop handing the same identifiers to the same functor.
// Each pair checks that both sides carry the same values before it is timed. Also the particle
// array as a script reads and writes it: 10,000 particles of a system through the managed calls
// beside a copy of the same 1.2 MB.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ManagedFixture.h"
#include "Benchmarks/ScriptParticleArrays.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Mono/Serialization/TransferField.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr size_t kBlock = 1 << 20;
constexpr int kElements = 10000;

MonoImage* g_Fixture = nullptr;

// The engine's classes registered (so textures and their wrappers can be made), then the runtime
// started with the engine assembly and the scripting fixture.
bool StartRuntime()
{
    g_Fixture = StartEngineWithManagedFixture();
    return g_Fixture != nullptr;
}

MonoClass* Class(const char* name)
{
    return scripting_class_from_name(g_Fixture, "", name);
}

template<class T>
SerializationCommandQueue QueueFor(MonoClass* klass)
{
    return BuildSerializationCommandQueue<T>(klass);
}

// A script instance pinned for the program's life, with its class known as a script host knows it.
struct Instance
{
    MonoObject* object = nullptr;
    GeneralMonoObject host;
    ScriptingGCHandle handle;
    explicit Instance(MonoClass* klass)
    {
        object = scripting_object_new_and_invoke_default_constructor(klass, nullptr);
        handle = scripting_gchandle_new(object);
        host = GeneralMonoObject{true, object, klass, -1};
    }
    void Call(const char* method, void* argument)
    {
        const ScriptingMethodMono found = scripting_class_get_method_from_name(host.klass, method, 1);
        void* arguments[] = {argument};
        MonoObject* exception = nullptr;
        scripting_method_invoke(found, object, arguments, &exception);
    }
    ArrayInfo Collection(const char* field) const
    {
        return LinearCollectionField(host, scripting_class_get_field_from_name(host.klass, field)).GetArray();
    }
};

std::vector<uint8_t> Write(const SerializationCommandQueue& queue, const GeneralMonoObject& host)
{
    MemoryBlockWriter cacher(kBlock);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    RunSerializationCommandQueue(queue, &writer, host);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

void Read(const BlockedBytes& blocks, const SerializationCommandQueue& queue, const GeneralMonoObject& host)
{
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(const_cast<BlockedBytes&>(blocks).Cacher(), 0, blocks.Length());
    RunSerializationCommandQueue(queue, &reader, host);
    reader.GetCachedReader().End();
}

template<class Value>
Value At(const std::vector<uint8_t>& bytes, size_t offset)
{
    Value value;
    std::memcpy(&value, bytes.data() + offset, sizeof(Value));
    return value;
}

// One list of items (objects, or with arg 1 structs) and the same values as three arrays; both
// written once, the bytes kept for the readers.
struct ItemsScene
{
    const char* itemClass;
    Instance items{Class(itemClass)};
    Instance columns{Class("BenchItemColumns")};
    SerializationCommandQueue itemsWrite = QueueFor<StreamedBinaryWrite<false>>(Class(itemClass));
    SerializationCommandQueue itemsRead = QueueFor<StreamedBinaryRead<false>>(Class(itemClass));
    SerializationCommandQueue columnsWrite = QueueFor<StreamedBinaryWrite<false>>(Class("BenchItemColumns"));
    SerializationCommandQueue columnsRead = QueueFor<StreamedBinaryRead<false>>(Class("BenchItemColumns"));
    std::vector<uint8_t> itemBytes;
    std::vector<uint8_t> columnBytes;
    bool agree = false;

    explicit ItemsScene(const char* className) : itemClass(className)
    {
        int count = kElements;
        items.Call("Make", &count);
        columns.Call("Make", &count);
        itemBytes = Write(itemsWrite, items.host);
        columnBytes = Write(columnsWrite, columns.host);
        agree = Agree(itemBytes, columnBytes);
        // Reading back gives the same bytes again.
        const BlockedBytes itemBlocks(itemBytes, kBlock), columnBlocks(columnBytes, kBlock);
        Read(itemBlocks, itemsRead, items.host);
        Read(columnBlocks, columnsRead, columns.host);
        agree = agree && Write(itemsWrite, items.host) == itemBytes && Write(columnsWrite, columns.host) == columnBytes;
    }
    // Element k of the list (count, then int, float, vector per element) against entry k of each
    // array (count and ints, count and floats, count and vectors).
    static bool Agree(const std::vector<uint8_t>& list, const std::vector<uint8_t>& arrays)
    {
        constexpr size_t kElement = 20;
        const size_t n = kElements;
        if (list.size() != 4 + n * kElement || arrays.size() != 12 + n * kElement)
            return false;
        if (At<int32_t>(list, 0) != kElements || At<int32_t>(arrays, 0) != kElements)
            return false;
        const size_t floats = 4 + n * 4, vectors = floats + 4 + n * 4;
        for (size_t k = 0; k < n; ++k)
        {
            const size_t element = 4 + k * kElement;
            if (std::memcmp(&list[element], &arrays[4 + k * 4], 4) != 0 ||
                std::memcmp(&list[element + 4], &arrays[floats + 4 + k * 4], 4) != 0 ||
                std::memcmp(&list[element + 8], &arrays[vectors + 4 + k * 12], 12) != 0)
                return false;
        }
        return At<int32_t>(list, 4 + 9999 * kElement) == 9999;
    }
};

ItemsScene* Items(benchmark::State& state)
{
    if (!StartRuntime())
    {
        state.SkipWithError("the runtime did not start");
        return nullptr;
    }
    static ItemsScene objects("BenchItems");
    static ItemsScene structs("BenchItemValues");
    ItemsScene& scene = state.range(0) == 0 ? objects : structs;
    if (!scene.agree)
        state.SkipWithError("the list and the arrays carry different values");
    state.SetLabel(state.range(0) == 0 ? "objects" : "structs");
    state.counters["ns/element"] =
        benchmark::Counter(kElements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    return &scene;
}

// Writing into one cacher that stays allocated, so only the writing is timed.
void TimeWrites(benchmark::State& state, const SerializationCommandQueue& queue, const GeneralMonoObject& host)
{
    MemoryBlockWriter cacher(kBlock);
    for (auto _ : state)
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        RunSerializationCommandQueue(queue, &writer, host);
        writer.GetCachedWriter().CompleteWriting();
    }
}

void BM_ObjectListWrite(benchmark::State& state)
{
    if (ItemsScene* scene = Items(state))
        TimeWrites(state, scene->itemsWrite, scene->items.host);
}

void BM_FieldArraysWrite(benchmark::State& state)
{
    if (ItemsScene* scene = Items(state))
    {
        state.SetLabel("arrays");
        TimeWrites(state, scene->columnsWrite, scene->columns.host);
    }
}

// Reading into the same instance: the stored count is unchanged, so arrays and elements are kept.
void BM_ObjectListRead(benchmark::State& state)
{
    ItemsScene* scene = Items(state);
    if (scene == nullptr)
        return;
    const BlockedBytes blocks(scene->itemBytes, kBlock);
    for (auto _ : state)
        Read(blocks, scene->itemsRead, scene->items.host);
}

void BM_FieldArraysRead(benchmark::State& state)
{
    ItemsScene* scene = Items(state);
    if (scene == nullptr)
        return;
    state.SetLabel("arrays");
    const BlockedBytes blocks(scene->columnBytes, kBlock);
    for (auto _ : state)
        Read(blocks, scene->columnsRead, scene->columns.host);
}

// The identifier map of a copy: every texture maps to itself, so each pass leaves the list as it
// found it.
class MappingFunctor : public ReferenceFunctor
{
public:
    std::unordered_map<int, int> map;
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        const auto found = map.find(instanceID);
        return found != map.end() ? found->second : instanceID;
    }
};

// Answers what it is given: the remapper's own cost against the loop's.
class IdentityFunctor : public ReferenceFunctor
{
public:
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override { return instanceID; }
};

struct TexturesScene
{
    Instance textures{Class("BenchTextures")};
    SerializationCommandQueue remapQueue = QueueFor<RemapPPtrTransfer>(Class("BenchTextures"));
    std::vector<int> identifiers;
    std::vector<MonoObject*> wrappers;
    MappingFunctor mapping;
    IdentityFunctor identity;
    bool agree = false;

    TexturesScene()
    {
        Scripting::RegisterScriptingClassForType(TypeOf<Texture2D>(), Class("Texture2D"));
        for (int i = 0; i < kElements; ++i)
        {
            Object* texture = Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault);
            MonoObject* wrapper = Scripting::ScriptingWrapperFor(texture);
            if (wrapper == nullptr)
                return;
            textures.Call("Add", wrapper);
            identifiers.push_back(texture->GetInstanceID());
            wrappers.push_back(wrapper);
            mapping.map[texture->GetInstanceID()] = texture->GetInstanceID();
        }
        // The remapper visits the identifiers in order and writes back the same objects.
        struct Recorder : ReferenceFunctor
        {
            std::vector<int> seen;
            int GenerateInstanceID(int instanceID, TransferMetaFlags) override
            {
                seen.push_back(instanceID);
                return instanceID;
            }
        } recorder;
        Remap(recorder, true);
        const ArrayInfo list = textures.Collection("textures");
        agree = recorder.seen == identifiers && list.count == kElements;
        for (int i = 0; agree && i < kElements; ++i)
            agree = Scripting::GetScriptingArrayObjectElementNoRefImpl(list.array, i) == wrappers[size_t(i)];
    }
    void Remap(ReferenceFunctor& functor, bool readBack)
    {
        RemapPPtrTransfer remapper(kNoTransferInstructionFlags, readBack);
        remapper.SetGenerateIDFunctor(&functor);
        RunSerializationCommandQueue(remapQueue, &remapper, textures.host);
    }
};

TexturesScene* Textures(benchmark::State& state)
{
    if (!StartRuntime())
    {
        state.SkipWithError("the runtime did not start");
        return nullptr;
    }
    static TexturesScene scene;
    if (!scene.agree)
        state.SkipWithError("the remapper did not visit and keep every texture");
    state.counters["ns/reference"] =
        benchmark::Counter(kElements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    return &scene;
}

ReferenceFunctor& FunctorFor(TexturesScene& scene, const benchmark::State& state)
{
    return state.range(0) == 0 ? static_cast<ReferenceFunctor&>(scene.mapping) : scene.identity;
}

// The remapper over the list, with write-back (arg 1: 1) or visiting only (0).
void BM_RemapTextureList(benchmark::State& state)
{
    TexturesScene* scene = Textures(state);
    if (scene == nullptr)
        return;
    ReferenceFunctor& functor = FunctorFor(*scene, state);
    state.SetLabel(state.range(0) == 0 ? "map" : "identity");
    for (auto _ : state)
        scene->Remap(functor, state.range(1) != 0);
}

// The peer: the same functor over the identifiers, each replaced by the answer.
void BM_FunctorLoop(benchmark::State& state)
{
    TexturesScene* scene = Textures(state);
    if (scene == nullptr)
        return;
    ReferenceFunctor* functor = &FunctorFor(*scene, state);
    state.SetLabel(state.range(0) == 0 ? "map" : "identity");
    std::vector<int> identifiers = scene->identifiers;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(functor);
        for (int& instanceID : identifiers)
            instanceID = functor->GenerateInstanceID(instanceID, kNoTransferFlags);
        benchmark::ClobberMemory();
    }
}

// ---- the particle array through the script calls

ScriptParticleArrays* Particles(benchmark::State& state)
{
    return StartRuntime() ? ScriptParticleArrays::ForBenchmark(state) : ScriptParticleArrays::RuntimeMissing(state);
}

// GetParticles (arg 0) or SetParticles (1) of all 10,000 particles from the script side.
void BM_ScriptParticleArray(benchmark::State& state)
{
    ScriptParticleArrays* scene = Particles(state);
    if (scene == nullptr)
        return;
    state.SetLabel(state.range(0) == 0 ? "get" : "set");
    for (auto _ : state)
    {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(scene->Get());
        else
            benchmark::DoNotOptimize(scene->Set());
        benchmark::ClobberMemory();
    }
}

// The peer: the same 1.2 MB copied between the script's array and native memory.
void BM_ParticleArrayCopy(benchmark::State& state)
{
    ScriptParticleArrays* scene = Particles(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
    {
        std::memcpy(scene->copy.data(), scene->Records(), scene->copy.size() * sizeof(ParticleSystemParticle));
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_ObjectListWrite)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldArraysWrite)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectListRead)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldArraysRead)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemapTextureList)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FunctorLoop)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ObjectListWrite/0", "BM_FieldArraysWrite/0", "<=2.0");
// A list of structs runs the same field commands as the list of objects without an object per
// element: at most the objects' aim.
BENCHMARK_COMPARE("BM_ObjectListWrite/1", "BM_FieldArraysWrite/0", "<=2.0");
BENCHMARK_COMPARE("BM_ObjectListRead/0", "BM_FieldArraysRead/0", "<=2.0");
BENCHMARK_COMPARE("BM_ObjectListRead/1", "BM_FieldArraysRead/0", "<=2.0");
// The remapper reaches each identifier through the list's wrapper and its native object, and keeps
// both for the write-back test: dependent loads and two stores an element that the loop over bare
// identifiers does not make. Beside the map functor (a hash look-up an element) that is half as
// much again; beside the identity functor (a virtual call an element) as much again. An answer equal to the stored
// identifier writes nothing back, so the write-back runs have the visiting runs' aims.
BENCHMARK_COMPARE("BM_RemapTextureList/0/0", "BM_FunctorLoop/0", "<=1.5");
BENCHMARK_COMPARE("BM_RemapTextureList/1/0", "BM_FunctorLoop/1", "<=2.0");
BENCHMARK_COMPARE("BM_RemapTextureList/0/1", "BM_FunctorLoop/0", "<=1.5");
BENCHMARK_COMPARE("BM_RemapTextureList/1/1", "BM_FunctorLoop/1", "<=2.0");
// Reading and writing the particles converts every record field by field to and from the
// system's streams (and a write checks each for 3D values and death): at most four copies' time.
BENCHMARK(BM_ScriptParticleArray)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleArrayCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_ScriptParticleArray/0", "BM_ParticleArrayCopy", "<=4.0");
BENCHMARK_COMPARE("BM_ScriptParticleArray/1", "BM_ParticleArrayCopy", "<=4.0");
