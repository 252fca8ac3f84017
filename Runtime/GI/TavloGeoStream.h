#pragma once
// The kit's byte stream over one open file: reads go through a 4096-byte window of the file, writes
// through a write-back window of the same size. The file is not owned and not closed; a writer calls
// FlushWriteCache before the stream goes (the destructor does not). A failed transfer leaves the
// stream not ok for good. One thread at a time.
#include <cstdint>

#include "Kits/Enlighten/GeoStream.h"

class File;

class TavloGeoStream : public Geo::IGeoStream
{
public:
    static constexpr uint64_t kCacheSize = 4096;

    explicit TavloGeoStream(File& file) : m_StreamFile(file) {}

    size_t Write(const void* source, size_t size, size_t count) override;
    size_t Read(void* destination, size_t size, size_t count) override;
    bool FlushWriteCache();
    uint64_t GetPosition() const override { return m_StreamPosition; }
    // Not checked against the file's length; the window stays as it is.
    bool SetPosition(uint64_t position) override
    {
        m_StreamPosition = position;
        return true;
    }
    bool IsEof() const override { return m_StreamEof; }
    bool IsOk() const override { return m_StreamOk; }

private:
    bool InCache(uint64_t position, uint64_t bytes) const
    {
        return position >= m_CacheStart && position + bytes <= m_CacheStart + m_CacheSize;
    }
    bool WritePending();

    File& m_StreamFile;
    bool m_StreamOk = true;
    bool m_StreamEof = false;
    uint64_t m_StreamPosition = 0;
    uint64_t m_CacheStart = 0;
    uint64_t m_CacheSize = 0;
    uint8_t m_CacheBuffer[kCacheSize];
};
