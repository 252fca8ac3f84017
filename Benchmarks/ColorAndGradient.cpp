// Colour texts parsed as scripts parse them, beside strtoul and a shift per channel; and an
// eight-key gradient evaluated as scripts evaluate it, beside a piecewise search with glm::mix over
// the same keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Math/Gradient.h"

#if HAVE_GLM
#include <glm/glm.hpp>
#endif

namespace
{
// Times two engine routines, colour-text parsing and gradient evaluation, each against a
// hand-written peer on identical input. Texts and EightKeyGradient supply that input, and
// ParsersAgree and GradientsAgree compare the results before the engine loops are timed. A
// mismatch skips the engine benchmark with an error. The gradient's peer and its check exist only
// when glm is available. The timed loops add up the channels, so the compiler cannot drop the
// work.
const int kTexts = 1000000;

const std::vector<std::string>& Texts()
{
    // Built on the first call and shared afterwards, so callers fetch it before their timed loop.
    static const std::vector<std::string> texts = []
    {
        std::vector<std::string> out;
        out.reserve(kTexts);
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same texts on every
        // run.
        uint32_t state = 12345u;
        char buffer[16];
        for (int i = 0; i < kTexts; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Writes '#' and eight hex digits, ten bytes with the terminator.
            snprintf(buffer, sizeof(buffer), "#%08X", state);
            out.emplace_back(buffer);
        }
        return out;
    }();
    return texts;
}

// Every text reads as the same four channels through both parsers.
bool ParsersAgree()
{
    for (const std::string& text : Texts())
    {
        ColorRGBA32 color;
        if (!TryParseHtmlColor(text.c_str(), color))
            return false;
        // Skips the '#' and reads red from the top byte down to alpha in the lowest: "#11223344"
        // gives red 0x11 and alpha 0x44.
        const uint32_t value = uint32_t(strtoul(text.c_str() + 1, nullptr, 16));
        if (color.r != (value >> 24) || color.g != ((value >> 16) & 0xFF) || color.b != ((value >> 8) & 0xFF) ||
            color.a != (value & 0xFF))
            return false;
    }
    return true;
}

void BM_ParseHtmlColor_Engine(benchmark::State& state)
{
    const std::vector<std::string>& texts = Texts();
    if (!ParsersAgree())
    {
        state.SkipWithError("the engine's colour parser and strtoul disagree");
        // After SkipWithError the timing loop must not be relied on to do work, so the function
        // leaves here.
        return;
    }
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const std::string& text : texts)
        {
            ColorRGBA32 color;
            TryParseHtmlColor(text.c_str(), color);
            sum += color.r + color.g + color.b + color.a;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ParseHtmlColor_Engine)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlColor_Strtoul(benchmark::State& state)
{
    const std::vector<std::string>& texts = Texts();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const std::string& text : texts)
        {
            const uint32_t value = uint32_t(strtoul(text.c_str() + 1, nullptr, 16));
            sum += (value >> 24) + ((value >> 16) & 0xFF) + ((value >> 8) & 0xFF) + (value & 0xFF);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ParseHtmlColor_Strtoul)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("BM_ParseHtmlColor_Engine", "BM_ParseHtmlColor_Strtoul", "<=1.0");

// Shared by the gradient and the glm search. The times must rise strictly, since the search
// divides by the gap between neighbours; the gaps are uneven, so a segment cannot be found by
// scaling t.
const float kKeyTimes[8] = {0.0f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f, 1.0f};

Gradient EightKeyGradient()
{
    Gradient gradient;
    Gradient::ColorKey colors[8];
    Gradient::AlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        // Red rises while green falls, and blue cycles through 0, 0.5 and 1. Key 4 is about (0.57,
        // 0.43, 0.5) with alpha 1 at time 0.55. Colour and alpha keys share their times, which
        // lets the peer use one segment for both.
        colors[i] = {ColorRGBAf(i / 7.0f, 1.0f - i / 7.0f, (i % 3) / 2.0f, 1.0f), kKeyTimes[i]};
        alphas[i] = {(i % 2) ? 0.25f : 1.0f, kKeyTimes[i]};
    }
    gradient.SetKeys(colors, 8, alphas, 8);
    return gradient;
}

#if HAVE_GLM
// Declared early because the engine benchmark calls it above its definition.
bool GradientsAgree();
#endif

void BM_GradientEvaluate_Engine(benchmark::State& state)
{
    const Gradient gradient = EightKeyGradient();
#if HAVE_GLM
    if (!GradientsAgree())
    {
        state.SkipWithError("the engine's gradient and the glm::mix search disagree");
        return;
    }
#endif
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < kTexts; ++i)
        {
            // Samples run from 0 to just under 1 in steps of one millionth.
            const ColorRGBA32 c = gradient.Evaluate(float(i) * (1.0f / kTexts));
            sum += c.r + c.g + c.b + c.a;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GradientEvaluate_Engine)->Unit(benchmark::kMillisecond);

#if HAVE_GLM
struct GlmGradient
{
    glm::vec3 colors[8];
    float alphas[8];

    // Starts from the gradient's stored 8-bit keys, not the floats passed to SetKeys, so both
    // sides interpolate the same rounded colours. Key i must still belong to kKeyTimes[i].
    explicit GlmGradient(const Gradient& gradient)
    {
        for (int i = 0; i < 8; ++i)
        {
            const ColorRGBA32 key = gradient.m_Keys[i];
            colors[i] = glm::vec3(key.r, key.g, key.b) * (1.0f / 255.0f);
            alphas[i] = key.a / 255.0f;
        }
    }
};

// Both evaluate every sampled time to the same bytes, give or take one step of rounding (the
// engine keeps its key times in 16 bits).
bool GradientsAgree()
{
    const Gradient gradient = EightKeyGradient();
    const GlmGradient peer(gradient);
    // A stride of 97 checks 10,310 of the million times, spread over the whole range.
    for (int i = 0; i < kTexts; i += 97)
    {
        const float t = float(i) * (1.0f / kTexts);
        // Finds the key that ends the segment holding t. For t = 0.3 it stops at k = 3, and w is
        // (0.3 - 0.25) / 0.15, about 0.33. Starting at 1 keeps k - 1 valid at t = 0, and the limit
        // of 7 stops at the last key.
        int k = 1;
        while (k < 7 && t > kKeyTimes[k])
            ++k;
        const float w = (t - kKeyTimes[k - 1]) / (kKeyTimes[k] - kKeyTimes[k - 1]);
        // Adding 0.5 makes the later cut to an integer round to nearest: 127.6 becomes 128.1, then
        // 128.
        const glm::vec3 c = glm::mix(peer.colors[k - 1], peer.colors[k], w) * 255.0f + 0.5f;
        const float a = glm::mix(peer.alphas[k - 1], peer.alphas[k], w) * 255.0f + 0.5f;
        const ColorRGBA32 e = gradient.Evaluate(t);
        const int expected[4] = {int(c.r), int(c.g), int(c.b), int(a)};
        const int got[4] = {e.r, e.g, e.b, e.a};
        for (int channel = 0; channel < 4; ++channel)
            if (abs(expected[channel] - got[channel]) > 1)
            {
                fprintf(stderr, "t %f channel %d: engine %d, glm %d\n", double(t), channel, got[channel],
                        expected[channel]);
                return false;
            }
    }
    return true;
}

void BM_GradientEvaluate_GlmMix(benchmark::State& state)
{
    // Copies the keys out, so the temporary gradient may end with this statement. This search and
    // rounding must match GradientsAgree, or the check no longer covers what is timed.
    const GlmGradient peer(EightKeyGradient());
    const glm::vec3* colors = peer.colors;
    const float* alphas = peer.alphas;
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < kTexts; ++i)
        {
            const float t = float(i) * (1.0f / kTexts);
            int k = 1;
            while (k < 7 && t > kKeyTimes[k])
                ++k;
            const float w = (t - kKeyTimes[k - 1]) / (kKeyTimes[k] - kKeyTimes[k - 1]);
            const glm::vec3 c = glm::mix(colors[k - 1], colors[k], w) * 255.0f + 0.5f;
            const float a = glm::mix(alphas[k - 1], alphas[k], w) * 255.0f + 0.5f;
            sum += uint32_t(c.r) + uint32_t(c.g) + uint32_t(c.b) + uint32_t(a);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GradientEvaluate_GlmMix)->Unit(benchmark::kMillisecond);
// Registered inside the glm guard because the peer run exists only there.
BENCHMARK_COMPARE("BM_GradientEvaluate_Engine", "BM_GradientEvaluate_GlmMix", "<=1.2");
#endif
} // namespace
