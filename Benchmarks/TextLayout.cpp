// Laying out 10,000 characters of words in the test face at 16 pixels, wrapped at 400 pixels, its
// glyphs already in the font's atlas: the engine's text generator (quads, cursors, lines) beside
// HarfBuzz shaping the same text in the same face and size (hb_shape, kerning and ligatures off, unhinted
// advances) followed by the same greedy wrap at spaces over its rounded advances.
// Before timing: every character's rounded advance agrees between the two.
// Best fit for 200 labels of 20 to 80 characters into a 160 x 40 box between 10 and 40 pixels: the
// scripts' text generator's binary search beside a linear search from the largest size down, each
// size a whole layout of the label (the same sizes first); both must choose the same size.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <harfbuzz/hb-ft.h>
#include <harfbuzz/hb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Text/DynamicFontData.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/ScriptingTextGenerator.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::NativeTextGenerator;

constexpr int kSize = 16;
constexpr float kWrapWidth = 400.0F;
constexpr size_t kLength = 10000;

void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        fprintf(stderr, "TextLayout: %s; nothing timed\n", what);
        exit(1);
    }
}

// Words of 2 to 9 letters from a fixed sequence, one space apart.
const std::u16string& Text()
{
    static const std::u16string text = []
    {
        std::u16string made;
        uint32_t state = 12345;
        while (made.size() < kLength)
        {
            state = state * 1103515245U + 12345U;
            const int letters = 2 + int((state >> 16) % 8);
            for (int i = 0; i < letters && made.size() < kLength; ++i)
            {
                state = state * 1103515245U + 12345U;
                made.push_back(char16_t('a' + (state >> 16) % 26));
            }
            if (made.size() < kLength)
                made.push_back(u' ');
        }
        return made;
    }();
    return text;
}

struct EngineFont
{
    Texture2D texture{kMemBaseObject, kCreateObjectFromNonMainThread};
    FontImpl font;
};

EngineFont& Engine()
{
    static EngineFont* engine = []
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        SetGfxDevice(new NullGfxDevice());
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
        TextRenderingPrivate::InitializeFreeType();
        auto* made = new EngineFont();
        made->font.m_Name = "DejaVuSans";
        made->font.m_FontSize = float(kSize);
        made->font.m_ConvertCase = FontImpl::kDynamicFont;
        Check(made->font.SetupDynamicFont(TestFontData()), "the engine cannot open the test face");
        made->font.SetTexture(&made->texture);
        made->font.ResetCachedTexture();
        const std::u16string& text = Text();
        Check(made->font.CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), kSize, 0,
                                          1.0F),
              "the engine's atlas does not take the text");
        return made;
    }();
    return *engine;
}

struct PeerFont
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = nullptr;
    // Kerning and ligatures off: one glyph per character, advances as the face gives them.
    hb_feature_t features[2]{};
};

PeerFont& Peer()
{
    static PeerFont* peer = []
    {
        auto* made = new PeerFont();
        Check(FT_Init_FreeType(&made->library) == 0, "FreeType does not start");
        const std::vector<uint8_t>& data = TestFontData();
        Check(FT_New_Memory_Face(made->library, data.data(), FT_Long(data.size()), 0, &made->face) == 0, "no face");
        FT_Set_Char_Size(made->face, 0, FT_F26Dot6(kSize * 64), 72, 72);
        made->font = hb_ft_font_create_referenced(made->face);
        hb_ft_font_set_load_flags(made->font, FT_LOAD_NO_HINTING);
        made->buffer = hb_buffer_create();
        Check(hb_feature_from_string("-kern", -1, &made->features[0]) != 0 &&
                  hb_feature_from_string("-liga", -1, &made->features[1]) != 0,
              "no feature switches");
        return made;
    }();
    return *peer;
}

// HarfBuzz's shaping of the text, then lines cut greedily at spaces once a line passes the width;
// the advances (rounded to pixels) are written to advances when given. Returns the line count.
int PeerLayout(std::vector<float>* advances)
{
    PeerFont& peer = Peer();
    const std::u16string& text = Text();
    hb_buffer_clear_contents(peer.buffer);
    hb_buffer_add_utf16(peer.buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                        int(text.size()));
    hb_buffer_set_direction(peer.buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(peer.buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(peer.buffer, hb_language_from_string("en", -1));
    hb_shape(peer.font, peer.buffer, peer.features, 2);
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(peer.buffer, &count);
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(peer.buffer, &count);
    int lines = 1;
    float lineWidth = 0.0F, widthAtSpace = 0.0F;
    bool spaceSeen = false;
    for (unsigned i = 0; i < count; ++i)
    {
        const float advance = std::floor(float(positions[i].x_advance) / 64.0F + 0.5F);
        if (advances != nullptr)
            advances->push_back(advance);
        if (text[infos[i].cluster] == u' ')
        {
            widthAtSpace = lineWidth + advance;
            spaceSeen = true;
        }
        lineWidth += advance;
        if (lineWidth > kWrapWidth && spaceSeen)
        {
            ++lines;
            lineWidth -= widthAtSpace;
            spaceSeen = false;
        }
    }
    return lines;
}

void CheckAdvances()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    EngineFont& engine = Engine();
    std::vector<float> peerAdvances;
    PeerLayout(&peerAdvances);
    const std::u16string& text = Text();
    Check(peerAdvances.size() == text.size(), "HarfBuzz gave another number of glyphs");
    for (size_t i = 0; i < text.size(); ++i)
        Check(engine.font.GetCharacterAdvance(text[i], kSize, 0, 1.0F) == peerAdvances[i],
              "a character's rounded advance differs");
    s_Checked = true;
}

void BM_EngineTextLayout(benchmark::State& state)
{
    CheckAdvances();
    EngineFont& engine = Engine();
    TextRenderingPrivate::TextGeneratorSettings settings;
    settings.fontSize = kSize;
    settings.extents = Vector2f(kWrapWidth, 1.0e6F);
    std::vector<UI::UIVertex> vertices(4 * (kLength + 1));
    size_t lines = 0;
    for (auto _ : state)
    {
        NativeTextGenerator generator(Text(), engine.font, settings, vertices);
        generator.Setup();
        generator.ProcessString();
        lines = generator.GetLines().size();
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["lines"] = double(lines);
}

void BM_PeerHarfBuzzShapeAndWrap(benchmark::State& state)
{
    CheckAdvances();
    int lines = 0;
    for (auto _ : state)
    {
        lines = PeerLayout(nullptr);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}

constexpr int kLabels = 200;
constexpr int kMinFit = 10;
constexpr int kMaxFit = 40;

const std::vector<std::string>& Labels()
{
    static const std::vector<std::string> labels = []
    {
        std::vector<std::string> made;
        const std::u16string& text = Text();
        size_t at = 0;
        for (int i = 0; i < kLabels; ++i)
        {
            const size_t length = 20 + size_t(i * 37) % 61;
            std::string label;
            for (size_t k = 0; k < length; ++k)
                label.push_back(char(text[(at + k) % text.size()]));
            at += length;
            made.push_back(label);
        }
        return made;
    }();
    return labels;
}

TextRenderingPrivate::TextPopulation FitSettings()
{
    TextRenderingPrivate::TextPopulation settings;
    settings.extents = Vector2f(160.0F, 40.0F);
    settings.pivot = Vector2f(0.0F, 1.0F);
    settings.fontSize = 60;
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = kMinFit;
    settings.resizeTextMaxSize = kMaxFit;
    return settings;
}

// The first size from the largest down at which every character of the label is laid out (a line
// past the box's bottom is dropped with its characters); the smallest when none is.
int LinearFit(TextRenderingPrivate::ScriptingTextGenerator& generator, const std::string& label)
{
    TextRenderingPrivate::TextPopulation settings = FitSettings();
    settings.resizeTextForBestFit = false;
    for (int size = kMaxFit; size > kMinFit; --size)
    {
        settings.fontSize = size;
        generator.GetStringRenderInfo(label, &Engine().font, settings, nullptr);
        if (generator.GetCharacterCount() == int(label.size()) + 1)
            return size;
    }
    settings.fontSize = kMinFit;
    generator.GetStringRenderInfo(label, &Engine().font, settings, nullptr);
    return kMinFit;
}

void CheckFits()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    TextRenderingPrivate::ScriptingTextGenerator searched, linear;
    for (const std::string& label : Labels())
    {
        searched.GetStringRenderInfo(label, &Engine().font, FitSettings(), nullptr);
        Check(searched.GetFontSizeUsedForBestFit() == LinearFit(linear, label),
              "the best-fit search and the linear one choose different sizes");
    }
    s_Checked = true;
}

void BM_EngineBestFitLabels(benchmark::State& state)
{
    CheckFits();
    TextRenderingPrivate::ScriptingTextGenerator generator;
    const TextRenderingPrivate::TextPopulation settings = FitSettings();
    int total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (const std::string& label : Labels())
        {
            generator.GetStringRenderInfo(label, &Engine().font, settings, nullptr);
            total += generator.GetFontSizeUsedForBestFit();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["mean_size"] = double(total) / kLabels;
}

void BM_PeerLinearFitLabels(benchmark::State& state)
{
    CheckFits();
    TextRenderingPrivate::ScriptingTextGenerator generator;
    int total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (const std::string& label : Labels())
            total += LinearFit(generator, label);
        benchmark::DoNotOptimize(total);
    }
    state.counters["mean_size"] = double(total) / kLabels;
}
} // namespace

BENCHMARK(BM_EngineBestFitLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerLinearFitLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_EngineBestFitLabels", "BM_PeerLinearFitLabels", "<=0.3");
BENCHMARK(BM_EngineTextLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerHarfBuzzShapeAndWrap)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_EngineTextLayout", "BM_PeerHarfBuzzShapeAndWrap", "<=1.0");
