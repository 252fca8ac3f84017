#pragma once
// The base of the engine's image decoders: the encoded bytes come through a read callback, so a
// decoder reads a file, a memory block or a stream alike. One decoder per image; not shared
// between threads.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/ImagePixels.h"

class ImageDecoder
{
public:
    // Copies up to size bytes into destination; returns how many it copied (0 at the end).
    using ReadFunc = size_t (*)(void* userData, void* destination, size_t size);

    virtual ~ImageDecoder() = default;

    void SetReadFunc(void* userData, ReadFunc read)
    {
        m_UserData = userData;
        m_Read = read;
    }
    // Decodes the whole image into 32-bit pixels, B G R A byte order, rows of width x 4 bytes
    // from the top; false (and the error flag) when the data is not a valid image.
    virtual bool Decode() = 0;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool HasError() const { return m_Error; }
    const ImagePixels& GetPixels() const { return m_Pixels; }

protected:
    void* m_UserData = nullptr;
    ReadFunc m_Read = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Error = false;
    ImagePixels m_Pixels;
};
