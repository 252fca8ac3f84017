#include "Runtime/Mono/AssemblyImageCheck.h"

#include <algorithm>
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

// The metadata streams the tables refer to.
struct MetadataStreams
{
    struct Span
    {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };
    Span tables, strings, blob, guid;
};

// A column of a metadata table: a fixed width, a heap index, an index of one table, or a coded
// index over several (the runtime reads each, and asserts that it lies inside its heap or table).
enum ColumnKind : uint8_t
{
    k2 = 0x80,
    k4,
    kString,
    kBlob,
    kGuid,
    kTypeDefOrRef,
    kHasConstant,
    kHasCustomAttribute,
    kHasFieldMarshal,
    kHasDeclSecurity,
    kMemberRefParent,
    kHasSemantics,
    kMethodDefOrRef,
    kMemberForwarded,
    kImplementation,
    kCustomAttributeType,
    kResolutionScope,
    kTypeOrMethodDef,
    // Below 0x80: the index of that table.
};

constexpr uint8_t kNoTable = 0xFF;
struct CodedIndex
{
    uint8_t tagBits;
    uint8_t tables[24];
};
// Indexed by kind - kTypeDefOrRef.
constexpr CodedIndex kCodedIndices[] = {
    {2, {0x02, 0x01, 0x1B, kNoTable}},
    {2, {0x04, 0x08, 0x17, kNoTable}},
    {5, {0x06, 0x04, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x00, 0x0E, 0x17, 0x14,    0x11,
         0x1A, 0x1B, 0x20, 0x23, 0x26, 0x27, 0x28, 0x2A, 0x2C, 0x2B, kNoTable}},
    {1, {0x04, 0x08, kNoTable}},
    {2, {0x02, 0x06, 0x20, kNoTable}},
    {3, {0x02, 0x01, 0x1A, 0x06, 0x1B, kNoTable}},
    {1, {0x14, 0x17, kNoTable}},
    {1, {0x06, 0x0A, kNoTable}},
    {1, {0x04, 0x06, kNoTable}},
    {2, {0x26, 0x23, 0x27, kNoTable}},
    {3, {kNoTable - 1, kNoTable - 1, 0x06, 0x0A, kNoTable - 1, kNoTable}},
    {2, {0x00, 0x1A, 0x23, 0x01, kNoTable}},
    {1, {0x02, 0x06, kNoTable}},
};
constexpr uint8_t kUnusedTag = kNoTable - 1;

// The columns of tables 0x00 to 0x2C, each list ended by 0.
constexpr uint8_t kColumns[][10] = {
    {k2, kString, kGuid, kGuid, kGuid},                   // Module
    {kResolutionScope, kString, kString},                 // TypeRef
    {k4, kString, kString, kTypeDefOrRef, 0x04, 0x06},    // TypeDef
    {0x04},                                               // FieldPtr
    {k2, kString, kBlob},                                 // Field
    {0x06},                                               // MethodPtr
    {k4, k2, k2, kString, kBlob, 0x08},                   // MethodDef
    {0x08},                                               // ParamPtr
    {k2, k2, kString},                                    // Param
    {0x02, kTypeDefOrRef},                                // InterfaceImpl
    {kMemberRefParent, kString, kBlob},                   // MemberRef
    {k2, kHasConstant, kBlob},                            // Constant
    {kHasCustomAttribute, kCustomAttributeType, kBlob},   // CustomAttribute
    {kHasFieldMarshal, kBlob},                            // FieldMarshal
    {k2, kHasDeclSecurity, kBlob},                        // DeclSecurity
    {k2, k4, 0x02},                                       // ClassLayout
    {k4, 0x04},                                           // FieldLayout
    {kBlob},                                              // StandAloneSig
    {0x02, 0x14},                                         // EventMap
    {0x14},                                               // EventPtr
    {k2, kString, kTypeDefOrRef},                         // Event
    {0x02, 0x17},                                         // PropertyMap
    {0x17},                                               // PropertyPtr
    {k2, kString, kBlob},                                 // Property
    {k2, 0x06, kHasSemantics},                            // MethodSemantics
    {0x02, kMethodDefOrRef, kMethodDefOrRef},             // MethodImpl
    {kString},                                            // ModuleRef
    {kBlob},                                              // TypeSpec
    {k2, kMemberForwarded, kString, 0x1A},                // ImplMap
    {k4, 0x04},                                           // FieldRVA
    {k4, k4},                                             // EncLog
    {k4},                                                 // EncMap
    {k4, k2, k2, k2, k2, k4, kBlob, kString, kString},    // Assembly
    {k4},                                                 // AssemblyProcessor
    {k4, k4, k4},                                         // AssemblyOS
    {k2, k2, k2, k2, k4, kBlob, kString, kString, kBlob}, // AssemblyRef
    {k4, 0x23},                                           // AssemblyRefProcessor
    {k4, k4, k4, 0x23},                                   // AssemblyRefOS
    {k4, kString, kBlob},                                 // File
    {k4, k4, kString, kString, kImplementation},          // ExportedType
    {k4, k4, kString, kImplementation},                   // ManifestResource
    {0x02, 0x02},                                         // NestedClass
    {k2, k2, kTypeOrMethodDef, kString},                  // GenericParam
    {kMethodDefOrRef, kBlob},                             // MethodSpec
    {0x2A, kTypeDefOrRef},                                // GenericParamConstraint
};
constexpr size_t kTableCount = sizeof(kColumns) / sizeof(kColumns[0]);

// Every row of every table inside the tables stream, and every index in a row inside its heap or
// table (a list column may name the row after its table's last: an empty list at the end).
const char* FindTableFault(const MetadataStreams& streams)
{
    const uint8_t* data = streams.tables.data;
    const uint64_t size = streams.tables.size;
    if (data == nullptr || streams.strings.data == nullptr)
        return "the metadata has no tables or no string heap";
    if (size < 24)
        return "the metadata tables are cut short";
    const uint32_t heapSizes = data[6];
    const uint64_t valid = uint64_t(Read32(data + 8)) | uint64_t(Read32(data + 12)) << 32;
    if ((valid >> kTableCount) != 0)
        return "the metadata names tables of no known kind";
    uint64_t at = 24;
    uint32_t rows[kTableCount] = {};
    for (size_t table = 0; table < kTableCount; ++table)
    {
        if ((valid >> table & 1) == 0)
            continue;
        if (at + 4 > size)
            return "the metadata tables are cut short";
        rows[table] = Read32(data + at);
        at += 4;
    }
    if (heapSizes & 0x40)
        at += 4;
    auto widthOf = [&](uint8_t kind) -> uint32_t
    {
        if (kind < 0x80)
            return rows[kind] < 0x10000 ? 2 : 4;
        switch (kind)
        {
        case k2:
            return 2;
        case k4:
            return 4;
        case kString:
            return heapSizes & 0x01 ? 4 : 2;
        case kGuid:
            return heapSizes & 0x02 ? 4 : 2;
        case kBlob:
            return heapSizes & 0x04 ? 4 : 2;
        default:
            break;
        }
        const CodedIndex& coded = kCodedIndices[kind - kTypeDefOrRef];
        uint32_t most = 0;
        for (size_t i = 0; coded.tables[i] != kNoTable; ++i)
            most = coded.tables[i] < kTableCount ? std::max(most, rows[coded.tables[i]]) : most;
        return most < (1u << (16 - coded.tagBits)) ? 2 : 4;
    };
    for (size_t table = 0; table < kTableCount; ++table)
    {
        uint64_t rowSize = 0;
        for (const uint8_t kind : kColumns[table])
            rowSize += kind == 0 ? 0 : widthOf(kind);
        if (rows[table] != 0 && rowSize * rows[table] > size - std::min(size, at))
            return "the metadata tables are cut short";
        for (uint32_t row = 0; row < rows[table]; ++row)
        {
            for (const uint8_t kind : kColumns[table])
            {
                if (kind == 0)
                    break;
                const uint32_t width = widthOf(kind);
                const uint32_t value = width == 2 ? Read16(data + at) : Read32(data + at);
                at += width;
                if (kind == k2 || kind == k4)
                    continue;
                if (kind == kString && value >= streams.strings.size)
                    return "a metadata row names a string outside the string heap";
                if (kind == kBlob && value >= streams.blob.size)
                    return "a metadata row names a blob outside the blob heap";
                if (kind == kGuid && uint64_t(value) * 16 > streams.guid.size)
                    return "a metadata row names a GUID outside the GUID heap";
                if (kind < 0x80 && value > uint64_t(rows[kind]) + 1)
                    return "a metadata row names a row outside its table";
                if (kind >= kTypeDefOrRef)
                {
                    const CodedIndex& coded = kCodedIndices[kind - kTypeDefOrRef];
                    const uint32_t tag = value & ((1u << coded.tagBits) - 1);
                    const uint32_t index = value >> coded.tagBits;
                    size_t tags = 0;
                    while (coded.tables[tags] != kNoTable)
                        ++tags;
                    if (index == 0)
                        continue;
                    if (tag >= tags || coded.tables[tag] == kUnusedTag || index > rows[coded.tables[tag]])
                        return "a metadata row names a row outside its table";
                }
            }
        }
    }
    return nullptr;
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
    MetadataStreams streams;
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
        const char* text = reinterpret_cast<const char*>(data + metadata + at + 8);
        const MetadataStreams::Span span{data + metadata + offset, length};
        if (strcmp(text, "#~") == 0 || strcmp(text, "#-") == 0)
            streams.tables = span;
        else if (strcmp(text, "#Strings") == 0)
            streams.strings = span;
        else if (strcmp(text, "#Blob") == 0)
            streams.blob = span;
        else if (strcmp(text, "#GUID") == 0)
            streams.guid = span;
        at = (name + 4) & ~uint64_t(3);
    }
    return FindTableFault(streams);
}
