/*
 * Reads a whole file into one heap block on construction and frees it on destruction. Failures are
 * logged, not thrown, and leave a null pointer and size 0, so users have to test the data pointer.
 */
#include "Runtime/Persistence/ResourceImage.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

ResourceImage::ResourceImage(const std::string& path)
{
    const uint64_t size = GetFileLength(path);
    // A 32-bit size would cut the image and later offsets would read the wrong bytes.
    if (size > kMaxSize)
    {
        ErrorString("Resource image couldn't be loaded completely");
        return;
    }
    // An empty file still gets one byte, so its non-null pointer differs from a failed load.
    uint8_t* data = static_cast<uint8_t*>(TAVLO_MALLOC(kMemResource, size_t(size) > 0 ? size_t(size) : 1));
    if (data == nullptr || !ReadFromFile(path, data, 0, size_t(size)))
    {
        ErrorString("Resource image couldn't be loaded completely");
        if (data)
            TAVLO_FREE(kMemResource, data);
        return;
    }
    m_Data = data;
    m_Size = uint32_t(size);
}

ResourceImage::~ResourceImage()
{
    if (m_Data)
        TAVLO_FREE(kMemResource, m_Data);
}
