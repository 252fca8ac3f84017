/*
 * Reads and writes the font asset, holds its stored values in range, and wakes or builds dynamic
 * fonts. Loading goes in steps: Transfer fills the fields and the implementation,
 * CheckStoredValues corrects them, and AwakeFromLoad then builds the glyph cache and, for a
 * dynamic font, opens its face and starts an empty atlas. CreateDynamicFont reaches the same state
 * without stored data by making the font, texture and material itself. Font and FontImpl share one
 * list of family names and point at each other. StartDynamicAtlas ties atlas rebuilds to a managed
 * callback that tells scripts their glyph placements are void.
 */
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/TextRenderingBindings.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(TextRendering::Font, "Font", "TextRendering", 128, kClassNone,
                                 &TextRendering::Font::InitializeClass, nullptr, &TextRendering::Font::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TextRendering::Font)

namespace TextRendering
{
namespace
{
// Padding and spacing are added to every glyph's packed rectangle: beyond this they could only
// overflow the page arithmetic, and no texture holds a glyph that far apart.
constexpr int kMaxGlyphGap = 1024;
constexpr int64_t kMaxGridCells = 65536;

// Tells the scripts that the font's texture was rebuilt (every earlier glyph placement is void);
// nothing while the font has no managed object or no engine assembly is loaded.
void InvokeFontTextureRebuiltCallback(const Font& font)
{
    MonoObject* wrapper = font.GetCachedScriptingObject();
    if (wrapper == nullptr || GetEngineImage() == nullptr)
        return;
    const ScriptingMethodMono method = GetTextRenderingScriptingClasses().fontInvokeTextureRebuilt;
    if (method.method == nullptr)
        return;
    // An exception of the handlers is logged by the invocation.
    ScriptingInvocation invocation(method);
    invocation.AddObject(wrapper);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}
} // namespace

void Font::InitializeClass()
{
    TextRenderingPrivate::InitializeFreeType();
    // Older glyph records stored the advance under the name "width".
    RegisterAllowNameConversion("CharacterInfo", "width", "advance");
}

void Font::CleanupClass()
{
    TextRenderingPrivate::CleanupFreeType();
}

// m_FontNames is a reference into the implementation made just before it, so both classes work on
// one list. Through the back pointer set in the body FontImpl reaches the fallback fonts, the file
// bytes and the texture; while it is null, FontImpl::FallbackData returns an empty list.
Font::Font(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Impl(std::make_unique<TextRenderingPrivate::FontImpl>()),
      m_FontNames(m_Impl->m_FontNames)
{
    m_Impl->m_Font = this;
    m_Impl->m_FontSize = 0.0F;
    m_Impl->m_CharacterPadding = 1;
}

Font::~Font()
{
    ThreadedCleanup();
}

void Font::Reset()
{
    Super::Reset();
    m_Impl->m_LineSpacing = 0.1F;
    // Advances are multiplied by the tracking, so 1 leaves them as stored.
    m_Impl->m_Tracking = 1.0F;
    m_Impl->m_AsciiStartOffset = 0;
    m_Impl->m_ConvertCase = 0;
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    TextRenderingPrivate::FontImpl& impl = *m_Impl;
    // The remapping pass is about object references alone, so it visits the three reference
    // members and leaves before any number, name or file byte. A new reference member has to be
    // added to this branch as well as to the full one.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_Texture, "m_Texture", TransferMetaFlags(1));
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", TransferMetaFlags(1));
        return;
    }
    else
    {
        transfer.Transfer(impl.m_LineSpacing, "m_LineSpacing");
        // Data of the first version counts line spacing from 1: a stored 0.1 becomes 1.1. This has
        // to come before the descent is derived from the line spacing further down.
        if (transfer.IsReading() && transfer.IsOldVersion(1))
            impl.m_LineSpacing += 1.0F;
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        // Goes through a local that is copied back only when reading, so a writing pass leaves the
        // field untouched.
        float fontSize = impl.m_FontSize;
        transfer.Transfer(fontSize, "m_FontSize", TransferMetaFlags(1));
        transfer.Transfer(m_Texture, "m_Texture", TransferMetaFlags(1));
        transfer.Align();
        transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(impl.m_Tracking, "m_Tracking");
        transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
        transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
        // A dynamic font's glyphs live in its atlas: none are stored, and any stored are dropped.
        std::vector<TextRenderingPrivate::CharacterInfo> noRects;
        transfer.Transfer(impl.IsDynamic() && !transfer.IsReading() ? noRects : impl.m_CharacterRects,
                          "m_CharacterRects");
        transfer.Transfer(impl.m_KerningValues, "m_KerningValues", TransferMetaFlags(1));
        transfer.Transfer(impl.m_PixelScale, "m_PixelScale", TransferMetaFlags(1));
        // Comes after the glyph records, start offset and pixel scale have been transferred: the
        // grid appends to the first, computes with the second and overwrites the third with its
        // marker.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            if (transfer.IsVersionSmallerOrEqual(3))
                TransferGridFont(transfer);
        transfer.Align();
        transfer.Transfer(m_FontData, "m_FontData", TransferMetaFlags(1));
        transfer.Align();
        transfer.Transfer(impl.m_Ascent, "m_Ascent", TransferMetaFlags(1));
        // Up to version 4 no descent was stored, so it is derived: an ascent of 14 with a line
        // spacing of 18 gives -4, below the baseline.
        if (transfer.IsVersionSmallerOrEqual(4))
            impl.m_Descent = impl.m_Ascent - impl.m_LineSpacing;
        else
            transfer.Transfer(impl.m_Descent, "m_Descent", TransferMetaFlags(1));
        transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", TransferMetaFlags(1));
        transfer.Transfer(m_FontNames, "m_FontNames", TransferMetaFlags(1));
        transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", TransferMetaFlags(1));
        transfer.Align();
        transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");
        if (transfer.IsReading())
        {
            impl.m_FontSize = fontSize;
            if (impl.IsDynamic())
                impl.m_CharacterRects.clear();
            // Last, when every field it checks has its final value, the derived descent included.
            CheckStoredValues();
        }
    }
}

// Turns a grid description into glyph records through AddGridCells. Without the m_GridFont flag
// nothing is changed and the other grid fields are not asked for.
template<class TransferFunction>
void Font::TransferGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int countX = 0, countY = 0;
    std::vector<std::pair<int, float>> perCharacterKerning;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    // Every cell is a glyph record: a count from outside is held to what 16-bit codes can name.
    if (countX <= 0 || countY <= 0 || int64_t(countX) * countY > kMaxGridCells)
    {
        // The product was taken in 64 bits because two large counts, such as 65536 by 65536,
        // overflow an int. A refused grid adds no records and leaves the pixel scale as read.
        ErrorStringObject(FormatString("Font '%s' is corrupt: its grid has no cells or too many", GetName()).c_str(),
                          GetInstanceID());
        return;
    }
    // A negative scale marks an unfinished grid. The cell size in texels depends on the texture's
    // width, which is looked up when the font wakes; FontImpl::AwakeFromLoadImpl sees the sign and
    // calls FinishGridFont.
    m_Impl->m_PixelScale = -float(countX);
    m_Impl->AddGridCells(countX, countY, perCharacterKerning);
}

// Runs on data just read, before anything computes with it. The size limit is the largest float
// below 2 to the 31st, and the finite test catches NaN, so later casts of the size to int are
// defined.
void Font::CheckStoredValues()
{
    TextRenderingPrivate::FontImpl& impl = *m_Impl;
    const auto fault = [this](const char* what)
    { ErrorStringObject(FormatString("Font '%s' is corrupt: %s", GetName(), what).c_str(), GetInstanceID()); };
    // Held in the integer range before it is truncated; the atlas holds it to 0-500 where it sizes pages.
    if (!std::isfinite(impl.m_FontSize) || std::fabs(impl.m_FontSize) >= 2147483520.0F)
    {
        fault("its font size is not a number of pixels");
        impl.m_FontSize = 0.0F;
    }
    // Sizes are compared as whole numbers: FontImpl::CheckFontWithCustomSizeStyleIsDynamic tests
    // float(size) against this field, and a 16.7 would match no size asked for. It becomes 16.
    impl.m_FontSize = std::trunc(impl.m_FontSize);
    // Each value is held to the nearer end of its range: -3 becomes 0 and 5000 becomes 1024, with
    // one error for each field.
    for (int* gap : {&impl.m_CharacterPadding, &impl.m_CharacterSpacing})
        if (*gap < 0 || *gap > kMaxGlyphGap)
        {
            fault("its glyph padding or spacing is out of range");
            *gap = *gap < 0 ? 0 : kMaxGlyphGap;
        }
    // NaN or infinity becomes 0. For the ascent of a dynamic font, 0 also means not measured, so
    // SetupDynamicFont then takes the metrics from the face.
    for (float* metric : {&impl.m_LineSpacing, &impl.m_Ascent, &impl.m_Descent, &impl.m_Tracking})
        if (!std::isfinite(*metric))
        {
            fault("a metric is not a number");
            *metric = 0.0F;
        }
}

Texture* Font::GetTexture() const
{
    if (Texture* texture = m_Texture)
        return texture;
    const Material* material = m_DefaultMaterial;
    return material != nullptr ? material->GetTexture("_MainTex") : nullptr;
}

Material* Font::GetMaterial() const
{
    return m_DefaultMaterial;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The implementation keeps its own copy of the name for its messages; it is set first because
    // starting the atlas can already report an error.
    m_Impl->m_Name = GetName();
    m_Impl->AwakeFromLoadImpl(mode);
}

// A texture that is not a Texture2D casts to null, and the atlas then places no glyphs. The order
// matters: the reset sizes and clears the texture set just before it. The callback captures this
// without owning it, which holds because the implementation that keeps it belongs to this font.
void Font::StartDynamicAtlas()
{
    TextRenderingPrivate::FontImpl& impl = *m_Impl;
    impl.SetTexture(dynamic_pptr_cast<Texture2D>(GetTexture()));
    impl.SetTextureRebuiltCallback([this] { InvokeFontTextureRebuiltCallback(*this); });
    impl.ResetCachedTexture();
}
} // namespace TextRendering

namespace TextRenderingPrivate
{
void FontImpl::AwakeFromLoadImpl(int mode)
{
    TextRendering::Font& font = *m_Font;
    if (m_PixelScale < 0.0F)
    {
        const Texture* texture = font.GetTexture();
        // Must precede CacheRects, which copies the records: cells finished later would stay at
        // unit size in the cache. A font without a texture passes 0, which FinishGridFont takes as
        // a scale of 1.
        FinishGridFont(texture != nullptr ? texture->GetDataWidth() : 0);
    }
    CacheRects();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", font.GetInstanceID());
            // Leaves at least one family to search for. If the font carries a file,
            // SetupDynamicFont still puts that file's own family in front of this name.
            m_FontNames.push_back("Arial");
        }
        // Also without a file of its own: the names find the machine's faces and the metrics.
        SetupDynamicFont(std::vector<uint8_t>(font.m_FontData.begin(), font.m_FontData.end()));
        font.StartDynamicAtlas();
        // Scripts holding glyph placements of this font learn that they are void; a font the
        // loading thread read (bit 0) is new to them too.
        if (mode == kDefaultAwakeFromLoad || (mode & 1) != 0)
            TextRendering::InvokeFontTextureRebuiltCallback(font);
    }
    // Objects the persistent manager wakes (bit 0) are loaded before any text was laid out in them.
    if ((mode & 1) == 0)
        ApplyToMeshes();
}

// Builds a dynamic font that carries no file: its faces are found by family name. Returns null,
// with whatever was made destroyed again, when one of the three objects cannot be made.
TextRendering::Font* FontImpl::CreateDynamicFont(const std::vector<core::string>& names, int size)
{
    using TextRendering::Font;
    Font* font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemFont, kCreateObjectDefault));
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemFont, kCreateObjectDefault));
    Material* material = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemFont, kCreateObjectDefault));
    if (font == nullptr || texture == nullptr || material == nullptr)
    {
        ErrorString("Could not create a dynamic font: no memory for its objects.");
        for (Object* made : std::initializer_list<Object*>{font, texture, material})
            if (made != nullptr)
                DestroySingleObject(made);
        return nullptr;
    }
    for (Object* made : std::initializer_list<Object*>{font, texture, material})
    {
        SmartResetObject(*made);
        if (!names.empty())
            made->SetName(names.front().c_str());
    }
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    FontImpl& impl = font->GetImpl();
    impl.m_Name = font->GetName();
    // Capped like the sizes in glyph keys, so a request for size 0 and the field agree.
    impl.m_FontSize = float(std::min(size, kMaxFontSize));
    // Set after the objects were reset, since Font::Reset puts m_ConvertCase at 0, and before
    // SetFontNames, which refuses fonts that are not dynamic.
    impl.m_ConvertCase = kDynamicFont;
    // The atlas's texture first: a change of names empties it.
    impl.SetTexture(texture);
    impl.SetFontNames(names);
    // With no bytes to open, this call only measures ascent, line spacing and descent from the
    // faces the names lead to.
    impl.SetupDynamicFont(std::vector<uint8_t>());
    font->StartDynamicAtlas();
    Shader* shader = nullptr;
    // Without the built-in text shader the material falls back to the default shader, so it is not
    // left without one.
    if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
        shader = resources->GetResource<Shader>("Font.shader");
    material->SetShader(shader != nullptr ? shader : Shader::GetDefault());
    material->SetTexture("_MainTex", texture);
    return font;
}
} // namespace TextRenderingPrivate
