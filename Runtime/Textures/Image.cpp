/*
 * Implements pixel views and owning images on top of the prcore blitters. A non-null m_Data is the
 * sign that an image carries pixels, so the operations test it and otherwise do nothing. Copying
 * and simple scaling go straight to a blitter, while resampling picks a working format and
 * converts before or after the resize as needed. Image gets its buffers from AllocateBuffer, which
 * returns null for a refused size, and its methods differ in whether the old pixels survive such a
 * refusal.
 */
#include "Runtime/Textures/Image.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Textures/Image/Blitter.h"

namespace
{
// The formats the blitters handle: only these carry data.
bool IsBlitterFormat(TextureFormat format)
{
    // The ranges depend on the order of the enum: a format inserted between two end points is
    // accepted here without further change.
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) ||
           (format >= kTexFormatRGBA4444 && format <= kTexFormatUnnamed21) || format == kTexFormatRGBFloat ||
           format == kTexFormatABGR8888;
}

// Bytes past the pixels, zeroed: a blitter may read a whole pixel beyond the last one.
constexpr size_t kImagePadding = 16;

// Resample working formats, in the order the choice tries them.
const TextureFormat kResampleFormats[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                          kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                          kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};

bool IsResampleFormat(TextureFormat format)
{
    for (TextureFormat f : kResampleFormats)
        if (f == format)
            return true;
    return false;
}

TextureFormat ChooseResampleFormat(TextureFormat source, TextureFormat destination)
{
    // When the conversion drops alpha, the work stays in the source's format. RGBA32 to RGB24
    // resamples as RGBA32, whereas the table search below would meet RGB24 first.
    if (HasAlphaTextureFormat(source) && !HasAlphaTextureFormat(destination) && IsResampleFormat(source))
        return source;
    if (!(HasAlphaTextureFormat(source) && !HasAlphaTextureFormat(destination)))
        for (TextureFormat f : kResampleFormats)
            if (f == source || f == destination)
                return f;
    // Packed 16-bit formats are widened to 8 bits a channel for the resize, since the table does
    // not hold them.
    if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
        return kTexFormatRGB24;
    // No working format. Format 0 fails CheckImageFormatValid, so the temporary images in
    // BlitImage come out empty and the destination is left as it was.
    return TextureFormat(0);
}
} // namespace

int GetImageBytesPerPixel(TextureFormat format)
{
    if (format == kTexFormatABGR8888)
        return 4;
    if (format == kTexFormatI8)
        return 1;
    return GetBytesFromTextureFormat(format);
}

int GetImageRowBytes(int width, TextureFormat format)
{
    // Multiplied in 64 bits so that the range test sees the true value: 600,000,000 pixels of 4
    // bytes make 2,400,000,000, which exceeds an int and gives 0.
    const int64_t rowBytes = int64_t(width) * GetImageBytesPerPixel(format);
    return rowBytes >= INT32_MIN && rowBytes <= INT32_MAX ? int(rowBytes) : 0;
}

bool CheckImageFormatValid(int width, int height, TextureFormat format)
{
    return width > 0 && height > 0 && format > 0 && IsBlitterFormat(format);
}

// Format, size and pitch are kept even when the data is refused, so such a reference still
// describes an image but has null pixels.
ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (data != nullptr && CheckImageFormatValid(width, height, format))
        m_Data = static_cast<uint8_t*>(data);
}

ImageReference::ImageReference(int width, int height, TextureFormat format)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(GetImageRowBytes(width, format))
{
}

bool ImageReference::IsValidImage() const
{
    return m_Data != nullptr && CheckImageFormatValid(m_Width, m_Height, m_Format);
}

bool ImageReference::NeedsReformat(int width, int height, TextureFormat format) const
{
    return width != m_Width || height != m_Height || format != m_Format;
}

// The result shares this image's memory and pitch and must not outlive the buffer. For a 100 pixel
// wide image, x = 90 with width 30 gives 10 columns, and x = -10 with width 30 gives columns 0 to
// 29. An origin at or past the far edge gives size 0, for which the constructor drops the pointer.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Data == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int x0 = x < 0 ? 0 : (x > m_Width ? m_Width : x);
    const int y0 = y < 0 ? 0 : (y > m_Height ? m_Height : y);
    // 64 bits: x0 + width must not wrap for a large width.
    const int64_t right = int64_t(x0) + width < m_Width ? int64_t(x0) + width : m_Width;
    const int64_t top = int64_t(y0) + height < m_Height ? int64_t(y0) + height : m_Height;
    const int clippedWidth = right - x0 > 0 ? int(right - x0) : 0;
    const int clippedHeight = top - y0 > 0 ? int(top - y0) : 0;
    // Rows advance by the pitch, not by width times pixel size, so clipping a view that is itself
    // clipped still lands on the right pixel.
    uint8_t* data = m_Data + ptrdiff_t(x0) * GetImageBytesPerPixel(m_Format) + ptrdiff_t(y0) * m_RowBytes;
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, data);
}

void ImageReference::FlipImageY()
{
    if (m_Data != nullptr)
        prcore::FlipImageY(*this);
}

void ImageReference::ClearImage(const ColorRGBA32& color, ClearMode mode)
{
    if (m_Data != nullptr)
        prcore::ClearImage(*this, color, mode);
}

void ImageReference::BlitImage(const ImageReference& source, BlitMode mode)
{
    BlitImage(source, kImageColorSpaceLinear, mode);
}

// The colour space matters only to the resampling mode. When a temporary image cannot be had, the
// method returns before writing to the destination.
void ImageReference::BlitImage(const ImageReference& source, ColorSpace space, BlitMode mode)
{
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    if (mode == kBlitModeCopy || mode == kBlitModeNearest || mode == kBlitModeBilinear)
    {
        prcore::BlitImage(source, *this, mode);
        return;
    }
    if (mode != kBlitModeResample)
        return;

    const TextureFormat working = ChooseResampleFormat(source.m_Format, m_Format);
    // Equal sizes need no filtering, so a converting copy does. This also serves format pairs for
    // which no working format was found.
    if (source.m_Width == m_Width && source.m_Height == m_Height)
    {
        prcore::BlitImage(source, *this, kBlitModeCopy);
        return;
    }
    const bool sourceInWorking = source.m_Format == working;
    const bool destinationInWorking = m_Format == working;
    if (sourceInWorking && destinationInWorking)
    {
        BlitScaleStbImageImpl(source, *this, space);
    }
    else if (sourceInWorking)
    {
        // The resizer needs both images in one format, so it writes to a temporary of the
        // destination's size, and the conversion comes last.
        Image scaled(m_Width, m_Height, working);
        if (scaled.IsEmpty())
            return;
        BlitScaleStbImageImpl(source, scaled, space);
        prcore::BlitImage(scaled, *this, kBlitModeCopy);
    }
    else if (destinationInWorking)
    {
        // Here the conversion comes first, in a temporary of the source's size, and the resize
        // writes directly into this image.
        Image converted(source.m_Width, source.m_Height, working);
        if (converted.IsEmpty())
            return;
        prcore::BlitImage(source, converted, kBlitModeCopy);
        BlitScaleStbImageImpl(converted, *this, space);
    }
    else
    {
        // Neither side is in the working format: ARGB4444 to RGB24 widens to ARGB32, resizes there
        // and then converts to RGB24.
        Image converted(source.m_Width, source.m_Height, working);
        Image scaled(m_Width, m_Height, working);
        if (converted.IsEmpty() || scaled.IsEmpty())
            return;
        prcore::BlitImage(source, converted, kBlitModeCopy);
        BlitScaleStbImageImpl(converted, scaled, space);
        prcore::BlitImage(scaled, *this, kBlitModeCopy);
    }
}

void ImageReference::BlitImage(int x, int y, const ImageReference& source)
{
    if (m_Data != nullptr && source.m_Data != nullptr)
        prcore::BlitImage(source, *this, x, y);
}

bool operator==(const ImageReference& a, const ImageReference& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetRowBytes() != b.GetRowBytes() ||
        a.GetFormat() != b.GetFormat())
        return false;
    // With a null on either side the images are equal only if both are null; memcmp must not see a
    // null pointer.
    if (a.GetImageData() == nullptr || b.GetImageData() == nullptr)
        return a.GetImageData() == b.GetImageData();
    // Compares whole rows by pitch, so bytes between the last pixel and the end of a row count as
    // well.
    const size_t size = size_t(a.GetHeight()) * size_t(a.GetRowBytes());
    return std::memcmp(a.GetImageData(), b.GetImageData(), size) == 0;
}

// Works in two passes. For a 4 x 4 image with 3 x 2 used, the first copies pixel 2 into pixel 3 of
// rows 0 and 1; the second fills rows 2 and 3 from row 1, repeating its pixel 2 at the end.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    const int bytes = GetImageBytesPerPixel(image.GetFormat());
    uint8_t* data = image.GetImageData();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (bytes < 1 || data == nullptr || usedWidth < 1 || usedWidth > width || usedHeight < 1 || usedHeight > height)
        return;
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* edge = row + ptrdiff_t(usedWidth - 1) * bytes;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + ptrdiff_t(x) * bytes, edge, size_t(bytes));
    }
    const uint8_t* lastUsedRow = image.GetRowPtr(usedHeight - 1);
    const uint8_t* corner = lastUsedRow + ptrdiff_t(usedWidth - 1) * bytes;
    for (int y = usedHeight; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, lastUsedRow, size_t(usedWidth) * size_t(bytes));
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + ptrdiff_t(x) * bytes, corner, size_t(bytes));
    }
}

uint8_t* Image::AllocateBuffer(int width, int height, TextureFormat format)
{
    if (!CheckImageFormatValid(width, height, format))
        return nullptr;
    // Row offsets are int products of the row pitch; no block beyond the 47-bit user address space
    // can exist, and asking for one would only abort under the sanitizers.
    const uint64_t rowBytes = uint64_t(width) * uint64_t(GetImageBytesPerPixel(format));
    // This product can wrap only when rowBytes is above INT32_MAX, and the test below refuses that
    // case by itself. Otherwise it stays under 2^62.
    const uint64_t size = rowBytes * uint64_t(height);
    if (rowBytes > uint64_t(INT32_MAX) || size > (uint64_t(1) << 47))
        return nullptr;
    void* block =
        malloc_internal(size_t(size) + kImagePadding, 16, kMemNewDelete, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    uint8_t* data = static_cast<uint8_t*>(block);
    std::memset(data + size, 0, kImagePadding);
    return data;
}

void Image::FreeBuffer(uint8_t* data)
{
    if (data != nullptr)
        TAVLO_FREE(kMemNewDelete, data);
}

// If the allocation fails, the requested size and format remain and only IsEmpty tells; Create
// instead leaves the size at 0 x 0.
Image::Image(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetImageRowBytes(width, format);
    m_Data = AllocateBuffer(width, height, format);
}

Image::Image(int width, int height, int rowBytes, TextureFormat format, void* source) : Image(width, height, format)
{
    if (m_Data != nullptr && source != nullptr)
        prcore::BlitImage(ImageReference(width, height, rowBytes, format, source), *this, kBlitModeCopy);
}

Image::~Image()
{
    FreeBuffer(m_Data);
}

// Clears the pointer so that the destructor does not free the block again. The format is kept.
void Image::Release()
{
    FreeBuffer(m_Data);
    m_Data = nullptr;
    m_Width = 0;
    m_Height = 0;
    m_RowBytes = 0;
}

bool Image::Create(int width, int height, TextureFormat format)
{
    // The old pixels go first, so they are lost even when Create then returns false. ReformatImage
    // is the one that keeps them if memory is refused.
    Release();
    if (width < 0 || height < 0 || !IsBlitterFormat(format))
        return false;
    m_Format = format;
    // Answered here because AllocateBuffer returns null for a zero size, which would read as a
    // failure.
    if (width == 0 || height == 0)
        return true;
    uint8_t* data = AllocateBuffer(width, height, format);
    if (data == nullptr)
        return false;
    m_Data = data;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetImageRowBytes(width, format);
    return true;
}

void Image::SetImage(int width, int height, TextureFormat format, bool exactSize)
{
    // Both measures add one pixel, so a kept buffer still has room for a read one pixel past the
    // end. The old one comes from the current size, not from the block: after 100 x 100 RGBA32
    // (40004) shrinks to 50 x 50 (10004) in the same buffer, growing back allocates anew.
    const int64_t oldMeasure = int64_t(m_Height) * int64_t(m_RowBytes) + GetImageBytesPerPixel(m_Format);
    const int64_t newRowBytes = int64_t(width) * GetImageBytesPerPixel(format);
    const int64_t newMeasure = int64_t(height) * newRowBytes + GetImageBytesPerPixel(format);
    const bool keep = m_Data != nullptr && (exactSize ? oldMeasure == newMeasure : oldMeasure >= newMeasure);
    if (!keep)
    {
        FreeBuffer(m_Data);
        m_Data = AllocateBuffer(width, height, format);
    }
    // Recorded even if the allocation failed, in which case m_Data is null.
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetImageRowBytes(width, format);
}

void Image::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    // This may free or reuse the buffer before the copy below, so source must not be a view into
    // this image's own pixels.
    SetImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (m_Data != nullptr && source.GetImageData() != nullptr)
        prcore::BlitImage(source, *this, kBlitModeCopy);
}

bool Image::ReformatImage(const ImageReference& source, int width, int height, TextureFormat format, BlitMode mode)
{
    uint8_t* data = AllocateBuffer(width, height, format);
    if (data == nullptr && CheckImageFormatValid(width, height, format))
        return false; // memory refused: keep the image as it was
    if (data != nullptr)
    {
        // A non-owning view of the new block lets the blit run while this image still holds its
        // old pixels, which source may refer to.
        ImageReference view(width, height, GetImageRowBytes(width, format), format, data);
        view.BlitImage(source, kImageColorSpaceLinear, mode);
    }
    // Must follow the blit for the same reason. For an invalid size data is null here, so the old
    // pixels are dropped and the result is false.
    FreeBuffer(m_Data);
    m_Data = data;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetImageRowBytes(width, format);
    return data != nullptr;
}

bool Image::ReformatImage(int width, int height, TextureFormat format, BlitMode mode)
{
    // Compares only size and format, so the answer is true for a matching image without data as
    // well.
    if (!NeedsReformat(width, height, format))
        return true;
    return ReformatImage(*this, width, height, format, mode);
}
