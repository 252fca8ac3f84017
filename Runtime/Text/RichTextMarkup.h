#pragma once
// Rich-text markup: tags such as <b>, <i>, <color=red>, <size=20>, <material=1> and the
// self-closing <quad ...> turned into an ordered list of format changes, and the format stack the
// changes act on. The tags stay in the text (layout draws their characters as invisible quads), so
// every index refers to the text as given. Parsing is all or nothing: tags that do not nest leave
// the list empty and the text is drawn literally. Names are compared on the low byte of each code
// unit, and values keep only the low bytes, as stored texts have always been laid out. Pure
// functions; main thread in practice.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"

namespace TextRenderingPrivate
{
enum TextFormatFlags
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 16,
    kFormatImage = 32,
    kFormatClosing = 32768
};

// Tag and parameter names; the index is the tag kind. Kinds 6-9 name parameters of "quad".
constexpr int kFormattingTagCount = 10;
extern const char* const kFormattingTagStrings[kFormattingTagCount];

struct TextFormat
{
    int style = 0; // 1 bold, 2 italic
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int size = 0;
    int material = 0;
};

struct TextFormatChange
{
    int startPosition = 0; // index of the tag's '<'
    int length = 0;        // characters of the tag; 0 for the closing twin of an image
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int size = 0;
    int material = 0;
    float imageX = 0.0F, imageY = 0.0F, imageWidth = 1.0F, imageHeight = 1.0F; // texture coordinates
    int flags = 0;
};

// The current format is the top entry; users start it with their base format.
class FormatStack
{
public:
    explicit FormatStack(const TextFormat& base) { m_Entries.push_back(base); }
    // A closing change pops (never the base entry); any other pushes a copy of the top with bold and
    // italic added and colour, size and material replaced where the change carries them.
    void PushFormat(const TextFormatChange& change);
    const TextFormat& Current() const { return m_Entries.back(); }

private:
    std::vector<TextFormat> m_Entries;
};

// Fills changes (emptied first) from text; empty when the tags do not nest.
void GetFormatString(const std::u16string& text, std::vector<TextFormatChange>& changes);
// The kind of the tag whose '<' is at position, or -1; on success position is the character after
// the name.
int GetTag(const std::u16string& text, size_t& position, bool& closing);
// The value after an '=' at position (empty when there is none), up to '>', the end, or with
// stopAtSpace a space; position ends on the stopping character. One pair of matching quotes goes.
std::string GetParameter(const std::u16string& text, size_t& position, bool stopAtSpace);
// Reads the name=value parameters of an image tag from position up to its '>' into change.
void ParseImageParameters(const std::u16string& text, size_t& position, TextFormatChange& change);
// The kind of a name followed directly by '=' at position (position moves to the '='), or -1.
int GetImageTag(const std::u16string& text, size_t& position);
bool ValidateFormat(const std::vector<TextFormatChange>& changes);
} // namespace TextRenderingPrivate
