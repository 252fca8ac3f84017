#pragma once
// What the image benchmarks encode and the peers they encode it with: a square RGB picture like a
// photograph or a rendered frame, libpng's output gathered in memory, and libjpeg writing the
// picture's rows at a quality.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

// Smooth gradients, hard edges and a little noise (from the seed), as photographs and rendered
// frames have; side x side RGB pixels, top row first.
inline std::vector<uint8_t> MakePhotoLikeRGB(int side, uint32_t seed)
{
    const int panelWidth = side / 8, panelHeight = side * 3 / 32, band = side / 128;
    std::vector<uint8_t> rgb(size_t(side) * size_t(side) * 3);
    uint32_t noise = seed;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &rgb[(size_t(y) * size_t(side) + size_t(x)) * 3];
            const bool panel = ((x / panelWidth) + (y / panelHeight)) % 3 == 0;
            p[0] = uint8_t(panel ? 40 : x * 255 / side);
            p[1] = uint8_t(panel ? 200 : y * 255 / side);
            p[2] = uint8_t(((x + y) / band) + ((noise >> 28) & 3));
        }
    return rgb;
}

// libpng's write function for output appended to the std::string behind the io pointer.
inline void AppendPngBytes(png_structp png, png_bytep bytes, png_size_t count)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), count);
}

// libjpeg over the side x side picture's rows at the quality; bottomUp reads the rows as a texture
// holds them.
inline std::string PeerJpeg(const std::vector<uint8_t>& rgb, int side, int quality, bool bottomUp)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(side);
    info.image_height = JDIMENSION(side);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        const int row = bottomUp ? side - 1 - int(info.next_scanline) : int(info.next_scanline);
        JSAMPROW p = const_cast<JSAMPROW>(&rgb[size_t(row) * size_t(side) * 3]);
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}
