#include "Runtime/Mono/AssemblyImageCheck.h"

#include <cstring>

namespace
{
// Stored little-endian fields read at an offset the caller has bounded.
uint32_t Read16(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

uint32_t Read32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool Fits(uint64_t offset, uint64_t length, size_t size)
{
    return offset <= size && length <= size - offset;
}

constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kRuntimeHeaderDirectory = 14;
constexpr size_t kRuntimeHeaderSize = 72;

// The file offset of length bytes at the relative address, inside one section's stored bytes; 0 when
// they lie in none.
uint64_t FileOffsetOf(const uint8_t* data, size_t sections, uint32_t count, uint32_t address, uint32_t length)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* section = data + sections + size_t(i) * kSectionHeaderSize;
        const uint32_t virtualAddress = Read32(section + 12);
        const uint32_t rawSize = Read32(section + 16);
        const uint32_t rawOffset = Read32(section + 20);
        if (address >= virtualAddress && uint64_t(address) - virtualAddress + length <= rawSize)
            return uint64_t(rawOffset) + (address - virtualAddress);
    }
    return 0;
}
} // namespace

const char* FindAssemblyImageFault(const uint8_t* data, size_t size)
{
    if (size < 0x40 || data[0] != 'M' || data[1] != 'Z')
        return "no DOS header";
    const uint32_t peOffset = Read32(data + 0x3C);
    if (!Fits(peOffset, 24, size) || memcmp(data + peOffset, "PE\0\0", 4) != 0)
        return "the PE header lies outside the file";
    const uint32_t sectionCount = Read16(data + peOffset + 6);
    const uint32_t optionalSize = Read16(data + peOffset + 20);
    const size_t optional = size_t(peOffset) + 24;
    if (!Fits(optional, optionalSize, size) || optionalSize < 2)
        return "the optional header lies outside the file";
    const uint32_t magic = Read16(data + optional);
    const uint32_t directoriesAt = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (directoriesAt == 0 || optionalSize < directoriesAt)
        return "the optional header is of no known kind";
    const uint32_t directoryCount = Read32(data + optional + directoriesAt - 4);
    if (directoryCount <= kRuntimeHeaderDirectory ||
        uint64_t(directoriesAt) + 8 * (kRuntimeHeaderDirectory + 1) > optionalSize)
        return "the optional header has no runtime header entry";
    const size_t sections = optional + optionalSize;
    if (!Fits(sections, uint64_t(sectionCount) * kSectionHeaderSize, size))
        return "the section table lies outside the file";
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        const uint8_t* section = data + sections + size_t(i) * kSectionHeaderSize;
        if (!Fits(Read32(section + 20), Read32(section + 16), size))
            return "a section's bytes lie outside the file";
    }
    const uint8_t* directory = data + optional + directoriesAt + 8 * kRuntimeHeaderDirectory;
    const uint64_t header = FileOffsetOf(data, sections, sectionCount, Read32(directory), kRuntimeHeaderSize);
    if (header == 0 || Read32(directory + 4) < kRuntimeHeaderSize)
        return "the runtime header lies in no section";
    const uint32_t metadataSize = Read32(data + header + 12);
    const uint64_t metadata = FileOffsetOf(data, sections, sectionCount, Read32(data + header + 8), metadataSize);
    if (metadata == 0 || metadataSize < 20 || Read32(data + metadata) != 0x424A5342)
        return "the metadata lies in no section";
    // The root: signature, versions, reserved, the version text's length and text, flags, streams.
    const uint32_t versionLength = Read32(data + metadata + 12);
    uint64_t at = 16 + uint64_t(versionLength);
    if (at + 4 > metadataSize)
        return "the metadata root is cut short";
    const uint32_t streamCount = Read16(data + metadata + at + 2);
    at += 4;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        if (at + 8 > metadataSize)
            return "the metadata's stream headers are cut short";
        const uint32_t offset = Read32(data + metadata + at);
        const uint32_t length = Read32(data + metadata + at + 4);
        if (!Fits(offset, length, metadataSize))
            return "a metadata stream lies outside the metadata";
        // The name: zero-terminated, padded to four bytes, at most 32.
        uint64_t name = at + 8;
        while (name < metadataSize && name < at + 8 + 32 && data[metadata + name] != 0)
            ++name;
        if (name >= metadataSize || data[metadata + name] != 0)
            return "a metadata stream's name is cut short";
        at = (name + 4) & ~uint64_t(3);
    }
    return nullptr;
}
