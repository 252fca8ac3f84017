// Script fields in the streamed form, run by their command queues on the real runtime, beside a
// hand-written serializer of the same native struct over the same cached writer and reader (the
// upper bound), and bulk arrays beside memcpy of their bytes. Every pair checks that both sides
// give the same bytes before it is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ManagedFixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

namespace
{
// Fills script objects with known values, then times moving them through memory blocks of kBlock
// bytes. Each benchmark takes its scene from Fields, Bulk or Safe, which start the runtime, build
// a scene on first use, mark the run as skipped if the check fails, and return null only when the
// runtime is missing. A scene owns its instances and a separate command queue for each transfer
// type it uses. Reads put back the values the objects already hold, so benchmarks can share a
// scene in any order.
constexpr size_t kBlock = 1 << 20;
constexpr int kInstances = 10000;
// Must match what NativeFields moves per instance: 8 ints, 8 floats, 2 vectors, 1 string and 1
// list make 20. PerField divides by it, so a wrong count would skew the reported time.
constexpr int kFieldsPerInstance = 20;

MonoImage* g_Fixture = nullptr;

bool StartRuntime()
{
    // The static runs the start once and keeps its answer, so after a failure later calls return
    // false without trying again.
    static const bool started = []
    {
        g_Fixture = StartManagedRuntimeWithFixture();
        return g_Fixture != nullptr;
    }();
    return started;
}

MonoClass* Class(const char* name)
{
    return scripting_class_from_name(g_Fixture, "", name);
}

GeneralMonoObject Object(MonoObject* instance)
{
    return GeneralMonoObject{true, instance, scripting_object_get_class(instance), -1};
}

// Finds the method on the object's own class by name and exactly one parameter. The runtime takes
// a value-type argument by address, hence the array holding &argument. Returns the managed
// exception, or null if the call threw nothing.
MonoObject* Invoke(MonoObject* target, const char* method, int argument)
{
    const ScriptingMethodMono found =
        scripting_class_get_method_from_name(scripting_object_get_class(target), method, 1);
    void* arguments[] = {&argument};
    MonoObject* exception = nullptr;
    scripting_method_invoke(found, target, arguments, &exception);
    return exception;
}

// Script instances, pinned for the benchmark's life, with their class known as a script host
// knows its script's class.
struct Instances
{
    std::vector<MonoObject*> objects;
    std::vector<GeneralMonoObject> hosts;
    std::vector<ScriptingGCHandle> handles;
    // A negative argument fills each instance with its own index: with -1, instance 7 gets seed 7,
    // matching natives[7].Fill(7). Any other value goes to every instance unchanged, as the
    // element count does for Make.
    Instances(MonoClass* klass, int count, const char* fill, int argument)
    {
        for (int i = 0; i < count; ++i)
        {
            MonoObject* object = scripting_object_new_and_invoke_default_constructor(klass, nullptr);
            // Taken before the fill, which runs managed code that may allocate and start a
            // collection.
            handles.push_back(scripting_gchandle_new(object));
            Invoke(object, fill, argument < 0 ? i : argument);
            objects.push_back(object);
            hosts.push_back(Object(object));
        }
    }
    ~Instances()
    {
        for (ScriptingGCHandle handle : handles)
            scripting_gchandle_free(handle);
    }
};

// The same twenty fields as a plain native struct, moved by hand.
struct NativeFields
{
    int32_t i[8];
    float f[8];
    Vector3f v0, v1;
    core::string s;
    dynamic_array<int32_t> list;

    // Must give the values the script class's Fill gives for the same seed, or FieldsScene finds
    // different bytes. Seed 3 gives ints 3 to 10, floats 1.5 to 8.5, v0 (3, 1, 2), v1 (3, 3, 4),
    // the string name3 and the list 3, 6, 9, 12.
    void Fill(int seed)
    {
        for (int k = 0; k < 8; ++k)
        {
            i[k] = seed + k;
            f[k] = float(seed) * 0.5f + float(k);
        }
        v0 = Vector3f(float(seed), 1, 2);
        v1 = Vector3f(3, float(seed), 4);
        s = core::string(("name" + std::to_string(seed)).c_str());
        list.clear();
        for (int k = 1; k <= 4; ++k)
            list.push_back(seed * k);
    }
    // The order of the calls is the order of the bytes, so it must stay that of the commands in
    // the script's queue. One template serves both directions: the transfer type decides whether a
    // field is written out or read into.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int32_t& value : i)
            transfer.TransferBasicData(value);
        for (float& value : f)
            transfer.TransferBasicData(value);
        transfer.Transfer(v0, "v0");
        transfer.Transfer(v1, "v1");
        transfer.Transfer(s, "s");
        transfer.TransferSTLStyleArray(list);
    }
};

template<class Write>
std::vector<uint8_t> WriteAll(Write write)
{
    MemoryBlockWriter cacher(kBlock);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    write(writer);
    // Must come before Bytes: it finishes the cached writer, which may still hold the end of the
    // data.
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

template<class Read>
void ReadAll(const BlockedBytes& blocks, Read read)
{
    StreamedBinaryRead<false> reader;
    // The cast lets callers keep their blocks const and read them again in each iteration. The
    // range ends at the stored length, not at the end of the last block.
    reader.GetCachedReader().InitRead(const_cast<BlockedBytes&>(blocks).Cacher(), 0, blocks.Length());
    read(reader);
    reader.GetCachedReader().End();
}

struct FieldsScene
{
    Instances instances{Class("BenchFields"), kInstances, "Fill", -1};
    std::vector<NativeFields> natives = std::vector<NativeFields>(kInstances);
    // A queue is built for one transfer type, but nothing in its C++ type says which, so the write
    // queue must be run with the writer and the read queue with the reader.
    SerializationCommandQueue writeQueue = BuildSerializationCommandQueue<StreamedBinaryWrite<false>>(Class("BenchFields"));
    SerializationCommandQueue readQueue = BuildSerializationCommandQueue<StreamedBinaryRead<false>>(Class("BenchFields"));
    bool agree = false;

    FieldsScene()
    {
        for (int i = 0; i < kInstances; ++i)
            natives[size_t(i)].Fill(i);
        agree = ScriptBytes() == NativeBytes();
    }
    std::vector<uint8_t> ScriptBytes()
    {
        return WriteAll(
            [&](StreamedBinaryWrite<false>& writer)
            {
                for (const GeneralMonoObject& host : instances.hosts)
                    RunSerializationCommandQueue(writeQueue, &writer, host);
            });
    }
    std::vector<uint8_t> NativeBytes()
    {
        return WriteAll(
            [&](StreamedBinaryWrite<false>& writer)
            {
                for (NativeFields& native : natives)
                    native.Transfer(writer);
            });
    }
};

FieldsScene* Fields(benchmark::State& state)
{
    if (!StartRuntime())
    {
        state.SkipWithError("the runtime did not start");
        return nullptr;
    }
    // Built only after the runtime has started, since its members look up classes through
    // g_Fixture. The four field benchmarks then share it.
    static FieldsScene scene;
    // A disagreement still returns the scene: after SkipWithError the benchmark's loop runs no
    // iterations, so callers need to test only for null.
    if (!scene.agree)
        state.SkipWithError("the script and native writers disagree");
    return &scene;
}

void PerField(benchmark::State& state)
{
    // The rate is 200,000 fields times the iterations over the time, and kInvert turns it into
    // seconds per field: a pass of 1 ms gives 0.001 / 200,000 = 5e-9, which is 5 ns.
    state.counters["ns/field"] =
        benchmark::Counter(double(kInstances) * kFieldsPerInstance,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Writing into one cacher that stays allocated, so only the writing is timed.
template<class Write>
void TimeWrites(benchmark::State& state, Write write)
{
    MemoryBlockWriter cacher(kBlock);
    for (auto _ : state)
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        write(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    PerField(state);
}

void BM_ScriptFieldsWrite(benchmark::State& state)
{
    FieldsScene* scene = Fields(state);
    if (scene == nullptr)
        return;
    TimeWrites(state,
               [&](StreamedBinaryWrite<false>& writer)
               {
                   for (const GeneralMonoObject& host : scene->instances.hosts)
                       RunSerializationCommandQueue(scene->writeQueue, &writer, host);
               });
}

void BM_NativeFieldsWrite(benchmark::State& state)
{
    FieldsScene* scene = Fields(state);
    if (scene == nullptr)
        return;
    TimeWrites(state,
               [&](StreamedBinaryWrite<false>& writer)
               {
                   for (NativeFields& native : scene->natives)
                       native.Transfer(writer);
               });
}

void BM_ScriptFieldsRead(benchmark::State& state)
{
    FieldsScene* scene = Fields(state);
    if (scene == nullptr)
        return;
    // Written and cut into blocks before the loop, so only the reading is timed.
    const BlockedBytes blocks(scene->ScriptBytes(), kBlock);
    for (auto _ : state)
        ReadAll(blocks,
                [&](StreamedBinaryRead<false>& reader)
                {
                    for (const GeneralMonoObject& host : scene->instances.hosts)
                        RunSerializationCommandQueue(scene->readQueue, &reader, host);
                });
    PerField(state);
}

void BM_NativeFieldsRead(benchmark::State& state)
{
    FieldsScene* scene = Fields(state);
    if (scene == nullptr)
        return;
    // Once agree holds, these bytes equal the script's, so both readers get the same input.
    const BlockedBytes blocks(scene->NativeBytes(), kBlock);
    for (auto _ : state)
        ReadAll(blocks,
                [&](StreamedBinaryRead<false>& reader)
                {
                    for (NativeFields& native : scene->natives)
                        native.Transfer(reader);
                });
    PerField(state);
}

// One script instance holding one large array; its element bytes sit after the 4-byte count.
struct BulkScene
{
    Instances instance;
    SerializationCommandQueue writeQueue;
    SerializationCommandQueue readQueue;
    std::vector<uint8_t> bytes;
    size_t elementBytes = 0;
    bool agree = false;

    BulkScene(const char* className, int count, size_t elementSize)
        : instance(Class(className), 1, "Make", count),
          writeQueue(BuildSerializationCommandQueue<StreamedBinaryWrite<false>>(Class(className))),
          readQueue(BuildSerializationCommandQueue<StreamedBinaryRead<false>>(Class(className))), elementBytes(size_t(count) * elementSize)
    {
        bytes = Write();
        MonoArray* array = Array();
        // The tests run in this order so that memcmp gets a real array and stays inside bytes. The
        // size test is >=, so bytes after the elements are allowed; for 1 << 20 floats it asks for
        // at least 4 + 4,194,304.
        agree = array != nullptr && bytes.size() >= 4 + elementBytes &&
                std::memcmp(bytes.data() + 4, scripting_array_element_ptr(array, 0, 1), elementBytes) == 0;
    }
    MonoArray* Array()
    {
        MonoClass* klass = scripting_object_get_class(instance.objects[0]);
        MonoClassField* field = scripting_class_get_field_from_name(klass, "values");
        // Reads the reference straight from the object's memory, as the field's offset counts from
        // the start of the object. It is read afresh on each call, so the result is the array the
        // field holds now.
        return *reinterpret_cast<MonoArray**>(reinterpret_cast<char*>(instance.objects[0]) +
                                              scripting_field_get_offset(field));
    }
    std::vector<uint8_t> Write()
    {
        return WriteAll([&](StreamedBinaryWrite<false>& writer)
                        { RunSerializationCommandQueue(writeQueue, &writer, instance.hosts[0]); });
    }
};

struct BulkCase
{
    const char* className;
    int count;
    size_t elementSize;
};
// The benchmark argument indexes this table: 0 is 4 MiB of floats, 1 is 12 MiB of vectors, 2 is 4
// MiB of bytes. A new row also needs a larger scenes array in Bulk and a wider DenseRange at the
// registrations.
constexpr BulkCase kBulk[] = {{"BenchFloats", 1 << 20, 4}, {"BenchVectors", 1 << 20, 12}, {"BenchBytes", 4 << 20, 1}};

BulkScene* Bulk(benchmark::State& state)
{
    if (!StartRuntime())
    {
        state.SkipWithError("the runtime did not start");
        return nullptr;
    }
    static BulkScene* scenes[3] = {};
    const int which = int(state.range(0));
    // Each case is built when first asked for and kept until the program ends, so a run limited to
    // one case does not allocate the other arrays.
    if (scenes[which] == nullptr)
        scenes[which] = new BulkScene(kBulk[which].className, kBulk[which].count, kBulk[which].elementSize);
    if (!scenes[which]->agree)
        state.SkipWithError("the written elements differ from the array's bytes");
    state.SetLabel(kBulk[which].className);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scenes[which]->elementBytes));
    return scenes[which];
}

void BM_BulkWrite(benchmark::State& state)
{
    BulkScene* scene = Bulk(state);
    if (scene == nullptr)
        return;
    MemoryBlockWriter cacher(kBlock);
    for (auto _ : state)
    {
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        RunSerializationCommandQueue(scene->writeQueue, &writer, scene->instance.hosts[0]);
        writer.GetCachedWriter().CompleteWriting();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene->elementBytes));
}

void BM_BulkRead(benchmark::State& state)
{
    BulkScene* scene = Bulk(state);
    if (scene == nullptr)
        return;
    const BlockedBytes blocks(scene->bytes, kBlock);
    for (auto _ : state)
        ReadAll(blocks, [&](StreamedBinaryRead<false>& reader)
                { RunSerializationCommandQueue(scene->readQueue, &reader, scene->instance.hosts[0]); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene->elementBytes));
}

// The peer: the same element bytes moved by memcpy into memory that stays mapped.
void BM_BulkMemcpy(benchmark::State& state)
{
    BulkScene* scene = Bulk(state);
    if (scene == nullptr)
        return;
    // The constructor writes zeros to the whole buffer, so its pages are mapped before the clock
    // starts.
    std::vector<uint8_t> destination(scene->elementBytes);
    const void* source = scripting_array_element_ptr(scene->Array(), 0, 1);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source, scene->elementBytes);
        // Nothing reads the copy, so without this call and the next the compiler could drop the
        // memcpy.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene->elementBytes));
}

// float[100k] through the safe reader's stride path beside the streamed read of the same bytes.
struct SafeScene
{
    // 100,000 floats and their count take 400,004 bytes, less than one kBlock, so the elements lie
    // in a single block.
    BulkScene bulk{"BenchFloats", 100000, 4};
    TypeTree tree{kMemTypeTree};
    SerializationCommandQueue safeQueue = BuildSerializationCommandQueue<SafeBinaryRead>(Class("BenchFloats"));
    SafeScene()
    {
        // Running the class's queue with the tree generator records the layout of its fields under
        // a root. SafeRead opens its transfer with the same name and type, so the two must be
        // changed together.
        GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, nullptr, 0);
        transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        RunSerializationCommandQueue(BuildSerializationCommandQueue<GenerateTypeTreeTransfer>(Class("BenchFloats")), &transfer,
                                     bulk.instance.hosts[0]);
        transfer.EndTransfer();
    }
    void SafeRead(const BlockedBytes& blocks)
    {
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(const_cast<BlockedBytes&>(blocks).Cacher(), 0, blocks.Length());
        // On zero nothing is read and EndTransfer is not called, as it closes only a transfer that
        // was begun.
        if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != 0)
        {
            RunSerializationCommandQueue(safeQueue, &reader, bulk.instance.hosts[0]);
            reader.EndTransfer();
        }
    }
};

SafeScene* Safe(benchmark::State& state)
{
    if (!StartRuntime())
    {
        state.SkipWithError("the runtime did not start");
        return nullptr;
    }
    static SafeScene scene;
    // Both readers must leave the array as the streamed writer wrote it.
    const BlockedBytes blocks(scene.bulk.bytes, kBlock);
    // Runs on each call of Safe, before the caller's loop and so outside the timing.
    scene.SafeRead(blocks);
    if (!scene.bulk.agree || scene.bulk.Write() != scene.bulk.bytes)
        state.SkipWithError("the safe reader's result differs");
    return &scene;
}

void BM_SafeReadFloats(benchmark::State& state)
{
    SafeScene* scene = Safe(state);
    if (scene == nullptr)
        return;
    const BlockedBytes blocks(scene->bulk.bytes, kBlock);
    for (auto _ : state)
        scene->SafeRead(blocks);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene->bulk.elementBytes));
}

void BM_StreamedReadFloats(benchmark::State& state)
{
    SafeScene* scene = Safe(state);
    if (scene == nullptr)
        return;
    // The same bytes, block size and target array as in the safe read, so the two runs differ only
    // in the reader and its queue.
    const BlockedBytes blocks(scene->bulk.bytes, kBlock);
    for (auto _ : state)
        ReadAll(
            blocks, [&](StreamedBinaryRead<false>& reader)
            { RunSerializationCommandQueue(scene->bulk.readQueue, &reader, scene->bulk.instance.hosts[0]); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene->bulk.elementBytes));
}
} // namespace

BENCHMARK(BM_ScriptFieldsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFieldsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFieldsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFieldsRead)->Unit(benchmark::kMillisecond);
// Arguments 0 to 2 pick a row of kBulk. The copy is registered over the same range, so a run and
// its peer with the same number move the same array.
BENCHMARK(BM_BulkWrite)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulkRead)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulkMemcpy)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeReadFloats)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamedReadFloats)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Each field is one command of the queue: a dispatch and a load of the field's offset in front of
// the move the hand-written serializer makes with both known: at most twice the upper bound.
BENCHMARK_COMPARE("BM_ScriptFieldsWrite", "BM_NativeFieldsWrite", "<=2.0");
BENCHMARK_COMPARE("BM_ScriptFieldsRead", "BM_NativeFieldsRead", "<=2.0");
// A bulk array is its count and one block of element bytes, the block moved as the copy moves it.
BENCHMARK_COMPARE("BM_BulkWrite", "BM_BulkMemcpy", "<=1.2");
// Argument 1 is the BenchVectors row, with three times the bytes of either other case.
BENCHMARK_COMPARE("BM_BulkWrite/1", "BM_BulkMemcpy/1", "<=1.2");
BENCHMARK_COMPARE("BM_BulkRead", "BM_BulkMemcpy", "<=1.2");
// The safe reader matches the array against the stored layout once, then moves the same bytes by
// its stride path: within a fifth of the streamed read.
BENCHMARK_COMPARE("BM_SafeReadFloats", "BM_StreamedReadFloats", "<=1.2");
