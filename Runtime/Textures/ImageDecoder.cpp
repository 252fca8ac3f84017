/*
 * Connects a decoder to its byte source and allocates the output. SetData serves memory through
 * the same ReadFunc path that SetReadFunc opens to callers. Either one runs InitDecoder, and
 * Decode then allocates width x height x 4 bytes and lets DecodePixelsImpl fill them.
 */
#include "Runtime/Textures/ImageDecoder.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

void ImageDecoder::SetReadFunc(void* userData, ReadFunc read)
{
    m_Context.m_UserData = userData;
    m_Context.m_Read = read;
    InitDecoder();
}

void ImageDecoder::SetData(const uint8_t* data, unsigned size)
{
    // Set before SetReadFunc, whose InitDecoder call may already read. The bytes are not copied
    // and must outlive the reading.
    m_MemoryNext = data;
    m_MemoryLeft = data != nullptr ? uint32_t(size) : 0;
    SetReadFunc(this, MemoryReadFunc);
}

size_t ImageDecoder::MemoryReadFunc(void* userData, void* destination, size_t size)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(userData);
    const size_t count = size < decoder->m_MemoryLeft ? size : decoder->m_MemoryLeft;
    if (count != 0)
    {
        memcpy(destination, decoder->m_MemoryNext, count);
        decoder->m_MemoryNext += count;
        decoder->m_MemoryLeft -= uint32_t(count);
    }
    return count;
}

size_t ImageDecoder::GetKnownBytesLeft() const
{
    // SIZE_MAX stands for an unknown length, as with a caller's own read function.
    return m_Context.m_Read == MemoryReadFunc && m_Context.m_UserData == this ? size_t(m_MemoryLeft) : SIZE_MAX;
}

bool ImageDecoder::IsDecodableSize(uint32_t width, uint32_t height)
{
    // The product is formed in size_t, and only after both sides have passed their limits.
    return width != 0 && height != 0 && width <= kMaxDimension && height <= kMaxDimension &&
           size_t(width) * height * 4 <= kMaxPixelBytes;
}

bool ImageDecoder::Decode()
{
    m_Pixels.clear();
    if (m_Context.m_Read == nullptr)
        SetError();
    if (m_Error)
        return false;
    if (!m_Pixels.allocate(size_t(m_Width) * m_Height * 4))
    {
        printf_console("%s error: not enough memory for the pixels\n", GetFormatName());
        SetError();
        return false;
    }
    DecodePixelsImpl(m_Pixels.data(), m_Width * 4, false, kTexFormatBGRA32);
    // A partly decoded image is not kept.
    if (m_Error)
        m_Pixels.clear();
    return !m_Error;
}
