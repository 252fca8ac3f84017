/*
 * Parses a small block-texture container and copies the blocks of a chosen mip level out to the
 * caller, one destination per face; nothing is decoded on the way. Both the info query and the
 * start of unpacking go through the same header check, so they accept the same streams. Starting
 * allocates a small record holding a copy of the header and a pointer into the caller's bytes, and
 * ending frees it. The position of a level is not stored: each unpack call finds it again by
 * walking the records from level 0.
 */
#include "Kits/Crunch/CrunchDecompressor.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
constexpr uint8_t kMagic[4] = {'T', 'C', 'R', 'N'};
constexpr uint32_t kVersion = 1;
// Marks a live unpacker, so that an invalid pointer handed back is refused instead of freed.
constexpr uint32_t kLiveTag = 0x4B4E5243;

struct Header
{
    uint32_t width, height, levels, faces, format, payloadBytes;
};

struct Unpacker
{
    uint32_t tag;
    const uint8_t* data;
    uint32_t size;
    Header header;
};

uint32_t Read32(const uint8_t* p)
{
    // Put together byte by byte, so p needs no alignment and the host's byte order does not
    // matter: 01 02 00 00 reads as 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadHeader(const void* data, uint32_t dataSize, Header& header)
{
    // This must come first: it covers the fixed-offset reads below and keeps dataSize -
    // cCRNHeaderSize from wrapping.
    if (data == nullptr || dataSize < cCRNHeaderSize)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (std::memcmp(p, kMagic, 4) != 0 || Read32(p + 4) != kVersion)
        return false;
    header = {Read32(p + 8), Read32(p + 12), Read32(p + 16), Read32(p + 20), Read32(p + 24), Read32(p + 28)};
    // The later code leans on these ranges: faces bounds the index into faceData, levels keeps the
    // shift in LevelSide at 15 or less, and sides of at least 1 mean at least one block row.
    return header.width >= 1 && header.width <= 65536 && header.height >= 1 && header.height <= 65536 &&
           header.levels >= 1 && header.levels <= cCRNMaxLevels && header.faces >= 1 && header.faces <= cCRNMaxFaces &&
           header.format < cCRNFmtTotal && header.payloadBytes <= dataSize - cCRNHeaderSize;
}

uint32_t LevelSide(uint32_t side, uint32_t level)
{
    // A side of 5 gives 5, 2, 1 for levels 0 to 2, then the shift reaches 0 and the side is held
    // at 1.
    const uint32_t s = side >> level;
    return s == 0 ? 1 : s;
}
} // namespace

uint32_t crnd_get_bytes_per_dxt_block(uint32_t formatCode)
{
    // The comparisons group before the conditional, so a code outside the listed three yields 16,
    // even one beyond cCRNFmtTotal.
    return formatCode == 0 || formatCode == 9 || formatCode == 10 ? 8 : 16;
}

crnd_unpack_context crnd_unpack_begin(const void* data, uint32_t dataSize)
{
    Header header;
    if (!ReadHeader(data, dataSize, header))
        return nullptr;
    Unpacker* unpacker = static_cast<Unpacker*>(TAVLO_MALLOC(kMemTexture, sizeof(Unpacker)));
    if (unpacker == nullptr)
        return nullptr;
    *unpacker = Unpacker{kLiveTag, static_cast<const uint8_t*>(data), dataSize, header};
    return unpacker;
}

bool crnd_get_texture_info(const void* data, uint32_t dataSize, crn_texture_info* info)
{
    Header header;
    // The caller's size field is read before anything is written, and info keeps its contents on
    // failure.
    if (info == nullptr || info->m_struct_size != sizeof(crn_texture_info) || !ReadHeader(data, dataSize, header))
        return false;
    *info = crn_texture_info{sizeof(crn_texture_info),
                             header.width,
                             header.height,
                             header.levels,
                             header.faces,
                             crnd_get_bytes_per_dxt_block(header.format),
                             0,
                             0,
                             header.format,
                             0};
    return true;
}

bool crnd_unpack_level(crnd_unpack_context context, void** destinations, uint32_t destinationSize, uint32_t rowPitch,
                       uint32_t levelIndex)
{
    const Unpacker* unpacker = static_cast<const Unpacker*>(context);
    if (unpacker == nullptr || unpacker->tag != kLiveTag || destinations == nullptr)
        return false;
    const Header& header = unpacker->header;
    if (levelIndex >= header.levels)
        return false;
    const uint64_t blockBytes = crnd_get_bytes_per_dxt_block(header.format);

    // Walk the earlier levels' records to find this one, each count checked against what remains.
    const uint8_t* p = unpacker->data + cCRNHeaderSize;
    uint64_t remaining = header.payloadBytes;
    const uint8_t* faceData[cCRNMaxFaces] = {};
    for (uint32_t level = 0; level <= levelIndex; ++level)
    {
        const uint64_t w = LevelSide(header.width, level), h = LevelSide(header.height, level);
        // Partial blocks count as whole ones: 10 by 6 texels at 8 bytes a block is 3 * 2 * 8 = 48.
        // The sum needs 64 bits, as a 65536-texel square at 16 bytes a block comes to exactly
        // 2^32.
        const uint64_t levelBytes = ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
        for (uint32_t face = 0; face < header.faces; ++face)
        {
            if (remaining < 4)
                return false;
            const uint32_t count = Read32(p);
            // The stored count has to equal the size worked out from the header, not merely fit;
            // remaining - 4 cannot wrap after the test above.
            if (count != levelBytes || count > remaining - 4)
                return false;
            // Overwritten on each level, so when the walk ends the pointers are those of
            // levelIndex.
            faceData[face] = p + 4;
            p += 4 + count;
            remaining -= 4 + uint64_t(count);
        }
    }

    const uint64_t w = LevelSide(header.width, levelIndex), h = LevelSide(header.height, levelIndex);
    const uint64_t rowBytes = ((w + 3) / 4) * blockBytes, rows = (h + 3) / 4;
    // The last row needs no padding after it: 4 rows of 32 bytes at a pitch of 64 need 3 * 64 + 32
    // = 224 bytes, not 256.
    if (rowPitch < rowBytes || (rows - 1) * rowPitch + rowBytes > destinationSize)
        return false;
    // Checked for the whole set before the first copy, so that a null destination cannot leave
    // some faces written.
    for (uint32_t face = 0; face < header.faces; ++face)
        if (destinations[face] == nullptr)
            return false;
    for (uint32_t face = 0; face < header.faces; ++face)
    {
        uint8_t* out = static_cast<uint8_t*>(destinations[face]);
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(out + row * rowPitch, faceData[face] + row * rowBytes, rowBytes);
    }
    return true;
}

bool crnd_unpack_end(crnd_unpack_context context)
{
    Unpacker* unpacker = static_cast<Unpacker*>(context);
    if (unpacker == nullptr || unpacker->tag != kLiveTag)
        return false;
    unpacker->tag = 0;
    TAVLO_FREE(kMemTexture, unpacker);
    return true;
}
