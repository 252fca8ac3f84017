#pragma once
// Font asset records as files of each stored version (1 to 5) held them, with the layout they
// were written in, for the safe reader: version 5 as the engine writes it; 4 and below without
// the descent; 3 and below with the grid font's fields; and glyph records of version 1, whose
// advance was stored as "width". Written field by field, independently of the engine's writer.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

struct StoredFontGlyph
{
    uint32_t index = 0xFFFFFFFFU;
    Rectf uv, vert;
    float advance = 0.0F; // stored as "width" in glyph records of version 1
    bool flipped = false;
};

struct StoredFontRecord
{
    int version = 5;
    int glyphVersion = 2; // 1 or 2
    std::string name = "Font";
    float lineSpacing = 16.0F;
    float fontSize = 16.0F;
    int asciiStartOffset = 0;
    float tracking = 1.0F;
    int characterSpacing = 0, characterPadding = 1;
    int convertCase = 0;
    std::vector<StoredFontGlyph> glyphs;
    std::map<std::pair<uint16_t, uint16_t>, float> kerning;
    float pixelScale = 0.1F;
    // Versions 3 and below: a grid of countX by countY cells, each advancing by its kerning pair.
    bool gridFont = false;
    int countX = 0, countY = 0;
    std::vector<std::pair<int, float>> perCharacterKerning;
    std::vector<char> fontData;
    float ascent = 0.0F, descent = 0.0F; // the descent is stored from version 5 on
    uint32_t defaultStyle = 0;
    std::vector<std::string> fontNames;
    int fontRenderingMode = 0;
};

struct WrittenFontRecord
{
    TypeTree layout;
    std::vector<uint8_t> bytes;
};

WrittenFontRecord WriteFontRecord(const StoredFontRecord& record);

// The records of each older version the tests and the fuzz seeds start from: a bitmap font of each
// version 1 to 4 (glyph records of version 1 in the oldest), and grid fonts of version 3.
std::vector<std::pair<std::string, StoredFontRecord>> SampleOlderFontRecords();
