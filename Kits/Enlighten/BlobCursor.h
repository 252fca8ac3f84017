#pragma once
// The kit's readers of its precomputed blobs: little-endian values read never past the blob's end,
// counts checked against what remains, and the step from a stream to a new object in kit memory.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoStream.h"

namespace Enlighten
{
// Once a read fails every later one fails too.
class BlobCursor
{
public:
    BlobCursor(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool U32(uint32_t& value)
    {
        if (!Has(4))
            return false;
        value = uint32_t(m_Data[m_At]) | uint32_t(m_Data[m_At + 1]) << 8 | uint32_t(m_Data[m_At + 2]) << 16 |
                uint32_t(m_Data[m_At + 3]) << 24;
        m_At += 4;
        return true;
    }
    bool U64(uint64_t& value)
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!U32(low) || !U32(high))
            return false;
        value = uint64_t(high) << 32 | low;
        return true;
    }
    bool Guid(Geo::GeoGuid& guid) { return U64(guid.A) && U64(guid.B); }
    // Only finite values are data.
    bool Float(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value);
    }
    // The blob's magic and version.
    bool Header(uint32_t magic, uint32_t version)
    {
        uint32_t readMagic = 0;
        uint32_t readVersion = 0;
        return U32(readMagic) && readMagic == magic && U32(readVersion) && readVersion == version;
    }
    size_t Remaining() const { return m_Size - m_At; }

private:
    bool Has(size_t bytes) const { return m_Size - m_At >= bytes; }
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// A count followed by that many {index, weight} pairs of eight bytes whose indices must be below
// bound.
template<class Link>
bool ReadIndexedWeights(BlobCursor& cursor, uint32_t bound, std::vector<Link>& links, uint32_t Link::*index,
                        float Link::*weight)
{
    uint32_t count = 0;
    if (!cursor.U32(count) || count > cursor.Remaining() / 8)
        return false;
    links.resize(count);
    for (Link& link : links)
        if (!cursor.U32(link.*index) || link.*index >= bound || !cursor.Float(link.*weight))
            return false;
    return true;
}

// Fills out from the blob through read, or leaves it empty.
template<class T>
bool ReadWholeBlob(const uint8_t* data, size_t size, T& out, bool (*read)(BlobCursor&, T&))
{
    out = T();
    if (data == nullptr)
        return false;
    BlobCursor cursor(data, size);
    if (read(cursor, out))
        return true;
    out = T();
    return false;
}

// Reads the stream from its position to its end, at most maxBytes, into a new T in kit memory that
// read (bytes, size, out) fills; null when the stream holds more, went bad or read refuses it.
template<class T>
T* ReadBlobObject(Geo::IGeoStream& stream, size_t maxBytes, const char* description,
                  bool (*read)(const uint8_t*, size_t, T&))
{
    std::vector<uint8_t> bytes;
    if (!stream.ReadToEnd(bytes, maxBytes))
        return nullptr;
    T* object = Geo::GeoNew<T>(description);
    if (object == nullptr)
        return nullptr;
    if (!read(bytes.data(), bytes.size(), *object))
    {
        Geo::GeoDelete(object, description);
        return nullptr;
    }
    return object;
}
} // namespace Enlighten
