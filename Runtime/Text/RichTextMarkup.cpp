/*
 * Scans a text for markup tags and turns them into format changes, which a FormatStack then
 * applies one by one. GetFormatString drives the scan: GetTag recognises a tag, GetParameter or
 * ParseImageParameters reads its values, and ValidateFormat accepts or rejects the whole list. The
 * parsers share a position that each moves forward, and the next step relies on where it stopped.
 * Tag kinds are indexes into the name table, and the switches spell them as numbers.
 */
#include "Runtime/Text/RichTextMarkup.h"

#include <cstdio>

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace TextRenderingPrivate
{
// The order is fixed by kOpeningFlags, kQuadTag and the case numbers in both switches; moving a
// name means changing them all.
const char* const kFormattingTagStrings[kFormattingTagCount] = {"b",    "i", "color", "size",  "material",
                                                                "quad", "x", "y",     "width", "height"};

namespace
{
constexpr int kQuadTag = 5;
// Kinds 6 to 9 have meaning only inside a quad. Standing alone, as in "<x>", such a name yields a
// closing flag with no format bit, which matches no open tag, so ValidateFormat rejects the list.
constexpr int kOpeningFlags[kFormattingTagCount] = {kFormatBold,  kFormatItalic,  kFormatColor,  kFormatSize,
                                                    kFormatMaterial, kFormatImage, kFormatClosing, kFormatClosing,
                                                    kFormatClosing,  kFormatClosing};

// Names compare on the low byte of each code unit, ASCII upper case taken as lower case.
char MarkupByte(char16_t unit)
{
    char c = char(unit & 0xFF);
    if (c >= 'A' && c <= 'Z')
        c = char(c - 'A' + 'a');
    return c;
}

// The length of name when it is spelled at position and a character follows it, else 0.
size_t NameAt(const std::u16string& text, size_t position, const char* name)
{
    size_t n = 0;
    for (; name[n] != '\0'; ++n)
        if (position + n >= text.size() || MarkupByte(text[position + n]) != name[n])
            return 0;
    // A name that ends the text counts as no match, so callers may read text[position + n] without
    // a bounds check.
    return position + n < text.size() ? n : 0;
}

// A value that cannot be read as a colour gives opaque white.
ColorRGBA32 ParseColor(const std::string& value)
{
    ColorRGBA32 color;
    if (!TryParseHtmlColor(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

// A "%f" reading: the field keeps its value when the text is not a number.
void ReadFloat(const std::string& value, float& field)
{
    float parsed = 0.0F;
    if (std::sscanf(value.c_str(), "%f", &parsed) == 1)
        field = parsed;
}
} // namespace

void FormatStack::PushFormat(const TextFormatChange& change)
{
    if ((change.flags & kFormatClosing) != 0)
    {
        // The base entry stays, so Current always has an entry to return.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    // Starting from a copy makes nested tags add up: bold then italic gives style 1 | 2 = 3, and
    // closing the italic uncovers the entry with style 1. An image change pushes an entry too,
    // which its closing twin pops.
    TextFormat format = m_Entries.back();
    format.style |= change.flags & (kFormatBold | kFormatItalic);
    if ((change.flags & kFormatColor) != 0)
        format.color = change.color;
    if ((change.flags & kFormatSize) != 0)
        format.size = change.size;
    if ((change.flags & kFormatMaterial) != 0)
        format.material = change.material;
    m_Entries.push_back(format);
}

int GetImageTag(const std::u16string& text, size_t& position)
{
    for (int kind = 0; kind < kFormattingTagCount; ++kind)
    {
        const size_t n = NameAt(text, position, kFormattingTagStrings[kind]);
        if (n != 0 && text[position + n] == u'=')
        {
            position += n;
            return kind;
        }
    }
    return -1;
}

int GetTag(const std::u16string& text, size_t& position, bool& closing)
{
    if (position >= text.size() || text[position] != u'<' || position + 1 >= text.size())
        return -1;
    // Written before a name is recognised, so closing means something only when a kind is
    // returned.
    closing = text[position + 1] == u'/';
    const size_t start = position + (closing ? 2 : 1);
    for (int kind = 0; kind < kFormattingTagCount; ++kind)
    {
        const size_t n = NameAt(text, start, kFormattingTagStrings[kind]);
        if (n == 0)
            continue;
        const char16_t next = text[start + n];
        // The character after the name decides: "<br>" is not bold, "</color=red>" and "<color
        // =red>" are no tags, and a space is accepted only after quad, whose parameters follow it.
        const bool accepted = next == u'>' || (!closing && next == u'=') || (kind == kQuadTag && next == u' ');
        if (accepted)
        {
            position = start + n;
            return kind;
        }
    }
    return -1;
}

std::string GetParameter(const std::u16string& text, size_t& position, bool stopAtSpace)
{
    std::string value;
    if (position >= text.size() || text[position] != u'=')
        return value;
    ++position;
    while (position < text.size() && text[position] != u'>' && !(stopAtSpace && text[position] == u' '))
        value.push_back(char(text[position++] & 0xFF));
    // Quotes go only when they enclose something: 'red' with its quotes has 5 characters and
    // becomes red, while two quotes alone have 2 and stay.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

// Values end at a space, since spaces separate the parameters. "<quad size=20 width=0.5>" gives
// flags 32 | 8 = 40, size 20 and imageWidth 0.5, and imageHeight keeps its 1.
void ParseImageParameters(const std::u16string& text, size_t& position, TextFormatChange& change)
{
    while (position < text.size() && text[position] != u'>')
    {
        const int kind = GetImageTag(text, position);
        if (kind < 0)
        {
            // Stepping over whatever is not a parameter guarantees progress, also from the '='
            // that the default case below leaves behind.
            ++position;
            continue;
        }
        switch (kind)
        {
        case 2:
            change.flags |= kFormatColor;
            change.color = ParseColor(GetParameter(text, position, true));
            break;
        case 3:
            change.flags |= kFormatSize;
            change.size = StringToInt(GetParameter(text, position, true));
            break;
        case 4:
            change.flags |= kFormatMaterial;
            change.material = StringToInt(GetParameter(text, position, true));
            break;
        case 6: ReadFloat(GetParameter(text, position, true), change.imageX); break;
        case 7: ReadFloat(GetParameter(text, position, true), change.imageY); break;
        case 8: ReadFloat(GetParameter(text, position, true), change.imageWidth); break;
        case 9: ReadFloat(GetParameter(text, position, true), change.imageHeight); break;
        default: break; // a tag's own name: scanning goes on from the '='
        }
    }
}

// Keeps the flags of the open tags as a stack; each closing change must match the latest. For
// "<b><i></b>" the stack holds 1, 2 and the closing 1 meets 2, so the list fails. A tag left open
// fails it too.
bool ValidateFormat(const std::vector<TextFormatChange>& changes)
{
    std::vector<int> open;
    for (const TextFormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || open.back() != (change.flags & ~kFormatClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}

void GetFormatString(const std::u16string& text, std::vector<TextFormatChange>& changes)
{
    changes.clear();
    for (size_t c = 0; c < text.size();)
    {
        // GetTag moves p and leaves c on the '<', so both ends of the tag are known below.
        size_t p = c;
        bool closing = false;
        const int kind = GetTag(text, p, closing);
        if (kind < 0)
        {
            ++c;
            continue;
        }
        TextFormatChange change;
        change.flags = closing ? kOpeningFlags[kind] | kFormatClosing : kOpeningFlags[kind];
        if (!closing)
        {
            switch (kind)
            {
            case 2: change.color = ParseColor(GetParameter(text, p, false)); break;
            case 3: change.size = StringToInt(GetParameter(text, p, false)); break;
            case 4: change.material = StringToInt(GetParameter(text, p, false)); break;
            case kQuadTag: ParseImageParameters(text, p, change); break;
            default: break;
            }
        }
        change.startPosition = int(c);
        // p is on the '>' here: for "<b>" at index 4, p is 6, the length 3, and scanning resumes
        // at 7.
        change.length = int(p - c + 1);
        changes.push_back(change);
        if (kind == kQuadTag)
        {
            // An image has no closing tag of its own, so one is made. It copies the flags with the
            // parameters' bits included, because ValidateFormat compares them whole: 40 is closed
            // by 32808.
            TextFormatChange twin = change;
            twin.flags |= kFormatClosing;
            twin.length = 0;
            changes.push_back(twin);
        }
        c = p + 1;
    }
    if (!ValidateFormat(changes))
        changes.clear();
}
} // namespace TextRenderingPrivate
