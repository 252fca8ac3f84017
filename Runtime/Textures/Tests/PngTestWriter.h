#pragma once
// Writes small PNG files for the decoder and window-icon tests with libpng's own encoder.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// pixels: rows of width x channels bytes (channels 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA) at 8 bits,
// or 16-bit big-endian samples when bitDepth is 16.
inline bool WriteTestPng(const std::string& path, int width, int height, int colorType, int bitDepth,
                         const std::vector<uint8_t>& pixels)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = pixels.size() / size_t(height);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}
