#pragma once
// The base of the engine's image decoders. The encoded bytes come through a read callback, so a
// decoder reads a file, a memory block or a stream alike. Setting the source reads the file's
// header (the size is then known); DecodePixelsImpl then writes the pixels into memory the caller
// holds. Any failure sets the error flag and the size to 0 x 0, and decoding does nothing after
// that. One decoder per image; a decoder may run on any thread but is not shared between threads.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageDecoder
{
public:
    // Copies up to size bytes into destination; returns how many it copied (0 at the end).
    using ReadFunc = size_t (*)(void* userData, void* destination, size_t size);
    struct UserContext
    {
        void* m_UserData = nullptr;
        ReadFunc m_Read = nullptr;
    };

    // Headers may claim any size in a few bytes: larger images are refused before any memory is
    // taken for them. The pixel limit (8192 x 8192 at four bytes) keeps 16384 x 16384 out too.
    static constexpr uint32_t kMaxDimension = 16384;
    static constexpr size_t kMaxPixelBytes = size_t(256) << 20;

    ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;
    virtual ~ImageDecoder() = default;

    // Takes the source and reads the header.
    virtual void SetReadFunc(void* userData, ReadFunc read);
    // Reads from size bytes at data (the size truncated to 32 bits); the bytes must outlive the decoder.
    void SetData(const uint8_t* data, unsigned size);

    // Writes the pixels in format, rows rowBytes apart, the file's first row at the top of the
    // destination (its last row when flipVertically); destination holds height rows.
    virtual void DecodePixelsImpl(uint8_t* destination, unsigned rowBytes, bool flipVertically,
                                  TextureFormat format) = 0;

    // Decodes the whole image into the decoder's own block of 32-bit B G R A pixels, rows of
    // width x 4 bytes from the top; false (and the error flag) when the data is not a valid image.
    bool Decode();

    unsigned GetWidth() const { return m_Width; }
    unsigned GetHeight() const { return m_Height; }
    bool HasError() const { return m_Error; }
    const ImagePixels& GetPixels() const { return m_Pixels; }

    // The read callback of SetData.
    static size_t MemoryReadFunc(void* userData, void* destination, size_t size);

protected:
    virtual void InitDecoder() = 0;
    void SetError()
    {
        m_Error = true;
        m_Width = 0;
        m_Height = 0;
    }
    // "PNG", "JPEG": the start of the decoders' own messages.
    virtual const char* GetFormatName() const = 0;
    // The size check of every decoder: false for a size past the limits (or 0 either way).
    static bool IsDecodableSize(uint32_t width, uint32_t height);
    // Bytes the source still holds when it is memory given to SetData, else SIZE_MAX (unknown).
    size_t GetKnownBytesLeft() const;
    // Reads through the user context; the count delivered.
    size_t Read(void* destination, size_t size) const
    {
        return m_Context.m_Read != nullptr ? m_Context.m_Read(m_Context.m_UserData, destination, size) : 0;
    }

    bool m_Error = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    UserContext m_Context;

private:
    const uint8_t* m_MemoryNext = nullptr;
    uint32_t m_MemoryLeft = 0;
    ImagePixels m_Pixels;
};
