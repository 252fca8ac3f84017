/*
 * Allocates and frees the block, keeping pointer and size in step.
 */
#include "Runtime/Textures/ImagePixels.h"

#include "Runtime/Core/Memory/MemoryMacros.h"

bool ImagePixels::allocate(size_t size)
{
    // The old block goes first, so a failed or zero-size request leaves the object empty.
    clear();
    if (size == 0)
        return true;
    m_Data = static_cast<uint8_t*>(
        malloc_internal(size, kDefaultMemoryAlignment, kMemTexture, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return false;
    m_Size = size;
    return true;
}

void ImagePixels::clear()
{
    if (m_Data != nullptr)
        TAVLO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_Size = 0;
}
