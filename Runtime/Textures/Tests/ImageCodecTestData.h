/*
 * Turns raw rows into complete PNG and JPEG files held in strings, and decodes JPEGs back into
 * rows for comparison. A PNG starts from a description that the caller can extend with a palette,
 * transparency or gamma before it is encoded; a JPEG is made straight from R G B rows, and
 * generated noise can feed either. Calls share no state, as each one creates and destroys its own
 * library objects. A PNG that libpng rejects comes back as an empty string, while the JPEG
 * functions keep libjpeg's default error exit, which ends the process, so they need valid input.
 */
#pragma once
// Small PNG and JPEG files made in memory by libpng and libjpeg themselves, and those libraries'
// own decodes to compare against, for the codec and image-loading tests.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

// rows must hold height rows of equal length, because the encoder gets the row length by dividing.
// The defaults leave rows empty, so it has to be filled before encoding.
struct TestPngSource
{
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    std::vector<uint8_t> rows;      // the file's rows, top first, packed as the bit depth says
    std::vector<png_color> palette; // palette images
    std::vector<uint8_t> trns;      // palette alpha entries
    double gamma = 0.0;             // a gamma chunk when non-zero
    bool interlaced = false;
};

// Covers what each PNG needs; palette, transparency, gamma and interlacing keep their defaults and
// are set on the result by the tests that want them.
inline TestPngSource Png(int width, int height, int colorType, int bitDepth, std::vector<uint8_t> rows)
{
    TestPngSource source;
    source.width = width;
    source.height = height;
    source.colorType = colorType;
    source.bitDepth = bitDepth;
    source.rows = std::move(rows);
    return source;
}

// libpng calls this for each run of output bytes. The io pointer is the string that was handed to
// png_set_write_fn, so that string must outlive the encoding.
inline void AppendPngBytes(png_structp png, png_bytep bytes, png_size_t count)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), count);
}

inline std::string MakeTestPng(const TestPngSource& source)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, with a non-zero result, so a failure
    // in the calls below ends in the empty string.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    // The header and the optional chunks are only collected in info here. They have to be set
    // before png_write_info, which writes them out.
    png_set_IHDR(png, info, png_uint_32(source.width), png_uint_32(source.height), source.bitDepth, source.colorType,
                 source.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!source.palette.empty())
        png_set_PLTE(png, info, source.palette.data(), int(source.palette.size()));
    if (!source.trns.empty())
        png_set_tRNS(png, info, source.trns.data(), int(source.trns.size()), nullptr);
    if (source.gamma != 0.0)
        png_set_gAMA(png, info, source.gamma);
    png_write_info(png, info);
    // Taken from the data instead of from width and colour type, so it also fits packed pixels:
    // eight 1-bit pixels in one byte give 1, and a 2 x 2 RGB image gives 12 / 2 = 6.
    const size_t stride = source.rows.size() / size_t(source.height);
    std::vector<png_bytep> rows(size_t(source.height));
    for (int y = 0; y < source.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(source.rows.data() + size_t(y) * stride);
    // Writing the whole image in one call lets libpng run the seven Adam7 passes itself when
    // interlacing is on.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// R G B rows top first; bottomUp writes them last row first, as a texture holds them.
inline std::string MakeTestJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality, bool progressive,
                                bool bottomUp = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed;
    // it belongs to this function, which frees it at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality and progression come
    // after, or the defaults would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // next_scanline is advanced by the write below. For height 4 with bottomUp, scanline 0
        // takes row 3 and scanline 3 takes row 0.
        const size_t y = bottomUp ? size_t(height) - 1 - size_t(info.next_scanline) : size_t(info.next_scanline);
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + y * size_t(width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Only now are buffer and size final, so the string has to be built after this call.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

// libjpeg's own decode into R G B rows, top first (valid files only).
inline std::vector<uint8_t> ReferenceJpegDecode(const std::string& bytes, int& width, int& height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    // Must stand between reading the header, which chooses a default colour space, and starting
    // the decompression, which acts on it. It gives three channels even for a grey file.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = int(info.output_width);
    height = int(info.output_height);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// A deterministic noisy picture (compresses badly, so files grow with the size).
inline std::vector<uint8_t> NoisyPixels(int width, int height, int channels)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    // A fixed seed makes each call with the same arguments return the same bytes, so a test can
    // generate the picture again instead of keeping it.
    uint32_t state = 12345;
    for (uint8_t& value : pixels)
    {
        // Unsigned arithmetic wraps at 32 bits, which keeps the sequence the same on all
        // platforms. The top byte is used because the low bits of such a generator repeat after
        // short periods.
        state = state * 1664525u + 1013904223u;
        value = uint8_t(state >> 24);
    }
    return pixels;
}
