/*
 * Deletes a handler on its last Release and serves a raw body from a private copy, with
 * m_BytesSent as the read position.
 */
#include "Runtime/Web/UploadHandler.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"

void UploadHandler::Release()
{
    // fetch_sub returns the old count, so 1 means the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* UploadHandler::operator new(size_t size) noexcept { return TAVLO_MALLOC_ALIGNED(kMemWebRequest, size, 16); }

void UploadHandler::operator delete(void* block) noexcept { TAVLO_FREE(kMemWebRequest, block); }

UploadHandlerRaw::UploadHandlerRaw(const void* data, uint64_t length)
{
    if (data == nullptr || length == 0)
        return;
    m_Data = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemWebRequest, size_t(length), 16));
    if (m_Data == nullptr)
    {
        m_Valid = false;
        return;
    }
    memcpy(m_Data, data, size_t(length));
    m_Length = length;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    TAVLO_FREE(kMemWebRequest, m_Data);
    m_Data = nullptr;
    m_Length = 0;
    m_BytesSent = 0;
}

uint64_t UploadHandlerRaw::TransmitBytes(char* buffer, size_t size, size_t count)
{
    if (m_Data == nullptr || m_Length == 0)
        return SIGNAL_ABORT;
    if (m_BytesSent >= m_Length)
        return 0;
    uint64_t n = uint64_t(size) * uint64_t(count);
    const uint64_t left = m_Length - m_BytesSent;
    // Ten bytes read through a 4-byte buffer go out as 4, 4, 2, then 0.
    n = n < left ? n : left;
    memcpy(buffer, m_Data + m_BytesSent, size_t(n));
    m_BytesSent += n;
    return n;
}

float UploadHandlerRaw::GetProgress() const
{
    // An empty body counts as complete, which also avoids dividing by zero.
    return m_Length == 0 ? 1.0f : float(double(m_BytesSent) / double(m_Length));
}
