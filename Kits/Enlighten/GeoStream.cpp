#include "Kits/Enlighten/GeoStream.h"

namespace Geo
{
bool IGeoStream::ReadToEnd(std::vector<uint8_t>& out, size_t maxBytes)
{
    // Grown a chunk at a time, so that the memory taken follows the bytes the stream really holds.
    constexpr size_t kChunk = 4096;
    size_t read = 0;
    for (;;)
    {
        // One byte past the limit tells a stream of exactly maxBytes from a longer one.
        const size_t room = maxBytes - read + 1;
        const size_t want = room < kChunk ? room : kChunk;
        const size_t start = out.size();
        out.resize(start + want);
        const size_t got = Read(out.data() + start, 1, want);
        out.resize(start + got);
        read += got;
        if (read > maxBytes)
        {
            out.resize(out.size() - 1);
            return false;
        }
        if (got < want || IsEof())
            return true;
    }
}
} // namespace Geo
