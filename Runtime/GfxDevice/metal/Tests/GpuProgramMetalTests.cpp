#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Tests/Support/LogCapture.h"

namespace metal
{
namespace
{
std::vector<uint8_t> WrittenBytes(int type, const std::vector<float>& values, int offset)
{
    // Four spare bytes follow the expected range and everything starts as 0xEE, so a write before
    // the offset or past the end shows up as a changed guard byte.
    std::vector<uint8_t> out(size_t(offset) + ConstantBytes(type, int(values.size())) + 4, 0xEE);
    const size_t written = WriteToCB(out.data(), type, offset, values.data(), int(values.size()));
    EXPECT_EQ(written, ConstantBytes(type, int(values.size())));
    return out;
}

TEST(MetalConstantWrites, EachScalarTypeIsConvertedAndPackedFromTheOffsetOnly)
{
    struct Case
    {
        int type;
        std::vector<float> values;
        std::vector<uint8_t> bytes; // from the offset, little-endian
    };
    const float one = 1.0f, minus = -0.5f;
    uint8_t oneBits[4], minusBits[4];
    std::memcpy(oneBits, &one, 4);
    std::memcpy(minusBits, &minus, 4);
    // Ints and shorts are cut toward zero: 2.9 gives 2 and -2.9 gives -2. A short then keeps the
    // low 16 bits: 70000 is 0x11170, stored as 0x1170, bytes 70 11. Bools 2.5 and -1 both become
    // 1.
    const Case cases[] = {
        {kShaderParamFloat,
         {1.0f, -0.5f},
         {oneBits[0], oneBits[1], oneBits[2], oneBits[3], minusBits[0], minusBits[1], minusBits[2], minusBits[3]}},
        {kShaderParamBool, {0.0f, 2.5f, -1.0f}, {0, 1, 1}},
        {kShaderParamInt, {2.9f, -2.9f}, {2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {kShaderParamHalf, {1.0f, -2.0f}, {0x00, 0x3C, 0x00, 0xC0}},
        {kShaderParamShort, {-2.9f, 70000.0f}, {0xFE, 0xFF, 0x70, 0x11}},
        {9, {-7.5f}, {0xF9, 0xFF, 0xFF, 0xFF}}, // an unknown type stores ints
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        // Offset 3 is aligned for none of the wider types, so the values must be packed from
        // exactly there without rounding the offset up.
        const std::vector<uint8_t> out = WrittenBytes(c.type, c.values, 3);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), std::vector<uint8_t>(3, 0xEE));
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3, out.begin() + 3 + long(c.bytes.size())), c.bytes);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3 + long(c.bytes.size()), out.end()),
                  std::vector<uint8_t>(4, 0xEE));
    }
}

// Blob layout: a 4-byte offset to the source, the entry name with its NUL, then the source without
// a terminator. For "frag0" the source starts at 4 + 5 + 1 = 10. offsetShift changes only the
// stored offset, not where the bytes lie.
dynamic_array<uint8_t> Blob(const std::string& entry, const std::string& source, int offsetShift = 0)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    const uint32_t offset = uint32_t(4 + entry.size() + 1 + offsetShift);
    blob.resize_initialized(4);
    std::memcpy(blob.data(), &offset, 4);
    for (char c : entry)
        blob.push_back(uint8_t(c));
    blob.push_back(0);
    for (char c : source)
        blob.push_back(uint8_t(c));
    return blob;
}

TEST(MetalPrograms, BlobsCompileToTheirEntryFunctionOrAreMarkedWithTheReason)
{
    const std::string good = "#include <metal_stdlib>\nvertex float4 xlatMtlMain(uint v [[vertex_id]]) {}\n";
    struct Case
    {
        const char* what;
        int type;
        std::string entry;
        std::string source;
        // With the 11-letter name and no source the blob is 4 + 11 + 1 = 16 bytes long; a shift of
        // 5 stores offset 21, past its end. Such a program has no function and no stage, yet still
        // reports itself as supported.
        int offsetShift;
        bool supported;
        bool hasFunction;
        int stage;
        std::string log;
    };
    const Case cases[] = {
        {"vertex", 23, "xlatMtlMain", good, 0, true, true, 1, ""},
        {"fragment", 24, "frag0", "fragment half4 frag0(float4 p [[position]]) {}", 0, true, true, 2, ""},
        {"warning", 24, "frag0", "#warning unused variable 'x'\nfragment half4 frag0() {}", 0, true, true, 2,
         "Compilation succeeded with warnings\nunused variable 'x'\n\n#warning unused variable 'x'\n"},
        {"error", 23, "xlatMtlMain", "#error use of undeclared identifier 'p'\n", 0, false, false, 1,
         "Compilation failed\nuse of undeclared identifier 'p'\n\n#error use of undeclared identifier 'p'\n"},
        {"missing entry", 23, "main0", good, 0, false, false, 1, "Metal: Failed to get shader entry point 'main0'\n"},
        {"source offset past the blob", 23, "xlatMtlMain", "", 5, true, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StandInMetal gpu;
        LogCapture log;
        GpuProgramMetal* program = CreateMetalShaderLumivex(gpu, c.type, Blob(c.entry, c.source, c.offsetShift));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->IsSupported(), c.supported);
        EXPECT_EQ(program->GetFunction() != nullptr, c.hasFunction);
        if (c.hasFunction)
        {
            EXPECT_EQ(gpu.FunctionName(program->GetFunction()), c.entry);
        }
        EXPECT_EQ(program->GetStage(), c.stage);
        // Without a stage nothing was compiled, so m_StageKind is compared only for the other
        // rows.
        if (c.stage != 0)
        {
            EXPECT_EQ(program->m_StageKind, c.stage);
        }
        EXPECT_EQ(program->m_Version, 2);
        if (c.log.empty())
        {
            EXPECT_EQ(log.Text(), "");
        }
        else
        {
            EXPECT_NE(log.Text().find(c.log), std::string::npos) << log.Text();
        }
        // Only the function outlives creation, and only as long as the program.
        EXPECT_EQ(gpu.LiveLibraries(), 0);
        TAVLO_DELETE(program, kMemGfxDevice);
        EXPECT_EQ(gpu.LiveFunctions(), 0);
    }
}

// With the developers' dump switch on, each program made from a blob says its address and
// lists its source before it compiles; off (as shipped), nothing is said.
TEST(MetalPrograms, TheDumpSwitchListsEachBlobsProgramAndSource)
{
    const std::string source = "vertex float4 vs_main(uint v [[vertex_id]]) {}\n// second line";
    for (const bool dump : {false, true})
    {
        SCOPED_TRACE(dump ? "on" : "off");
        StandInMetal gpu;
        LogCapture log;
        g_MetalDumpShaders = dump;
        GpuProgramMetal* program = CreateMetalShaderLumivex(gpu, 23, Blob("vs_main", source, 0));
        // The switch is global, so it is turned off before the first assertion; an early return
        // from a failed one would otherwise leave dumping on for later tests.
        g_MetalDumpShaders = false;
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        char address[64];
        snprintf(address, sizeof(address), "CreateFromLumivexSource %p\n", static_cast<const void*>(program));
        // The whole log is compared. The source has no final newline, but its last line is listed
        // with one.
        EXPECT_EQ(log.Text(), dump ? std::string(address) + "vertex float4 vs_main(uint v [[vertex_id]]) {}\n"
                                                            "// second line\n"
                                   : std::string());
        TAVLO_DELETE(program, kMemGfxDevice);
    }
}

TEST(MetalPrograms, AnEntryNameWithoutItsEndIsNotReadPastTheSourceOffset)
{
    StandInMetal gpu;
    dynamic_array<uint8_t> blob = Blob("xlatMtlMain", "vertex float4 xlatMtlMain() {}");
    // Offset 8 cuts the name after "xlat", before its NUL.
    const uint32_t offset = 8;
    std::memcpy(blob.data(), &offset, 4);
    LogCapture log;
    GpuProgramMetal* program = CreateMetalShaderLumivex(gpu, 23, blob);
    // Unlike an offset past the blob, a name that does not end before the source makes the program
    // unsupported.
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(program->GetFunction(), nullptr);
    EXPECT_EQ(gpu.LiveLibraries(), 0);
    TAVLO_DELETE(program, kMemGfxDevice);
}
} // namespace
} // namespace metal
