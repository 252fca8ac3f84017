// The header check that stands before the managed runtime's image loader: a sound assembly passes,
// and each stored offset, size or count made to lie (or the file cut short) is refused with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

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
    const size_t optional = pe + 24;
    const size_t optionalSize = Read32(sound, pe + 20) & 0xFFFF;
    ASSERT_EQ(0x10Bu, Read32(sound, optional) & 0xFFFF);
    const size_t sections = optional + optionalSize;
    const size_t runtimeDirectory = optional + 96 + 8 * 14;
    // The runtime header lies in the first section that holds its address.
    const uint32_t runtimeAddress = Read32(sound, runtimeDirectory);
    const uint32_t firstAddress = Read32(sound, sections + 12);
    const size_t header = Read32(sound, sections + 20) + (runtimeAddress - firstAddress);
    const size_t metadata = Read32(sound, sections + 20) + (Read32(sound, header + 8) - firstAddress);
    ASSERT_EQ(0x424A5342u, Read32(sound, metadata));
    const size_t streams = metadata + 16 + Read32(sound, metadata + 12);
    // The tables stream ("#~", the first) and the module's row: its generation, then its name.
    ASSERT_EQ(std::string("#~"), std::string(sound.data() + streams + 12));
    const size_t tables = metadata + Read32(sound, streams + 4);
    const uint64_t valid = Read32(sound, tables + 8) | uint64_t(Read32(sound, tables + 12)) << 32;
    ASSERT_EQ(1u, valid & 1);
    ASSERT_EQ(0, sound[tables + 6] & 0x41) << "two-byte string indices, no extra data";
    const size_t moduleRow = tables + 24 + 4 * size_t(__builtin_popcountll(valid));
    const size_t firstTypeRefRows = tables + 24 + 4;

    const struct
    {
        const char* name;
        size_t at;
        uint32_t value;
        size_t width;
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
    EXPECT_NE(nullptr, FaultOf(sound.substr(0, sound.size() - 1)));
}
} // namespace
