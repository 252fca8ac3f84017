// Internal calls of the managed Font, TextGenerator, TextMesh and GUIText. Every argument is resolved (and a missing
// object raised) before anything that needs destroying is made: raising unwinds past this frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/DynamicFontData.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/ScriptingTextGenerator.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextRenderingBindings.h"

namespace
{
TextRenderingScriptingClasses* s_Classes = nullptr;
bool s_ClassesRegistered = false;
constexpr const char* kEngineAssembly = "TavloEngine.dll";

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
    font.m_DefaultMaterial = material != nullptr
                                 ? dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material))
                                 : nullptr;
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
    MonoClass* infoClass = GetTextRenderingScriptingClasses().characterInfo;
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

// A new array of count records of the engine's managed class; null without the class.
template<class T>
MonoArray* NewRecordArray(MonoClass* klass, const T* records, int count)
{
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(T)), uint64_t(count));
    if (array != nullptr && count > 0)
        memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), records, size_t(count) * sizeof(T));
    return array;
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    // Cleared before the release: a second release (the finalizer's after a script's) finds none.
    ScriptingTextGenerator* generator = GeneratorOf(self);
    if (generator == nullptr)
        return;
    StoreGenerator(self, nullptr);
    delete generator;
}

void TextGenerator_Init(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // A constructor run again on a live generator (by reflection) replaces it: the old one is released.
    TextGenerator_Dispose_cpp(self);
    StoreGenerator(self, new ScriptingTextGenerator());
}

bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(
    MonoObject* self, MonoString* str, MonoObject* fontObject, const ColorRGBAf* color, int fontSize, float scaleFactor,
    float lineSpacing, int style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize,
    int resizeTextMaxSize, int verticalOverflow, int horizontalOverflow, bool updateBounds, int anchor, float extentsX,
    float extentsY, float pivotX, float pivotY, bool generateOutOfBounds, bool alignByGeometry, uint32_t* error)
{
    ScriptingTextGenerator& generator = GeneratorOrRaise(self);
    Font& font = FontOrRaise(fontObject);
    TextRenderingPrivate::TextPopulation settings;
    if (color != nullptr)
        settings.color =
            ColorRGBA32(ColorByte(color->r), ColorByte(color->g), ColorByte(color->b), ColorByte(color->a));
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
    return NewRecordArray(GetTextRenderingScriptingClasses().uiVertex, generator.GetVertices().data(),
                          generator.GetVertexCount());
}

MonoArray* TextGenerator_GetCharactersArray(MonoObject* self)
{
    const ScriptingTextGenerator& generator = GeneratorOrRaise(self);
    return NewRecordArray(GetTextRenderingScriptingClasses().uiCharInfo, generator.GetCharacters().data(),
                          generator.GetCharacterCount());
}

MonoArray* TextGenerator_GetLinesArray(MonoObject* self)
{
    const ScriptingTextGenerator& generator = GeneratorOrRaise(self);
    return NewRecordArray(GetTextRenderingScriptingClasses().uiLineInfo, generator.GetLines().data(),
                          generator.GetLineCount());
}

// The whole current list, valid or not, into the caller's list.
template<class T>
void FillList(MonoObject* list, const std::vector<T>& records)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    const int count = int(records.size());
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(T)), count);
    if (items == nullptr)
        return;
    if (count > 0)
        memcpy(scripting_array_element_ptr(items, 0, int(sizeof(T))), records.data(), size_t(count) * sizeof(T));
    Scripting::FinishListFill(list, count, false);
}

void TextGenerator_GetVerticesInternal(MonoObject* self, MonoObject* list)
{
    FillList(list, GeneratorOrRaise(self).GetVertices());
}

void TextGenerator_GetCharactersInternal(MonoObject* self, MonoObject* list)
{
    FillList(list, GeneratorOrRaise(self).GetCharacters());
}

void TextGenerator_GetLinesInternal(MonoObject* self, MonoObject* list)
{
    FillList(list, GeneratorOrRaise(self).GetLines());
}

void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* rect)
{
    const Vector2f extents = GeneratorOrRaise(self).GetExtents();
    *rect = Rectf(0.0F, 0.0F, extents.x, extents.y);
}

// ---- TextMesh and GUIText: a null or destroyed self raises for the object
template<class T>
T& ComponentOrRaise(MonoObject* self)
{
    T* component = self != nullptr ? dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (component == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *component;
}

using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;

MonoString* NewString(const core::string& text)
{
    return MonoStringNewLength(text.c_str(), int(text.size()));
}

core::string StringOf(MonoString* text)
{
    const std::string utf8 = MonoStringToCpp(text);
    return core::string(utf8.c_str(), utf8.size());
}

PPtr<Font> FontReferenceOf(MonoObject* font)
{
    return PPtr<Font>(Scripting::GetInstanceIDFor(font));
}

void ReadColor(ColorRGBA32 color, ColorRGBAf* out)
{
    *out =
        ColorRGBAf(float(color.r) / 255.0F, float(color.g) / 255.0F, float(color.b) / 255.0F, float(color.a) / 255.0F);
}

ColorRGBA32 WrittenColor(const ColorRGBAf* color)
{
    return ColorRGBA32(ColorByte(color->r), ColorByte(color->g), ColorByte(color->b), ColorByte(color->a));
}

MonoString* TextMesh_get_text(MonoObject* self)
{
    return NewString(ComponentOrRaise<TextMesh>(self).GetText());
}

void TextMesh_set_text(MonoObject* self, MonoString* text)
{
    TextMesh& mesh = ComponentOrRaise<TextMesh>(self);
    mesh.SetText(StringOf(text));
}

MonoObject* TextMesh_get_font(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ComponentOrRaise<TextMesh>(self).GetFont());
}

void TextMesh_set_font(MonoObject* self, MonoObject* font)
{
    ComponentOrRaise<TextMesh>(self).SetFont(FontReferenceOf(font));
}

// Alignment and anchor cross as the managed enums' 32 bits and are stored in 16.
#define TEXT_MESH_PROPERTY(Name, Type, Stored, Field)                                                                  \
    Type TextMesh_get_##Field(MonoObject* self)                                                                        \
    {                                                                                                                  \
        return ComponentOrRaise<TextMesh>(self).Get##Name();                                                           \
    }                                                                                                                  \
    void TextMesh_set_##Field(MonoObject* self, Type value)                                                            \
    {                                                                                                                  \
        ComponentOrRaise<TextMesh>(self).Set##Name(Stored(value));                                                     \
    }
TEXT_MESH_PROPERTY(FontSize, int, int, fontSize)
TEXT_MESH_PROPERTY(FontStyle, int, int, fontStyle)
TEXT_MESH_PROPERTY(OffsetZ, float, float, offsetZ)
TEXT_MESH_PROPERTY(Alignment, int, int16_t, alignment)
TEXT_MESH_PROPERTY(Anchor, int, int16_t, anchor)
TEXT_MESH_PROPERTY(CharacterSize, float, float, characterSize)
TEXT_MESH_PROPERTY(LineSpacing, float, float, lineSpacing)
TEXT_MESH_PROPERTY(TabSize, float, float, tabSize)
#undef TEXT_MESH_PROPERTY

bool TextMesh_get_richText(MonoObject* self)
{
    return ComponentOrRaise<TextMesh>(self).GetRichText();
}

// Any non-zero byte is true.
void TextMesh_set_richText(MonoObject* self, uint8_t value)
{
    ComponentOrRaise<TextMesh>(self).SetRichText(value != 0);
}

void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    ReadColor(ComponentOrRaise<TextMesh>(self).GetColor(), color);
}

void TextMesh_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    ComponentOrRaise<TextMesh>(self).SetColor(WrittenColor(color));
}

MonoString* GUIText_get_text(MonoObject* self)
{
    return NewString(ComponentOrRaise<GUIText>(self).m_Text);
}

void GUIText_set_text(MonoObject* self, MonoString* text)
{
    GUIText& element = ComponentOrRaise<GUIText>(self);
    element.m_Text = StringOf(text);
}

// The element's own instance of its material, made on the first read and kept from then on.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText& element = ComponentOrRaise<GUIText>(self);
    Material* material = element.GetMaterial();
    if (material == nullptr)
        if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
            material = builtins->GetResource<Material>("Font.mat");
    Material* instance = Material::GetInstantiatedMaterial(material, element, false);
    if (instance != material)
        element.SetMaterial(instance);
    return Scripting::ScriptingWrapperFor(instance);
}

void GUIText_set_material(MonoObject* self, MonoObject* material)
{
    GUIText& element = ComponentOrRaise<GUIText>(self);
    element.SetMaterial(material != nullptr
                            ? dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material))
                            : nullptr);
}

void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* offset)
{
    *offset = ComponentOrRaise<GUIText>(self).m_PixelOffset;
}

void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* offset)
{
    ComponentOrRaise<GUIText>(self).m_PixelOffset = *offset;
}

MonoObject* GUIText_get_font(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ComponentOrRaise<GUIText>(self).GetFont());
}

void GUIText_set_font(MonoObject* self, MonoObject* font)
{
    ComponentOrRaise<GUIText>(self).SetFont(FontReferenceOf(font));
}

#define GUI_TEXT_PROPERTY(Type, Stored, Field, Member)                                                                 \
    Type GUIText_get_##Field(MonoObject* self)                                                                         \
    {                                                                                                                  \
        return ComponentOrRaise<GUIText>(self).Member;                                                                 \
    }                                                                                                                  \
    void GUIText_set_##Field(MonoObject* self, Type value)                                                             \
    {                                                                                                                  \
        ComponentOrRaise<GUIText>(self).Member = Stored(value);                                                        \
    }
GUI_TEXT_PROPERTY(int, int16_t, alignment, m_Alignment)
GUI_TEXT_PROPERTY(int, int16_t, anchor, m_Anchor)
GUI_TEXT_PROPERTY(float, float, lineSpacing, m_LineSpacing)
GUI_TEXT_PROPERTY(float, float, tabSize, m_TabSize)
GUI_TEXT_PROPERTY(int, int, fontSize, m_FontSize)
GUI_TEXT_PROPERTY(int, int, fontStyle, m_FontStyle)
#undef GUI_TEXT_PROPERTY

bool GUIText_get_richText(MonoObject* self)
{
    return ComponentOrRaise<GUIText>(self).m_RichText;
}

void GUIText_set_richText(MonoObject* self, uint8_t value)
{
    ComponentOrRaise<GUIText>(self).m_RichText = value != 0;
}

void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    ReadColor(ComponentOrRaise<GUIText>(self).m_Color, color);
}

void GUIText_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    ComponentOrRaise<GUIText>(self).m_Color = WrittenColor(color);
}

template<class F>
void Add(const char* name, F function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void InitializeTextRenderingScriptingClasses()
{
    CleanupTextRenderingScriptingClasses();
    auto* table = TAVLO_NEW(TextRenderingScriptingClasses, kMemScriptManager)();
    table->characterInfo = OptionalType(kEngineAssembly, "TavloEngine", "CharacterInfo");
    table->fontInvokeTextureRebuilt =
        RequireMethod(kEngineAssembly, "TavloEngine", "Font", "InvokeTextureRebuilt_Internal");
    table->textGenerator = OptionalType(kEngineAssembly, "TavloEngine", "TextGenerator");
    table->uiCharInfo = OptionalType(kEngineAssembly, "TavloEngine", "UICharInfo");
    table->uiLineInfo = OptionalType(kEngineAssembly, "TavloEngine", "UILineInfo");
    table->uiVertex = OptionalType(kEngineAssembly, "TavloEngine", "UIVertex");
    s_Classes = table;
}

void CleanupTextRenderingScriptingClasses()
{
    if (s_Classes != nullptr)
        TAVLO_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}

const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        InitializeTextRenderingScriptingClasses();
        // The runtime keeps module callbacks for the process's life: hand them over once.
        if (!s_ClassesRegistered)
            s_ClassesRegistered = SetupModuleScriptingClasses(&InitializeTextRenderingScriptingClasses,
                                                              &CleanupTextRenderingScriptingClasses);
    }
    return *s_Classes;
}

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
    Add("TavloEngine.TextGenerator::INTERNAL_get_rectExtents", &TextGenerator_INTERNAL_get_rectExtents);
    Add("TavloEngine.TextGenerator::GetVerticesInternal", &TextGenerator_GetVerticesInternal);
    Add("TavloEngine.TextGenerator::GetCharactersInternal", &TextGenerator_GetCharactersInternal);
    Add("TavloEngine.TextGenerator::GetCharactersArray", &TextGenerator_GetCharactersArray);
    Add("TavloEngine.TextGenerator::GetLinesInternal", &TextGenerator_GetLinesInternal);
    Add("TavloEngine.TextGenerator::GetLinesArray", &TextGenerator_GetLinesArray);
    Add("TavloEngine.TextMesh::get_text", &TextMesh_get_text);
    Add("TavloEngine.TextMesh::set_text", &TextMesh_set_text);
    Add("TavloEngine.TextMesh::get_font", &TextMesh_get_font);
    Add("TavloEngine.TextMesh::set_font", &TextMesh_set_font);
    Add("TavloEngine.TextMesh::get_fontSize", &TextMesh_get_fontSize);
    Add("TavloEngine.TextMesh::set_fontSize", &TextMesh_set_fontSize);
    Add("TavloEngine.TextMesh::get_fontStyle", &TextMesh_get_fontStyle);
    Add("TavloEngine.TextMesh::set_fontStyle", &TextMesh_set_fontStyle);
    Add("TavloEngine.TextMesh::get_offsetZ", &TextMesh_get_offsetZ);
    Add("TavloEngine.TextMesh::set_offsetZ", &TextMesh_set_offsetZ);
    Add("TavloEngine.TextMesh::get_alignment", &TextMesh_get_alignment);
    Add("TavloEngine.TextMesh::set_alignment", &TextMesh_set_alignment);
    Add("TavloEngine.TextMesh::get_anchor", &TextMesh_get_anchor);
    Add("TavloEngine.TextMesh::set_anchor", &TextMesh_set_anchor);
    Add("TavloEngine.TextMesh::get_characterSize", &TextMesh_get_characterSize);
    Add("TavloEngine.TextMesh::set_characterSize", &TextMesh_set_characterSize);
    Add("TavloEngine.TextMesh::get_lineSpacing", &TextMesh_get_lineSpacing);
    Add("TavloEngine.TextMesh::set_lineSpacing", &TextMesh_set_lineSpacing);
    Add("TavloEngine.TextMesh::get_tabSize", &TextMesh_get_tabSize);
    Add("TavloEngine.TextMesh::set_tabSize", &TextMesh_set_tabSize);
    Add("TavloEngine.TextMesh::get_richText", &TextMesh_get_richText);
    Add("TavloEngine.TextMesh::set_richText", &TextMesh_set_richText);
    Add("TavloEngine.TextMesh::INTERNAL_get_color", &TextMesh_INTERNAL_get_color);
    Add("TavloEngine.TextMesh::INTERNAL_set_color", &TextMesh_INTERNAL_set_color);
    Add("TavloEngine.GUIText::get_text", &GUIText_get_text);
    Add("TavloEngine.GUIText::set_text", &GUIText_set_text);
    Add("TavloEngine.GUIText::get_material", &GUIText_get_material);
    Add("TavloEngine.GUIText::set_material", &GUIText_set_material);
    Add("TavloEngine.GUIText::Internal_GetPixelOffset", &GUIText_Internal_GetPixelOffset);
    Add("TavloEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset", &GUIText_INTERNAL_CALL_Internal_SetPixelOffset);
    Add("TavloEngine.GUIText::get_font", &GUIText_get_font);
    Add("TavloEngine.GUIText::set_font", &GUIText_set_font);
    Add("TavloEngine.GUIText::get_alignment", &GUIText_get_alignment);
    Add("TavloEngine.GUIText::set_alignment", &GUIText_set_alignment);
    Add("TavloEngine.GUIText::get_anchor", &GUIText_get_anchor);
    Add("TavloEngine.GUIText::set_anchor", &GUIText_set_anchor);
    Add("TavloEngine.GUIText::get_lineSpacing", &GUIText_get_lineSpacing);
    Add("TavloEngine.GUIText::set_lineSpacing", &GUIText_set_lineSpacing);
    Add("TavloEngine.GUIText::get_tabSize", &GUIText_get_tabSize);
    Add("TavloEngine.GUIText::set_tabSize", &GUIText_set_tabSize);
    Add("TavloEngine.GUIText::get_fontSize", &GUIText_get_fontSize);
    Add("TavloEngine.GUIText::set_fontSize", &GUIText_set_fontSize);
    Add("TavloEngine.GUIText::get_fontStyle", &GUIText_get_fontStyle);
    Add("TavloEngine.GUIText::set_fontStyle", &GUIText_set_fontStyle);
    Add("TavloEngine.GUIText::get_richText", &GUIText_get_richText);
    Add("TavloEngine.GUIText::set_richText", &GUIText_set_richText);
    Add("TavloEngine.GUIText::INTERNAL_get_color", &GUIText_INTERNAL_get_color);
    Add("TavloEngine.GUIText::INTERNAL_set_color", &GUIText_INTERNAL_set_color);
}
