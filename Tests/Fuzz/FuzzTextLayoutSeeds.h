#pragma once
// Seeds of the text layout harness for a script's text generator: best fit over ranges that search
// up, down and not at all (a start size of 0, a minimum above the maximum, negative sizes, both
// overflows), anchors in and past the grid, pivots at the corners, the centre and not a number,
// scale factors of 0.5, 2 and not a number, and texts that are not UTF-8.
#include <string>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// Bit 7 of the tab byte routes the input to the script's generator; its own bytes follow the line
// spacing: minimum size (signed), maximum size, anchor, pivot x and y (value / 100, 255 not a number),
// and flags (1 horizontal overflow, 2 vertical overflow, 4 update bounds, 8 best fit, bits 4-5 the
// scale factor: 1, 0.5, 2, not a number).
inline void WriteScriptingGeneratorSeeds(const std::string& folder)
{
    struct Case
    {
        uint8_t size, width, height, minSize, maxSize, anchor, pivotX, pivotY, flags;
        const char* text;
    };
    const Case cases[] = {
        {60, 50, 10, 10, 40, 0, 0, 100, 8, "Best fit label text"}, // searches down from 40
        {12, 50, 25, 10, 40, 4, 50, 50, 8, "Fits"},                // searches up from 12
        {0, 50, 25, 10, 40, 4, 50, 50, 8, "Size 0"},               // the font's size: one layout
        {20, 50, 25, 40, 10, 8, 100, 0, 8, "Min above max"},       // no search
        {20, 50, 25, 0x80, 200, 2, 0, 0, 8, "Negative minimum"},   // -128 .. 200
        {20, 50, 25, 10, 40, 6, 0, 100, 8 | 3, "Both overflow"},   // no best fit
        {20, 50, 25, 10, 40, 4, 50, 50, 1 | 4, "Horizontal overflow with bounds"},
        {20, 50, 25, 10, 40, 11, 255, 255, 8 | 0x30, "NaN pivot and scale"},
        {20, 0, 0, 1, 255, 4, 50, 50, 8 | 0x10, "Nothing fits\nin no room"},
        {20, 50, 25, 10, 40, 5, 200, 250, 8 | 0x20, "Pivot past the box"},
        {20, 50, 25, 10, 40, 4, 50, 50, 8, "\xC3\x28 cut \xE2\x82"}, // not UTF-8
    };
    int n = 0;
    for (const Case& c : cases)
    {
        Bytes seed{c.size,    c.width,   c.height, uint8_t(n % 3), 0x84,     uint8_t(n & 1), 10,
                   c.minSize, c.maxSize, c.anchor, c.pivotX,       c.pivotY, c.flags};
        for (const char* p = c.text; *p != 0; ++p)
            seed.push_back(uint8_t(*p));
        WriteSeed(folder, "script-" + std::to_string(n++), seed);
    }
}
} // namespace fuzz
