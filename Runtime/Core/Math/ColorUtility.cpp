#include "Runtime/Core/Math/ColorUtility.h"

#include <cstring>

#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};

// Compared in this order; "grey" is known, "gray" is not.
const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},           {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},       {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},  {"yellow", 255, 255, 0},   {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255},     {"white", 255, 255, 255}, {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},           {"orange", 255, 165, 0},  {"brown", 165, 42, 42},    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},         {"olive", 128, 128, 0},   {"navy", 0, 0, 128},       {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},        {"magenta", 255, 0, 255}};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

bool TryParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;
    if (text[0] != '#')
    {
        for (const NamedColor& c : kNamedColors)
        {
            if (StrICmp(text, c.name) == 0)
            {
                out = ColorRGBA32(c.r, c.g, c.b, 255);
                return true;
            }
        }
        return false;
    }
    const size_t length = std::strlen(text);
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (!IsHexDigit(text[i]))
            return false;

    uint8_t bytes[4] = {255, 255, 255, 255};
    if (length == 4 || length == 5)
    {
        // Each digit doubled: #F80 reads as #FF8800.
        char doubled[9] = {};
        const size_t digits = length - 1;
        for (size_t i = 0; i < digits; ++i)
            doubled[i * 2] = doubled[i * 2 + 1] = text[1 + i];
        HexStringToBytes(doubled, digits, bytes);
    }
    else if (length == 7 || length == 9)
        HexStringToBytes(text + 1, (length - 1) / 2, bytes);
    else
        return false;
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}
