#pragma once
// CPU images: a width, a height and a texture format over pixel memory of their own. Only the two
// 8-bit formats the engine reads frames into and writes files from exist yet. Rows are tightly
// packed, bottom row first (the order the device reads frames in). Sizes are computed in 64 bits
// and the memory may be refused: a failed Create leaves an empty image. One thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

class Image
{
public:
    Image() = default;
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Allocates width x height pixels (contents undefined); false, and an empty image, when a size
    // is negative, the format unknown or the memory cannot be had.
    bool Create(int width, int height, TextureFormat format);
    void Release();

    // Converts in place to a size and format. Nothing to do when both are unchanged; of the
    // changes only RGBA 32 to RGB 24 at the same size exists yet (alpha is dropped); false for
    // any other.
    bool ReformatImage(int width, int height, TextureFormat format);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    size_t GetRowBytes() const { return size_t(m_Width) * size_t(GetBytesFromTextureFormat(m_Format)); }
    size_t GetSize() const { return GetRowBytes() * size_t(m_Height); }
    uint8_t* GetImageData() { return m_Data; }
    const uint8_t* GetImageData() const { return m_Data; }
    bool IsEmpty() const { return m_Data == nullptr; }

private:
    uint8_t* m_Data = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = kTexFormatRGBA32;
};
