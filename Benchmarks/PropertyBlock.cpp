// A material property block's calls by identifier, as its internal calls make them on the block's
// sheet (SetFloat, GetFloat through FindProperty, SetVector), on blocks of 8 and 64 properties,
// beside std::unordered_map<int, float> and std::unordered_map<int, Vector4f> doing the same.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using Lumivex::FastPropertyName;

// Identifiers of the block's floats and of its vectors, the same ones for every run.
struct Names
{
    // Parallel lists of equal length: entry i of each is filled and checked together.
    std::vector<FastPropertyName> floats, vectors;

    static const Names& Of(int count)
    {
        // Both sets are built on the first call and live until exit, so a Filled can keep a
        // reference. Any count other than 8 gets the set of 64, so a new benchmark argument needs
        // a set of its own here.
        static Names eight(8), sixtyFour(64);
        return count == 8 ? eight : sixtyFour;
    }

private:
    explicit Names(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The count is part of the name, so the sets don't overlap: _BlockFloat8_3 and
            // _BlockFloat64_3 are different properties.
            floats.push_back(
                FastPropertyName(("_BlockFloat" + std::to_string(count) + "_" + std::to_string(i)).c_str()));
            // A separate prefix keeps a vector from sharing an identifier with the float of the
            // same number.
            vectors.push_back(
                FastPropertyName(("_BlockVector" + std::to_string(count) + "_" + std::to_string(i)).c_str()));
        }
    }
};

float BlockGetFloat(const ShaderPropertySheet& sheet, FastPropertyName name)
{
    // Two steps: the search gives a position, negative when the sheet has no such float, and the
    // value is then read at that position.
    const int position = sheet.FindProperty(name, ShaderPropertySheet::kFloat);
    return position >= 0 ? *sheet.GetFloatValue(position) : 0.0f;
}

float MapGetFloat(const std::unordered_map<int, float>& map, int id)
{
    // find leaves the map unchanged on a miss, where operator[] would insert an entry. A missing
    // identifier reads as 0, as in BlockGetFloat.
    const auto found = map.find(id);
    return found != map.end() ? found->second : 0.0f;
}

// Both hold every property with the same value before anything is timed.
bool Agree(const ShaderPropertySheet& sheet, const std::unordered_map<int, float>& floats,
           const std::unordered_map<int, Vector4f>& vectors, const Names& names)
{
    for (size_t i = 0; i < names.floats.size(); ++i)
    {
        // Fill starts its values at 0.5, so a float missing from one side reads as 0 there and
        // shows up as a difference. Exact comparison is fine because both sides were given the
        // same value.
        if (BlockGetFloat(sheet, names.floats[i]) != MapGetFloat(floats, names.floats[i].index))
            return false;
        const int position = sheet.FindProperty(names.vectors[i], ShaderPropertySheet::kVector);
        const auto found = vectors.find(names.vectors[i].index);
        // Vectors have no default to fall back on, so a miss on either side is tested before the
        // values are compared.
        if (position < 0 || found == vectors.end() || !(*sheet.GetVectorValue(position) == found->second))
            return false;
    }
    return true;
}

void Fill(ShaderPropertySheet& sheet, std::unordered_map<int, float>& floats,
          std::unordered_map<int, Vector4f>& vectors, const Names& names)
{
    for (size_t i = 0; i < names.floats.size(); ++i)
    {
        // Entry 3 gets 3.5 and the vector (3.5, 1, 2, 3). Such halves are exact in a float, and
        // each entry has its own value, so a mix-up between entries is caught.
        const float value = float(i) + 0.5f;
        const Vector4f vector(value, 1.0f, 2.0f, 3.0f);
        // Floats and vectors are added in turn, so the sheet holds both kinds while either one is
        // timed.
        sheet.SetFloat(names.floats[i], value);
        sheet.SetVector(names.vectors[i], vector);
        floats[names.floats[i].index] = value;
        vectors[names.vectors[i].index] = vector;
    }
}

// A block filled the way scripts fill one, checked against the peer's maps.
struct Filled
{
    ShaderPropertySheet sheet{kMemShader};
    std::unordered_map<int, float> floats;
    std::unordered_map<int, Vector4f> vectors;
    // Refers to the static set in Names, which outlives each block.
    const Names& names;

    explicit Filled(int count) : names(Names::Of(count)) { Fill(sheet, floats, vectors, names); }
    // On a mismatch the state is already marked as skipped; the caller only has to return before
    // its timing loop.
    bool Ok(benchmark::State& state)
    {
        if (Agree(sheet, floats, vectors, names))
            return true;
        state.SkipWithError("the block and the maps disagree");
        return false;
    }
};

void BM_PropertyBlockSetFloat_Engine(benchmark::State& state)
{
    Filled block(int(state.range(0)));
    if (!block.Ok(state))
        return;
    const size_t count = block.names.floats.size();
    size_t i = 0;
    float value = 0.0f;
    for (auto _ : state)
    {
        // Fill has already set each of these names, so the loop times overwriting an existing
        // property, not adding one.
        block.sheet.SetFloat(block.names.floats[i], value);
        // Steps through the names in order and wraps by comparison: with 8 names, 7 is followed by
        // 0. This avoids the division that a remainder by a run-time count would cost in such a
        // short loop. The peer steps the same way.
        i = i + 1 == count ? 0 : i + 1;
        // The value changes each time, so the stores are not all of one constant.
        value += 1.0f;
    }
    benchmark::DoNotOptimize(BlockGetFloat(block.sheet, block.names.floats[0]));
}
// The arguments are property counts and have to be ones that Names::Of has a set for.
BENCHMARK(BM_PropertyBlockSetFloat_Engine)->Arg(8)->Arg(64);

void BM_PropertyBlockSetFloat_UnorderedMap(benchmark::State& state)
{
    Filled block(int(state.range(0)));
    if (!block.Ok(state))
        return;
    const size_t count = block.names.floats.size();
    size_t i = 0;
    float value = 0.0f;
    for (auto _ : state)
    {
        // The keys are all present after Fill, so operator[] finds and assigns without allocating
        // a node.
        block.floats[block.names.floats[i].index] = value;
        i = i + 1 == count ? 0 : i + 1;
        value += 1.0f;
    }
    benchmark::DoNotOptimize(block.floats.size());
}
BENCHMARK(BM_PropertyBlockSetFloat_UnorderedMap)->Arg(8)->Arg(64);

void BM_PropertyBlockGetFloat_Engine(benchmark::State& state)
{
    Filled block(int(state.range(0)));
    if (!block.Ok(state))
        return;
    const size_t count = block.names.floats.size();
    size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        // The running sum uses each value read, so the lookups can't be removed. The map's version
        // sums the same way.
        sum += BlockGetFloat(block.sheet, block.names.floats[i]);
        i = i + 1 == count ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PropertyBlockGetFloat_Engine)->Arg(8)->Arg(64);

void BM_PropertyBlockGetFloat_UnorderedMap(benchmark::State& state)
{
    Filled block(int(state.range(0)));
    if (!block.Ok(state))
        return;
    const size_t count = block.names.floats.size();
    size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        // Goes through the same kind of helper as the engine's side, with the same test for a
        // missing entry.
        sum += MapGetFloat(block.floats, block.names.floats[i].index);
        i = i + 1 == count ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PropertyBlockGetFloat_UnorderedMap)->Arg(8)->Arg(64);

void BM_PropertyBlockSetVector_Engine(benchmark::State& state)
{
    Filled block(int(state.range(0)));
    if (!block.Ok(state))
        return;
    const size_t count = block.names.vectors.size();
    size_t i = 0;
    Vector4f value(0.0f, 1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        block.sheet.SetVector(block.names.vectors[i], value);
        i = i + 1 == count ? 0 : i + 1;
        // Only x changes between calls, but each call still passes the whole vector of four
        // floats.
        value.x += 1.0f;
    }
    benchmark::DoNotOptimize(block.sheet.GetPropertyCount());
}
BENCHMARK(BM_PropertyBlockSetVector_Engine)->Arg(8)->Arg(64);

void BM_PropertyBlockSetVector_UnorderedMap(benchmark::State& state)
{
    Filled block(int(state.range(0)));
    if (!block.Ok(state))
        return;
    const size_t count = block.names.vectors.size();
    size_t i = 0;
    Vector4f value(0.0f, 1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        // As with the floats, the key exists already, so this is a lookup and a four-float
        // assignment.
        block.vectors[block.names.vectors[i].index] = value;
        i = i + 1 == count ? 0 : i + 1;
        value.x += 1.0f;
    }
    benchmark::DoNotOptimize(block.vectors.size());
}
BENCHMARK(BM_PropertyBlockSetVector_UnorderedMap)->Arg(8)->Arg(64);

// Each pair sets equal property counts side by side; the suffix is the benchmark's argument.
BENCHMARK_COMPARE("BM_PropertyBlockSetFloat_Engine/8", "BM_PropertyBlockSetFloat_UnorderedMap/8", "<=1.0");
BENCHMARK_COMPARE("BM_PropertyBlockSetFloat_Engine/64", "BM_PropertyBlockSetFloat_UnorderedMap/64", "<=1.0");
BENCHMARK_COMPARE("BM_PropertyBlockGetFloat_Engine/8", "BM_PropertyBlockGetFloat_UnorderedMap/8", "<=1.0");
BENCHMARK_COMPARE("BM_PropertyBlockGetFloat_Engine/64", "BM_PropertyBlockGetFloat_UnorderedMap/64", "<=1.0");
BENCHMARK_COMPARE("BM_PropertyBlockSetVector_Engine/8", "BM_PropertyBlockSetVector_UnorderedMap/8", "<=1.0");
BENCHMARK_COMPARE("BM_PropertyBlockSetVector_Engine/64", "BM_PropertyBlockSetVector_UnorderedMap/64", "<=1.0");
} // namespace
