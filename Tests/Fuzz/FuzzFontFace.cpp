// Font files as the data folder and scripts hand them to dynamic fonts: the input's first bytes pick
// the font size, the glyph requests' sizes, style and rendering mode, the rest is the font file,
// opened by FreeType and rasterised into the font's atlas on a null graphics device. Seeds are the
// system's DejaVu faces, whole and cut short, in each rendering mode and style (a family of one
// face has its bold and italic made up).
#include <fstream>
#include <iterator>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const std::string& folder)
{
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif"})
    {
        std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + name + ".ttf", std::ios::binary);
        const fuzz::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.empty())
            continue;
        fuzz::Bytes seed{16, 12, 40, 0};
        fuzz::Append(seed, file);
        fuzz::WriteSeed(folder, name, seed);
        fuzz::Bytes cut{12, 0, 0, 1};
        cut.insert(cut.end(), file.begin(), file.begin() + long(file.size() / 3));
        fuzz::WriteSeed(folder, std::string(name) + "-cut", cut);
    }
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf", std::ios::binary);
    const fuzz::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.empty())
        return;
    for (uint8_t mode = 0; mode < 5; ++mode)
        for (uint8_t style = 0; style < 4; ++style)
        {
            fuzz::Bytes seed{20, 9, 30, uint8_t(style | mode << 2)};
            fuzz::Append(seed, file);
            fuzz::WriteSeed(folder, "DejaVuMathTeXGyre-mode" + std::to_string(mode) + "-style" + std::to_string(style),
                            seed);
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    TextRenderingPrivate::FontImpl font;
    font.m_Name = "fuzz";
    font.m_FontSize = float(input.Byte());
    font.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    const int sizes[2] = {int(input.Byte()), int(input.Byte()) * 4};
    const uint8_t styleAndMode = input.Byte();
    const unsigned style = styleAndMode & 3U;
    font.m_FontRenderingMode = (styleAndMode >> 2) & 7; // 5 to 7 are unknown modes
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    font.SetTexture(texture);
    if (font.SetupDynamicFont(input.Rest()))
    {
        const uint16_t text[] = {'A', 'g', ' ', 0x00E9, 0x4E2D, 0xFFFF, 9};
        for (const int requested : sizes)
            font.CacheFontForText(text, int(sizeof(text) / sizeof(text[0])), requested, style, 1.0F);
        font.CacheFontForText(text, 3, sizes[0], style, 2.0F);
    }
    font.SetTexture(nullptr);
    DestroySingleObject(texture);
    return 0;
}
