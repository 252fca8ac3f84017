#include "Runtime/Textures/ImageConversion.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>

#include "Runtime/Textures/Image.h"

namespace
{
void ErrorCallback(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp)
{
}

// Kept apart from the caller so that no object with a destructor lives across setjmp.
bool EncodeInto(FILE* file, const Image& image, int colorType)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, kPNGCompressionLevel);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = image.GetRowBytes();
    const uint8_t* data = image.GetImageData();
    for (int row = image.GetHeight(); row-- > 0;)
        png_write_row(png, data + size_t(row) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool ConvertImageToPNGFile(const Image& image, const std::string& path)
{
    if (image.IsEmpty() || image.GetWidth() == 0 || image.GetHeight() == 0)
        return false;
    int colorType = 0;
    if (image.GetFormat() == kTexFormatRGB24)
        colorType = PNG_COLOR_TYPE_RGB;
    else if (image.GetFormat() == kTexFormatRGBA32)
        colorType = PNG_COLOR_TYPE_RGBA;
    else
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool encoded = EncodeInto(file, image, colorType);
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (encoded && flushed && closed)
        return true;
    // Only a regular file is ours to remove: a device node or pipe was never a PNG to begin with.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
    return false;
}
