#include "Runtime/Mono/AssemblyImageCheck.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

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

// The metadata streams the tables refer to.
struct MetadataStreams
{
    struct Span
    {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };
    Span tables, strings, blob, guid, userStrings;
};

// The sections' stored bytes, to find the bytes at a relative address.
struct SectionTable
{
    const uint8_t* data; // the file
    size_t headers;
    uint32_t count;
};

// The bytes from a relative address to the end of one section's stored bytes; empty when it holds none.
MetadataStreams::Span SectionBytesAt(const SectionTable& sections, uint32_t index, uint32_t address)
{
    const uint8_t* section = sections.data + sections.headers + size_t(index) * kSectionHeaderSize;
    const uint32_t virtualAddress = Read32(section + 12);
    const uint32_t rawSize = Read32(section + 16);
    if (address < virtualAddress || address - virtualAddress >= rawSize)
        return {};
    return {sections.data + Read32(section + 20) + (address - virtualAddress), rawSize - (address - virtualAddress)};
}

// The file offset of length bytes at the relative address, inside one section's stored bytes; 0 when
// they lie in none.
uint64_t FileOffsetOf(const SectionTable& sections, uint32_t address, uint32_t length)
{
    for (uint32_t i = 0; i < sections.count; ++i)
    {
        const MetadataStreams::Span span = SectionBytesAt(sections, i, address);
        if (span.size != 0 && length <= span.size)
            return uint64_t(span.data - sections.data);
    }
    return 0;
}

// The bytes from a relative address to the end of the first section that holds it; empty when none does.
MetadataStreams::Span SpanAt(const SectionTable& sections, uint32_t address)
{
    for (uint32_t i = 0; i < sections.count; ++i)
    {
        const MetadataStreams::Span span = SectionBytesAt(sections, i, address);
        if (span.size != 0)
            return span;
    }
    return {};
}

// Where the tables were found by the table check: each table's row count, first row and row size.
struct TableLayout
{
    uint32_t rows[64] = {};
    const uint8_t* start[64] = {};
    uint64_t rowSize[64] = {};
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
const char* FindTableFault(const MetadataStreams& streams, TableLayout& layout)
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
    uint32_t* const rows = layout.rows;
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
        layout.start[table] = data + at;
        layout.rowSize[table] = rowSize;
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

// What follows an opcode of the method body's code.
enum OperandKind : uint8_t
{
    kNoOperand,
    kInt8,
    kInt16,
    kInt32,
    kInt64,
    kBranch8,
    kBranch32,
    kSwitch,
    kMethodToken,
    kFieldToken,
    kTypeToken,
    kMemberToken, // ldtoken: a type, a method or a field
    kStringToken,
    kSignatureToken,
    kNoOpcode,
};

struct OpcodeTables
{
    OperandKind single[256];
    OperandKind prefixed[256]; // after 0xFE
};

constexpr OpcodeTables MakeOpcodeTables()
{
    OpcodeTables t{};
    for (int i = 0; i < 256; ++i)
    {
        t.single[i] = kNoOperand;
        t.prefixed[i] = kNoOpcode;
    }
    auto set = [&](int from, int to, OperandKind kind)
    {
        for (int i = from; i <= to; ++i)
            t.single[i] = kind;
    };
    set(0x0E, 0x13, kInt8); // ldarg.s ... stloc.s
    set(0x1F, 0x1F, kInt8); // ldc.i4.s
    set(0x20, 0x20, kInt32);
    set(0x21, 0x21, kInt64);
    set(0x22, 0x22, kInt32);
    set(0x23, 0x23, kInt64);
    set(0x24, 0x24, kNoOpcode);
    set(0x27, 0x28, kMethodToken);    // jmp, call
    set(0x29, 0x29, kSignatureToken); // calli
    set(0x2B, 0x37, kBranch8);
    set(0x38, 0x44, kBranch32);
    set(0x45, 0x45, kSwitch);
    set(0x6F, 0x6F, kMethodToken); // callvirt
    set(0x70, 0x71, kTypeToken);   // cpobj, ldobj
    set(0x72, 0x72, kStringToken);
    set(0x73, 0x73, kMethodToken); // newobj
    set(0x74, 0x75, kTypeToken);   // castclass, isinst
    set(0x77, 0x78, kNoOpcode);
    set(0x79, 0x79, kTypeToken); // unbox
    set(0x7B, 0x80, kFieldToken);
    set(0x81, 0x81, kTypeToken); // stobj
    set(0x8C, 0x8D, kTypeToken); // box, newarr
    set(0x8F, 0x8F, kTypeToken); // ldelema
    set(0xA3, 0xA5, kTypeToken); // ldelem, stelem, unbox.any
    set(0xA6, 0xB2, kNoOpcode);
    set(0xBB, 0xC1, kNoOpcode);
    set(0xC2, 0xC2, kTypeToken); // refanyval
    set(0xC4, 0xC5, kNoOpcode);
    set(0xC6, 0xC6, kTypeToken); // mkrefany
    set(0xC7, 0xCF, kNoOpcode);
    set(0xD0, 0xD0, kMemberToken);
    set(0xDD, 0xDD, kBranch32); // leave
    set(0xDE, 0xDE, kBranch8);  // leave.s
    // The runtime's own prefixes and the reserved ones are never stored: it asserts on them.
    set(0xE1, 0xFF, kNoOpcode);
    t.single[0xFE] = kNoOperand;
    for (int i = 0x00; i <= 0x1E; ++i)
        t.prefixed[i] = kNoOperand;
    t.prefixed[0x06] = t.prefixed[0x07] = kMethodToken; // ldftn, ldvirtftn
    t.prefixed[0x08] = t.prefixed[0x10] = t.prefixed[0x1B] = kNoOpcode;
    for (int i = 0x09; i <= 0x0E; ++i)
        t.prefixed[i] = kInt16;                                          // ldarg ... stloc
    t.prefixed[0x12] = t.prefixed[0x19] = kInt8;                         // unaligned., no.
    t.prefixed[0x15] = t.prefixed[0x16] = t.prefixed[0x1C] = kTypeToken; // initobj, constrained., sizeof
    return t;
}
constexpr OpcodeTables kOpcodes = MakeOpcodeTables();

constexpr uint64_t TablesOf(std::initializer_list<uint32_t> tables)
{
    uint64_t mask = 0;
    for (const uint32_t table : tables)
        mask |= uint64_t(1) << table;
    return mask;
}
constexpr uint64_t kTypeTables = TablesOf({0x01, 0x02, 0x1B});   // TypeRef, TypeDef, TypeSpec
constexpr uint64_t kMethodTables = TablesOf({0x06, 0x0A, 0x2B}); // MethodDef, MemberRef, MethodSpec
constexpr uint64_t kFieldTables = TablesOf({0x04, 0x0A});        // Field, MemberRef
constexpr uint64_t kSignatureTables = TablesOf({0x11});          // StandAloneSig
constexpr uint32_t kUserStringTable = 0x70;

// A token of the code or the header names an existing row of one of the tables, or a whole string of
// the user-string heap (the runtime asserts on either outside, and reads the string's stored length).
bool IsTokenSound(uint32_t token, uint64_t tables, const TableLayout& layout, const MetadataStreams& streams)
{
    const uint32_t table = token >> 24;
    const uint32_t row = token & 0xFFFFFF;
    if (table == kUserStringTable && tables == 0)
    {
        const uint64_t size = streams.userStrings.size;
        if (row >= size)
            return false;
        const uint8_t* at = streams.userStrings.data + row;
        const uint64_t left = size - row;
        uint64_t length = 0, header = 0;
        if ((at[0] & 0x80) == 0)
            length = at[0], header = 1;
        else if ((at[0] & 0xC0) == 0x80 && left >= 2)
            length = (at[0] & 0x3Fu) << 8 | at[1], header = 2;
        else if ((at[0] & 0xE0) == 0xC0 && left >= 4)
            length = uint64_t(at[0] & 0x1Fu) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3], header = 4;
        else
            return false;
        return length <= left - header;
    }
    return table < 64 && (tables >> table & 1) != 0 && row != 0 && row <= layout.rows[table];
}

// The code from its start: every opcode known, its operands inside the code, its tokens naming
// what exists, and every branch landing on an instruction of the code. Marks where instructions start.
const char* FindCodeFault(const uint8_t* code, uint32_t size, const TableLayout& layout, const MetadataStreams& streams,
                          std::vector<uint8_t>& starts, std::vector<uint32_t>& targets)
{
    starts.assign(size_t(size) + 1, 0);
    targets.clear();
    uint64_t at = 0;
    while (at < size)
    {
        starts[at] = 1;
        OperandKind kind = kOpcodes.single[code[at]];
        if (code[at] == 0xFE)
        {
            if (at + 1 >= size)
                return "a method body's code ends inside an instruction";
            kind = kOpcodes.prefixed[code[++at]];
        }
        ++at;
        if (kind == kNoOpcode)
            return "a method body's code holds an opcode of no known kind";
        static constexpr uint8_t kOperandSizes[] = {0, 1, 2, 4, 8, 1, 4, 4, 4, 4, 4, 4, 4, 4};
        uint64_t operand = kOperandSizes[kind];
        if (operand > size - at)
            return "a method body's code ends inside an instruction";
        const uint8_t* value = code + at;
        uint64_t next = at + operand;
        switch (kind)
        {
        case kBranch8:
            targets.push_back(uint32_t(int64_t(next) + int8_t(value[0]) < 0 ? size : int64_t(next) + int8_t(value[0])));
            break;
        case kBranch32:
        {
            const int64_t target = int64_t(next) + int32_t(Read32(value));
            targets.push_back(target < 0 || target >= int64_t(size) ? size : uint32_t(target));
            break;
        }
        case kSwitch:
        {
            const uint64_t count = Read32(value);
            if (count > (size - next) / 4)
                return "a method body's code ends inside an instruction";
            const uint64_t end = next + 4 * count;
            for (uint64_t i = 0; i < count; ++i)
            {
                const int64_t target = int64_t(end) + int32_t(Read32(code + next + 4 * i));
                targets.push_back(target < 0 || target >= int64_t(size) ? size : uint32_t(target));
            }
            next = end;
            break;
        }
        case kMethodToken:
        case kFieldToken:
        case kTypeToken:
        case kMemberToken:
        case kSignatureToken:
        case kStringToken:
        {
            const uint64_t tables = kind == kMethodToken   ? kMethodTables
                                    : kind == kFieldToken  ? kFieldTables
                                    : kind == kTypeToken   ? kTypeTables
                                    : kind == kMemberToken ? kTypeTables | kMethodTables | kFieldTables
                                    : kind == kStringToken ? 0
                                                           : kSignatureTables;
            if ((kind == kStringToken) != (Read32(value) >> 24 == kUserStringTable) ||
                !IsTokenSound(Read32(value), tables, layout, streams))
                return "a method body's code names a token that is not there";
            break;
        }
        default:
            break;
        }
        at = next;
    }
    for (const uint32_t target : targets)
    {
        if (target >= size || starts[target] == 0)
            return "a method body's code branches outside its instructions";
    }
    return nullptr;
}

// The exception clauses after the code: each section's clauses inside the body's section, each
// protected range and handler made of whole instructions of the code. Sections start on four bytes of
// the file, as the runtime aligns them in its copy of it.
const char* FindClauseFault(const uint8_t* file, const uint8_t* sectionsAt, const uint8_t* end, uint32_t codeSize,
                            const std::vector<uint8_t>& starts, const TableLayout& layout,
                            const MetadataStreams& streams)
{
    auto isRange = [&](uint64_t offset, uint64_t length)
    { return offset < codeSize && length <= codeSize - offset && starts[offset] != 0 && starts[offset + length] != 0; };
    // starts[codeSize] stands for the code's end, where a last handler ends.
    const uint8_t* at = sectionsAt;
    for (bool more = true; more;)
    {
        if (end - at < 4)
            return "a method body's exception clauses lie outside its section";
        const uint8_t kind = at[0];
        const bool fat = (kind & 0x40) != 0;
        more = (kind & 0x80) != 0;
        const uint32_t length = fat ? uint32_t(at[1]) | uint32_t(at[2]) << 8 | uint32_t(at[3]) << 16 : at[1];
        const uint32_t clauseSize = fat ? 24 : 12;
        // The runtime steps to the next section by the stored length, header included.
        if (length < 4 || length > uint64_t(end - at))
            return "a method body's exception clauses lie outside its section";
        if (kind & 0x01)
        {
            const uint64_t count = length / clauseSize;
            if (count * clauseSize > uint64_t(end - at) - 4)
                return "a method body's exception clauses lie outside its section";
            for (uint64_t i = 0; i < count; ++i)
            {
                const uint8_t* clause = at + 4 + i * clauseSize;
                const uint32_t flags = fat ? Read32(clause) : Read16(clause);
                const uint64_t tryOffset = fat ? Read32(clause + 4) : Read16(clause + 2);
                const uint64_t tryLength = fat ? Read32(clause + 8) : clause[4];
                const uint64_t handlerOffset = fat ? Read32(clause + 12) : Read16(clause + 5);
                const uint64_t handlerLength = fat ? Read32(clause + 16) : clause[7];
                const uint32_t last = Read32(clause + (fat ? 20 : 8));
                if (flags != 0 && flags != 1 && flags != 2 && flags != 4)
                    return "a method body's exception clause is of no known kind";
                if (!isRange(tryOffset, tryLength) || !isRange(handlerOffset, handlerLength) ||
                    (flags == 1 && !isRange(last, 0)))
                    return "a method body's exception clause covers no whole instructions of its code";
                if (flags == 0 && !IsTokenSound(last, kTypeTables, layout, streams))
                    return "a method body's exception clause names a token that is not there";
            }
        }
        at += length;
        at = file + ((at - file + 3) & ~ptrdiff_t(3));
    }
    return nullptr;
}

// The bodies of the methods the runtime compiles from their code: the runtime's compiler trusts the
// stored header, sizes, clauses and tokens, and reads outside the body or ends the process on an
// assertion where they lie. Nothing of the types or stack shapes is verified: that the runtime does.
const char* FindMethodBodyFault(const SectionTable& sections, const MetadataStreams& streams, const TableLayout& layout)
{
    constexpr uint32_t kMethodDef = 0x06;
    // Each body once, however many rows name it.
    std::vector<uint32_t> addresses;
    addresses.reserve(layout.rows[kMethodDef]);
    for (uint32_t row = 0; row < layout.rows[kMethodDef]; ++row)
    {
        const uint8_t* method = layout.start[kMethodDef] + uint64_t(row) * layout.rowSize[kMethodDef];
        const uint32_t address = Read32(method);
        const uint32_t implementation = Read16(method + 4);
        const uint32_t flags = Read16(method + 6);
        // No body, or one the runtime does not compile: native, runtime-made, internal or imported code.
        if (address != 0 && (implementation & 0x1003) == 0 && (flags & 0x2000) == 0)
            addresses.push_back(address);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::vector<uint8_t> starts;
    std::vector<uint32_t> targets;
    // Bodies of a sound file do not overlap: bodies that start a byte apart and each run to the
    // section's end would take the check quadratic time.
    uint64_t previousEnd = 0;
    for (const uint32_t address : addresses)
    {
        const MetadataStreams::Span body = SpanAt(sections, address);
        if (body.size == 0)
            return "a method body lies in no section";
        const uint8_t* const end = body.data + body.size;
        const uint8_t* code = nullptr;
        uint32_t codeSize = 0;
        bool moreSections = false;
        if ((body.data[0] & 3) == 2)
        {
            code = body.data + 1;
            codeSize = body.data[0] >> 2;
        }
        else if ((body.data[0] & 3) == 3 && body.size >= 12 && Read16(body.data) >> 12 == 3)
        {
            code = body.data + 12;
            codeSize = Read32(body.data + 4);
            moreSections = (body.data[0] & 0x08) != 0;
            const uint32_t locals = Read32(body.data + 8);
            if (locals != 0 && !IsTokenSound(locals, kSignatureTables, layout, streams))
                return "a method body's locals name a token that is not there";
        }
        else
            return "a method body's header is of no known kind";
        if (codeSize > uint64_t(end - code))
            return "a method body's code lies outside its section";
        if (address < previousEnd)
            return "the method bodies overlap";
        previousEnd = address + uint64_t(code - body.data) + codeSize;
        if (const char* fault = FindCodeFault(code, codeSize, layout, streams, starts, targets))
            return fault;
        if (!moreSections)
            continue;
        const uint64_t sectionsAt = (uint64_t(code - sections.data) + codeSize + 3) & ~uint64_t(3);
        if (sectionsAt >= uint64_t(end - sections.data))
            return "a method body's exception clauses lie outside its section";
        if (const char* fault =
                FindClauseFault(sections.data, sections.data + sectionsAt, end, codeSize, starts, layout, streams))
            return fault;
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
    const SectionTable table{data, sections, sectionCount};
    const uint64_t header = FileOffsetOf(table, Read32(directory), kRuntimeHeaderSize);
    if (header == 0 || Read32(directory + 4) < kRuntimeHeaderSize)
        return "the runtime header lies in no section";
    const uint32_t metadataSize = Read32(data + header + 12);
    const uint64_t metadata = FileOffsetOf(table, Read32(data + header + 8), metadataSize);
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
        else if (strcmp(text, "#US") == 0)
            streams.userStrings = span;
        at = (name + 4) & ~uint64_t(3);
    }
    TableLayout layout;
    if (const char* fault = FindTableFault(streams, layout))
        return fault;
    return FindMethodBodyFault(table, streams, layout);
}
