#include "Runtime/Textures/Image.h"

#include "Runtime/Core/Memory/MemoryMacros.h"

Image::~Image()
{
    Release();
}

void Image::Release()
{
    if (m_Data != nullptr)
        TAVLO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_Width = 0;
    m_Height = 0;
}

bool Image::Create(int width, int height, TextureFormat format)
{
    Release();
    const int bytes = GetBytesFromTextureFormat(format);
    if (width < 0 || height < 0 || bytes == 0 || (format != kTexFormatRGB24 && format != kTexFormatRGBA32))
        return false;
    // No block larger than the 47-bit user address space can exist; asking for one would only
    // fail later (or abort under the sanitizers).
    const uint64_t kLargestBlock = uint64_t(1) << 47;
    const uint64_t size = uint64_t(width) * uint64_t(height) * uint64_t(bytes);
    if (size > kLargestBlock || size > uint64_t(SIZE_MAX))
        return false;
    // An empty image still owns a block, so that IsEmpty tells a failed Create apart.
    void* block = malloc_internal(size != 0 ? size_t(size) : 1, kDefaultMemoryAlignment, kMemTexture,
                                  kAllocateOptionMayFail, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(block);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    return true;
}

bool Image::ReformatImage(int width, int height, TextureFormat format)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return true;
    if (width != m_Width || height != m_Height || m_Data == nullptr)
        return false;
    const size_t pixels = size_t(m_Width) * size_t(m_Height);
    if (m_Format == kTexFormatRGBA32 && format == kTexFormatRGB24)
    {
        // Front to back in place: the destination never overtakes the source.
        const uint8_t* source = m_Data;
        uint8_t* destination = m_Data;
        for (size_t i = 0; i < pixels; ++i, source += 4, destination += 3)
        {
            destination[0] = source[0];
            destination[1] = source[1];
            destination[2] = source[2];
        }
        m_Format = format;
        return true;
    }
    return false;
}
