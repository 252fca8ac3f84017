/*
 * Looks after the pixels of one image input: maps a request format to a CPU image format and pixel
 * size, converts the image, and frees what the slot owns. The 8-bit grey conversion replaces the
 * image and repoints the descriptor itself. Both 16-bit conversions write into the buffer, which
 * has to be allocated first, and leave the descriptor alone.
 */
#include "Runtime/Procedural/TextureInput.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Textures/Image.h"

// The other members take their in-class defaults, so the copy starts with null pointers and two
// slots cannot delete the same image.
TextureInput::TextureInput(const TextureInput& other) : textureID(other.textureID)
{
}

// Copies keep the referenced texture only; buffers belong to the slot that made them.
TextureInput& TextureInput::operator=(const TextureInput& other)
{
    if (this != &other)
    {
        FreeBuffer();
        delete image;
        image = nullptr;
        textureID = other.textureID;
        // The old descriptor may point into the pixels just freed.
        descriptor = SubstanceTextureInput{};
        lastWidth = lastHeight = 0;
        // 0xff is no accepted request format, so no valid request matches a reset slot.
        lastFormat = 0xff;
        lastMipmaps = 0;
    }
    return *this;
}

TextureInput::~TextureInput()
{
    FreeBuffer();
    delete image;
}

void TextureInput::FreeBuffer()
{
    if (buffer)
        TAVLO_FREE(kMemSubstance, buffer);
    // Nulled so that a second call does nothing and the 16-bit conversions see that there is no
    // buffer.
    buffer = nullptr;
}

bool TextureInput::DescribeFormat(uint32_t format, int& imageFormat, int& bytesPerPixel)
{
    switch (format)
    {
    case kImageInputRGBA8:
        imageFormat = kTexFormatRGBA32;
        bytesPerPixel = 4;
        return true;
    case kImageInputRGBA16:
        imageFormat = kTexFormatRGBA32;
        bytesPerPixel = 8;
        return true;
    case kImageInputRGB8:
        imageFormat = kTexFormatRGB24;
        bytesPerPixel = 3;
        return true;
    case kImageInputRGB16:
        imageFormat = kTexFormatRGB24;
        bytesPerPixel = 6;
        return true;
    case kImageInputGrey8:
        // Grey is kept as RGB24 because the conversion averages three channels; the pixel size is
        // that of the converted result.
        imageFormat = kTexFormatRGB24;
        bytesPerPixel = 1;
        return true;
    case kImageInputGrey16:
        imageFormat = kTexFormatRGB24;
        bytesPerPixel = 2;
        return true;
    default:
        return false;
    }
}

void TextureInput::CheckFor16bOrGrayscaleConversion(bool grey, bool sixteenBit, int bytesPerPixel)
{
    if (image == nullptr || image->GetImageData() == nullptr || (!grey && !sixteenBit))
        return;
    const int w = image->GetWidth(), h = image->GetHeight();
    // Channels are one byte wide here, so bytes per pixel is also the channel count.
    const int channels = GetImageBytesPerPixel(image->GetFormat());
    if (grey && sixteenBit)
    {
        if (buffer == nullptr || channels < 3)
            return;
        uint16_t* out = reinterpret_cast<uint16_t*>(buffer);
        for (int y = 0; y < h; ++y)
        {
            const uint8_t* row = image->GetRowPtr(y);
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = row + size_t(x) * channels;
                // Multiplying before dividing keeps the fraction: 10, 10, 11 gives 256 * 31 / 3 =
                // 2645, not 2560.
                out[size_t(y) * w + x] = uint16_t(256u * (unsigned(p[0]) + p[1] + p[2]) / 3u);
            }
        }
    }
    else if (grey)
    {
        if (channels < 3)
            return;
        Image* single = new Image(w, h, kTexFormatAlpha8);
        // If the new image has no pixels, the old image and descriptor stay in use.
        if (single->GetImageData() == nullptr)
        {
            delete single;
            return;
        }
        for (int y = 0; y < h; ++y)
        {
            const uint8_t* row = image->GetRowPtr(y);
            uint8_t* out = single->GetRowPtr(y);
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = row + size_t(x) * channels;
                out[x] = uint8_t((unsigned(p[0]) + p[1] + p[2]) / 3u);
            }
        }
        delete image;
        image = single;
        descriptor.mTexture.buffer = single->GetImageData();
    }
    else
    {
        // The sizes must agree, 8 for four channels or 6 for three, or the loop would not match
        // the buffer's layout.
        if (buffer == nullptr || bytesPerPixel != channels * 2)
            return;
        uint16_t* out = reinterpret_cast<uint16_t*>(buffer);
        for (int y = 0; y < h; ++y)
        {
            const uint8_t* row = image->GetRowPtr(y);
            for (size_t i = 0; i < size_t(w) * channels; ++i)
                out[size_t(y) * w * channels + i] = uint16_t(row[i] * 257u);
        }
    }
}
