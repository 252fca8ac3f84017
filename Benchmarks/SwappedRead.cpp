// Reading script fields stored in the other byte order, on the real runtime: a float[4096] field and
// a class of 256 float fields, each read with the swapping reader beside
// boost::endian::endian_reverse_inplace over the same bytes. The reader is timed twice: running a
// queue built once, and as a transfer does it, building the class's queue for every read (the
// swapping reader's queues are never cached). Each pair checks that both sides give the values
// that were written before it is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ManagedFixture.h"

#include <boost/endian/conversion.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
MonoImage* g_Fixture = nullptr;

bool StartRuntime()
{
    g_Fixture = StartEngineWithManagedFixture();
    return g_Fixture != nullptr;
}

// One object of the class, filled, its bytes written and then reversed four bytes at a time (every
// stored value of both classes is four bytes wide, counts included); the floats that were written.
struct Scene
{
    bool ready = false;
    MonoClass* klass = nullptr;
    MonoObject* source = nullptr;
    MonoObject* target = nullptr;
    SerializationCommandQueue swappedQueue;
    std::vector<uint8_t> swapped;
    std::unique_ptr<BlockedBytes> blocks; // one block holding all the bytes, made once
    std::vector<float> floats;
    size_t floatsAt = 0; // the offset of the first float in the bytes

    Scene(const char* className, int arrayLength)
    {
        if (!StartRuntime() || (klass = scripting_class_from_name(g_Fixture, "", className)) == nullptr)
            return;
        source = scripting_object_new_and_invoke_default_constructor(klass, nullptr);
        target = scripting_object_new_and_invoke_default_constructor(klass, nullptr);
        scripting_gchandle_new(source);
        scripting_gchandle_new(target);
        std::vector<MonoClassField*> fields;
        scripting_class_get_fields(klass, fields);
        if (arrayLength > 0)
        {
            const ScriptingMethodMono make = scripting_class_get_method_from_name(klass, "Make", 1);
            void* arguments[] = {&arrayLength};
            MonoObject* exception = nullptr;
            scripting_method_invoke(make, source, arguments, &exception);
            floatsAt = 4;
        }
        else
        {
            for (size_t i = 0; i < fields.size(); ++i)
            {
                const float value = float(i) * 0.5F + 1.0F;
                std::memcpy(reinterpret_cast<char*>(source) + scripting_field_get_offset(fields[i]), &value, 4);
            }
        }
        const std::vector<uint8_t> native = Write();
        floats.resize((native.size() - floatsAt) / 4);
        std::memcpy(floats.data(), native.data() + floatsAt, floats.size() * 4);
        swapped = native;
        for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
            boost::endian::endian_reverse_inplace(*reinterpret_cast<uint32_t*>(swapped.data() + i));
        swappedQueue = BuildSerializationCommandQueue<StreamedBinaryRead<true>>(klass);
        blocks = std::make_unique<BlockedBytes>(swapped, size_t(1) << 16);
        ready = !floats.empty();
    }
    std::vector<uint8_t> Write() const
    {
        MemoryBlockWriter cacher(1 << 16);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        TransferScriptingObject(writer, source, klass, nullptr);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    void Read(bool buildEachTime) const
    {
        StreamedBinaryRead<true> reader;
        reader.GetCachedReader().InitRead(blocks->Cacher(), 0, blocks->Length());
        if (buildEachTime)
            TransferScriptingObject(reader, target, klass, nullptr);
        else
            RunSerializationCommandQueue(swappedQueue, &reader, GeneralMonoObject{true, target, klass, -1});
        reader.GetCachedReader().End();
    }
    // The target's floats as the writer stores them.
    bool TargetHoldsTheFloats() const
    {
        MemoryBlockWriter cacher(1 << 16);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        TransferScriptingObject(writer, target, klass, nullptr);
        writer.GetCachedWriter().CompleteWriting();
        const std::vector<uint8_t> bytes = cacher.Bytes();
        return bytes.size() == floatsAt + floats.size() * 4 &&
               std::memcmp(bytes.data() + floatsAt, floats.data(), floats.size() * 4) == 0;
    }
};

Scene& FloatArray()
{
    static Scene scene("BenchFloats", 4096);
    return scene;
}
Scene& FloatFields()
{
    static Scene scene("BenchFloatFields", 0);
    return scene;
}

void SwappedReader(benchmark::State& state, Scene& (*sceneOf)(), bool buildEachTime)
{
    Scene& scene = sceneOf();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    scene.Read(buildEachTime);
    if (!scene.TargetHoldsTheFloats())
    {
        state.SkipWithError("the swapped read does not give the written values");
        return;
    }
    for (auto _ : state)
        scene.Read(buildEachTime);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.swapped.size()));
}

void EndianReverse(benchmark::State& state, Scene& (*sceneOf)())
{
    Scene& scene = sceneOf();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    std::vector<uint32_t> words(scene.floats.size());
    auto reverse = [&]
    {
        std::memcpy(words.data(), scene.swapped.data() + scene.floatsAt, words.size() * 4);
        for (uint32_t& word : words)
            boost::endian::endian_reverse_inplace(word);
    };
    reverse();
    if (std::memcmp(words.data(), scene.floats.data(), words.size() * 4) != 0)
    {
        state.SkipWithError("the reversed bytes are not the written values");
        return;
    }
    for (auto _ : state)
    {
        reverse();
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.swapped.size()));
}

BENCHMARK_CAPTURE(SwappedReader, FloatArray4096, &FloatArray, false);
BENCHMARK_CAPTURE(SwappedReader, FloatArray4096BuildingTheQueue, &FloatArray, true);
BENCHMARK_CAPTURE(EndianReverse, FloatArray4096, &FloatArray);
BENCHMARK_CAPTURE(SwappedReader, FloatFields256, &FloatFields, false);
BENCHMARK_CAPTURE(SwappedReader, FloatFields256BuildingTheQueue, &FloatFields, true);
BENCHMARK_CAPTURE(EndianReverse, FloatFields256, &FloatFields);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("SwappedReader/FloatArray4096", "EndianReverse/FloatArray4096", "<=1.2");
// Building the queue of a class of one array field is a few runtime questions beside 4096 swapped
// floats: within half again of the swap.
BENCHMARK_COMPARE("SwappedReader/FloatArray4096BuildingTheQueue", "EndianReverse/FloatArray4096", "<=1.5");
BENCHMARK_COMPARE("SwappedReader/FloatFields256", "EndianReverse/FloatFields256", "<=3.0");
// Building the queue asks the runtime for each of the 256 fields' name, type and offset and emits
// its command, tens of nanoseconds a field where the peer swaps four bytes in under one: <= 100.
BENCHMARK_COMPARE("SwappedReader/FloatFields256BuildingTheQueue", "EndianReverse/FloatFields256", "<=100.0");
