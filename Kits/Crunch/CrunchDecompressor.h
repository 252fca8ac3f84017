#pragma once
// Our own layer for crunched textures: the four calls the engine makes to unpack them into DXT
// blocks. The stream is this layer's own:
//   header (32 bytes, little-endian): "TCRN", version 1, width, height, levels, faces, format code,
//                                     then the byte count of all level data that follows;
//   per level (0 first), per face: a 32-bit byte count, then that many bytes of blocks, block rows
//   top to bottom, ceil(w / 4) blocks a row, w and h halving per level down to 1.
// Every count read from the stream is checked against the bytes really there. An unpacker is
// one thread's at a time; different unpackers may run on any threads at once.
#include <cstdint>

// Format codes: 0 DXT1, 1 DXT3, 2 DXT5; 3 to 8 are further 16-byte block variants, 9 and 10 8-byte
// ones.
enum crn_format : uint32_t
{
    cCRNFmtDXT1 = 0,
    cCRNFmtDXT3 = 1,
    cCRNFmtDXT5 = 2,
    cCRNFmtTotal = 11,
};

// The 40-byte information record; m_struct_size must be set to its size by the caller.
struct crn_texture_info
{
    uint32_t m_struct_size;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_levels;
    uint32_t m_faces;
    uint32_t m_bytes_per_block;
    uint32_t m_userdata0;
    uint32_t m_userdata1;
    uint32_t m_format;
    uint32_t m_reserved;
};
static_assert(sizeof(crn_texture_info) == 40, "the record the engine passes is 40 bytes");

using crnd_unpack_context = void*;

constexpr uint32_t cCRNMaxFaces = 6;
constexpr uint32_t cCRNMaxLevels = 16;
constexpr uint32_t cCRNHeaderSize = 32;

// An unpacker over the stream (which must outlive it), or null when the header is unreadable.
crnd_unpack_context crnd_unpack_begin(const void* data, uint32_t dataSize);
// Fills info from the stream's header; false when the header is unreadable or info's size is wrong.
bool crnd_get_texture_info(const void* data, uint32_t dataSize, crn_texture_info* info);
// Writes level levelIndex of every face into destinations[face], block rows rowPitch bytes apart.
// False, with nothing written, when the level or its data is missing or damaged, the pitch is
// shorter than a block row or the level would not fit the destinationSize bytes of each destination.
bool crnd_unpack_level(crnd_unpack_context context, void** destinations, uint32_t destinationSize, uint32_t rowPitch,
                       uint32_t levelIndex);
// Frees the unpacker; false for a null or otherwise invalid one.
bool crnd_unpack_end(crnd_unpack_context context);

// Bytes a block of the format code: 8 for 0, 9 and 10, 16 for the others.
uint32_t crnd_get_bytes_per_dxt_block(uint32_t formatCode);
