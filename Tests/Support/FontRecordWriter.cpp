/*
 * Copies a plain font record into layout structs whose Transfer methods name the fields in stored
 * order, then runs that one description twice: once to generate the type tree and once to stream
 * the bytes. Since both passes go through the same Transfer, tree and bytes follow the same
 * version branches. The font version is tested at run time, while the glyph version is a template
 * argument picked once in WriteFontRecord. The sample records are plain data until a caller passes
 * them to that function.
 */
#include "Tests/Support/FontRecordWriter.h"

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

namespace
{
// The version is the type's: the layout of an array is made from a default element.
template<int kVersion>
struct GlyphLayout
{
    static const char* GetTypeString() { return "CharacterInfo"; }
    StoredFontGlyph glyph;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        constexpr int version = kVersion;
        transfer.SetVersion(version);
        transfer.Transfer(glyph.index, "index");
        transfer.Transfer(glyph.uv, "uv");
        transfer.Transfer(glyph.vert, "vert");
        // Between glyph versions the name alone changes; it is the same float at the same place in
        // the record.
        transfer.Transfer(glyph.advance, version == 1 ? "width" : "advance");
        transfer.Transfer(glyph.flipped, "flipped");
        // The flag takes a single byte, so the next glyph in the array would start off the
        // alignment boundary without this.
        transfer.Align();
    }
};

template<int kGlyphVersion>
struct FontLayout
{
    static const char* GetTypeString() { return "Font"; }
    StoredFontRecord record;
    std::vector<GlyphLayout<kGlyphVersion>> glyphs;
    core::string name;
    std::vector<core::string> fontNames;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredFontRecord& r = record;
        transfer.SetVersion(r.version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(r.lineSpacing, "m_LineSpacing");
        transfer.Transfer(r.fontSize, "m_FontSize");
        transfer.Transfer(r.asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(r.tracking, "m_Tracking");
        transfer.Transfer(r.characterSpacing, "m_CharacterSpacing");
        transfer.Transfer(r.characterPadding, "m_CharacterPadding");
        transfer.Transfer(r.convertCase, "m_ConvertCase");
        transfer.Transfer(glyphs, "m_CharacterRects");
        transfer.Transfer(r.kerning, "m_KerningValues");
        transfer.Transfer(r.pixelScale, "m_PixelScale");
        // The grid fields sit between the pixel scale and the font data, so they cannot be moved
        // to the end: everything after them shifts when they are present.
        if (r.version <= 3)
        {
            transfer.Transfer(r.gridFont, "m_GridFont");
            // Pads after the one-byte flag so that the two counts start aligned.
            transfer.Align();
            transfer.Transfer(r.countX, "m_FontCountX");
            transfer.Transfer(r.countY, "m_FontCountY");
            transfer.Transfer(r.perCharacterKerning, "m_PerCharacterKerning");
        }
        transfer.Align();
        transfer.Transfer(r.fontData, "m_FontData");
        // The font data is a byte array of any length, so the ascent needs this padding.
        transfer.Align();
        transfer.Transfer(r.ascent, "m_Ascent");
        // A descent set on a record of version 4 or below is dropped, not written as zero.
        if (r.version >= 5)
            transfer.Transfer(r.descent, "m_Descent");
        transfer.Transfer(r.defaultStyle, "m_DefaultStyle");
        transfer.Transfer(fontNames, "m_FontNames");
        transfer.Align();
        transfer.Transfer(r.fontRenderingMode, "m_FontRenderingMode");
    }
};

template<int kGlyphVersion>
WrittenFontRecord WriteFontRecordWithGlyphs(const StoredFontRecord& record)
{
    FontLayout<kGlyphVersion> layout;
    layout.record = record;
    layout.name = core::string(record.name.c_str());
    for (const std::string& family : record.fontNames)
        layout.fontNames.emplace_back(family.c_str());
    for (const StoredFontGlyph& glyph : record.glyphs)
        layout.glyphs.push_back(GlyphLayout<kGlyphVersion>{glyph});
    WrittenFontRecord written;
    // Generated from the filled layout, not a default one, because the record's version decides
    // which fields the tree holds.
    GenerateTypeTree(layout, written.layout, kNoTransferInstructionFlags);
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    layout.Transfer(writer);
    // Completes the cached writer before the bytes are taken; output still in its cache would
    // otherwise be missing from them.
    writer.GetCachedWriter().CompleteWriting();
    written.bytes = cacher.Bytes();
    return written;
}
} // namespace

WrittenFontRecord WriteFontRecord(const StoredFontRecord& record)
{
    // Any glyph version other than 1 is written as version 2.
    return record.glyphVersion == 1 ? WriteFontRecordWithGlyphs<1>(record) : WriteFontRecordWithGlyphs<2>(record);
}

std::vector<std::pair<std::string, StoredFontRecord>> SampleOlderFontRecords()
{
    std::vector<std::pair<std::string, StoredFontRecord>> records;
    for (int version = 1; version <= 4; ++version)
    {
        StoredFontRecord record;
        record.version = version;
        record.glyphVersion = version == 1 ? 1 : 2;
        record.name = "Bitmap" + std::to_string(version);
        record.lineSpacing = 14.0F;
        record.fontSize = 12.0F;
        record.asciiStartOffset = 32;
        record.ascent = 11.0F;
        for (uint32_t i = 0; i < 4; ++i)
        {
            StoredFontGlyph glyph;
            glyph.index = i == 2 ? 0xFFFFFFFFU : i; // one indexed by its position
            // Four cells side by side, each a quarter of the width: glyph 2 starts at 0.5. Quad
            // widths run from 6 to 9 and advances from 7 to 10, so each glyph can be told apart by
            // its numbers.
            glyph.uv = Rectf(0.25F * float(i), 0.0F, 0.25F, 1.0F);
            glyph.vert = Rectf(0.0F, 0.0F, 6.0F + float(i), -12.0F);
            glyph.advance = 7.0F + float(i);
            record.glyphs.push_back(glyph);
        }
        // Inserted in reverse on purpose of order: the map sorts its keys, so {32, 33} is written
        // before {33, 34}.
        record.kerning[{33, 34}] = -1.0F;
        record.kerning[{32, 33}] = 0.5F;
        records.emplace_back("Font-v" + std::to_string(version), record);
    }
    // A grid of 128 cells and the smallest one, a single cell.
    for (const std::pair<int, int>& cells : {std::pair<int, int>(16, 8), std::pair<int, int>(1, 1)})
    {
        StoredFontRecord grid;
        grid.version = 3;
        grid.name = "Grid";
        grid.lineSpacing = 32.0F;
        grid.asciiStartOffset = 32;
        grid.gridFont = true;
        grid.countX = cells.first;
        grid.countY = cells.second;
        // A vector of pairs, unlike the kerning map, keeps duplicates and their order: both
        // entries for 33 are written, 0.5 first and 0.75 last.
        grid.perCharacterKerning = {{33, 0.5F}, {34, 0.25F}, {33, 0.75F}};
        records.emplace_back("Font-grid-" + std::to_string(cells.first) + "x" + std::to_string(cells.second), grid);
    }
    return records;
}
