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
// The table of managed classes that this module looks up by name. It is null until the first
// GetTextRenderingScriptingClasses or an explicit initialize, and null again after a cleanup, so
// code here reaches it through the getter, which rebuilds it on demand, rather than through this
// pointer.
TextRenderingScriptingClasses* s_TextRenderingScriptingClasses = nullptr;
// Outlives the table: a cleanup drops the table but leaves this set, so a later rebuild does not
// hand the module callbacks over a second time.
bool s_ClassesRegistered = false;
constexpr const char* kEngineAssembly = "TavloEngine.dll";

using TextRendering::Font;
using TextRenderingPrivate::ScriptingTextGenerator;

// The receiver's native font; a wrapper whose object went, or is of another class, raises.
Font& FontOrRaise(MonoObject* self)
{
    // A null self is tested first, since the cached pointer is read out of the wrapper. The cast
    // turns a wrong class into null, so one test below covers a null self, a destroyed font and a
    // foreign object.
    Font* font = self != nullptr ? dynamic_pptr_cast<Font>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (font == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *font;
}

// Reads the native pointer kept in the first bytes after the managed object's header. That slot
// has to stay the first field of the managed TextGenerator, or this and StoreGenerator would read
// and write some other field. Gives null for a null self and for a generator that is disposed or
// not yet initialised.
ScriptingTextGenerator* GeneratorOf(MonoObject* self)
{
    if (self == nullptr)
        return nullptr;
    ScriptingTextGenerator* generator = nullptr;
    // Copied as bytes because the slot belongs to a managed object and not to a C++ object of
    // pointer type; a typed read through a cast would break the aliasing rules.
    memcpy(&generator, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(generator));
    return generator;
}

// The counterpart of GeneratorOf. It neither checks self nor releases the pointer it overwrites,
// so callers test self and dispose of the old generator first. The value is a native pointer, not
// a managed reference, so it is stored without the collector's write barrier.
void StoreGenerator(MonoObject* self, ScriptingTextGenerator* generator)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &generator, sizeof(generator));
}

// The entry check of the calls that use a generator. A null self and a disposed generator both
// come back from GeneratorOf as null and raise the same exception, so a script that uses a
// generator after Dispose gets an exception instead of a read of freed memory.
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
    // NaN needs its own branch: clamp's comparisons are all false for it, so it would pass through
    // and the conversion to an integer would be undefined. Adding 0.5 before the truncation rounds
    // to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which truncates to 255 and
    // still fits the byte.
    return std::isnan(v) ? 0 : uint8_t(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F);
}

MonoObject* Font_get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(FontOrRaise(self).GetMaterial());
}

// Writes the font's default material directly. A null argument clears it, and so does a wrapper
// whose object is gone or is not a Material, because the cast then yields null; only a bad self
// raises.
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

// Scripts see a whole number, cut towards zero: 14.9 becomes 14 and -3.7 becomes -3.
int Font_get_ascent(MonoObject* self)
{
    const float ascent = FontOrRaise(self).GetAscent();
    // Converting a float outside int's range is undefined, so infinities and NaN become 0 and the
    // rest is clamped to 2.0e9 either way, which lies inside the 32-bit limit of 2147483647.
    return std::isfinite(ascent) ? int(std::clamp(ascent, -2.0e9F, 2.0e9F)) : 0;
}

// The same conversion as the ascent: cut towards zero, clamped, and 0 for a spacing that is not
// finite.
int Font_get_lineHeight(MonoObject* self)
{
    const float spacing = FontOrRaise(self).GetLineSpacing();
    return std::isfinite(spacing) ? int(std::clamp(spacing, -2.0e9F, 2.0e9F)) : 0;
}

// The two kinds of font answer differently. A dynamic font says yes to every code unit from 32 up
// without looking for a glyph, so 31 is false and 32, the space, is true. A static font is asked
// for the character in its fixed set, with size 0, style 0 and a scale of 1.
bool Font_HasCharacter(MonoObject* self, uint16_t c)
{
    const Font& font = FontOrRaise(self);
    return font.IsDynamic() ? c >= 32 : font.GetImpl().HasCharacterInTexture(c, 0, 0, 1.0F);
}

void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int size, int style)
{
    Font& font = FontOrRaise(self);
    // A static font has no glyphs to add on request, so the call is quietly ignored for it, as it
    // is for a null string. A bad self has already raised by now.
    if (characters == nullptr || !font.IsDynamic())
        return;
    const int length = MonoStringLength(characters);
    // Points straight into the managed string's characters instead of copying them. The length
    // counts UTF-16 units, so a character outside the basic plane takes two of them, and the
    // pointer is used only for the duration of the call below.
    const uint16_t* units =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(characters) + kMonoStringCharsOffset);
    font.GetImpl().CacheFontForText(units, length, size, unsigned(style), 1.0F);
}

// The managed "CharacterInfo" as scripts see it: 52 bytes, the advance under the name width.
struct ScriptingCharacterInfo
{
    // Field order and sizes are the contract here, since elements are copied to and from managed
    // arrays as raw bytes. With four floats per rectangle the sum is 4 + 16 + 16 + 4 + 4 + 4 + 1 =
    // 49 bytes, padded to 52 for alignment. A field added or moved here has to change in the
    // managed struct too.
    int index;
    Rectf uv;
    Rectf vert;
    float width;
    int size;
    int style;
    bool flipped;
};
static_assert(sizeof(ScriptingCharacterInfo) == 52, "the managed CharacterInfo's layout");

// Builds a managed string array from UTF-8 names. Lengths are passed explicitly, so no string is
// measured by its terminator. An empty list gives an array of length zero, and an array that could
// not be made is returned as null with the loop skipped.
MonoArray* NewStringArray(const std::vector<std::string>& strings)
{
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), strings.size());
    // Each element is a managed reference written from native code, so it goes through the write
    // barrier; a plain store could hide the new string from a collector that tracks such writes.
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

// Resolves the font before the vector exists, so that a raise has nothing to leave behind, then
// copies the names into the string type that NewStringArray takes.
MonoArray* Font_get_fontNames(MonoObject* self)
{
    const Font& font = FontOrRaise(self);
    std::vector<std::string> names;
    for (const core::string& name : font.m_FontNames)
        names.emplace_back(name.c_str(), name.size());
    return NewStringArray(names);
}

// Turns a managed string array into native names, keeping length and order: an array of "A", null,
// "B" gives three names with the middle one empty. A null array gives an empty list, so the
// callers need no check of their own.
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

// Gives a freshly constructed managed Font its native object. The object is produced, reset and
// named before it is connected, so the wrapper does not point at a half-built font.
void Font_Internal_CreateFont(MonoObject* self, MonoString* name)
{
    // Checked before producing anything: without a wrapper to connect to, the new font would have
    // no owner in script.
    if (self == nullptr)
        return;
    Font* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemFont, kCreateObjectDefault));
    if (font == nullptr)
        return;
    SmartResetObject(*font);
    font->SetName(name != nullptr ? MonoStringToCpp(name).c_str() : "");
    Scripting::ConnectScriptingWrapperToObject(self, font);
}

// As Internal_CreateFont, but the font is built from a list of names and a size. When no font
// comes back the wrapper is left unconnected.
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
    // Both branches produce a copy, so the loop below works on a list of its own and not on the
    // font's containers. The cached characters are in a different container from the static list,
    // hence the iterator pair that brings them to the same vector type.
    const std::vector<TextRenderingPrivate::CharacterInfo> rects =
        impl.IsDynamic() ? std::vector<TextRenderingPrivate::CharacterInfo>(impl.GetCachedCharacters().begin(),
                                                                            impl.GetCachedCharacters().end())
                         : impl.m_CharacterRects;
    MonoClass* infoClass = GetTextRenderingScriptingClasses().characterInfo;
    // The class is looked up as optional; without it scripts get null instead of an exception.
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
        // The native advance travels under the managed name width. The setter and GetCharacterInfo
        // follow the same mapping, so the three have to change together.
        out.width = info.advance;
        out.size = info.size;
        out.style = int(info.style);
        out.flipped = info.flipped;
        // Copies one whole element. The stride passed here must equal the element size given when
        // the array was made, or every entry after the first would land in the wrong place. The
        // struct holds no managed references, so a plain copy needs no write barrier.
        memcpy(scripting_array_element_ptr(array, int64_t(i), int(sizeof(ScriptingCharacterInfo))), &out, sizeof(out));
    }
    return array;
}

// Reads the managed array element by element into native records and hands over the complete list
// in one call. A null or an empty array therefore passes an empty list. The fields are copied one
// by one because the native record is a separate type from the struct that scripts see.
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

// Looks up one glyph at an exact size and style. It returns false and leaves info untouched when
// the glyph is not in the texture, so a script normally requests the characters first with
// RequestCharactersInTexture.
bool Font_GetCharacterInfo(MonoObject* self, uint16_t c, ScriptingCharacterInfo* info, int size, int style)
{
    const TextRenderingPrivate::FontImpl& impl = FontOrRaise(self).GetImpl();
    // Marks the glyph as used in this frame, as any request of it does.
    if (info == nullptr || !impl.HasCharacterInTexture(c, size, unsigned(style), 1.0F))
        return false;
    // The size and style written back are the ones asked for, not values read from the font. From
    // here on the glyph is known to be present, and info is filled completely.
    info->index = c;
    info->size = size;
    info->style = style;
    impl.GetCharacterRenderInfo(c, size, unsigned(style), 1.0F, info->vert, info->uv, info->flipped);
    info->width = impl.GetCharacterAdvance(c, size, unsigned(style), 1.0F);
    return true;
}

// A new array of count records of the engine's managed class; null without the class.
template<class T>
MonoArray* NewRecordArray(MonoClass* klass, const T* records, int count)
{
    if (klass == nullptr)
        return nullptr;
    // The element size given to the runtime is the native record's, so T has to match the managed
    // struct byte for byte. T must also hold no managed references, since the records are copied
    // in as one block with no write barrier.
    MonoArray* array = scripting_array_new(klass, int(sizeof(T)), uint64_t(count));
    // An empty vector's data pointer may be null and element 0 of an empty array does not exist,
    // so the copy is skipped when count is 0 and the caller gets an empty array.
    if (array != nullptr && count > 0)
        memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), records, size_t(count) * sizeof(T));
    return array;
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    // Cleared before the release: a second release (the finalizer's after a script's) finds none.
    ScriptingTextGenerator* generator = GeneratorOf(self);
    // A null self and a generator that is already released both end here, which makes the call
    // repeatable and lets TextGenerator_Init use it on an object that has no generator yet.
    if (generator == nullptr)
        return;
    StoreGenerator(self, nullptr);
    delete generator;
}

void TextGenerator_Init(MonoObject* self)
{
    // Tested here because the dispose call accepts a null self quietly, while StoreGenerator would
    // write through it.
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // A constructor run again on a live generator (by reflection) replaces it: the old one is released.
    TextGenerator_Dispose_cpp(self);
    // From here the managed object owns the generator, and TextGenerator_Dispose_cpp is what
    // deletes it.
    StoreGenerator(self, new ScriptingTextGenerator());
}

// Lays out a string with the given settings and keeps the result in the generator, where the
// count, array and list calls read it afterwards. The parameters arrive by position from the
// managed side, so their order and types must match its declaration; note that richText and the
// best-fit values come before the overflow modes here, unlike in the assignments below.
bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(
    MonoObject* self, MonoString* str, MonoObject* fontObject, const ColorRGBAf* color, int fontSize, float scaleFactor,
    float lineSpacing, int style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize,
    int resizeTextMaxSize, int verticalOverflow, int horizontalOverflow, bool updateBounds, int anchor, float extentsX,
    float extentsY, float pivotX, float pivotY, bool generateOutOfBounds, bool alignByGeometry, uint32_t* error)
{
    // The generator and the font are both resolved before the settings and the converted string
    // come into being, so a raise from either leaves no C++ object undestroyed.
    ScriptingTextGenerator& generator = GeneratorOrRaise(self);
    Font& font = FontOrRaise(fontObject);
    TextRenderingPrivate::TextPopulation settings;
    // Without a colour the settings keep their default one. Given one, each channel is reduced to
    // a byte: (1, 0.5, 0, 1) becomes (255, 128, 0, 255).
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
    // A null string is laid out as an empty one. The text is passed as a temporary that lives
    // until this call ends, and the error pointer goes through unchanged for the generator to use.
    generator.GetStringRenderInfo(str != nullptr ? MonoStringToCpp(str) : std::string(), &font.GetImpl(), settings,
                                  error);
    // Reports the generator's own state after the layout, so scripts learn of a failed population
    // from this result and not from an exception.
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

// Returns a new managed array on each call, so scripts may change it without touching the
// generator. The number of records comes from GetVertexCount, whereas GetVerticesInternal goes by
// the vector's own size. Gives null when the managed vertex class was not found.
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
    // The callers resolve the generator while forming the arguments, so a disposed generator
    // raises before a null list does.
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    const int count = int(records.size());
    // Filling runs in three steps: prepare the list for count items, copy the records into the
    // array it returns, then finish with the same count. An empty set of records still goes
    // through the first and last steps, so that the list ends up describing zero items.
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(T)), count);
    if (items == nullptr)
        return;
    // As in NewRecordArray, T must have the managed struct's exact layout, because the records go
    // in as one block.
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

// The rectangle starts at the origin, with the generator's extents as its size: extents of (200,
// 50) give (0, 0, 200, 50).
void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* rect)
{
    // Read before the write, so that a raise leaves the caller's rectangle as it was.
    const Vector2f extents = GeneratorOrRaise(self).GetExtents();
    *rect = Rectf(0.0F, 0.0F, extents.x, extents.y);
}

// ---- TextMesh and GUIText: a null or destroyed self raises for the object
template<class T>
T& ComponentOrRaise(MonoObject* self)
{
    // The generic form of FontOrRaise: a null self, a destroyed component and a component of
    // another class all become null here and raise alike. The reference returned is not owned by
    // the caller.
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

// Goes through std::string, which is what the conversion from managed text returns. The explicit
// size keeps any zero characters inside the text. Both setters resolve their component before
// calling this, because a raise with the strings alive would skip their destructors.
core::string StringOf(MonoString* text)
{
    const std::string utf8 = MonoStringToCpp(text);
    return core::string(utf8.c_str(), utf8.size());
}

// Makes a reference from the object's instance ID, without resolving it to a Font here. A wrong
// class is therefore not rejected at this point, unlike in the material setters, which cast first.
PPtr<Font> FontReferenceOf(MonoObject* font)
{
    return PPtr<Font>(Scripting::GetInstanceIDFor(font));
}

// Spreads bytes back over 0-1. Dividing by 255 mirrors ColorByte, so a byte survives the round
// trip: 128 reads as about 0.502, which is written back as 128. A script's own value may shift
// slightly, as 0.5 does.
void ReadColor(ColorRGBA32 color, ColorRGBAf* out)
{
    *out =
        ColorRGBAf(float(color.r) / 255.0F, float(color.g) / 255.0F, float(color.b) / 255.0F, float(color.a) / 255.0F);
}

// Does not check for null, unlike the colour in the populate call, so the colour setters depend on
// the managed side passing an address.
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
// Each line makes a getter and setter pair that goes through the component's Get and Set methods.
// Field gives the function's name and must match the managed property, as the function table below
// refers to it. Type is what crosses the call, and Stored is the cast applied on the way in.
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

// The component is resolved on its own line so that a raise comes before the converted string
// exists; in a single assignment the right side would be evaluated first.
void GUIText_set_text(MonoObject* self, MonoString* text)
{
    GUIText& element = ComponentOrRaise<GUIText>(self);
    element.m_Text = StringOf(text);
}

// The element's own instance of its material, made on the first read and kept from then on.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText& element = ComponentOrRaise<GUIText>(self);
    // An element with no material of its own starts from the built-in font material. If the
    // resource manager is absent, material stays null and is passed on as such.
    Material* material = element.GetMaterial();
    if (material == nullptr)
        if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
            material = builtins->GetResource<Material>("Font.mat");
    Material* instance = Material::GetInstantiatedMaterial(material, element, false);
    // A different pointer means a new instance was made, and storing it is what lets the next read
    // find it instead of making another. When the element already holds its own instance the two
    // are equal and nothing is written.
    if (instance != material)
        element.SetMaterial(instance);
    return Scripting::ScriptingWrapperFor(instance);
}

// A null argument, a destroyed material and an object of another class all store null, after which
// the next read of the material starts from the built-in one.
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

// The offset is dereferenced without a check, so it must be a real address. The component is a
// plain assignment target here, with no setter that reacts to the change.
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

// Unlike the TextMesh version, this reads and writes the member directly, so no setter runs on a
// change. Field names the function and Member the storage. A member that later needs work done on
// assignment has to leave this list and get a setter of its own.
#define GUI_TEXT_PROPERTY(Type, Stored, Field, Member)                                                                 \
    Type GUIText_get_##Field(MonoObject* self)                                                                         \
    {                                                                                                                  \
        return ComponentOrRaise<GUIText>(self).Member;                                                                 \
    }                                                                                                                  \
    void GUIText_set_##Field(MonoObject* self, Type value)                                                             \
    {                                                                                                                  \
        ComponentOrRaise<GUIText>(self).Member = Stored(value);                                                        \
    }
// The first two values are 32 bits wide in the call and 16 bits in the element, so they are
// narrowed on the way in; reading widens them again and keeps the sign.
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

// The flag arrives as a byte and is compared with zero, so a value such as 2 is stored as a proper
// true.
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

// Erases a function's type so that functions with different signatures can share one table.
// Nothing checks the signature after this point: the managed declaration has to agree with the C++
// parameters and result.
template<class F>
const void* Icall(F function)
{
    return reinterpret_cast<const void*>(function);
}

// In the managed classes' order: GUIText, TextMesh, Font (entries 48 to 63), TextGenerator; each
// closed by a null entry.
const char* const s_TextRendering_IcallNames[] = {
    "TavloEngine.GUIText::get_text",
    "TavloEngine.GUIText::set_text",
    "TavloEngine.GUIText::get_material",
    "TavloEngine.GUIText::set_material",
    "TavloEngine.GUIText::Internal_GetPixelOffset",
    "TavloEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset",
    "TavloEngine.GUIText::get_font",
    "TavloEngine.GUIText::set_font",
    "TavloEngine.GUIText::get_alignment",
    "TavloEngine.GUIText::set_alignment",
    "TavloEngine.GUIText::get_anchor",
    "TavloEngine.GUIText::set_anchor",
    "TavloEngine.GUIText::get_lineSpacing",
    "TavloEngine.GUIText::set_lineSpacing",
    "TavloEngine.GUIText::get_tabSize",
    "TavloEngine.GUIText::set_tabSize",
    "TavloEngine.GUIText::get_fontSize",
    "TavloEngine.GUIText::set_fontSize",
    "TavloEngine.GUIText::get_fontStyle",
    "TavloEngine.GUIText::set_fontStyle",
    "TavloEngine.GUIText::get_richText",
    "TavloEngine.GUIText::set_richText",
    "TavloEngine.GUIText::INTERNAL_get_color",
    "TavloEngine.GUIText::INTERNAL_set_color",
    "TavloEngine.TextMesh::get_text",
    "TavloEngine.TextMesh::set_text",
    "TavloEngine.TextMesh::get_font",
    "TavloEngine.TextMesh::set_font",
    "TavloEngine.TextMesh::get_fontSize",
    "TavloEngine.TextMesh::set_fontSize",
    "TavloEngine.TextMesh::get_fontStyle",
    "TavloEngine.TextMesh::set_fontStyle",
    "TavloEngine.TextMesh::get_offsetZ",
    "TavloEngine.TextMesh::set_offsetZ",
    "TavloEngine.TextMesh::get_alignment",
    "TavloEngine.TextMesh::set_alignment",
    "TavloEngine.TextMesh::get_anchor",
    "TavloEngine.TextMesh::set_anchor",
    "TavloEngine.TextMesh::get_characterSize",
    "TavloEngine.TextMesh::set_characterSize",
    "TavloEngine.TextMesh::get_lineSpacing",
    "TavloEngine.TextMesh::set_lineSpacing",
    "TavloEngine.TextMesh::get_tabSize",
    "TavloEngine.TextMesh::set_tabSize",
    "TavloEngine.TextMesh::get_richText",
    "TavloEngine.TextMesh::set_richText",
    "TavloEngine.TextMesh::INTERNAL_get_color",
    "TavloEngine.TextMesh::INTERNAL_set_color",
    "TavloEngine.Font::GetOSInstalledFontNames",
    "TavloEngine.Font::Internal_CreateFont",
    "TavloEngine.Font::Internal_CreateDynamicFont",
    "TavloEngine.Font::get_material",
    "TavloEngine.Font::set_material",
    "TavloEngine.Font::HasCharacter",
    "TavloEngine.Font::get_fontNames",
    "TavloEngine.Font::set_fontNames",
    "TavloEngine.Font::get_characterInfo",
    "TavloEngine.Font::set_characterInfo",
    "TavloEngine.Font::RequestCharactersInTexture",
    "TavloEngine.Font::GetCharacterInfo",
    "TavloEngine.Font::get_dynamic",
    "TavloEngine.Font::get_ascent",
    "TavloEngine.Font::get_lineHeight",
    "TavloEngine.Font::get_fontSize",
    "TavloEngine.TextGenerator::Init",
    "TavloEngine.TextGenerator::Dispose_cpp",
    "TavloEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
    "TavloEngine.TextGenerator::INTERNAL_get_rectExtents",
    "TavloEngine.TextGenerator::get_vertexCount",
    "TavloEngine.TextGenerator::GetVerticesInternal",
    "TavloEngine.TextGenerator::GetVerticesArray",
    "TavloEngine.TextGenerator::get_characterCount",
    "TavloEngine.TextGenerator::GetCharactersInternal",
    "TavloEngine.TextGenerator::GetCharactersArray",
    "TavloEngine.TextGenerator::get_lineCount",
    "TavloEngine.TextGenerator::GetLinesInternal",
    "TavloEngine.TextGenerator::GetLinesArray",
    "TavloEngine.TextGenerator::get_fontSizeUsedForBestFit",
    nullptr,
};
// Paired with the names by index alone: 0 to 23 are GUIText, 24 to 47 TextMesh, 48 to 63 Font and
// 64 to 77 TextGenerator. A new call goes in at the same index in both arrays.
const void* const s_TextRendering_IcallFuncs[] = {
    Icall(&GUIText_get_text),
    Icall(&GUIText_set_text),
    Icall(&GUIText_get_material),
    Icall(&GUIText_set_material),
    Icall(&GUIText_Internal_GetPixelOffset),
    Icall(&GUIText_INTERNAL_CALL_Internal_SetPixelOffset),
    Icall(&GUIText_get_font),
    Icall(&GUIText_set_font),
    Icall(&GUIText_get_alignment),
    Icall(&GUIText_set_alignment),
    Icall(&GUIText_get_anchor),
    Icall(&GUIText_set_anchor),
    Icall(&GUIText_get_lineSpacing),
    Icall(&GUIText_set_lineSpacing),
    Icall(&GUIText_get_tabSize),
    Icall(&GUIText_set_tabSize),
    Icall(&GUIText_get_fontSize),
    Icall(&GUIText_set_fontSize),
    Icall(&GUIText_get_fontStyle),
    Icall(&GUIText_set_fontStyle),
    Icall(&GUIText_get_richText),
    Icall(&GUIText_set_richText),
    Icall(&GUIText_INTERNAL_get_color),
    Icall(&GUIText_INTERNAL_set_color),
    Icall(&TextMesh_get_text),
    Icall(&TextMesh_set_text),
    Icall(&TextMesh_get_font),
    Icall(&TextMesh_set_font),
    Icall(&TextMesh_get_fontSize),
    Icall(&TextMesh_set_fontSize),
    Icall(&TextMesh_get_fontStyle),
    Icall(&TextMesh_set_fontStyle),
    Icall(&TextMesh_get_offsetZ),
    Icall(&TextMesh_set_offsetZ),
    Icall(&TextMesh_get_alignment),
    Icall(&TextMesh_set_alignment),
    Icall(&TextMesh_get_anchor),
    Icall(&TextMesh_set_anchor),
    Icall(&TextMesh_get_characterSize),
    Icall(&TextMesh_set_characterSize),
    Icall(&TextMesh_get_lineSpacing),
    Icall(&TextMesh_set_lineSpacing),
    Icall(&TextMesh_get_tabSize),
    Icall(&TextMesh_set_tabSize),
    Icall(&TextMesh_get_richText),
    Icall(&TextMesh_set_richText),
    Icall(&TextMesh_INTERNAL_get_color),
    Icall(&TextMesh_INTERNAL_set_color),
    Icall(&Font_GetOSInstalledFontNames),
    Icall(&Font_Internal_CreateFont),
    Icall(&Font_Internal_CreateDynamicFont),
    Icall(&Font_get_material),
    Icall(&Font_set_material),
    Icall(&Font_HasCharacter),
    Icall(&Font_get_fontNames),
    Icall(&Font_set_fontNames),
    Icall(&Font_get_characterInfo),
    Icall(&Font_set_characterInfo),
    Icall(&Font_RequestCharactersInTexture),
    Icall(&Font_GetCharacterInfo),
    Icall(&Font_get_dynamic),
    Icall(&Font_get_ascent),
    Icall(&Font_get_lineHeight),
    Icall(&Font_get_fontSize),
    Icall(&TextGenerator_Init),
    Icall(&TextGenerator_Dispose_cpp),
    Icall(&TextGenerator_INTERNAL_CALL_Populate_Internal_cpp),
    Icall(&TextGenerator_INTERNAL_get_rectExtents),
    Icall(&TextGenerator_get_vertexCount),
    Icall(&TextGenerator_GetVerticesInternal),
    Icall(&TextGenerator_GetVerticesArray),
    Icall(&TextGenerator_get_characterCount),
    Icall(&TextGenerator_GetCharactersInternal),
    Icall(&TextGenerator_GetCharactersArray),
    Icall(&TextGenerator_get_lineCount),
    Icall(&TextGenerator_GetLinesInternal),
    Icall(&TextGenerator_GetLinesArray),
    Icall(&TextGenerator_get_fontSizeUsedForBestFit),
    nullptr,
};
// The extra one is the closing null. These two checks compare lengths only, so they catch an entry
// added to one array and not the other, but not two entries in a different order.
static_assert(sizeof(s_TextRendering_IcallNames) / sizeof(s_TextRendering_IcallNames[0]) ==
                  kTextRenderingIcallCount + 1,
              "the text calls' names");
static_assert(sizeof(s_TextRendering_IcallFuncs) / sizeof(s_TextRendering_IcallFuncs[0]) ==
                  kTextRenderingIcallCount + 1,
              "one function per name");
} // namespace

// The count leaves out the closing null, so a caller can walk the names by count or up to the
// terminator. The array is static and must not be freed.
const char* const* GetTextRenderingIcallNames(int& count)
{
    count = kTextRenderingIcallCount;
    return s_TextRendering_IcallNames;
}

void InitializeTextRenderingScriptingClasses()
{
    // Drops any earlier table first, so running this again replaces the old lookups instead of
    // leaking them.
    CleanupTextRenderingScriptingClasses();
    auto* table = TAVLO_NEW(TextRenderingScriptingClasses, kMemScriptManager)();
    // Optional lookups may leave a null class behind. The code that makes arrays from these
    // classes tests for that and returns null to the script.
    table->characterInfo = OptionalType(kEngineAssembly, "TavloEngine", "CharacterInfo");
    table->fontInvokeTextureRebuilt =
        RequireMethod(kEngineAssembly, "TavloEngine", "Font", "InvokeTextureRebuilt_Internal");
    table->textGenerator = OptionalType(kEngineAssembly, "TavloEngine", "TextGenerator");
    table->uiCharInfo = OptionalType(kEngineAssembly, "TavloEngine", "UICharInfo");
    table->uiLineInfo = OptionalType(kEngineAssembly, "TavloEngine", "UILineInfo");
    table->uiVertex = OptionalType(kEngineAssembly, "TavloEngine", "UIVertex");
    // Published last, once every field is filled in, so the shared pointer does not refer to a
    // partly filled table.
    s_TextRenderingScriptingClasses = table;
}

// Can be called with no table present. Clearing the pointer is what makes the next
// GetTextRenderingScriptingClasses build a new one; references obtained from that getter earlier
// are dangling from here on.
void CleanupTextRenderingScriptingClasses()
{
    if (s_TextRenderingScriptingClasses != nullptr)
        TAVLO_DELETE(s_TextRenderingScriptingClasses, kMemScriptManager);
    s_TextRenderingScriptingClasses = nullptr;
}

// Builds the table on first use and again after a cleanup. Use the returned reference at once and
// do not store it, since a cleanup or another initialize deletes the table it refers to. The
// callbacks' registration result is kept, so if it was false it is tried again the next time the
// table has to be built.
const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    if (s_TextRenderingScriptingClasses == nullptr)
    {
        InitializeTextRenderingScriptingClasses();
        // The runtime keeps module callbacks for the process's life: hand them over once.
        if (!s_ClassesRegistered)
            s_ClassesRegistered = SetupModuleScriptingClasses(&InitializeTextRenderingScriptingClasses,
                                                              &CleanupTextRenderingScriptingClasses);
    }
    return *s_TextRenderingScriptingClasses;
}

// Hands both arrays to the runtime's registration, which binds each managed name to the function
// at the same index. Both end in null, and both are static, so they remain valid after this
// returns.
void ExportTextRenderingBindings()
{
    RegisterInternalCallArrays(s_TextRendering_IcallNames, s_TextRendering_IcallFuncs);
}
