#pragma once
// The pixels of one image input as the kit asks for them: the slot remembers the last request so
// that an identical one reuses its CPU image, and converts that image to grey or 16-bit channels.
// Lives in the worker's copy of a material's data; used on the worker thread only.
#include <cstdint>

#include "Kits/Substance/Substance.h"

class Image;

// The kit's request formats: bit 0x10 is 16 bits a channel, bits 0x0C the channels.
enum SubstanceImageInputFormat : uint32_t
{
    kImageInputRGBA8 = 0,
    kImageInputRGB8 = 8,
    kImageInputGrey8 = 12,
    kImageInputRGBA16 = 16,
    kImageInputRGB16 = 24,
    kImageInputGrey16 = 28
};

struct TextureInput
{
    TextureInput() = default;
    TextureInput(const TextureInput& other);
    TextureInput& operator=(const TextureInput& other);
    ~TextureInput();

    // The CPU image format (3 or 4) and the bytes a pixel handed to the kit of a request format;
    // false for a format the slot refuses.
    static bool DescribeFormat(uint32_t format, int& imageFormat, int& bytesPerPixel);

    // Converts the CPU image for the kit: grey images become one channel (or 16-bit grey in the
    // conversion buffer), 16-bit requests take every channel times 257.
    void CheckFor16bOrGrayscaleConversion(bool grey, bool sixteenBit, int bytesPerPixel);
    void FreeBuffer();

    int32_t textureID = 0;
    SubstanceTextureInput descriptor{};
    uint32_t lastWidth = 0, lastHeight = 0;
    uint8_t lastFormat = 0xff, lastMipmaps = 0;
    Image* image = nullptr;
    uint8_t* buffer = nullptr; // 16-bit pixels, Substance label
};
