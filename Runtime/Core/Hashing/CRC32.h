#pragma once
// CRC-32 as in zlib (reflected polynomial 0xEDB88320, register starts at 0xFFFFFFFF, result is the
// complemented register). Feeding a buffer in pieces gives the same register as feeding it whole.
// Pure and thread-safe; buffers may have any alignment.
#include <cstddef>
#include <cstdint>

inline uint32_t CRCBegin()
{
    return 0xFFFFFFFFu;
}

// The register after feeding length bytes; length 0 returns crc unchanged.
uint32_t CRCFeed(uint32_t crc, const void* data, size_t length);

inline uint32_t CRCDone(uint32_t crc)
{
    return ~crc;
}

// The checksum of one buffer: CRCDone(CRCFeed(CRCBegin(), data, length)).
inline uint32_t CRC32(const void* data, size_t length)
{
    return CRCDone(CRCFeed(CRCBegin(), data, length));
}
