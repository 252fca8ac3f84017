/*
 * Turns a colour text into four bytes, choosing by the first character between a scan of the name
 * table and a hex parse. The hex path first gathers digit values, using a table built at compile
 * time, and only then lets their count decide how they form channels. The result is written once
 * the whole text has been accepted.
 */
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

// A hex digit's value, or -1: one look-up both checks and reads a digit.
struct HexDigits
{
    // One entry for each possible byte, so a look-up needs no range check. Signed, to leave room
    // for -1.
    int8_t value[256];
    constexpr HexDigits() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? int8_t(c - '0')
                       : c >= 'a' && c <= 'f' ? int8_t(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? int8_t(c - 'A' + 10)
                                              : int8_t(-1);
    }
};
constexpr HexDigits kHexDigits;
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
        // Text without a leading '#' must be a name, so bare hex digits such as FF8800 fail here.
        return false;
    }
    // At most eight digits, every one hex.
    uint8_t digits[8];
    size_t count = 0;
    for (const char* c = text + 1; *c != 0; ++c)
    {
        // The cast keeps bytes above 127 from becoming negative indices where char is signed.
        const int value = kHexDigits.value[uint8_t(*c)];
        // Testing the count before the store keeps a ninth digit from being written past the
        // array.
        if (value < 0 || count == 8)
            return false;
        digits[count++] = uint8_t(value);
    }

    // Alpha keeps this 255 when three or six digits are given.
    uint8_t bytes[4] = {255, 255, 255, 255};
    if (count == 3 || count == 4)
    {
        // Each digit doubled: #F80 reads as #FF8800.
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(digits[i] * 17);
    }
    else if (count == 6 || count == 8)
    {
        // The first digit of each pair is the high half: 8 then 0 gives 8 << 4 | 0 = 128. Counts
        // such as 0, 5 or 7 match neither form and fail.
        for (size_t i = 0; i < count / 2; ++i)
            bytes[i] = uint8_t(digits[2 * i] << 4 | digits[2 * i + 1]);
    }
    else
        return false;
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}
