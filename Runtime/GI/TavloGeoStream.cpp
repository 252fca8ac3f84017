/*
 * Moves bytes between the kit and one open file through a single window buffer, which reads fill
 * from the file and writes collect until it is written back. Requests that the window cannot hold
 * go straight to the file. Both directions share the position and the window.
 */
#include "Runtime/GI/TavloGeoStream.h"

#include <cstring>

#include "Runtime/Persistence/FileSystem/File.h"

namespace
{
// size × count in bytes, or false when it does not fit 64 bits.
bool TransferBytes(size_t size, size_t count, uint64_t& bytes)
{
    return !__builtin_mul_overflow(uint64_t(size), uint64_t(count), &bytes);
}
} // namespace

size_t TavloGeoStream::Read(void* destination, size_t size, size_t count)
{
    uint64_t n = 0;
    if (!TransferBytes(size, count, n) || n == 0)
        return 0;
    const uint64_t p = m_StreamPosition;
    // An end past 64 bits would wrap to a small number and pass the window test.
    if (p + n < p)
    {
        m_StreamOk = false;
        return 0;
    }
    if (!InCache(p, n))
    {
        // Windows start at multiples of 4096: position 5000 gives 4096, covering 4096 to 8191. A
        // read of 4000 bytes there would end at 9000, so it bypasses the window.
        const uint64_t windowStart = p - p % kCacheSize;
        if (p + n <= windowStart + kCacheSize)
        {
            const size_t delivered = m_StreamFile.Read(windowStart, m_CacheBuffer, size_t(kCacheSize));
            if (delivered == 0 && windowStart < m_StreamFile.GetFileLength())
            {
                m_CacheSize = 0;
                m_StreamOk = false;
                return 0;
            }
            m_CacheSize = delivered;
            m_CacheStart = windowStart;
        }
    }
    // Tested again because a window cut short by the file's end may still lack the requested
    // bytes.
    if (InCache(p, n))
    {
        std::memcpy(destination, m_CacheBuffer + (p - m_CacheStart), size_t(n));
        m_StreamPosition += n;
        // Only a read that empties the window can have reached the end; a short window is the end.
        m_StreamEof = m_StreamPosition == m_CacheStart + m_CacheSize &&
                      (m_CacheSize < kCacheSize || m_StreamPosition >= m_StreamFile.GetFileLength());
        return count;
    }
    const size_t delivered = m_StreamFile.Read(p, destination, size_t(n));
    if (delivered == n)
    {
        m_StreamPosition += n;
        m_StreamEof = m_StreamPosition >= m_StreamFile.GetFileLength();
        return count;
    }
    m_StreamOk = false;
    m_StreamEof = p + delivered >= m_StreamFile.GetFileLength();
    return delivered / size;
}

bool TavloGeoStream::WritePending()
{
    if (m_CacheSize == 0)
        return true;
    if (!m_StreamFile.Write(m_CacheStart, m_CacheBuffer, size_t(m_CacheSize)))
        return false;
    // Emptied only after the write succeeded, so a failed write keeps the bytes pending.
    m_CacheSize = 0;
    return true;
}

size_t TavloGeoStream::Write(const void* source, size_t size, size_t count)
{
    uint64_t n = 0;
    if (!TransferBytes(size, count, n) || n == 0)
        return 0;
    const uint64_t p = m_StreamPosition;
    // The last condition keeps the window free of gaps: with 100 bytes pending from 0, a write at
    // 100 appends and one at 101 needs a new window.
    const auto fits = [this, p, n]
    { return p >= m_CacheStart && p + n <= m_CacheStart + kCacheSize && p <= m_CacheStart + m_CacheSize; };
    if (!fits())
    {
        if (!WritePending())
        {
            m_StreamOk = false;
            return 0;
        }
        m_CacheStart = p;
    }
    if (fits())
    {
        std::memcpy(m_CacheBuffer + (p - m_CacheStart), source, size_t(n));
        // Overwriting inside the window must not shrink it: 10 bytes at offset 20 end at 30, and a
        // size of 100 stays 100.
        const uint64_t end = p + n - m_CacheStart;
        m_CacheSize = end > m_CacheSize ? end : m_CacheSize;
        m_StreamPosition += n;
        return count;
    }
    // Reached only by a block larger than the window, which WritePending has emptied by now, so
    // file order is kept.
    if (!m_StreamFile.Write(p, source, size_t(n)))
    {
        m_StreamOk = false;
        return 0;
    }
    m_StreamPosition += n;
    return count;
}

bool TavloGeoStream::FlushWriteCache()
{
    return WritePending();
}
