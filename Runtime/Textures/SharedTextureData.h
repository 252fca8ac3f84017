#pragma once
// SharedTextureData: the CPU pixels of a texture, every image with its packed mip chain one after
// another, with the size and format that describe them. Reference counted so that the same bytes
// can be handed to the render thread while the texture keeps them; a writer copies first while
// anyone else holds a reference (Texture2D::UnshareTextureData). TextureData is the same
// description over bytes it does not own. TextureOp extracts images and mip levels from either.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

class SharedTextureData : public ThreadSharedObject
{
public:
    explicit SharedTextureData(MemLabelIdentifier label);
    // With allocate, a buffer of imageSize x imageCount bytes plus one pixel of slack (none for
    // compressed formats) under label, every byte 0xCD with fillNewMemory. An allocation that
    // fails leaves the buffer empty (HasData false) and keeps the description.
    SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format, int64_t imageSize,
                      int imageCount, int mipCount, bool fillNewMemory, bool allocate);
    // Wraps imageSize x imageCount bytes of external memory; never frees them.
    SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format, int64_t imageSize,
                      int imageCount, int mipCount, void* external);
    ~SharedTextureData() override;

    // A private copy of the description and the bytes; null when the memory cannot be had.
    SharedTextureData* Clone() const;

    // The view of one level of one image; false without bytes, for compressed data or out of range.
    bool GetImageReference(ImageReference* out, int image, int mip) const;
    ImageReference GetImageReference(int image, int mip) const;
    // Replaces the description and bytes with the unpacked form of crunched source; false, with
    // "Decrunching failed.", when it cannot be unpacked.
    bool GetCrunchDecompressedTextureData(const SharedTextureData& source);

    uint8_t* GetRawData() { return m_Data; }
    const uint8_t* GetRawData() const { return m_Data; }
    // The buffer's bytes, slack included.
    size_t GetDataSize() const { return m_DataSize; }
    bool HasData() const { return m_Data != nullptr && m_DataSize != 0; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int64_t GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    // Bytes of every image, slack excluded.
    uint64_t GetImagesSize() const { return uint64_t(m_ImageSize) * uint64_t(m_ImageCount > 0 ? m_ImageCount : 0); }

private:
    void FreeOwned();

    MemLabelIdentifier m_Label;
    uint8_t* m_Data = nullptr;
    size_t m_DataSize = 0;
    bool m_OwnsData = false;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = kTexFormatNone;
    int64_t m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;
};

struct TextureData
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    int width = 0;
    int height = 0;
    int imageCount = 0;
    TextureFormat format = kTexFormatNone;
    int mipCount = 0;

    void Reset() { *this = TextureData(); }
    ImageReference GetImageReference(int image, int mip) const;
};

template<class T>
struct TextureOp
{
    // Level 0 of image (or, with chooseMipLevel, the level nearest the destination's size) into
    // destination: copied and border-padded in copy mode, else scaled; compressed data is decoded.
    static bool ExtractImage(const T* source, ImageReference* destination, ImageReference::BlitMode mode,
                             bool chooseMipLevel, int image);
    // Mip level mip of image into the same level of destination: compressed blocks copied as they
    // are with copyCompressedBlocks and a compressed destination, else decoded and copied or scaled.
    static void ExtractMipLevel(const T* source, T* destination, int image, int mip, bool copyCompressedBlocks,
                                bool scale);
};
