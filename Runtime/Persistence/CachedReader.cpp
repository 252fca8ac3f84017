/*
 * Moves a read cursor through the blocks of a cacher while holding one block locked at most. A
 * long read is split: the piece up to the next block boundary goes through the cache, whole blocks
 * go straight to the destination, and the tail goes through the cache again. When a range is out
 * of bounds or a read fails, the part of the destination not read is filled with zeros.
 */
#include "Runtime/Persistence/CachedReader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Persistence/ResourceImage.h"

#include <algorithm>

// Used here for their addresses, as markers: one for a block without data, the other for a cursor
// that holds no block.
uint8_t CachedReader::s_NoData[4];
uint8_t CachedReader::s_Parked[4];

std::string GetNicePath(const CacheReaderBase& cacher)
{
    return cacher.GetPathName();
}

void CachedReader::ReportCorruption(const CacheReaderBase* cacher, const char* reason)
{
    const std::string message = "The file '" + (cacher ? cacher->GetPathName() : std::string()) +
                                "' is corrupted! Remove it and launch tavlo again!\n" + reason;
    ErrorString(message.c_str());
}

// Locks only when the block changes or none is held. With 256-byte blocks, position 600 gives
// block 2 and a cursor 88 bytes into it. The cursor may land past the end of a short block, so
// readers must compare it with m_CacheEnd.
bool CachedReader::MoveTo(size_t position)
{
    const uint32_t block = uint32_t(position / m_CacheSize);
    if ((int32_t(block) != m_Block || !m_Locked) && !LockBlock(block))
        return false;
    if (m_CacheStart == s_NoData)
        return false;
    m_Cache = m_CacheStart + (position - size_t(block) * m_CacheSize);
    return true;
}

void CachedReader::Park(size_t position)
{
    // A read that ends on a block boundary does not fetch the next block: the next read may well
    // bypass the cache too.
    if (m_Locked)
        m_Cacher->UnlockCacheBlock(uint32_t(m_Block));
    // With no lock held, the next MoveTo fetches the block even though its index already matches.
    // Start and end are equal, so no bytes appear available meanwhile.
    m_Locked = false;
    m_Block = int32_t(position / m_CacheSize); // position is on a block boundary
    m_Cache = m_CacheStart = m_CacheEnd = s_Parked;
}

// With 256-byte blocks, 700 bytes from position 200 of a long enough file become 56 through the
// cache, 512 read directly and 132 through the cache.
void CachedReader::ReadSlow(void* destination, size_t size)
{
    size_t position = GetPosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBoundsError)
    {
        memset(destination, 0, size);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t remaining = size;
    const size_t offset = position % m_CacheSize;
    if (offset != 0)
    {
        const size_t piece = std::min(remaining, m_CacheSize - offset);
        UpdateReadCacheHere(out, piece);
        out += piece;
        remaining -= piece;
        position += piece;
    }
    // Whole blocks bypass the cache.
    const size_t limit = std::min(m_Cacher->GetFileLength(), position + remaining);
    // Rounded down to whole blocks that lie inside the file. At position 256 with 600 bytes wanted
    // and a file of 700, 444 are left and 256 are read directly.
    const size_t direct = limit > position ? (limit - position) / m_CacheSize * m_CacheSize : 0;
    if (direct > 0 && !m_OutOfBoundsError)
    {
        if (!m_Cacher->DirectRead(out, position, direct))
        {
            ReportCorruption(m_Cacher, "[Read failed!]");
            StopReading();
            memset(out, 0, remaining);
            return;
        }
        out += direct;
        remaining -= direct;
        position += direct;
        // The direct read does not move the cursor, and the loop below continues from the cursor.
        if (remaining > 0)
            MoveTo(position);
        else
            Park(position);
    }
    while (remaining > 0)
    {
        // At most one block at a time, so a piece touches no more than two blocks, which is what
        // UpdateReadCacheHere can handle.
        const size_t piece = std::min(remaining, m_CacheSize);
        UpdateReadCacheHere(out, piece);
        out += piece;
        remaining -= piece;
    }
}

void CachedReader::UpdateReadCacheHere(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t position = GetPosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBoundsError || !MoveTo(position))
    {
        memset(out, 0, size);
        return;
    }
    // A cursor past the end of a short block counts as nothing available; a plain subtraction
    // would become a huge size.
    const size_t available = m_Cache < m_CacheEnd ? size_t(m_CacheEnd - m_Cache) : 0;
    const size_t first = std::min(size, available);
    memcpy(out, m_Cache, first);
    m_Cache += first;
    if (first == size)
        return;
    // The rest lies at the start of the next block; a block shorter than its size is damage.
    const size_t next = position + first;
    // If a 256-byte block held just 100 bytes, next falls at 100 instead of on a boundary, and the
    // read stops.
    if (next % m_CacheSize != 0 || !MoveTo(next))
    {
        if (!m_OutOfBoundsError)
            ReportCorruption(m_Cacher, "[Read failed!]");
        StopReading();
        memset(out + first, 0, size - first);
        return;
    }
    const size_t rest = size - first;
    if (m_CacheEnd < m_Cache || size_t(m_CacheEnd - m_Cache) < rest)
    {
        // The bounds check comes first, so a read past the end is not reported as a corrupted
        // file.
        OutOfBoundsError(next, rest);
        if (!m_OutOfBoundsError)
            ReportCorruption(m_Cacher, "[Read failed!]");
        StopReading();
        memset(out + first, 0, rest);
        return;
    }
    memcpy(out + first, m_Cache, rest);
    m_Cache += rest;
}

void CachedReader::SkipSlow(size_t size)
{
    const size_t position = GetPosition() + size;
    // Size 0 checks just the target position; a later read checks its own range. On an error the
    // cursor is not moved.
    OutOfBoundsError(position, 0);
    if (!m_OutOfBoundsError)
        MoveTo(position);
}

void CachedReader::SetPositionHere(size_t position)
{
    OutOfBoundsError(position, 0);
    if (!m_OutOfBoundsError)
        MoveTo(position);
}

// Returns a pointer into the image, not a copy, so it is valid only while the image's data is. The
// size is compared with what remains after the offset, which avoids an overflowing sum: for an
// image of 100 bytes, offset 90 and size 20 fail because 20 exceeds 10. The cacher only names the
// file in the message and may be null.
const uint8_t* CachedReader::FetchResourceImage(const ResourceImage* image, const CacheReaderBase* cacher,
                                                size_t offset, size_t size)
{
    if (image == nullptr || image->GetData() == nullptr)
    {
        const std::string message =
            "Resource image for '" + (cacher ? cacher->GetPathName() : std::string()) + "' couldn't be loaded!";
        ErrorString(message.c_str());
        return nullptr;
    }
    // A stored offset is outside input: it must fit the image.
    if (offset > image->GetSize() || size > image->GetSize() - offset)
        return nullptr;
    return image->GetData() + offset;
}
