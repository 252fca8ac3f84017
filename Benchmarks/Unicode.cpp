// UTF-8 to UTF-16 throughput (bytes of UTF-8 per second) of the engine's converter beside glibc's
// iconv and ICU's u_strFromUTF8, on ASCII and on mixed text of the basic plane. The peers' output
// is checked against the engine's before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>
#include <unicode/ustring.h>
#include <vector>

#include "Runtime/Core/Unicode/ConvertUTF.h"

namespace
{
const size_t kTextSize = 256 * 1024;

std::string MakeText(bool mixed)
{
    static const char* const kAscii[] = {"The quick brown fox ", "jumps over ", "the lazy dog. ", "0123456789 ", "\n"};
    static const char* const kMixed[] = {"Gr\xC3\xBC\xC3\x9F"
                                         "e ",
                                         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",
                                         "price 5\xE2\x82\xAC ",
                                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",
                                         "plain words ",
                                         "\xCE\xB1\xCE\xB2\xCE\xB3 "};
    std::string text;
    uint32_t state = 77;
    while (text.size() < kTextSize)
    {
        state = state * 1664525u + 1013904223u;
        text += mixed ? kMixed[(state >> 16) % 6] : kAscii[(state >> 16) % 5];
    }
    return text;
}

const std::string& Text(bool mixed)
{
    static const std::string ascii = MakeText(false), mixedText = MakeText(true);
    return mixed ? mixedText : ascii;
}

int EngineConvert(const std::string& in, std::vector<UTF16>& out)
{
    int count = 0;
    ConvertUTF8toUTF16(in.data(), int(in.size()), out.data(), count);
    return count;
}

struct IconvConverter
{
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ~IconvConverter() { iconv_close(cd); }
    int Convert(const std::string& in, std::vector<UTF16>& out)
    {
        char* src = const_cast<char*>(in.data());
        char* dst = reinterpret_cast<char*>(out.data());
        size_t inLeft = in.size(), outLeft = out.size() * sizeof(UTF16);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &inLeft, &dst, &outLeft) == size_t(-1))
            return -1;
        return int((out.size() * sizeof(UTF16) - outLeft) / sizeof(UTF16));
    }
};

int IcuConvert(const std::string& in, std::vector<UTF16>& out)
{
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &length, in.data(), int32_t(in.size()),
                  &error);
    return U_FAILURE(error) ? -1 : length;
}

// The engine's units are the reference the peers must reproduce.
void RequireSame(bool mixed, int count, const std::vector<UTF16>& units, const char* peer)
{
    std::vector<UTF16> expected(Text(mixed).size());
    const int expectedCount = EngineConvert(Text(mixed), expected);
    if (count != expectedCount || !std::equal(units.begin(), units.begin() + count, expected.begin()))
    {
        fprintf(stderr, "Unicode benchmark: %s disagrees with the engine\n", peer);
        abort();
    }
}

template<typename Convert>
void Run(benchmark::State& state, bool mixed, const char* peer, Convert&& convert)
{
    const std::string& text = Text(mixed);
    std::vector<UTF16> out(text.size());
    RequireSame(mixed, convert(text, out), out, peer);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(convert(text, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Engine(benchmark::State& state)
{
    Run(state, state.range(0) != 0, "engine", EngineConvert);
}
void BM_Iconv(benchmark::State& state)
{
    IconvConverter converter;
    Run(state, state.range(0) != 0, "iconv",
        [&](const std::string& in, std::vector<UTF16>& out) { return converter.Convert(in, out); });
}
void BM_Icu(benchmark::State& state)
{
    Run(state, state.range(0) != 0, "ICU", IcuConvert);
}
} // namespace

// Argument 0: ASCII text; 1: mixed text.
BENCHMARK(BM_Engine)->Arg(0)->Arg(1);
BENCHMARK(BM_Iconv)->Arg(0)->Arg(1);
BENCHMARK(BM_Icu)->Arg(0)->Arg(1);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same UTF-16 from the same UTF-8: at or better than either library.
BENCHMARK_COMPARE("BM_Engine", "BM_Iconv", "<=1.0");
BENCHMARK_COMPARE("BM_Engine", "BM_Icu", "<=1.0");
