#pragma once
// PNG decoding into B G R A pixels over libpng. Every colour type and bit depth is expanded to
// 8-bit B G R A; an image without alpha comes out opaque (alpha 255).
#include "Runtime/Textures/ImageDecoder.h"

class PngDecoder : public ImageDecoder
{
public:
    enum
    {
        kColorTypeGray = 0,
        kColorTypeRGB = 2,
        kColorTypePalette = 3,
        kColorTypeGrayAlpha = 4,
        kColorTypeRGBA = 6
    };
    // Larger images are refused before any memory is taken for them: a few header bytes may claim
    // any size. The pixel limit (8192 x 8192 in B G R A) keeps 16384 x 16384 (1 GiB) out too.
    static constexpr int kMaxDimension = 16384;
    static constexpr size_t kMaxPixelBytes = size_t(256) << 20;

    bool Decode() override;
    // The colour type stored in the file (one of the values above); -1 before a header was read.
    int GetColorType() const { return m_ColorType; }

private:
    int m_ColorType = -1;
};
