#include "Runtime/Textures/PngDecoder.h"

#include <csetjmp>
#include <png.h>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
struct ReadContext
{
    void* userData;
    ImageDecoder::ReadFunc read;
};

void ReadCallback(png_structp png, png_bytep destination, png_size_t size)
{
    ReadContext* context = static_cast<ReadContext*>(png_get_io_ptr(png));
    if (context->read(context->userData, destination, size) != size)
        png_error(png, "PNG data ends early");
}

void ErrorCallback(png_structp png, png_const_charp message)
{
    printf_console("PNG error: %s\n", message);
    png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp)
{
    // Warnings (unknown chunks, gamma oddities) do not stop the image from decoding.
}

// Only plain locals live between setjmp and the jumps back to it: libpng's errors unwind with
// longjmp, which runs no destructors.
bool DecodeInto(ReadContext& context, ImagePixels& pixels, std::vector<png_bytep>& rows, int& width, int& height,
                int& colorType)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &context, ReadCallback);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    colorType = png_get_color_type(png, info);
    if (w == 0 || h == 0 || w > png_uint_32(PngDecoder::kMaxDimension) || h > png_uint_32(PngDecoder::kMaxDimension) ||
        size_t(w) * h * 4 > PngDecoder::kMaxPixelBytes)
        png_error(png, "image size out of range");
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4)
        png_error(png, "unexpected row size");
    if (!pixels.allocate(size_t(w) * h * 4))
        png_error(png, "not enough memory for the pixels");
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels.data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    width = int(w);
    height = int(h);
    return true;
}
} // namespace

bool PngDecoder::Decode()
{
    m_Width = m_Height = 0;
    m_Pixels.clear();
    m_Error = true;
    if (m_Read == nullptr)
        return false;
    ReadContext context = {m_UserData, m_Read};
    std::vector<png_bytep> rows;
    int width = 0, height = 0;
    if (!DecodeInto(context, m_Pixels, rows, width, height, m_ColorType))
    {
        m_Pixels.clear();
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Error = false;
    return true;
}
