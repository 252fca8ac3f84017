#include "Runtime/Textures/PngDecoder.h"

#include <csetjmp>
#include <png.h>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The version the decoder was written against; libpng accepts any release of the same minor version.
const char kLibpngVersion[] = "1.6.10";

void LibpngReadFuncWrapper(png_structp png, png_bytep destination, png_size_t size)
{
    const ImageDecoder::UserContext* context = static_cast<const ImageDecoder::UserContext*>(png_get_io_ptr(png));
    if (context->m_Read == nullptr || context->m_Read(context->m_UserData, destination, size) != size)
        png_error(png, "Read Error");
}

// Broken files are not worth a message: the caller shows the error image instead.
void LibpngErrorFunc(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void LibpngReadWarningFunc(png_structp, png_const_charp)
{
}
} // namespace

PngDecoder::~PngDecoder()
{
    Cleanup();
}

void PngDecoder::Cleanup()
{
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

// libpng returns from errors by a long jump into the setjmp below: only plain values live in these
// frames, and every member they touch is a plain pointer or number.
void PngDecoder::InitDecoder()
{
    Cleanup();
    m_Error = false;
    m_Width = m_Height = 0;
    m_ColorType = -1;
    m_Png = png_create_read_struct(kLibpngVersion, nullptr, LibpngErrorFunc, LibpngReadWarningFunc);
    if (m_Png == nullptr)
        return Fail();
    m_Info = png_create_info_struct(m_Png);
    if (m_Info == nullptr)
        return Fail();
    if (setjmp(png_jmpbuf(m_Png)))
        return Fail();
    png_set_read_fn(m_Png, &m_Context, LibpngReadFuncWrapper);
    png_read_info(m_Png, m_Info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!IsDecodableSize(width, height))
    {
        printf_console("PNG error: image size out of range\n");
        return Fail();
    }
    // Deflate turns one byte into at most 1032: a file too short for its rows is refused before
    // anyone takes memory for the size its header claims.
    const size_t left = GetKnownBytesLeft();
    const uint64_t rowBits = uint64_t(width) * uint64_t(png_get_channels(m_Png, m_Info)) * uint64_t(bitDepth);
    if (left != SIZE_MAX && uint64_t(height) * (rowBits / 8) > (uint64_t(left) + 1) * 1032)
    {
        printf_console("PNG error: image data shorter than its size\n");
        return Fail();
    }
    m_Width = width;
    m_Height = height;
    m_ColorType = colorType;
}

void PngDecoder::DecodePixelsImpl(uint8_t* destination, unsigned rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Png == nullptr || destination == nullptr)
        return Fail();
    if (setjmp(png_jmpbuf(m_Png)))
        return Fail();
    const int colorType = png_get_color_type(m_Png, m_Info);
    const int bitDepth = png_get_bit_depth(m_Png, m_Info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
    case kTexFormatBGRA32:
        png_set_bgr(m_Png);
        break;
    case kTexFormatARGB32:
        if (!hasAlpha)
            png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(m_Png);
        break;
    case kTexFormatRGBA32:
        break;
    default:
        return Fail();
    }
    if ((format == kTexFormatBGRA32 || format == kTexFormatRGBA32) && !hasAlpha)
        png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    if (!m_ComputeCrc)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    const bool isGray = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
        png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_expand(m_Png);
    if (isGray)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    // Every transform above ends in four bytes a pixel; anything else would write past the rows.
    if (png_get_rowbytes(m_Png, m_Info) != size_t(m_Width) * 4 || rowBytes < m_Width * 4)
        png_error(m_Png, "unexpected row size");
    for (int pass = 0; pass < passes; ++pass)
    {
        for (uint32_t row = 0; row < m_Height; ++row)
        {
            const uint32_t target = flipVertically ? m_Height - 1 - row : row;
            png_read_row(m_Png, destination + size_t(target) * rowBytes, nullptr);
        }
    }
    png_read_end(m_Png, nullptr);
}
