#pragma once
// The kit's byte stream: its readers and writers of precomputed data go through one of these, which
// the host implements over its own files. One thread at a time per stream.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Geo
{
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    // Item counts transferred; fewer than asked on failure.
    virtual size_t Write(const void* source, size_t size, size_t count) = 0;
    virtual size_t Read(void* destination, size_t size, size_t count) = 0;
    // Reads from the position to the end of the stream, at most maxBytes of it, appending to out.
    // False when the stream holds more than maxBytes from here or the block cannot be had (out then
    // holds what was read). A stream ends where a read delivers fewer bytes than asked or IsEof turns true.
    virtual bool ReadToEnd(std::vector<uint8_t>& out, size_t maxBytes);
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};
} // namespace Geo
