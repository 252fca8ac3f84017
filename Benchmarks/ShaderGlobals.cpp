// Global shader properties as scripts set and read them: a float and a vector for each of 64 ids in
// the shared pass context's sheet beside absl::flat_hash_map<int, Vector4f>; and a 1023-float array
// property copied into a script's reused List<float> (Scripting::CopyFloatArrayShaderPropertyToList)
// beside a memcpy of the same floats into the same items array. Each run checks its answer against
// its peer's before it times anything.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ManagedFixture.h"

#if HAVE_ABSL_FLAT_HASH_MAP
#include <absl/container/flat_hash_map.h>
#endif

#include "Runtime/Bindings/ScriptingShaderProperties.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Names and ArrayScene are each built on first use and shared by the benchmarks, and both come
// back null when the runtime does not start. The first pair of benchmarks runs the same round, set
// everything and then read it back, through the pass context's sheet or through a hash map. The
// second pair fills the items array of one managed list, once through the engine's copy and once
// with memcpy. Each benchmark makes one checked pass ahead of its loop and calls SkipWithError,
// then returns, if setup or the check fails.
constexpr int kGlobalCount = 64;
constexpr int kArrayLength = 1023;

// Holding the names ready keeps string building and name construction out of the timed rounds.
struct Names
{
    Lumivex::FastPropertyName floats[kGlobalCount];
    Lumivex::FastPropertyName vectors[kGlobalCount];
    Lumivex::FastPropertyName array;

    static const Names* Get()
    {
        // The static runs the lambda on the first call and keeps its result, so a failed start is
        // remembered as null and not tried again.
        static const Names* const names = []() -> const Names*
        {
            if (StartEngineWithManagedFixture() == nullptr)
                return nullptr;
            // Declared after the start check because a local static is constructed when control
            // first reaches it: no FastPropertyName here is constructed until the runtime is up.
            static Names made;
            for (int i = 0; i < kGlobalCount; ++i)
            {
                made.floats[i] = Lumivex::FastPropertyName(("_BenchGlobalFloat" + std::to_string(i)).c_str());
                made.vectors[i] = Lumivex::FastPropertyName(("_BenchGlobalVector" + std::to_string(i)).c_str());
            }
            made.array = Lumivex::FastPropertyName("_BenchGlobalArray");
            return &made;
        }();
        return names;
    }
};

// One round: every float and vector set, then every one read back; the sum of what was read.
float EngineRound(ShaderPropertySheet& sheet, const Names& names, float base)
{
    for (int i = 0; i < kGlobalCount; ++i)
    {
        // The same value goes into the float and the vector's x, so each i adds it twice to the
        // sum. With base 5 and i 63, both hold 68.
        const float value = base + float(i);
        sheet.SetFloat(names.floats[i], value);
        sheet.SetVector(names.vectors[i], Vector4f(value, 1.0f, 2.0f, 3.0f));
    }
    float sum = 0.0f;
    for (int i = 0; i < kGlobalCount; ++i)
    {
        // Each name is looked up again for the read, so a round times finding as well as setting.
        // A negative index counts as 0, which turns a lost property into a wrong sum instead of a
        // read through a bad index.
        const int f = sheet.FindProperty(names.floats[i], ShaderPropertySheet::kFloat);
        const int v = sheet.FindProperty(names.vectors[i], ShaderPropertySheet::kVector);
        sum += (f >= 0 ? *sheet.GetFloatValue(f) : 0.0f) + (v >= 0 ? sheet.GetVectorValue(v)->x : 0.0f);
    }
    return sum;
}

void BM_GlobalFloatsAndVectors_Engine(benchmark::State& state)
{
    const Names* names = Names::Get();
    if (names == nullptr)
    {
        state.SkipWithError("the runtime did not start");
        return;
    }
    ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    float expected = 0.0f;
    // This is 2 * (64 * 5 + 2016) = 4672. The values and partial sums are small whole numbers,
    // which a float holds exactly, so the exact comparison below is sound.
    for (int i = 0; i < kGlobalCount; ++i)
        expected += 2.0f * (5.0f + float(i));
    if (EngineRound(sheet, *names, 5.0f) != expected)
    {
        state.SkipWithError("the globals read back other values than were set");
        return;
    }
    float base = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EngineRound(sheet, *names, base));
        base += 1.0f;
    }
}
BENCHMARK(BM_GlobalFloatsAndVectors_Engine);

#if HAVE_ABSL_FLAT_HASH_MAP
float MapRound(absl::flat_hash_map<int, Vector4f>& map, const Names& names, float base)
{
    for (int i = 0; i < kGlobalCount; ++i)
    {
        const float value = base + float(i);
        // Floats and vectors share one map keyed by name index, so a float takes up a whole
        // Vector4f with its value in x. Later rounds overwrite the entries of the first.
        map.insert_or_assign(names.floats[i].index, Vector4f(value, 0.0f, 0.0f, 0.0f));
        map.insert_or_assign(names.vectors[i].index, Vector4f(value, 1.0f, 2.0f, 3.0f));
    }
    float sum = 0.0f;
    for (int i = 0; i < kGlobalCount; ++i)
    {
        const auto f = map.find(names.floats[i].index);
        const auto v = map.find(names.vectors[i].index);
        sum += (f != map.end() ? f->second.x : 0.0f) + (v != map.end() ? v->second.x : 0.0f);
    }
    return sum;
}

void BM_GlobalFloatsAndVectors_AbslMap(benchmark::State& state)
{
    const Names* names = Names::Get();
    if (names == nullptr)
    {
        state.SkipWithError("the runtime did not start");
        return;
    }
    absl::flat_hash_map<int, Vector4f> map;
    ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    // Both rounds add the same values in the same order, 4928 for base 7, so they can be compared
    // exactly. This call also inserts all the keys, so the timed rounds overwrite entries and do
    // not grow the table.
    if (MapRound(map, *names, 7.0f) != EngineRound(sheet, *names, 7.0f))
    {
        state.SkipWithError("the map and the sheet disagree");
        return;
    }
    float base = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(MapRound(map, *names, base));
        base += 1.0f;
    }
}
BENCHMARK(BM_GlobalFloatsAndVectors_AbslMap);
// The strings must match the registered function names. The line stays inside the #if because the
// map benchmark exists only there.
BENCHMARK_COMPARE("BM_GlobalFloatsAndVectors_Engine", "BM_GlobalFloatsAndVectors_AbslMap", "<=1.0");
#endif

// A List<float> of the core library with room for kArrayLength items; null when it cannot be made.
MonoObject* NewFloatList()
{
    // Two entry points the engine itself never needs, from the runtime library it loaded.
    Dl_info library{};
    // The address of a known runtime function leads to the file it was loaded from, so no library
    // path is written here. dladdr returns 0 on failure.
    if (dladdr(GetMonoFunctionAddress("mono_jit_init"), &library) == 0)
        return nullptr;
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this cannot
    // bring in a second copy of the runtime.
    void* handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    using TypeFromName = void* (*)(char*, MonoImage*);
    using ClassFromType = MonoClass* (*)(void*);
    const auto typeFromName = reinterpret_cast<TypeFromName>(dlsym(handle, "mono_reflection_type_from_name"));
    const auto classFromType = reinterpret_cast<ClassFromType>(dlsym(handle, "mono_class_from_mono_type"));
    // This drops just the reference taken by the dlopen above. The library was loaded before it
    // and stays loaded, so the two function pointers remain usable.
    dlclose(handle);
    if (typeFromName == nullptr || classFromType == nullptr)
        return nullptr;
    // A writable array and not a literal, since the entry point takes a non-const char*. The `1 is
    // the number of type arguments, and the inner brackets name the argument.
    char name[] = "System.Collections.Generic.List`1[[System.Single]]";
    void* type = typeFromName(name, scripting_get_corlib());
    MonoClass* listClass = type != nullptr ? classFromType(type) : nullptr;
    if (listClass == nullptr)
        return nullptr;
    MonoObject* list = Scripting::RuntimeCreateAndInitObjectLogException(listClass);
    // Room for all 1023 floats is made now, before ArrayScene takes a handle to the items array. A
    // List that has to grow later swaps in a new array, which that handle would not cover.
    if (list == nullptr || Scripting::PrepareListForFill(list, int(sizeof(float)), kArrayLength) == nullptr)
        return nullptr;
    Scripting::FinishListFill(list, 0, false);
    return list;
}

// The sheet is the scene's own, so the array property stays apart from the shared pass context.
// values is the reference that both array benchmarks compare against, and either of them may be
// the first to build the scene.
struct ArrayScene
{
    ShaderPropertySheet sheet{kMemShader};
    std::vector<float> values;
    MonoObject* list = nullptr;
    ScriptingGCHandle listHandle = kInvalidScriptingGCHandle;
    ScriptingGCHandle itemsHandle = kInvalidScriptingGCHandle;

    static ArrayScene* Get()
    {
        static ArrayScene* const scene = []() -> ArrayScene*
        {
            const Names* names = Names::Get();
            if (names == nullptr)
                return nullptr;
            static ArrayScene made;
            made.values.resize(kArrayLength);
            // Halves up to 511.0 are exact floats. The checks compare bytes, so the copies must
            // match bit for bit.
            for (int i = 0; i < kArrayLength; ++i)
                made.values[size_t(i)] = float(i) * 0.5f;
            made.sheet.SetArrayProperty(names->array, ShaderPropertySheet::kFloat, made.values.data(),
                                        sizeof(float), kArrayLength);
            made.list = NewFloatList();
            if (made.list == nullptr)
                return nullptr;
            // Kept, unmoved, from the collector for the program's life, and so are its items.
            made.listHandle = scripting_gchandle_new(made.list);
            MonoArray* items = nullptr;
            int count = 0;
            Scripting::GetListItems(made.list, items, count);
            made.itemsHandle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(items));
            return &made;
        }();
        return scene;
    }
};

// The list's items and count after a copy match the property's floats.
bool ListHoldsTheArray(const ArrayScene& scene)
{
    MonoArray* items = nullptr;
    int count = 0;
    // The count is tested as well as the bytes: the memcpy benchmark writes the same floats into
    // this array without touching the list's count, so matching bytes alone would not show that
    // the engine's copy had worked.
    if (!Scripting::GetListItems(scene.list, items, count) || count != kArrayLength)
        return false;
    return memcmp(scripting_array_element_ptr(items, 0, sizeof(float)), scene.values.data(),
                  sizeof(float) * kArrayLength) == 0;
}

void BM_FloatArrayIntoList_Engine(benchmark::State& state)
{
    ArrayScene* scene = ArrayScene::Get();
    const Names* names = Names::Get();
    if (scene == nullptr || names == nullptr)
    {
        state.SkipWithError("the runtime or the list did not start");
        return;
    }
    // This untimed copy takes the list to its full count, so the timed copies all start from a
    // list that is already filled.
    Scripting::CopyFloatArrayShaderPropertyToList(scene->list, scene->sheet, names->array.index);
    if (!ListHoldsTheArray(*scene))
    {
        state.SkipWithError("the list does not hold the array property");
        return;
    }
    for (auto _ : state)
    {
        Scripting::CopyFloatArrayShaderPropertyToList(scene->list, scene->sheet, names->array.index);
        // Makes the compiler assume that memory is read here, so the repeated identical copies are
        // not dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloatArrayIntoList_Engine);

void BM_FloatArrayIntoList_Memcpy(benchmark::State& state)
{
    ArrayScene* scene = ArrayScene::Get();
    if (scene == nullptr)
    {
        state.SkipWithError("the runtime or the list did not start");
        return;
    }
    MonoArray* items = nullptr;
    int count = 0;
    Scripting::GetListItems(scene->list, items, count);
    // The array's length is tested and not count, because the list may still be empty if this
    // benchmark runs without the engine one.
    if (items == nullptr || scripting_array_length(items) < uint32_t(kArrayLength))
    {
        state.SkipWithError("the list has no room");
        return;
    }
    // This raw pointer into a managed array is used for the whole loop, so it depends on the
    // handle in ArrayScene keeping the items in place.
    float* destination = static_cast<float*>(scripting_array_element_ptr(items, 0, sizeof(float)));
    // Names::Get() needs no null test here: ArrayScene::Get() returns null whenever the names are
    // null.
    const float* source = scene->sheet.GetFloatArray(scene->sheet.FindProperty(Names::Get()->array,
                                                                                 ShaderPropertySheet::kFloat)).data;
    memcpy(destination, source, sizeof(float) * kArrayLength);
    if (memcmp(destination, scene->values.data(), sizeof(float) * kArrayLength) != 0)
    {
        state.SkipWithError("the copy differs from the property");
        return;
    }
    for (auto _ : state)
    {
        memcpy(destination, source, sizeof(float) * kArrayLength);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloatArrayIntoList_Memcpy);
BENCHMARK_COMPARE("BM_FloatArrayIntoList_Engine", "BM_FloatArrayIntoList_Memcpy", "<=1.5");
} // namespace
