// Shader property names beside their peers: naming known names on 1 to 16 threads beside finds in
// TBB's concurrent_hash_map of the same names, and the 28-bit name hash beside zlib's crc32 of the
// same bytes. Each fixture checks that both sides give the same answers before it times.
// The figures are only meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include <tbb/concurrent_hash_map.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"

using Lumivex::FastPropertyName;

namespace
{
constexpr int kNameCount = 1024;

using PeerMap = tbb::concurrent_hash_map<std::string, int>;

// The known names, registered with the engine and copied into the peer with the engine's numbers.
struct KnownNames
{
    std::vector<std::string> texts;
    PeerMap peer;
    bool agree = true;

    static KnownNames& Get()
    {
        static KnownNames s_Names;
        return s_Names;
    }

private:
    KnownNames()
    {
        CommonPropertyNames::StaticInitialize(nullptr);
        for (int i = 0; i < kNameCount; ++i)
        {
            texts.push_back("_Prop" + std::to_string(i * 7919 % 100003));
            const FastPropertyName name(texts.back().c_str());
            PeerMap::accessor entry;
            peer.insert(entry, texts.back());
            entry->second = name.index;
        }
        for (const std::string& text : texts)
        {
            PeerMap::const_accessor entry;
            const FastPropertyName name(text.c_str());
            agree = agree && name.index >= 0 && std::strcmp(name.GetName(), text.c_str()) == 0 &&
                    peer.find(entry, text) && entry->second == name.index;
        }
    }
};

void BM_FastPropertyNameInit(benchmark::State& state)
{
    KnownNames& names = KnownNames::Get();
    if (!names.agree)
        state.SkipWithError("the registry and the peer disagree");
    size_t i = size_t(state.thread_index()) * 131;
    for (auto _ : state)
    {
        FastPropertyName name;
        name.Init(names.texts[i % kNameCount].c_str());
        benchmark::DoNotOptimize(name.index);
        ++i;
    }
}
BENCHMARK(BM_FastPropertyNameInit)->ThreadRange(1, 16)->UseRealTime();

void BM_ConcurrentHashMapFind(benchmark::State& state)
{
    KnownNames& names = KnownNames::Get();
    size_t i = size_t(state.thread_index()) * 131;
    for (auto _ : state)
    {
        // The engine is handed the name's text; the peer's key is made from it in the same step.
        PeerMap::const_accessor entry;
        int index = -1;
        if (names.peer.find(entry, std::string(names.texts[i % kNameCount].c_str())))
            index = entry->second;
        benchmark::DoNotOptimize(index);
        ++i;
    }
}
BENCHMARK(BM_ConcurrentHashMapFind)->ThreadRange(1, 16)->UseRealTime();

bool HashesAgree()
{
    for (const std::string& text : KnownNames::Get().texts)
    {
        const uint32_t zlib = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
        if (Lumivex::GenerateFastPropertyName28BitHash(text.c_str()) != (zlib & 0x0FFFFFFFu))
            return false;
    }
    return true;
}

void BM_GenerateFastPropertyName28BitHash(benchmark::State& state)
{
    const std::vector<std::string>& texts = KnownNames::Get().texts;
    if (!HashesAgree())
        state.SkipWithError("the hash is not the masked CRC-32");
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Lumivex::GenerateFastPropertyName28BitHash(texts[i % kNameCount].c_str()));
        ++i;
    }
}
BENCHMARK(BM_GenerateFastPropertyName28BitHash);

void BM_ZlibCrc32(benchmark::State& state)
{
    const std::vector<std::string>& texts = KnownNames::Get().texts;
    size_t i = 0;
    for (auto _ : state)
    {
        // The same job: the length of a C string, its CRC-32, the top bits cleared.
        const char* text = texts[i % kNameCount].c_str();
        const uint32_t hash = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
        benchmark::DoNotOptimize(hash & 0x0FFFFFFFu);
        ++i;
    }
}
BENCHMARK(BM_ZlibCrc32);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Every thread count of the naming runs beside the same count of the peer's.
BENCHMARK_COMPARE("BM_FastPropertyNameInit", "BM_ConcurrentHashMapFind", "<=1.0");
BENCHMARK_COMPARE("BM_GenerateFastPropertyName28BitHash", "BM_ZlibCrc32", "<=1.0");
