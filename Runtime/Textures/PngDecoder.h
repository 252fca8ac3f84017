#pragma once
// PNG decoding over libpng into 8-bit pixels of four channels: B G R A, R G B A or A R G B. Every
// colour type and bit depth is expanded; an image without alpha comes out opaque (alpha 255).
// Checksum errors are ignored unless checksums are asked for.
#include "Runtime/Textures/ImageDecoder.h"

struct png_struct_def;
struct png_info_def;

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

    ~PngDecoder() override;

    // Formats other than kTexFormatBGRA32, kTexFormatRGBA32 and kTexFormatARGB32 fail the decode.
    void DecodePixelsImpl(uint8_t* destination, unsigned rowBytes, bool flipVertically, TextureFormat format) override;

    // The colour type stored in the file (one of the values above); -1 before a header was read.
    int GetColorType() const { return m_ColorType; }
    // With checksums on, a chunk whose checksum does not match fails the decode.
    void SetComputeCrc(bool compute) { m_ComputeCrc = compute; }

protected:
    void InitDecoder() override;
    const char* GetFormatName() const override { return "PNG"; }

private:
    void Cleanup();
    void Fail()
    {
        SetError();
        Cleanup();
    }

    png_struct_def* m_Png = nullptr;
    png_info_def* m_Info = nullptr;
    bool m_ComputeCrc = false;
    int m_ColorType = -1;
};
