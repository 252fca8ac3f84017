// Texts and generator settings as scripts hand them to the text generator: the input's first bytes
// are the settings (size, wrap width, vertical limit, alignment, tab size, snapping, rich text,
// alignment by geometry, line spacing), the rest is UTF-16 text, its markup read when rich text is
// on, laid out in DejaVu Sans on a null graphics device. The vertex array is
// exactly the size the generator is given, so a write past it is caught.
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzSupport.h"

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
    settings.tabSize = input.Byte() % 16;
    const uint8_t flags = input.Byte();
    settings.pixelCorrect = (flags & 1) != 0;
    settings.pixelsPerPoint = (flags & 8) != 0 ? 0.0F : (flags & 2) != 0 ? 2.0F : 1.0F;
    settings.generateOutOfBounds = (flags & 4) != 0;
    settings.richText = (flags & 16) != 0;
    settings.alignByGeometry = (flags & 32) != 0;
    settings.sizeTagScale = (flags & 64) != 0 ? 3.0F : 1.0F;
    settings.lineSpacing = float(input.Byte()) / 10.0F;
    std::u16string text;
    while (input.Remaining() >= 2)
    {
        const uint8_t low = input.Byte();
        text += char16_t(low | (input.Byte() << 8));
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
