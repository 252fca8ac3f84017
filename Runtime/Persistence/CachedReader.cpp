#include "Runtime/Persistence/CachedReader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Persistence/ResourceImage.h"

#include <algorithm>

namespace
{
// Where the pointers rest while no block data is available, so the fast path always fails safely.
uint8_t s_NoData[4];
uint8_t s_Parked[4];
} // namespace

std::string GetNicePath(const CacheReaderBase& cacher)
{
    return cacher.GetPathName();
}

void CachedReader::ReportCorruption(const char* reason)
{
    const std::string message = "The file '" + (m_Cacher ? m_Cacher->GetPathName() : std::string()) +
                                "' is corrupted! Remove it and launch tavlo again!\n" + reason;
    ErrorString(message.c_str());
}

void CachedReader::OutOfBoundsError(size_t position, size_t size)
{
    if (m_OutOfBoundsError)
        return;
    const size_t end = position + size;
    bool failed = false;
    if (end > m_Cacher->GetFileLength())
    {
        ReportCorruption("[Position out of bounds!]");
        failed = true;
    }
    if (end > m_MaximumPosition)
    {
        ReportCorruption("[Position out of bounds!]");
        failed = true;
    }
    if (position < m_MinimumPosition)
    {
        ReportCorruption("[Position out of bounds!]");
        failed = true;
    }
    m_OutOfBoundsError = failed;
}

bool CachedReader::LockBlock(uint32_t block)
{
    if (m_Locked)
        m_Cacher->UnlockCacheBlock(uint32_t(m_Block));
    m_Block = int32_t(block);
    m_Locked = true;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    if (!m_Cacher->LockCacheBlock(block, &begin, &end) || begin == nullptr || end < begin)
    {
        // A failed read is damage, not data.
        m_CacheStart = m_CacheEnd = m_Cache = s_NoData;
        if (!m_OutOfBoundsError)
            ReportCorruption("[Read failed!]");
        m_OutOfBoundsError = true;
        return false;
    }
    // Every block ends at the range's end, so the fast path never reads past it.
    const size_t blockStart = size_t(block) * m_CacheSize;
    const size_t usable = m_MaximumPosition > blockStart ? m_MaximumPosition - blockStart : 0;
    if (size_t(end - begin) > usable)
        end = begin + usable;
    m_CacheStart = m_Cache = begin;
    m_CacheEnd = end;
    return true;
}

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
    m_Locked = false;
    m_Block = int32_t(position / m_CacheSize); // position is on a block boundary
    m_Cache = m_CacheStart = m_CacheEnd = s_Parked;
}

void CachedReader::InitRead(CacheReaderBase& cacher, size_t position, size_t size)
{
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetCacheSize();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    m_Block = -1;
    m_Locked = false;
    const uint32_t block = uint32_t(position / m_CacheSize);
    const bool locked = LockBlock(block);
    OutOfBoundsError(position, 0);
    if (locked && !m_OutOfBoundsError)
        m_Cache = m_CacheStart + (position - size_t(block) * m_CacheSize);
}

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
        UpdateReadCache(out, piece);
        out += piece;
        remaining -= piece;
        position += piece;
    }
    // Whole blocks bypass the cache.
    const size_t limit = std::min(m_Cacher->GetFileLength(), position + remaining);
    const size_t direct = limit > position ? (limit - position) / m_CacheSize * m_CacheSize : 0;
    if (direct > 0 && !m_OutOfBoundsError)
    {
        if (!m_Cacher->DirectRead(out, position, direct))
        {
            ReportCorruption("[Read failed!]");
            m_OutOfBoundsError = true;
            memset(out, 0, remaining);
            return;
        }
        out += direct;
        remaining -= direct;
        position += direct;
        if (remaining > 0)
            MoveTo(position);
        else
            Park(position);
    }
    while (remaining > 0)
    {
        const size_t piece = std::min(remaining, m_CacheSize);
        UpdateReadCache(out, piece);
        out += piece;
        remaining -= piece;
    }
}

void CachedReader::UpdateReadCache(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t position = GetPosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBoundsError || !MoveTo(position))
    {
        memset(out, 0, size);
        return;
    }
    const size_t available = m_Cache < m_CacheEnd ? size_t(m_CacheEnd - m_Cache) : 0;
    const size_t first = std::min(size, available);
    memcpy(out, m_Cache, first);
    m_Cache += first;
    if (first == size)
        return;
    // The rest lies at the start of the next block; a block shorter than its size is damage.
    const size_t next = position + first;
    if (next % m_CacheSize != 0 || !MoveTo(next))
    {
        if (!m_OutOfBoundsError)
            ReportCorruption("[Read failed!]");
        m_OutOfBoundsError = true;
        memset(out + first, 0, size - first);
        return;
    }
    const size_t rest = size - first;
    if (m_CacheEnd < m_Cache || size_t(m_CacheEnd - m_Cache) < rest)
    {
        OutOfBoundsError(next, rest);
        if (!m_OutOfBoundsError)
            ReportCorruption("[Read failed!]");
        m_OutOfBoundsError = true;
        memset(out + first, 0, rest);
        return;
    }
    memcpy(out + first, m_Cache, rest);
    m_Cache += rest;
}

bool CachedReader::CheckElementCount(int32_t count, size_t minimumElementSize)
{
    const bool sound = count >= 0 && (minimumElementSize == 0 ? count <= kMaxCountOfElementsStoringNothing
                                                              : size_t(count) <= GetBytesLeft() / minimumElementSize);
    if (!sound)
        ReportCorruptedData("[Invalid element count!]");
    return sound;
}

void CachedReader::Skip(size_t size)
{
    const ptrdiff_t available = m_CacheEnd - m_Cache;
    if (available >= 0 && size <= size_t(available))
    {
        m_Cache += size;
        return;
    }
    const size_t position = GetPosition() + size;
    OutOfBoundsError(position, 0);
    if (!m_OutOfBoundsError)
        MoveTo(position);
}

void CachedReader::SetPosition(size_t position)
{
    OutOfBoundsError(position, 0);
    if (!m_OutOfBoundsError)
        MoveTo(position);
}

void CachedReader::Align4Read()
{
    const size_t offset = size_t(m_Cache - m_CacheStart);
    m_Cache += (4 - offset % 4) % 4;
}

size_t CachedReader::End()
{
    const size_t position = GetPosition();
    OutOfBoundsError(position, 0);
    if (m_Locked)
        m_Cacher->UnlockCacheBlock(uint32_t(m_Block));
    m_Block = -1;
    m_Locked = false;
    m_Cache = m_CacheStart = m_CacheEnd = s_NoData;
    return position;
}

void CachedReader::InitResourceImages(const ResourceImageGroup& group)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = group.resourceImages[i];
}

const uint8_t* CachedReader::FetchResourceImageData(ActiveResourceImage kind, size_t offset, size_t size)
{
    const ResourceImage* image = (kind >= 0 && kind < kResourceImageCount) ? m_ResourceImages[kind] : nullptr;
    if (image == nullptr || image->GetData() == nullptr)
    {
        const std::string message =
            "Resource image for '" + GetSerializedFilePathName() + "' couldn't be loaded!";
        ErrorString(message.c_str());
        return nullptr;
    }
    // A stored offset is outside input: it must fit the image.
    if (offset > image->GetSize() || size > image->GetSize() - offset)
        return nullptr;
    return image->GetData() + offset;
}

std::string CachedReader::GetSerializedFilePathName() const
{
    return m_Cacher ? m_Cacher->GetPathName() : std::string();
}
