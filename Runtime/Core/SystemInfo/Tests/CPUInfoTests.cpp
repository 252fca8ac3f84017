/*
 * Checks the processor flags in two ways. The first test compares the flags read at load time with
 * the kernel's own list for the machine running the tests. The second feeds made-up register
 * values to Decode, which covers combinations that this machine may not have, such as masked
 * register state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Runtime/Core/SystemInfo/CPUInfo.h"

namespace
{
// Takes the first flags line and ignores those of further processors. The set is empty when the
// file cannot be opened or has no such line.
std::set<std::string> ProcessorFlags()
{
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line))
    {
        // Only the start of the line is compared, because the kernel pads the name with tabs
        // before the colon.
        if (line.compare(0, 5, "flags") != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;)
            flags.insert(word);
        return flags;
    }
    return {};
}

// The kernel lists a flag only when the processor has it and the kernel saves the state it needs.
TEST(CPUInfo, FlagsAgreeWithTheKernel)
{
    const std::set<std::string> flags = ProcessorFlags();
    // An empty set means there is nothing to compare with, so the test is skipped rather than
    // failed.
    if (flags.empty())
        GTEST_SKIP() << "no flags line in /proc/cpuinfo";
    // The test does not call Initialize, so this also checks that the static object in CPUInfo.cpp
    // has already done so.
    ASSERT_TRUE(CPUInfo::m_Initialized);
    // Pairs the kernel's spelling with our flag; the kernel lists SSE3 as "pni".
    const struct
    {
        const char* flag;
        bool value;
    } rows[] = {
        {"sse2", CPUInfo::m_IsSSE2Supported},
        {"pni", CPUInfo::m_IsSSE3Supported},
        {"ssse3", CPUInfo::m_IsSupplementalSSE3Supported},
        {"sse4_1", CPUInfo::m_IsSSE41Supported},
        {"sse4_2", CPUInfo::m_IsSSE42Supported},
        {"avx", CPUInfo::m_IsAVXSupported},
        {"avx2", CPUInfo::m_IsAVX2Supported},
        {"avx512f", CPUInfo::m_IsAVX512Supported},
        {"f16c", CPUInfo::m_IsFP16CSupported},
        {"fma", CPUInfo::m_IsFMASupported},
    };
    // Equality checks both directions: a flag we miss fails just like one we claim wrongly.
    for (const auto& row : rows)
        EXPECT_EQ(flags.count(row.flag) == 1, row.value) << row.flag;
}

// In order: SSE3, SSSE3, FMA, SSE4.1, SSE4.2, OSXSAVE, AVX and F16C.
const uint32_t kLeaf1EcxAll =
    (1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 27) | (1u << 28) | (1u << 29);
const uint32_t kLeaf1EdxSSE2 = 1u << 26;
// AVX2 is bit 5 and the AVX-512 foundation is bit 16.
const uint32_t kLeaf7EbxAll = (1u << 5) | (1u << 16);

TEST(CPUInfo, DecodeSetsAFlagOnlyWhenTheSystemSavesItsState)
{
    struct Row
    {
        const char* what;
        uint32_t highestLeaf, leaf1Ecx;
        // 0xE7 contains both state masks, 0x6 and 0xE0. 0x7 keeps only the first, and 0x27 & 0xE0
        // is 0x20, a partial match that must not enable AVX-512.
        uint64_t xcr0;
        // sse2, sse3, ssse3, sse41, sse42, avx, avx2, avx512, f16c, fma
        CPUInfo::Features expected;
    } rows[] = {
        {"no leaves", 0, kLeaf1EcxAll, 0xE7, {}},
        {"everything saved", 7, kLeaf1EcxAll, 0xE7, {true, true, true, true, true, true, true, true, true, true}},
        // A virtual machine that masks the AVX state: FMA and F16C fault there too.
        {"YMM state not saved",
         7,
         kLeaf1EcxAll,
         0x3,
         {true, true, true, true, true, false, false, false, false, false}},
        {"no OSXSAVE",
         7,
         kLeaf1EcxAll & ~(1u << 27),
         0xE7,
         {true, true, true, true, true, false, false, false, false, false}},
        // AVX usable, AVX-512 state masked.
        {"ZMM state not saved", 7, kLeaf1EcxAll, 0x7, {true, true, true, true, true, true, true, false, true, true}},
        {"opmask state only", 7, kLeaf1EcxAll, 0x27, {true, true, true, true, true, true, true, false, true, true}},
        {"leaf 7 out of range", 6, kLeaf1EcxAll, 0xE7, {true, true, true, true, true, true, false, false, true, true}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const CPUInfo::Registers leaf0 = {row.highestLeaf, 0, 0, 0};
        const CPUInfo::Registers leaf1 = {0, 0, row.leaf1Ecx, kLeaf1EdxSSE2};
        // Leaf 7 is filled in for each row, so the row with highest leaf 6 passes only if Decode
        // ignores the contents because of the leaf number.
        const CPUInfo::Registers leaf7 = {0, kLeaf7EbxAll, 0, 0};
        const CPUInfo::Features f = CPUInfo::Decode(leaf0, leaf1, leaf7, row.xcr0);
        const CPUInfo::Features& e = row.expected;
        EXPECT_EQ(e.sse2, f.sse2);
        EXPECT_EQ(e.sse3, f.sse3);
        EXPECT_EQ(e.supplementalSSE3, f.supplementalSSE3);
        EXPECT_EQ(e.sse41, f.sse41);
        EXPECT_EQ(e.sse42, f.sse42);
        EXPECT_EQ(e.avx, f.avx);
        EXPECT_EQ(e.avx2, f.avx2);
        EXPECT_EQ(e.avx512, f.avx512);
        EXPECT_EQ(e.f16c, f.f16c);
        EXPECT_EQ(e.fma, f.fma);
    }
    // Each leaf-1 bit sets its own flag only.
    const CPUInfo::Registers leaf0 = {1, 0, 0, 0}, none = {0, 0, 0, 0};
    // With highest leaf 1 and only ECX bit 19 set, a wrong bit number for another SSE flag would
    // show up here, which the rows with all bits set cannot reveal.
    const CPUInfo::Features onlySSE41 = CPUInfo::Decode(leaf0, {0, 0, 1u << 19, 0}, none, 0);
    EXPECT_TRUE(onlySSE41.sse41);
    EXPECT_FALSE(onlySSE41.sse2 || onlySSE41.sse3 || onlySSE41.supplementalSSE3 || onlySSE41.sse42);
}
} // namespace
