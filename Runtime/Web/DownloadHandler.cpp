#include "Runtime/Web/DownloadHandler.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* DownloadHandler::operator new(size_t size) noexcept { return TAVLO_MALLOC_ALIGNED(kMemWebRequest, size, 16); }

void DownloadHandler::operator delete(void* block) noexcept { TAVLO_FREE(kMemWebRequest, block); }

float GetDownloadProgress(bool done, uint64_t received, uint64_t expected)
{
    if (done)
        return 1.0f;
    if (expected == 0)
        return 0.0f;
    const float progress = float(double(received) / double(expected));
    return progress < 1.0f ? progress : 1.0f;
}

DownloadHandlerBuffer::DownloadHandlerBuffer(size_t capacity) : m_Data(kMemWebRequest)
{
    if (capacity > 0)
        m_Data.reserve(capacity);
}

size_t DownloadHandlerBuffer::OnReceiveData(const void* data, size_t length)
{
    const size_t size = m_Data.size() + length;
    if (size > m_Data.capacity())
    {
        const size_t doubled = m_Data.capacity() * 2;
        // Memory that cannot be had refuses the bytes, which stops the transfer with a write error.
        if (!m_Data.reserve(size > doubled ? size : doubled))
            return 0;
    }
    const size_t at = m_Data.size();
    if (!m_Data.resize_uninitialized(size))
        return 0;
    if (length > 0)
        memcpy(m_Data.data() + at, data, length);
    m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    m_Expected = length;
    const uint64_t ahead = length < kMaxReservedAhead ? length : kMaxReservedAhead;
    if (ahead > m_Data.capacity())
        m_Data.reserve(size_t(ahead)); // a refused reserve leaves the growth to the bytes
}

float DownloadHandlerBuffer::GetProgress() const
{
    // The announced length when one came, else the reserve, as the stored rule reads size / capacity.
    return GetDownloadProgress(IsDone(), m_Data.size(), m_Expected != 0 ? m_Expected : m_Data.capacity());
}
