// The hash, log-writer and event-queue calls on the real runtime: a script's hash text and parse
// are the hash's own functions, and the log writer hands the console exactly the text it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Both helpers pass a null instance, so they reach static members of Hash128. Numbers go as the
// address of a variable and a string as the MonoString pointer itself.
class UtilsBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    std::string HashText(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        const StaticCallResult result =
            CallEngineMember(m_EngineImage, "Hash128", nullptr, "Internal_Hash128ToString", {&a, &b, &c, &d});
        // An exception is recorded as a failure but does not stop the helper, so the result is
        // read either way.
        EXPECT_EQ("", result.exception);
        return MonoStringToCpp(reinterpret_cast<MonoString*>(result.value));
    }
    Hash128 Parse(MonoString* text)
    {
        return UnboxedResult<Hash128>(CallEngineMember(m_EngineImage, "Hash128", nullptr, "Parse", {text}));
    }
};

TEST_F(UtilsBindingsTest, AScriptHashPrintsAndParsesThroughTheHashFunctions)
{
    const std::string text = HashText(1, 256, 0, 0);
    // Each word prints low byte first: 256 is 0x00000100, stored as 00 01 00 00, so the second
    // group reads 00010000.
    EXPECT_EQ("01000000000100000000000000000000", text);
    EXPECT_EQ(Hash128ToString(1, 256, 0, 0), text);
    const Hash128 back = Parse(MonoStringNew(text));
    EXPECT_EQ(1u, back.hashData.u32[0]);
    EXPECT_EQ(256u, back.hashData.u32[1]);
    EXPECT_EQ(0u, back.hashData.u32[2]);
    EXPECT_EQ(0u, back.hashData.u32[3]);

    // One digit, 33 digits, letters that are no hex digits, the empty text and a bare prefix: the
    // script's parse must agree with StringToHash128 on each.
    const char* texts[] = {"f", "0123456789abcdefFEDCBA98765432107", "zz01", "", "0x"};
    for (const char* each : texts)
    {
        SCOPED_TRACE(each);
        EXPECT_EQ(StringToHash128(each), Parse(MonoStringNew(each)));
    }
    // The 33rd digit, the 7, is ignored, so the hash equals that of the first 32 digits.
    EXPECT_EQ(Hash128ToString(StringToHash128("0123456789abcdefFEDCBA9876543210")),
              Hash128ToString(Parse(MonoStringNew("0123456789abcdefFEDCBA98765432107"))));
    // The pair zz reads as a zero byte and the parse goes on, so 01 still lands in byte 1.
    EXPECT_EQ(0u, Parse(MonoStringNew("zz01")).hashData.bytes[0]);
    EXPECT_EQ(1u, Parse(MonoStringNew("zz01")).hashData.bytes[1]);
    EXPECT_FALSE(Parse(nullptr).IsValid());
}

TEST_F(UtilsBindingsTest, TheLogWriterPrintsTheTextAsItIsAndNothingForNull)
{
    LogCapture log;
    EXPECT_EQ("",
              CallEngineMember(m_EngineImage, "TavloLogWriter", nullptr, "WriteStringToTavloLog", {nullptr}).exception);
    EXPECT_EQ(0u, log.Count());
    // No line end is added, and a format sign in the text is printed, not read.
    EXPECT_EQ(
        "", CallEngineMember(m_EngineImage, "TavloLogWriter", nullptr, "WriteStringToTavloLog", {MonoStringNew("a%s")})
                .exception);
    // An assert, because the lines below index the first entry.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("a%s", log.Lines()[0].text);
    EXPECT_EQ(kLogTypeConsole, log.Lines()[0].type);

    const StaticCallResult queue =
        CallEngineMember(m_EngineImage, "TavloEventQueueSystem", nullptr, "GetGlobalEventQueue");
    EXPECT_EQ(nullptr, UnboxedResult<void*>(queue));
}
} // namespace
