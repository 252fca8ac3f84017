// Managed calls: an invocation of an empty method with no and with three arguments, and a static
// call by class, each beside the runtime's bare mono_runtime_invoke of the same method and target.
// Each reports the heap allocations made on the timed thread during the timed calls ("allocations",
// a total), counted by a malloc of this program's own in front of the C library's.
// Then the class-to-native-type look-up beside absl::flat_hash_map over the same pairs, after
// checking that both answer alike; and "GetParticles" and "SetParticles" of 10,000 particles as a
// script calls them beside a memcpy of the same records, after checking that the records set are
// the records read back. The engine is started first, so that the particles' system can be made.
#include <benchmark/benchmark.h>

#include <stddef.h>
#include <stdlib.h>

#include "Benchmarks/Comparisons.h"

#include <vector>

#include "Benchmarks/ManagedFixture.h"
#include "Benchmarks/ScriptParticleArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingStaticCall.h"

#if defined(HAVE_ABSL_FLAT_HASH_MAP)
#include <absl/container/flat_hash_map.h>
#endif

// Every allocation of the process comes here first (the engine's and the runtime's libraries
// included); those of the thread that is counting are counted. operator new allocates through malloc.
namespace
{
thread_local bool t_CountAllocations = false;
thread_local size_t t_Allocations = 0;

inline void CountAllocation()
{
    if (t_CountAllocations)
        ++t_Allocations;
}
} // namespace

extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* pointer, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);

    void* malloc(size_t size)
    {
        CountAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        CountAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        CountAllocation();
        return __libc_realloc(pointer, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        CountAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        CountAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        CountAllocation();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* pointer = __libc_memalign(alignment, size);
        if (pointer == nullptr && size != 0)
            return 12; // ENOMEM
        *result = pointer;
        return 0;
    }
}

namespace
{
using RuntimeInvoke = MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**);

struct Fixture
{
    bool ready = false;
    MonoObject* target = nullptr;
    MonoClass* klass = nullptr;
    ScriptingMethodMono empty;
    ScriptingMethodMono empty3;
    ScriptingMethodMono staticEmpty;
    RuntimeInvoke invoke = nullptr;
};

const Fixture& GetFixture()
{
    static const Fixture fixture = []
    {
        Fixture f;
        MonoImage* image = StartEngineWithManagedFixture();
        if (image == nullptr)
            return f;
        f.klass = scripting_class_from_name(image, "", "InvocationTarget");
        f.target = scripting_object_new(f.klass);
        f.empty = Scripting::GetMethod(f.klass, "Empty");
        f.empty3 = Scripting::GetMethod(f.klass, "Empty3");
        f.staticEmpty = Scripting::GetMethod(f.klass, "StaticEmpty");
        f.invoke = reinterpret_cast<RuntimeInvoke>(GetMonoFunctionAddress("mono_runtime_invoke"));
        f.ready = f.target != nullptr && f.empty.method != nullptr && f.empty3.method != nullptr &&
                  f.staticEmpty.method != nullptr && f.invoke != nullptr;
        return f;
    }();
    return fixture;
}

// Runs body per iteration once the method is compiled.
template<typename Body>
void Measure(benchmark::State& state, Body body)
{
    if (!GetFixture().ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    body(); // the runtime compiles the method on its first call
    // The counter must see an allocation of this thread before its zero means anything.
    t_Allocations = 0;
    t_CountAllocations = true;
    void* probe = malloc(16);
    benchmark::DoNotOptimize(probe);
    free(probe);
    const bool counted = t_Allocations == 1;
    t_CountAllocations = false;
    if (!counted)
    {
        state.SkipWithError("the allocation counter does not see this thread's allocations");
        return;
    }
    t_Allocations = 0;
    t_CountAllocations = true;
    for (auto _ : state)
        body();
    t_CountAllocations = false;
    state.counters["allocations"] = double(t_Allocations);
}

void Invoke0Engine(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Measure(state,
            [&]
            {
                ScriptingInvocation invocation(f.target, f.empty);
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(invocation.Invoke(&exception));
            });
}

void Invoke0Runtime(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Measure(state,
            [&]
            {
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(f.invoke(f.empty.method, f.target, nullptr, &exception));
            });
}

void Invoke3Engine(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Measure(state,
            [&]
            {
                ScriptingInvocation invocation(f.target, f.empty3);
                invocation.AddInt(1);
                invocation.AddInt(2);
                invocation.AddInt(3);
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(invocation.Invoke(&exception));
            });
}

void Invoke3Runtime(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Measure(state,
            [&]
            {
                int a = 1, b = 2, c = 3;
                void* arguments[] = {&a, &b, &c};
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(f.invoke(f.empty3.method, f.target, arguments, &exception));
            });
}

void StaticCallEngine(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Measure(state,
            [&]
            {
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(CallStaticMonoMethod(f.klass, "StaticEmpty", nullptr, &exception));
            });
}

void StaticCallRuntime(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    Measure(state,
            [&]
            {
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(f.invoke(f.staticEmpty.method, nullptr, nullptr, &exception));
            });
}

BENCHMARK(Invoke0Engine);
BENCHMARK(Invoke0Runtime);
BENCHMARK(Invoke3Engine);
BENCHMARK(Invoke3Runtime);
BENCHMARK(StaticCallEngine);
BENCHMARK(StaticCallRuntime);

// The classes asked for, in a fixed shuffled order over the table's pairs.
std::vector<MonoClass*> LookUpOrder()
{
    std::vector<MonoClass*> order;
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return order;
    for (const ScriptingManager::ClassTypePair& pair : manager->GetScriptingClassToNativeType())
        order.push_back(pair.first);
    for (size_t i = 1; i < order.size(); ++i)
        std::swap(order[i], order[(i * 7919) % (i + 1)]);
    return order;
}

void NativeTypeEngine(benchmark::State& state)
{
    if (!GetFixture().ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    const ScriptingManager& manager = *GetScriptingManagerPtr();
    const std::vector<MonoClass*> order = LookUpOrder();
    if (order.empty())
    {
        state.SkipWithError("no classes in the table");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.NativeTypeForScriptingClass(order[i]));
        i = i + 1 == order.size() ? 0 : i + 1;
    }
}
BENCHMARK(NativeTypeEngine);

#if defined(HAVE_ABSL_FLAT_HASH_MAP)
void NativeTypeFlatHashMap(benchmark::State& state)
{
    if (!GetFixture().ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    const ScriptingManager& manager = *GetScriptingManagerPtr();
    absl::flat_hash_map<MonoClass*, const Tavlo::Type*> map;
    for (const ScriptingManager::ClassTypePair& pair : manager.GetScriptingClassToNativeType())
        map.emplace(pair.first, pair.second);
    const std::vector<MonoClass*> order = LookUpOrder();
    if (order.empty())
    {
        state.SkipWithError("no classes in the table");
        return;
    }
    for (MonoClass* klass : order)
    {
        if (map.find(klass)->second != manager.NativeTypeForScriptingClass(klass))
        {
            state.SkipWithError("the table and the map disagree");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state)
    {
        const auto found = map.find(order[i]);
        benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        i = i + 1 == order.size() ? 0 : i + 1;
    }
}
BENCHMARK(NativeTypeFlatHashMap);
#endif

ScriptParticleArrays* ParticleArrays(benchmark::State& state)
{
    return GetFixture().ready ? ScriptParticleArrays::ForBenchmark(state) : ScriptParticleArrays::RuntimeMissing(state);
}

// All 10,000 particles read into the script's array through the script call.
void GetParticles(benchmark::State& state)
{
    ScriptParticleArrays* scene = ParticleArrays(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene->Get());
        benchmark::ClobberMemory();
    }
}

// All 10,000 records of the script's array made the system's particles.
void SetParticles(benchmark::State& state)
{
    ScriptParticleArrays* scene = ParticleArrays(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene->Set());
        benchmark::ClobberMemory();
    }
}

// The peer: the same 1.2 MB of records copied out of the script's array.
void ParticleRecordsMemcpy(benchmark::State& state)
{
    ScriptParticleArrays* scene = ParticleArrays(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
    {
        std::memcpy(scene->copy.data(), scene->Records(), scene->copy.size() * sizeof(ParticleSystemParticle));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK(SetParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleRecordsMemcpy)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("Invoke0Engine", "Invoke0Runtime", "<=1.05");
BENCHMARK_COMPARE("Invoke3Engine", "Invoke3Runtime", "<=1.05");
BENCHMARK_COMPARE("StaticCallEngine", "StaticCallRuntime", "<=1.05");
BENCHMARK_COMPARE("NativeTypeEngine", "NativeTypeFlatHashMap", "<=1.0");
BENCHMARK_COMPARE("GetParticles", "ParticleRecordsMemcpy", "<=3.0");
BENCHMARK_COMPARE("SetParticles", "ParticleRecordsMemcpy", "<=3.0");
