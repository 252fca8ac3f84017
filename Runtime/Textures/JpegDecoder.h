#pragma once
// JPEG decoding over libjpeg into 8-bit pixels: R G B, B G R, or four channels (R G B A, A R G B,
// B G R A) with alpha 255. The library's messages go to its own output routine; a library error
// returns into the decoder, which sets the error flag.
#include "Runtime/Textures/ImageDecoder.h"

struct jpeg_decompress_struct;
struct JpegDecoderErrorManager;

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;

    // Formats other than kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32, kTexFormatARGB32 and
    // kTexFormatBGRA32 fail the decode. The library's state is released at the end, success or not.
    void DecodePixelsImpl(uint8_t* destination, unsigned rowBytes, bool flipVertically, TextureFormat format) override;

    // The bytes one fill of the source buffer asks the read callback for.
    static constexpr unsigned kInputBufferSize = 65536;
    // The source buffer: room for a full fill, or for a short one with the end-of-image marker
    // appended after it.
    static constexpr unsigned kSourceBufferSize = kInputBufferSize + 2;
    // One fill of a source buffer of kSourceBufferSize bytes from context; the bytes it now holds.
    static size_t FillSourceBuffer(const UserContext& context, uint8_t* buffer);

protected:
    void InitDecoder() override;
    const char* GetFormatName() const override { return "JPEG"; }

private:
    void Cleanup();
    void Fail()
    {
        SetError();
        Cleanup();
    }

    jpeg_decompress_struct* m_Decompress = nullptr;
    JpegDecoderErrorManager* m_ErrorManager = nullptr;
};
