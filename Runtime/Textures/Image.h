#pragma once
// CPU images. ImageReference is a view of pixel memory it does not own: a format, a size, a row
// pitch and the first byte of row 0 (rows run bottom-up). Image owns its memory. Only the formats
// the blitters handle carry data; a reference made from a bad size or another format holds null,
// and every operation on a reference without data does nothing. Operations on different images
// may run on any threads at once; one image is one thread's at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference
{
public:
    enum BlitMode
    {
        kBlitModeCopy = 0,     // copy or convert, no scaling
        kBlitModeNearest = 1,  // scale, nearest sampling
        kBlitModeBilinear = 2, // scale, bilinear sampling
        kBlitModeResample = 3, // filtered resampling (imports, mip chains)
    };
    enum ClearMode
    {
        kClearModeColor = 1,
        kClearModeAlpha = 2,
        kClearModeAll = 3,
    };
    enum ColorSpace
    {
        kImageColorSpaceLinear = 0,
        kImageColorSpaceSRGB = 1,
    };

    ImageReference() = default;
    // Keeps data only when it is non-null and the size and format pass CheckImageFormatValid.
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data);
    // A description without data; row bytes from the width.
    ImageReference(int width, int height, TextureFormat format);

    bool IsValidImage() const;
    bool NeedsReformat(int width, int height, TextureFormat format) const;
    // The sub-rectangle view, clipped to this image. A negative x or y moves the origin to 0
    // without shortening the rectangle.
    ImageReference ClipImage(int x, int y, int width, int height) const;

    void FlipImageY();
    void ClearImage(const ColorRGBA32& color, ClearMode mode = kClearModeAll);
    void BlitImage(const ImageReference& source, BlitMode mode = kBlitModeCopy);
    void BlitImage(const ImageReference& source, ColorSpace space, BlitMode mode);
    // Copies source with its pixel (0, 0) landing at (x, y), clipped to both, unscaled.
    void BlitImage(int x, int y, const ImageReference& source);

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetRowPtr(int row) const { return m_Data + ptrdiff_t(row) * m_RowBytes; }

protected:
    TextureFormat m_Format = kTexFormatNone;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

bool operator==(const ImageReference& a, const ImageReference& b);
inline bool operator!=(const ImageReference& a, const ImageReference& b)
{
    return !(a == b);
}

// Bytes a pixel of an image format: the format table's, and 4 for the library's own ABGR8888
// (1000) and 1 for I8 (1001), which the table does not hold.
int GetImageBytesPerPixel(TextureFormat format);
// 0 when the row would not fit an int (such an image carries no data).
int GetImageRowBytes(int width, TextureFormat format);

// Width and height above 0 and a format the blitters handle.
bool CheckImageFormatValid(int width, int height, TextureFormat format);

// Fills the part of image outside [0, usedWidth) x [0, usedHeight) by repeating the edge pixels of
// the used part. 1 <= usedWidth <= width and 1 <= usedHeight <= height; other values do nothing.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);

// The resampling step of kBlitModeResample; both images in one format the resizer handles.
void BlitScaleStbImageImpl(const ImageReference& source, ImageReference& destination, ImageReference::ColorSpace space);

// An image owning its pixels: height x row bytes (width x bytes per pixel) under the NewDelete
// label, followed by 16 zero bytes so that blitters may read one pixel past the end. Fresh pixel
// bytes are undefined. A size whose bytes cannot be had leaves the image without data.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, TextureFormat format);
    // Copies from source (with its own row pitch) when both exist.
    Image(int width, int height, int rowBytes, TextureFormat format, void* source);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Allocates width x height pixels (contents undefined). False, and an image without data, when
    // a size is negative, the format is not an image format or the memory cannot be had; a size of
    // 0 is an image without data and true.
    bool Create(int width, int height, TextureFormat format);
    void Release();

    // Keeps the buffer when it is large enough (exactly as large with exactSize); the pixels kept
    // are not converted.
    void SetImage(int width, int height, TextureFormat format, bool exactSize);
    void SetImage(const ImageReference& source, bool exactSize);
    // Converts (and with a scaling mode, scales) into a new buffer of that size and format; source
    // may be this image. False when the new size cannot carry data (the image then has none) or
    // the memory cannot be had (the image is unchanged).
    bool ReformatImage(const ImageReference& source, int width, int height, TextureFormat format,
                       BlitMode mode = kBlitModeCopy);
    // The same from this image; true without work when nothing changes.
    bool ReformatImage(int width, int height, TextureFormat format, BlitMode mode = kBlitModeCopy);

    size_t GetSize() const { return size_t(m_RowBytes) * size_t(m_Height); }
    bool IsEmpty() const { return m_Data == nullptr; }

private:
    // The buffer for an image of that size, or null when the size is invalid or too large.
    static uint8_t* AllocateBuffer(int width, int height, TextureFormat format);
    static void FreeBuffer(uint8_t* data);
};
