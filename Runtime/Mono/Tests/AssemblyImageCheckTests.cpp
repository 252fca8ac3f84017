// The header check that stands before the managed runtime's image loader: a sound assembly passes,
// and each stored offset, size or count made to lie (or the file cut short) is refused with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The copy has no bounds check, so at + 4 must lie within the bytes. File fields are little-endian
// and are taken as they lie, which needs a little-endian host. For a 16-bit field, callers mask
// the result with 0xFFFF.
uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Writes the low width bytes, at most 4, and leaves the neighbours alone: 0xFFFF with width 2
// changes two bytes.
void StoreLittle(std::string& bytes, size_t at, uint32_t value, size_t width)
{
    memcpy(&bytes[at], &value, width);
}

const char* FaultOf(const std::string& bytes)
{
    return FindAssemblyImageFault(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(AssemblyImageCheck, ASoundAssemblyPassesAndEveryLyingHeaderFieldOrCutIsRefused)
{
    const std::string sound = TemporaryFolder::ReadFile(GetExceptionFixtureAssemblyPath());
    ASSERT_GT(sound.size(), 1024u);
    // The baseline: if the unchanged file were refused, the refusals below would prove nothing.
    ASSERT_EQ(nullptr, FaultOf(sound));
    for (const std::string& path :
         {GetScriptingFixtureAssemblyPath(), GetPlayerScriptsFixtureAssemblyPath(), GetCallSweepFixtureAssemblyPath()})
    {
        const std::string other = TemporaryFolder::ReadFile(path);
        EXPECT_FALSE(other.empty()) << path;
        EXPECT_EQ(nullptr, FaultOf(other)) << path;
    }

    // Where the fields are, read from the sound file as the check reads them.
    const size_t pe = Read32(sound, 0x3C);
    // The PE signature takes 4 bytes and the file header 20; the 16-bit size of the optional
    // header lies 16 bytes into the latter, hence pe + 20.
    const size_t optional = pe + 24;
    const size_t optionalSize = Read32(sound, pe + 20) & 0xFFFF;
    // 0x10B is the 32-bit form, in which the data directories start at offset 96. The other form
    // would move them.
    ASSERT_EQ(0x10Bu, Read32(sound, optional) & 0xFFFF);
    const size_t sections = optional + optionalSize;
    // Directory entries are 8 bytes each and the runtime header is entry 14, so its address lies
    // at optional + 208.
    const size_t runtimeDirectory = optional + 96 + 8 * 14;
    // The runtime header lies in the first section that holds its address.
    const uint32_t runtimeAddress = Read32(sound, runtimeDirectory);
    const uint32_t firstAddress = Read32(sound, sections + 12);
    // A section header holds the section's address at 12 and its file offset at 20. An address
    // becomes a file position by adding its distance from the section's start to that file offset.
    const size_t header = Read32(sound, sections + 20) + (runtimeAddress - firstAddress);
    const size_t metadata = Read32(sound, sections + 20) + (Read32(sound, header + 8) - firstAddress);
    ASSERT_EQ(0x424A5342u, Read32(sound, metadata));
    // The root has 16 fixed bytes, the last four being the version's length, and then the version
    // text. From here, two bytes of flags and the 16-bit stream count come first, then the first
    // stream's offset at 4, size at 8 and name at 12.
    const size_t streams = metadata + 16 + Read32(sound, metadata + 12);
    // The tables stream ("#~", the first) and the module's row: its generation, then its name.
    ASSERT_EQ(std::string("#~"), std::string(sound.data() + streams + 12));
    const size_t tables = metadata + Read32(sound, streams + 4);
    // One bit for each table present, bit 0 being the module table.
    const uint64_t valid = Read32(sound, tables + 8) | uint64_t(Read32(sound, tables + 12)) << 32;
    ASSERT_EQ(1u, valid & 1);
    ASSERT_EQ(0, sound[tables + 6] & 0x41) << "two-byte string indices, no extra data";
    // After 24 fixed bytes comes one 32-bit row count for each table present, and then the rows.
    // With ten tables the module's row would lie at tables + 64.
    const size_t moduleRow = tables + 24 + 4 * size_t(__builtin_popcountll(valid));
    // The first count is the module table's, so the second starts four bytes later.
    const size_t firstTypeRefRows = tables + 24 + 4;

    // Each case overwrites one field of the sound file. Offsets and sizes near 4 GiB catch sums
    // that wrap: 0xFFFFFFF0 + 24 is 8 in 32 bits and would look like a place inside the file. A
    // directory count of 14 leaves entries 0 to 13, one short of the runtime header's.
    const struct
    {
        const char* name;
        size_t at;
        uint32_t value;
        size_t width;
        // Null here means that any refusal will do, not that the file passes.
        const char* fault;
    } cases[] = {
        {"DOS signature", 0, 'Z', 1, "no DOS header"},
        {"PE offset near 4 GiB", 0x3C, 0xFFFFFFF0u, 4, "the PE header lies outside the file"},
        {"PE offset at the end", 0x3C, uint32_t(sound.size() - 2), 4, "the PE header lies outside the file"},
        {"PE signature", pe, 0, 4, "the PE header lies outside the file"},
        {"optional header size", pe + 20, 0xFFFF, 2, "the optional header lies outside the file"},
        {"optional header kind", optional, 0x107, 2, "the optional header is of no known kind"},
        {"directory count", optional + 92, 14, 4, "the optional header has no runtime header entry"},
        {"section count", pe + 6, 0xFFFF, 2, "the section table lies outside the file"},
        {"section bytes offset", sections + 20, 0xFFFFFFF0u, 4, "a section's bytes lie outside the file"},
        {"section bytes size", sections + 16, 0xFFFFFFF0u, 4, "a section's bytes lie outside the file"},
        {"runtime header address", runtimeDirectory, 0, 4, "the runtime header lies in no section"},
        {"runtime header size", runtimeDirectory + 4, 8, 4, "the runtime header lies in no section"},
        {"metadata size", header + 12, 0xFFFFFFF0u, 4, "the metadata lies in no section"},
        {"metadata signature", metadata, 0, 4, "the metadata lies in no section"},
        {"version length", metadata + 12, 0xFFFFFFF0u, 4, "the metadata root is cut short"},
        // The headers past the stored ones are whatever bytes follow: refused, for one reason or another.
        {"stream count", streams + 2, 0xFFFF, 2, nullptr},
        {"stream offset", streams + 4, 0xFFFFFFF0u, 4, "a metadata stream lies outside the metadata"},
        {"stream size", streams + 8, 0xFFFFFFF0u, 4, "a metadata stream lies outside the metadata"},
        {"tables of no known kind", tables + 12, 0x80000000u, 4, "the metadata names tables of no known kind"},
        {"row count", firstTypeRefRows, 0x7FFFFFFFu, 4, "the metadata tables are cut short"},
        {"string index", moduleRow + 2, 0xFFFF, 2, "a metadata row names a string outside the string heap"},
        {"GUID index", moduleRow + 4, 0xFFFF, 2, "a metadata row names a GUID outside the GUID heap"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so that no earlier change can cause the refusal.
        std::string lying = sound;
        StoreLittle(lying, c.at, c.value, c.width);
        const char* fault = FaultOf(lying);
        ASSERT_NE(nullptr, fault);
        if (c.fault != nullptr)
        {
            EXPECT_STREQ(c.fault, fault);
        }
    }
    // The last section's bytes reach the end of the file: any cut leaves a header or a section outside.
    for (size_t length = 0; length < sound.size(); length += 97)
        EXPECT_NE(nullptr, FaultOf(sound.substr(0, length))) << length;
    // The loop moves in steps of 97 and can miss the smallest cut, a single byte, so that one is
    // tested by itself.
    EXPECT_NE(nullptr, FaultOf(sound.substr(0, sound.size() - 1)));
}

// Where a method's row and body are in the exception fixture (small heaps and tables, so every index
// of a row is two bytes).
struct MethodBody
{
    size_t row;    // its MethodDef row
    size_t header; // its body's first byte
    // File offset of the first instruction, 12 bytes past a fat header or 1 past a tiny one.
    size_t code;
    uint32_t codeSize;
};

// Goes from the PE header through the sections to the metadata tables, steps over the tables
// stored before MethodDef, then reads each method row. The bytes must be a sound image, since
// offsets are followed without bounds checks. Bodies come back in row order.
std::vector<MethodBody> MethodBodiesOf(const std::string& bytes)
{
    const size_t pe = Read32(bytes, 0x3C);
    const size_t optional = pe + 24;
    const size_t sections = optional + (Read32(bytes, pe + 20) & 0xFFFF);
    const uint32_t sectionCount = Read32(bytes, pe + 6) & 0xFFFF;
    // Turns a virtual address into a file offset, or 0 when no section holds it.
    auto fileOffset = [&](uint32_t address) -> size_t
    {
        for (uint32_t i = 0; i < sectionCount; ++i)
        {
            const size_t section = sections + 40 * i;
            const uint32_t virtualAddress = Read32(bytes, section + 12);
            // Comparing the distance from the section's start, not an end address, avoids a sum
            // that could wrap.
            if (address >= virtualAddress && address - virtualAddress < Read32(bytes, section + 16))
                return Read32(bytes, section + 20) + (address - virtualAddress);
        }
        return 0;
    };
    // Read from the inside out: directory entry 14 gives the runtime header's address, and the
    // field at 8 in that header gives the metadata's address.
    const size_t metadata = fileOffset(Read32(bytes, fileOffset(Read32(bytes, optional + 96 + 8 * 14)) + 8));
    const size_t streams = metadata + 16 + Read32(bytes, metadata + 12);
    const size_t tables = metadata + Read32(bytes, streams + 4);
    // Stricter than the string index test in the case above, because GUID and blob indices also
    // count in the row sizes used below.
    EXPECT_EQ(0, bytes[tables + 6]) << "two-byte heap indices";
    const uint64_t valid = Read32(bytes, tables + 8) | uint64_t(Read32(bytes, tables + 12)) << 32;
    size_t at = tables + 24 + 4 * size_t(__builtin_popcountll(valid));
    // Module, TypeRef, TypeDef, FieldPtr, Field and MethodPtr rows come first.
    const size_t rowSizes[] = {10, 6, 14, 2, 6, 2};
    // Seven counts but six row sizes: the seventh table is MethodDef, whose rows are read and not
    // stepped over.
    size_t rows[7] = {};
    // Counts are stored for present tables alone, so counted moves on only when a table's bit is
    // set. With bits 0, 1, 2, 4 and 6 set, table 4 has the fourth count, at tables + 24 + 12.
    for (size_t table = 0, counted = 0; table < 7; ++table)
        rows[table] = (valid >> table & 1) ? Read32(bytes, tables + 24 + 4 * counted++) : 0;
    for (size_t table = 0; table < 6; ++table)
    {
        // A coded index spends up to five of its 16 bits on naming the table, which leaves 11 bits
        // for the row, or 0x800 values.
        EXPECT_LT(rows[table], 0x800u) << "two-byte table and coded indices";
        at += rowSizes[table] * rows[table];
    }
    std::vector<MethodBody> bodies;
    // The step of 14 bytes stands in the loop header, so methods skipped below still move on to
    // the next row.
    for (size_t row = 0; row < rows[6]; ++row, at += 14)
    {
        const uint32_t address = Read32(bytes, at);
        // Abstract and external methods have no body, so an index into the result is not a method
        // row number.
        if (address == 0)
            continue;
        MethodBody body{at, fileOffset(address), 0, 0};
        // The cast matters where char is signed: a first byte of 0x80 or more would turn negative
        // and spoil the shift below.
        const uint8_t first = uint8_t(bytes[body.header]);
        const bool fat = (first & 3) == 3;
        body.code = body.header + (fat ? 12 : 1);
        // A tiny header keeps the code size in its upper six bits: 0x2E is 11 << 2 | 2, so 11
        // bytes. A fat one has a 32-bit size at offset 4.
        body.codeSize = fat ? Read32(bytes, body.header + 4) : first >> 2;
        bodies.push_back(body);
    }
    return bodies;
}

// Eleven bytes of code, the given ones last, nops before.
std::string Code(std::initializer_list<uint8_t> last)
{
    // Takes at most eleven bytes, as a longer list would wrap the subtraction. Two given bytes
    // follow nine nops and so start at offset 9.
    std::string code(11 - last.size(), '\0');
    for (const uint8_t byte : last)
        code += char(byte);
    return code;
}

// Damaged method bodies ended the player inside the runtime's compiler (an assertion on a token or an
// opcode, a read past the body): each is refused, and sound code of odd shapes still passes.
TEST(AssemblyImageCheck, MethodBodiesWhoseHeaderSizesClausesOpcodesBranchesOrTokensLieAreRefused)
{
    // The built assemblies, the core library and the runtime's other libraries all pass.
    TemporaryFolder folder;
    ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
    // Resolving links first makes the loop below list the folder where the core library really
    // lies, with the runtime's other libraries beside it.
    const std::filesystem::path corlib = std::filesystem::canonical(folder.PathOf("Data/Managed/mscorlib.dll"));
    std::vector<std::string> libraries = {GetExceptionFixtureAssemblyPath(), GetScriptingFixtureAssemblyPath(),
                                          GetPlayerScriptsFixtureAssemblyPath(), GetCallSweepFixtureAssemblyPath(),
                                          folder.PathOf("Data/Managed/TavloEngine.dll")};
    for (const auto& entry : std::filesystem::directory_iterator(corlib.parent_path()))
    {
        if (entry.path().extension() == ".dll")
            libraries.push_back(entry.path().string());
    }
    // Five paths are named above, so this demands at least two more from the folder and keeps an
    // empty listing from passing unnoticed.
    ASSERT_GT(libraries.size(), 6u);
    for (const std::string& path : libraries)
    {
        const std::string library = TemporaryFolder::ReadFile(path);
        ASSERT_GT(library.size(), 1024u) << path;
        EXPECT_EQ(nullptr, FaultOf(library)) << path;
    }

    const std::string sound = TemporaryFolder::ReadFile(GetExceptionFixtureAssemblyPath());
    const std::vector<MethodBody> bodies = MethodBodiesOf(sound);
    // The fixture's thrower with a catch (fat, one small clause section) and a tiny one of 11 bytes.
    ASSERT_EQ(3u, bodies.size());
    const MethodBody& fat = bodies[0];
    const MethodBody& tiny = bodies[2];
    ASSERT_EQ(0x1B, sound[fat.header]) << "fat, more sections, initialised locals";
    ASSERT_EQ(0x28, sound[fat.code + 2]) << "a call at 2, its token from 3";
    ASSERT_EQ(11u, tiny.codeSize);
    // Extra sections start at the next multiple of four after the code: code ending at 0x2D1 puts
    // them at 0x2D4.
    const size_t clauses = (fat.code + fat.codeSize + 3) & ~size_t(3);
    ASSERT_EQ(1, sound[clauses]) << "a small section of exception clauses";
    // A 4-byte section header and one 12-byte clause. Counted from the section's start, the clause
    // has its kind at 4, protected range start at 6, handler start at 9, handler length at 11 and
    // class token at 12.
    ASSERT_EQ(16, sound[clauses + 1]) << "one clause";
    ASSERT_EQ(0, Read32(sound, clauses + 4) & 0xFFFF) << "a catch";

    // A tiny body of no code where the thrower's code starts (its first byte, ldarg.0, reads as one).
    std::string inside(4, '\0');
    // A method row starts with its body's address, and 12 is the length of the fat header, so the
    // new address is that of the thrower's first instruction. Read as a header, 0x02 is tiny with
    // a size of 0x02 >> 2 = 0.
    StoreLittle(inside, 0, Read32(sound, fat.row) + 12, 4);
    ASSERT_EQ(0x02, sound[fat.code]);

    const char* const kHeader = "a method body's header is of no known kind";
    const char* const kCut = "a method body's code ends inside an instruction";
    const char* const kOpcode = "a method body's code holds an opcode of no known kind";
    const char* const kBranch = "a method body's code branches outside its instructions";
    const char* const kToken = "a method body's code names a token that is not there";
    const char* const kRange = "a method body's exception clause covers no whole instructions of its code";
    // Branch distances count from the next instruction. In the sound switch case the 9-byte switch
    // with distance 0 goes to offset 9, where a 2-byte branch of 0xF5, or -11, goes from 11 back
    // to 0. A distance of 0 in the last instruction would reach 11, where no instruction starts.
    const struct
    {
        const char* name;
        size_t at;
        // Values that contain a zero byte need an explicit length, because a plain literal would
        // end at the first zero.
        std::string bytes;
        const char* fault; // null: still sound
    } cases[] = {
        {"body outside every section", fat.row, std::string("\0\xFF\xFF\xFF", 4), "a method body lies in no section"},
        {"a body inside another", bodies[1].row, inside, "the method bodies overlap"},
        {"header of format 0", fat.header, "\x18", kHeader},
        {"header of format 1", fat.header, "\x19", kHeader},
        {"fat header of size 0", fat.header + 1, std::string("\0", 1), kHeader},
        {"fat header of size 15", fat.header + 1, "\xF0", kHeader},
        {"code size near 4 GiB", fat.header + 4, "\xF0\xFF\xFF\xFF", "a method body's code lies outside its section"},
        {"locals of no row", fat.header + 8, "\xFF\xFF\xFF\x11",
         "a method body's locals name a token that is not there"},
        {"locals of a type", fat.header + 8, std::string("\x01\0\0\x02", 4),
         "a method body's locals name a token that is not there"},
        {"call token into an operand", fat.code + 3, "\xFF\xFF\xFF\x06", kToken},
        {"clause of no known kind", clauses + 4, "\x08", "a method body's exception clause is of no known kind"},
        {"clause section of no length", clauses + 1, std::string("\0", 1),
         "a method body's exception clauses lie outside its section"},
        {"protected range past the code", clauses + 6, std::string(1, char(fat.codeSize)), kRange},
        {"protected range from inside the call", clauses + 6, "\x03", kRange},
        {"handler past the code", clauses + 11, "\xFF", kRange},
        {"catch of a type that is not there", clauses + 12, "\xFF\xFF\xFF\x01",
         "a method body's exception clause names a token that is not there"},
        // Code of eleven bytes in the tiny body.
        {"a string, a call and a return", tiny.code, Code({0x72, 1, 0, 0, 0x70, 0x28, 2, 0, 0, 6, 0x2A}), nullptr},
        {"a switch to its end, a branch back to the start", tiny.code, Code({0x45, 1, 0, 0, 0, 0, 0, 0, 0, 0x2B, 0xF5}),
         nullptr},
        {"two-byte opcodes with operands", tiny.code, Code({0xFE, 0x0C, 0, 0, 0xFE, 0x15, 1, 0, 0, 2, 0x2A}), nullptr},
        {"four-byte operand past the code", tiny.code, Code({0x20, 0, 0}), kCut},
        {"two-byte opcode cut", tiny.code, Code({0xFE}), kCut},
        {"switch count past the code", tiny.code, Code({0x45, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0x2A}), kCut},
        {"unused opcode", tiny.code, Code({0xA6, 0x2A}), kOpcode},
        {"the runtime's own prefix", tiny.code, Code({0xF0, 0x2A}), kOpcode},
        {"unused two-byte opcode", tiny.code, Code({0xFE, 0x1F, 0x2A}), kOpcode},
        {"branch past the code", tiny.code, Code({0x2B, 0x7F, 0x2A}), kBranch},
        {"branch before the code", tiny.code, Code({0x2B, 0x80, 0x2A}), kBranch},
        {"branch to the code's end", tiny.code, Code({0x2B, 0x00}), kBranch},
        {"long branch far past", tiny.code, Code({0x38, 0xF0, 0xFF, 0xFF, 0x7F, 0x2A}), kBranch},
        {"branch into an operand", tiny.code, Code({0x2B, 0x01, 0x20, 0, 0, 0, 0, 0, 0, 0, 0x2A}), kBranch},
        {"switch target into itself", tiny.code, Code({0x45, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x2A}), kBranch},
        {"call of a method row that is not there", tiny.code, Code({0x28, 0xFF, 0xFF, 0xFF, 6, 0x2A}), kToken},
        {"call of row 0", tiny.code, Code({0x28, 0, 0, 0, 6, 0x2A}), kToken},
        {"call of the module", tiny.code, Code({0x28, 1, 0, 0, 0, 0x2A}), kToken},
        {"call of a string", tiny.code, Code({0x28, 1, 0, 0, 0x70, 0x2A}), kToken},
        {"call of a table of no known kind", tiny.code, Code({0x28, 1, 0, 0, 0x3F, 0x2A}), kToken},
        {"field load of a method", tiny.code, Code({0x7B, 2, 0, 0, 6, 0x2A}), kToken},
        {"string past its heap", tiny.code, Code({0x72, 0xF0, 0xFF, 0, 0x70, 0x2A}), kToken},
        {"string load of a type", tiny.code, Code({0x72, 1, 0, 0, 2, 0x2A}), kToken},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string lying = sound;
        // Replaces as many bytes as it puts in, so the file keeps its length and the offsets found
        // above stay right.
        lying.replace(c.at, c.bytes.size(), c.bytes);
        const char* fault = FaultOf(lying);
        // Two null pointers compare equal here and a null never equals a text, so one check serves
        // both the sound and the refused cases.
        EXPECT_STREQ(c.fault, fault);
    }
}
} // namespace
