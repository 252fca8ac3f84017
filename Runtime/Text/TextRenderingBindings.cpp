// Internal calls of the managed Font and TextGenerator. Every argument is resolved (and a missing
// object raised) before anything that needs destroying is made: raising unwinds past this frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/DynamicFontData.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ScriptingTextGenerator.h"
#include "Runtime/Text/TextRenderingBindings.h"

namespace
{
using TextRendering::Font;
using TextRenderingPrivate::ScriptingTextGenerator;

// The receiver's native font; a wrapper whose object went, or is of another class, raises.
Font& FontOrRaise(MonoObject* self)
{
    Font* font = self != nullptr ? dynamic_pptr_cast<Font>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (font == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *font;
}

ScriptingTextGenerator* GeneratorOf(MonoObject* self)
{
    if (self == nullptr)
        return nullptr;
    ScriptingTextGenerator* generator = nullptr;
    memcpy(&generator, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(generator));
    return generator;
}

void StoreGenerator(MonoObject* self, ScriptingTextGenerator* generator)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &generator, sizeof(generator));
}

ScriptingTextGenerator& GeneratorOrRaise(MonoObject* self)
{
    ScriptingTextGenerator* generator = GeneratorOf(self);
    if (generator == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *generator;
}

// A script's colour channel: clamped to 0-1 (a NaN is 0), times 255, rounded.
uint8_t ColorByte(float v)
{
    return std::isnan(v) ? 0 : uint8_t(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F);
}

MonoObject* Font_get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(FontOrRaise(self).GetMaterial());
}

void Font_set_material(MonoObject* self, MonoObject* material)
{
    Font& font = FontOrRaise(self);
    font.m_DefaultMaterial =
        material != nullptr ? dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material)) : nullptr;
}

bool Font_get_dynamic(MonoObject* self)
{
    return FontOrRaise(self).IsDynamic();
}

int Font_get_fontSize(MonoObject* self)
{
    return FontOrRaise(self).GetFontSize();
}

int Font_get_ascent(MonoObject* self)
{
    const float ascent = FontOrRaise(self).GetAscent();
    return std::isfinite(ascent) ? int(std::clamp(ascent, -2.0e9F, 2.0e9F)) : 0;
}

int Font_get_lineHeight(MonoObject* self)
{
    const float spacing = FontOrRaise(self).GetLineSpacing();
    return std::isfinite(spacing) ? int(std::clamp(spacing, -2.0e9F, 2.0e9F)) : 0;
}

bool Font_HasCharacter(MonoObject* self, uint16_t c)
{
    const Font& font = FontOrRaise(self);
    return font.IsDynamic() ? c >= 32 : font.GetImpl().HasCharacterInTexture(c, 0, 0, 1.0F);
}

void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int size, int style)
{
    Font& font = FontOrRaise(self);
    if (characters == nullptr || !font.IsDynamic())
        return;
    const int length = MonoStringLength(characters);
    const uint16_t* units =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(characters) + kMonoStringCharsOffset);
    font.GetImpl().CacheFontForText(units, length, size, unsigned(style), 1.0F);
}

// The managed "CharacterInfo" as scripts see it: 52 bytes, the advance under the name width.
struct ScriptingCharacterInfo
{
    int index;
    Rectf uv;
    Rectf vert;
    float width;
    int size;
    int style;
    bool flipped;
};
static_assert(sizeof(ScriptingCharacterInfo) == 52, "the managed CharacterInfo's layout");

MonoArray* NewStringArray(const std::vector<std::string>& strings)
{
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), strings.size());
    for (size_t i = 0; array != nullptr && i < strings.size(); ++i)
        scripting_gc_wbarrier_generic_store(
            Scripting::GetScriptingArrayObjectElementImpl(array, int(i)),
            reinterpret_cast<MonoObject*>(MonoStringNewLength(strings[i].c_str(), int(strings[i].size()))));
    return array;
}

MonoArray* Font_GetOSInstalledFontNames()
{
    std::vector<std::string> names;
    TextRenderingPrivate::GetOSFontNames(names);
    return NewStringArray(names);
}

MonoArray* Font_get_fontNames(MonoObject* self)
{
    const Font& font = FontOrRaise(self);
    std::vector<std::string> names;
    for (const core::string& name : font.m_FontNames)
        names.emplace_back(name.c_str(), name.size());
    return NewStringArray(names);
}

std::vector<core::string> NamesOf(MonoArray* names)
{
    std::vector<core::string> list;
    const uint32_t count = names != nullptr ? scripting_array_length(names) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A null entry is an empty name.
        MonoString* name = Scripting::GetScriptingArrayStringElementNoRefImpl(names, int(i));
        const std::string text = name != nullptr ? MonoStringToCpp(name) : std::string();
        list.emplace_back(text.c_str(), text.size());
    }
    return list;
}

void Font_set_fontNames(MonoObject* self, MonoArray* names)
{
    Font& font = FontOrRaise(self);
    font.GetImpl().SetFontNames(NamesOf(names));
}

void Font_Internal_CreateFont(MonoObject* self, MonoString* name)
{
    if (self == nullptr)
        return;
    Font* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemFont, kCreateObjectDefault));
    if (font == nullptr)
        return;
    SmartResetObject(*font);
    font->SetName(name != nullptr ? MonoStringToCpp(name).c_str() : "");
    Scripting::ConnectScriptingWrapperToObject(self, font);
}

void Font_Internal_CreateDynamicFont(MonoObject* self, MonoArray* names, int size)
{
    if (self == nullptr)
        return;
    if (Font* font = TextRenderingPrivate::FontImpl::CreateDynamicFont(NamesOf(names), size))
        Scripting::ConnectScriptingWrapperToObject(self, font);
}

MonoArray* Font_get_characterInfo(MonoObject* self)
{
    const Font& font = FontOrRaise(self);
    // A dynamic font's glyphs are the ones in its atlas now.
    const TextRenderingPrivate::FontImpl& impl = font.GetImpl();
    const std::vector<TextRenderingPrivate::CharacterInfo> rects =
        impl.IsDynamic() ? std::vector<TextRenderingPrivate::CharacterInfo>(impl.GetCachedCharacters().begin(),
                                                                            impl.GetCachedCharacters().end())
                         : impl.m_CharacterRects;
    MonoClass* infoClass = OptionalType("TavloEngine.dll", "TavloEngine", "CharacterInfo");
    if (infoClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(infoClass, int(sizeof(ScriptingCharacterInfo)), rects.size());
    for (size_t i = 0; array != nullptr && i < rects.size(); ++i)
    {
        const TextRenderingPrivate::CharacterInfo& info = rects[i];
        ScriptingCharacterInfo out{};
        out.index = int(info.index);
        out.uv = info.uv;
        out.vert = info.vert;
        out.width = info.advance;
        out.size = info.size;
        out.style = int(info.style);
        out.flipped = info.flipped;
        memcpy(scripting_array_element_ptr(array, int64_t(i), int(sizeof(ScriptingCharacterInfo))), &out, sizeof(out));
    }
    return array;
}

void Font_set_characterInfo(MonoObject* self, MonoArray* infos)
{
    Font& font = FontOrRaise(self);
    std::vector<TextRenderingPrivate::CharacterInfo> rects;
    const uint32_t count = infos != nullptr ? scripting_array_length(infos) : 0;
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptingCharacterInfo in;
        memcpy(&in, scripting_array_element_ptr(infos, int64_t(i), int(sizeof(ScriptingCharacterInfo))), sizeof(in));
        TextRenderingPrivate::CharacterInfo info;
        info.index = unsigned(in.index);
        info.uv = in.uv;
        info.vert = in.vert;
        info.advance = in.width;
        info.size = in.size;
        info.style = unsigned(in.style);
        info.flipped = in.flipped;
        rects.push_back(info);
    }
    font.GetImpl().SetCharacterInfos(rects);
}

bool Font_GetCharacterInfo(MonoObject* self, uint16_t c, ScriptingCharacterInfo* info, int size, int style)
{
    const TextRenderingPrivate::FontImpl& impl = FontOrRaise(self).GetImpl();
    const TextRenderingPrivate::CharacterInfo* found = impl.GetCharacterInfo(c, size, unsigned(style), 1.0F);
    if (found == nullptr || info == nullptr)
        return false;
    // Marked as used in this frame, as any request of it is.
    impl.HasCharacterInTexture(c, size, unsigned(style), 1.0F);
    info->index = c;
    info->size = size;
    info->style = style;
    info->uv = found->uv;
    info->vert = found->vert;
    info->flipped = found->flipped;
    info->width = impl.GetCharacterAdvance(c, size, unsigned(style), 1.0F);
    return true;
}

void TextGenerator_Init(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    StoreGenerator(self, new ScriptingTextGenerator());
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    delete GeneratorOf(self);
}

bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(MonoObject* self, MonoString* str, MonoObject* fontObject,
                                                      const ColorRGBAf* color, int fontSize, float scaleFactor,
                                                      float lineSpacing, int style, bool richText,
                                                      bool resizeTextForBestFit, int resizeTextMinSize,
                                                      int resizeTextMaxSize, int verticalOverflow,
                                                      int horizontalOverflow, bool updateBounds, int anchor,
                                                      float extentsX, float extentsY, float pivotX, float pivotY,
                                                      bool generateOutOfBounds, bool alignByGeometry, uint32_t* error)
{
    ScriptingTextGenerator& generator = GeneratorOrRaise(self);
    Font& font = FontOrRaise(fontObject);
    TextRenderingPrivate::TextPopulation settings;
    if (color != nullptr)
        settings.color = ColorRGBA32(ColorByte(color->r), ColorByte(color->g), ColorByte(color->b), ColorByte(color->a));
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds;
    settings.richText = richText;
    settings.resizeTextForBestFit = resizeTextForBestFit;
    settings.resizeTextMinSize = resizeTextMinSize;
    settings.resizeTextMaxSize = resizeTextMaxSize;
    settings.alignByGeometry = alignByGeometry;
    generator.GetStringRenderInfo(str != nullptr ? MonoStringToCpp(str) : std::string(), &font.GetImpl(), settings,
                                  error);
    return generator.IsValid();
}

int TextGenerator_get_vertexCount(MonoObject* self)
{
    return GeneratorOrRaise(self).GetVertexCount();
}

int TextGenerator_get_characterCount(MonoObject* self)
{
    return GeneratorOrRaise(self).GetCharacterCount();
}

int TextGenerator_get_lineCount(MonoObject* self)
{
    return GeneratorOrRaise(self).GetLineCount();
}

int TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self)
{
    return GeneratorOrRaise(self).GetFontSizeUsedForBestFit();
}

MonoArray* TextGenerator_GetVerticesArray(MonoObject* self)
{
    const ScriptingTextGenerator& generator = GeneratorOrRaise(self);
    MonoClass* vertexClass = OptionalType("TavloEngine.dll", "TavloEngine", "UIVertex");
    if (vertexClass == nullptr)
        return nullptr;
    const int count = generator.GetVertexCount();
    MonoArray* array = scripting_array_new(vertexClass, int(sizeof(UI::UIVertex)), uint64_t(count));
    if (array != nullptr && count > 0)
        memcpy(scripting_array_element_ptr(array, 0, int(sizeof(UI::UIVertex))), generator.GetVertices().data(),
               size_t(count) * sizeof(UI::UIVertex));
    return array;
}

template<class F>
void Add(const char* name, F function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void ExportTextRenderingBindings()
{
    Add("TavloEngine.Font::Internal_CreateFont", &Font_Internal_CreateFont);
    Add("TavloEngine.Font::Internal_CreateDynamicFont", &Font_Internal_CreateDynamicFont);
    Add("TavloEngine.Font::get_characterInfo", &Font_get_characterInfo);
    Add("TavloEngine.Font::set_characterInfo", &Font_set_characterInfo);
    Add("TavloEngine.Font::get_material", &Font_get_material);
    Add("TavloEngine.Font::set_material", &Font_set_material);
    Add("TavloEngine.Font::get_dynamic", &Font_get_dynamic);
    Add("TavloEngine.Font::get_fontSize", &Font_get_fontSize);
    Add("TavloEngine.Font::get_ascent", &Font_get_ascent);
    Add("TavloEngine.Font::get_lineHeight", &Font_get_lineHeight);
    Add("TavloEngine.Font::HasCharacter", &Font_HasCharacter);
    Add("TavloEngine.Font::RequestCharactersInTexture", &Font_RequestCharactersInTexture);
    Add("TavloEngine.Font::GetOSInstalledFontNames", &Font_GetOSInstalledFontNames);
    Add("TavloEngine.Font::get_fontNames", &Font_get_fontNames);
    Add("TavloEngine.Font::set_fontNames", &Font_set_fontNames);
    Add("TavloEngine.Font::GetCharacterInfo", &Font_GetCharacterInfo);
    Add("TavloEngine.TextGenerator::Init", &TextGenerator_Init);
    Add("TavloEngine.TextGenerator::Dispose_cpp", &TextGenerator_Dispose_cpp);
    Add("TavloEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
        &TextGenerator_INTERNAL_CALL_Populate_Internal_cpp);
    Add("TavloEngine.TextGenerator::get_vertexCount", &TextGenerator_get_vertexCount);
    Add("TavloEngine.TextGenerator::get_characterCount", &TextGenerator_get_characterCount);
    Add("TavloEngine.TextGenerator::get_lineCount", &TextGenerator_get_lineCount);
    Add("TavloEngine.TextGenerator::GetVerticesArray", &TextGenerator_GetVerticesArray);
    Add("TavloEngine.TextGenerator::get_fontSizeUsedForBestFit", &TextGenerator_get_fontSizeUsedForBestFit);
}
