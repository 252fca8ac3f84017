// Texts and generator settings as scripts hand them to the text generator: the input's first bytes
// are the settings (size, wrap width, vertical limit, alignment, tab size, snapping, rich text,
// alignment by geometry, line spacing), the rest is UTF-16 text, its markup read when rich text is
// on, laid out in DejaVu Sans on a null graphics device. The vertex array is
// exactly the size the generator is given, so a write past it is caught. With the settings' top flag
// bit the text goes through the text mesh cache instead, one more byte picking its keys (NaN or
// huge wrap width, tab size and line spacing, an anchor of 9 or out of range): a request must find
// its own entry again, and the entry's mesh, cursors and the character under a point stay in range.
// With the tab byte's top bit the text, as UTF-8 bytes, goes through a script's text generator with
// best fit, overflow, anchor, pivot and scale settings: its counts stay within what it made room
// for, the best-fit search ends in a few steps at the size it reports, and lines start at a character.
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/ScriptingTextGenerator.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzTextLayoutSeeds.h"

namespace
{
TextRenderingPrivate::FontImpl* g_Font = nullptr;

void WriteSeeds(const std::string& folder)
{
    const char16_t* texts[] = {u"", u"a\nb", u"Hello wide world\tand tabs", u"AVAVAV WAWAWA", u"xxxxxxxxxxxxxxxx"};
    int n = 0;
    for (const char16_t* text : texts)
    {
        fuzz::Bytes seed{16, 40, 200, uint8_t(n % 3), 4, uint8_t(n & 1), 10};
        for (const char16_t* c = text; *c != 0; ++c)
            fuzz::Append(seed, uint16_t(*c));
        fuzz::WriteSeed(folder, "text-" + std::to_string(n++), seed);
    }
    // Markup: nested styles, sizes, colours, materials out of range, images, and tags that do not nest.
    const char16_t* markup[] = {u"<b>bold <i>both</i></b> <size=40>big</size> <color=#ff000080>red</color>",
                                u"a<quad material=9 size=300 x=0.5 width=2 height=0>b<material=3>c</material>",
                                u"<b><i>crossed</b></i> <size=99999999>huge</size><quad size=-5 height=1e30>",
                                u"<color=\"red\">x</color><size=abc>y</size><B>z</B><",
                                // Every tag and parameter name, opened and closed, in upper and lower case.
                                u"<b>b</b><i>i</i><color=blue>c</color><size=20>s</size><material=1>m</material>"
                                u"<quad x=0 y=0 width=1 height=1 color=red size=8 material=0><x=1><Y>"
                                u"<WIDTH=2>w</width><height=3>h</HEIGHT>",
                                // Unclosed, crossed, closing only, a closing image, a tag cut off by the end.
                                u"<b>open <i>never closed", u"<i><b>x</i></b>", u"</b></color></size>",
                                u"<quad size=4></quad>", u"x<quad size=12 material=1 width=0.5", u"<color=#f00",
                                u"<size=", u"</",
                                // Colours of every form: names, 3, 4, 6 and 8 digits, quoted, bad.
                                u"<color=red>a</color><color=#0f0>b</color><color=#0f08>c</color>"
                                u"<color=#00ff00>d</color><color=#00ff0080>e</color><color='blue'>f</color>"
                                u"<color=\"#FFF\">g</color><color=zzz>h</color><color=#12345>i</color>"
                                u"<color=>j</color><color=''>k</color><color=#>l</color>",
                                // Units past ASCII whose low byte spells a tag, a value or '<' and '>'.
                                u"<\u0162>x</\u0142><\u0169>y</\u0149><color=\u0172\u0565\u0164>z</color>"
                                u"\u013Cb\u013E<size=\u0132\u0130>w</size>"};
    for (const char16_t* text : markup)
    {
        fuzz::Bytes seed{16, 60, 200, uint8_t(n % 3), 4, uint8_t(16 | (n & 1) | (n & 2) << 4), 10};
        for (const char16_t* c = text; *c != 0; ++c)
            fuzz::Append(seed, uint16_t(*c));
        fuzz::WriteSeed(folder, "text-" + std::to_string(n++), seed);
    }
    // Cache requests: each key NaN, huge or both, anchors 9 and past the table, long texts.
    const uint8_t keys[] = {0x01, 0x02, 0x04, 0x07, 0x08, 0x0F, 0x10, 0x90, 0xE7, 0xFF};
    int k = 0;
    for (const uint8_t key : keys)
    {
        fuzz::Bytes seed{uint8_t(k * 7), 30, 200, uint8_t(3 + k % 2), 4, uint8_t(128 | (k & 17)), 10, key};
        const char16_t* text = k % 3 == 0 ? u"Two\nlines\tand a tab" : k % 3 == 1 ? u"<b>rich</b> text" : u"";
        for (const char16_t* c = text; *c != 0; ++c)
            fuzz::Append(seed, uint16_t(*c));
        fuzz::WriteSeed(folder, "cache-" + std::to_string(k++), seed);
    }
    fuzz::Bytes longest{0, 0, 0, 0, 4, 128, 10, 0x10};
    for (int i = 0; i < 16400; ++i)
        fuzz::Append(longest, uint16_t(i % 7 == 0 ? u' ' : u'x'));
    fuzz::WriteSeed(folder, "cache-longest", longest);
    fuzz::WriteScriptingGeneratorSeeds(folder);
}

// A pivot coordinate from a byte: value / 100, 255 not a number.
float PivotOf(uint8_t value)
{
    return value == 255 ? std::numeric_limits<float>::quiet_NaN() : float(value) / 100.0F;
}

void PopulateAsScript(const TextRenderingPrivate::TextGeneratorSettings& settings, fuzz::Input& input)
{
    using TextRenderingPrivate::ScriptingTextGenerator;
    TextRenderingPrivate::TextPopulation population;
    population.fontSize = settings.fontSize;
    population.lineSpacing = settings.lineSpacing;
    population.richText = settings.richText;
    population.alignByGeometry = settings.alignByGeometry;
    population.generateOutOfBounds = settings.generateOutOfBounds;
    population.resizeTextMinSize = int8_t(input.Byte());
    population.resizeTextMaxSize = input.Byte();
    population.anchor = input.Byte() % 12;
    population.pivot.x = PivotOf(input.Byte());
    population.pivot.y = PivotOf(input.Byte());
    const uint8_t flags = input.Byte();
    population.horizontalOverflow = flags & 1;
    population.verticalOverflow = (flags >> 1) & 1;
    population.updateBounds = (flags & 4) != 0;
    population.resizeTextForBestFit = (flags & 8) != 0;
    const float scales[] = {1.0F, 0.5F, 2.0F, std::numeric_limits<float>::quiet_NaN()};
    population.scaleFactor = scales[(flags >> 4) & 3];
    population.extents = settings.extents;
    const std::string text(reinterpret_cast<const char*>(input.Cursor()), size_t(input.End() - input.Cursor()));

    ScriptingTextGenerator generator;
    uint32_t error = 0;
    generator.GetStringRenderInfo(text, g_Font, population, &error);
    if (!generator.IsValid())
        __builtin_trap();
    const int vertices = generator.GetVertexCount();
    if (vertices < 0 || size_t(vertices) != generator.GetVertices().size() || size_t(vertices) > 4 * text.size() + 4)
        __builtin_trap();
    // The search halves a range of at most a million sizes; a size of 0 lays out once.
    const std::vector<int>& sizes = generator.GetGeneratedSizes();
    if (sizes.empty() || sizes.size() > 24)
        __builtin_trap();
    if (sizes.back() != 0 && generator.GetFontSizeUsedForBestFit() != sizes.back())
        __builtin_trap();
    for (const TextRenderingPrivate::UILineInfo& line : generator.GetLines())
        if (line.startCharIdx < 0 || line.startCharIdx > generator.GetCharacterCount())
            __builtin_trap();
}

// The cache's key of a float setting: a finite value, NaN, or one far past any layout.
float CacheKey(float value, bool nan, bool huge)
{
    return nan ? std::numeric_limits<float>::quiet_NaN() : huge ? 3.0e38F : value;
}

void RequestThroughCache(const TextRenderingPrivate::TextGeneratorSettings& settings, uint8_t keys,
                         const std::u16string& text)
{
    using TextRenderingPrivate::TextMeshGenerator;
    const bool huge = (keys & 8) != 0;
    const float wrap = CacheKey(settings.extents.x, (keys & 1) != 0, huge);
    const float tab = CacheKey(float(settings.tabSize), (keys & 2) != 0, huge);
    const float spacing = CacheKey(settings.lineSpacing, (keys & 4) != 0, huge);
    const int anchor = (keys & 16) != 0 ? 9 : int(keys >> 5) * 2 - 1; // -1 ... 13
    const ColorRGBA32 color(255, 255, 255, keys);
    TextMeshGenerator* entry =
        TextMeshGenerator::Get(text, g_Font, anchor, settings.alignment, wrap, tab, spacing, settings.richText,
                               settings.pixelCorrect, color, settings.pixelsPerPoint, settings.fontSize, 0);
    if (entry == nullptr)
        __builtin_trap();
    if (TextMeshGenerator::Get(text, g_Font, anchor, settings.alignment, wrap, tab, spacing, settings.richText,
                               settings.pixelCorrect, color, settings.pixelsPerPoint, settings.fontSize, 0) != entry ||
        TextMeshGenerator::GetCacheSize() != 1)
        __builtin_trap();
    if (entry->mesh != nullptr && entry->mesh->GetVertexCount() > 65532)
        __builtin_trap();
    const int cursors = int(entry->GetCursorPositions().size());
    const Rectf rect(10.0F, 20.0F, 300.0F, 200.0F);
    for (const int index : {-3, 0, 1, int(text.size()), int(text.size()) + 5, 70000})
        entry->GetCursorPosition(rect, index);
    for (const Vector2f point : {Vector2f(0.0F, 0.0F), Vector2f(60.0F, 40.0F), Vector2f(-1e30F, 1e30F),
                                 Vector2f(std::numeric_limits<float>::quiet_NaN(), 30.0F)})
    {
        const int index = entry->GetCursorIndexAtPosition(rect, point);
        if (index < 0 || (cursors > 0 && index >= cursors))
            __builtin_trap();
    }
    TextMeshGenerator::Flush();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_Font = new TextRenderingPrivate::FontImpl();
    g_Font->m_Name = "DejaVuSans";
    g_Font->m_FontSize = 16;
    g_Font->m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    g_Font->SetupDynamicFont(file);
    g_Font->SetTexture(
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    TextRenderingPrivate::TextGeneratorSettings settings;
    settings.fontSize = input.Byte();
    settings.extents.x = float(input.Byte()) * 4.0F;
    settings.extents.y = float(input.Byte()) * 4.0F;
    settings.alignment = input.Byte() % 4;
    const uint8_t tab = input.Byte();
    settings.tabSize = tab % 16;
    const uint8_t flags = input.Byte();
    settings.pixelCorrect = (flags & 1) != 0;
    settings.pixelsPerPoint = (flags & 8) != 0 ? 0.0F : (flags & 2) != 0 ? 2.0F : 1.0F;
    settings.generateOutOfBounds = (flags & 4) != 0;
    settings.richText = (flags & 16) != 0;
    settings.alignByGeometry = (flags & 32) != 0;
    settings.sizeTagScale = (flags & 64) != 0 ? 3.0F : 1.0F;
    settings.lineSpacing = float(input.Byte()) / 10.0F;
    if ((tab & 128) != 0)
    {
        PopulateAsScript(settings, input);
        return 0;
    }
    const uint8_t cacheKeys = (flags & 128) != 0 ? input.Byte() : 0;
    std::u16string text;
    while (input.Remaining() >= 2)
    {
        const uint8_t low = input.Byte();
        text += char16_t(low | (input.Byte() << 8));
    }
    if ((flags & 128) != 0)
    {
        RequestThroughCache(settings, cacheKeys, text);
        return 0;
    }
    std::vector<UI::UIVertex> vertices(4 * (text.size() + 1));
    TextRenderingPrivate::NativeTextGenerator generator(text, *g_Font, settings, vertices);
    generator.Setup();
    generator.ProcessString();
    if (size_t(generator.GetVertexCount()) > vertices.size())
        __builtin_trap();
    for (int material = 0; material < generator.GetMaterialCount(); ++material)
        for (const uint16_t index : generator.GetIndices(material))
            if (index >= size_t(generator.GetVertexCount()))
                __builtin_trap();
    return 0;
}
