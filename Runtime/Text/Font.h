#pragma once
// The text-rendering font asset. A dynamic font (the only kind drawn yet) carries a font file
// (m_FontData) that FreeType opens when the font wakes; glyphs are rasterised on demand into its
// Alpha8 atlas texture (m_Texture). A bitmap font's glyphs come stored in m_CharacterRects. The
// stored form is version 5; the transfer runs on the loading thread, the rest on the main thread.
#include <memory>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/FontImpl.h"

class Material;
class Texture;

namespace TextRendering
{
class Font : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Font, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
    // First: the members below refer into it.
    std::unique_ptr<TextRenderingPrivate::FontImpl> m_Impl;

public:
    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    // FreeType's start and stop.
    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;
    // Makes the font usable: the glyph cache from the stored glyphs, and for a dynamic font its
    // face from the font file and an empty atlas in its texture.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TextRenderingPrivate::FontImpl& GetImpl() { return *m_Impl; }
    const TextRenderingPrivate::FontImpl& GetImpl() const { return *m_Impl; }
    bool IsDynamic() const { return m_Impl->IsDynamic(); }
    // m_Texture when it can be had, else the default material's "_MainTex", else null.
    Texture* GetTexture() const;
    Material* GetMaterial() const;
    float GetAscent() const { return m_Impl->m_Ascent; }
    float GetLineSpacing() const { return m_Impl->m_LineSpacing; }
    int GetFontSize() const { return int(m_Impl->m_FontSize); }

    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    std::vector<char> m_FontData; // an embedded font file, may be empty
    std::vector<core::string>& m_FontNames; // the implementation's family names
    std::vector<PPtr<Font>> m_FallbackFonts;

private:
    void ThreadedCleanup() {}
    // What a reader took from outside that the atlas would compute with: out-of-range values are
    // held where they are safe, each with one error naming the font.
    void CheckStoredValues();
    friend class TextRenderingPrivate::FontImpl;
    // The atlas of a dynamic font in its texture, empty, telling the scripts when it is rebuilt.
    void StartDynamicAtlas();
    // Files before version 4 may hold a grid font: its cell counts become glyph records.
    template<class TransferFunction>
    void TransferGridFont(TransferFunction& transfer);
};
} // namespace TextRendering
