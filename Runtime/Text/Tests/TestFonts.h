#pragma once
// The font file the text tests lay out and rasterise with (Debian's fonts-dejavu-core).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

inline const char* TestFontPath()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

inline const std::vector<uint8_t>& TestFontData()
{
    static const std::vector<uint8_t> data = [] {
        std::ifstream in(TestFontPath(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return data;
}
