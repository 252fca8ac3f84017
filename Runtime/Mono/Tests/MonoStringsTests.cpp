#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
template<typename Function>
Function Runtime(const char* name)
{
    return reinterpret_cast<Function>(GetMonoFunctionAddress(name));
}

// Each test runs in its own process, so each starts the runtime once.
class MonoStringsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallManagedRuntime(m_Folder.PathOf("Data"), true));
        LogCapture quiet;
        ASSERT_TRUE(StartManagedRuntime(m_Folder.PathOf("Data")));
    }
    // The runtime's own conversion, the peer of the fast path.
    static std::string RuntimeUtf8(MonoString* string)
    {
        char* text = Runtime<char* (*)(MonoString*)>("mono_string_to_utf8")(string);
        std::string result(text);
        Runtime<void (*)(void*)>("g_free")(text);
        return result;
    }

    TemporaryFolder m_Folder;
};

TEST_F(MonoStringsTest, AsciiAtTheFastPathLimitAndBeyondGivesTheRuntimesBytes)
{
    for (int units : {1, 8, 255, 256, 257, 1000})
    {
        std::string text;
        for (int i = 0; i < units; ++i)
            text += static_cast<char>(' ' + i % 95);
        MonoString* string = MonoStringNew(text);
        ASSERT_EQ(MonoStringLength(string), units);
        EXPECT_EQ(MonoStringToCpp(string), RuntimeUtf8(string)) << units;
        EXPECT_EQ(MonoStringToCpp(string), text) << units;
    }
}

TEST_F(MonoStringsTest, AnEmbeddedNulEndsTheTextOnEveryPath)
{
    // An embedded NUL was kept by the fast path (up to 256 units) and cut by the runtime's
    // conversion from 257 units on, so one string converted two ways depending on its length.
    for (int units : {3, 40, 256, 257, 1000})
    {
        for (uint16_t last : {uint16_t('z'), uint16_t(0x00E9)}) // ASCII, and one that leaves the fast path
        {
            SCOPED_TRACE(testing::Message() << units << " units, last " << last);
            std::vector<uint16_t> text(size_t(units), uint16_t('x'));
            text[0] = 'a';
            text.back() = last;
            text.push_back(0);
            MonoString* string = MonoStringNewUTF16(text.data());
            ASSERT_EQ(units, MonoStringLength(string));
            scripting_string_chars(string)[1] = 0; // the runtime's creation would stop at a NUL
            EXPECT_EQ("a", MonoStringToCpp(string));
            EXPECT_EQ(RuntimeUtf8(string), MonoStringToCpp(string));
        }
    }
}

TEST_F(MonoStringsTest, NonAsciiUnitLeavesTheFastPath)
{
    const uint16_t units[] = {'a', 'b', 'c', 0x00E9, 0};
    MonoString* string = MonoStringNewUTF16(units);
    EXPECT_EQ(MonoStringLength(string), 4);
    EXPECT_EQ(MonoStringToCpp(string), "abc\xC3\xA9");
}

TEST_F(MonoStringsTest, RandomUtf16WithSurrogatesRoundTrips)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<uint16_t> units;
        const int count = static_cast<int>(random() % 300);
        for (int i = 0; i < count; ++i)
        {
            const uint32_t kind = random() % 4;
            if (kind == 0)
                units.push_back(static_cast<uint16_t>(0x20 + random() % 0x5F));
            else if (kind == 1)
                units.push_back(static_cast<uint16_t>(0x80 + random() % 0xD780)); // below the surrogates
            else if (kind == 2)
                units.push_back(static_cast<uint16_t>(0xE000 + random() % 0x1FFE));
            else
            {
                units.push_back(static_cast<uint16_t>(0xD800 + random() % 0x400));
                units.push_back(static_cast<uint16_t>(0xDC00 + random() % 0x400));
            }
        }
        units.push_back(0);
        MonoString* string = MonoStringNewUTF16(units.data());
        const std::string utf8 = MonoStringToCpp(string);
        EXPECT_EQ(utf8, RuntimeUtf8(string));
        MonoString* back = MonoStringNewLength(utf8.data(), static_cast<int>(utf8.size()));
        ASSERT_EQ(MonoStringLength(back), static_cast<int>(units.size() - 1));
        EXPECT_EQ(memcmp(scripting_string_chars(back), units.data(), (units.size() - 1) * 2), 0) << round;
    }
}

TEST_F(MonoStringsTest, NullEmptyCheckedAndClear)
{
    EXPECT_EQ(MonoStringToCpp(nullptr), "");
    EXPECT_EQ(MonoStringToCpp(MonoStringNew("")), "");
    EXPECT_EQ(MonoStringToCppChecked(nullptr), "");
    EXPECT_EQ(MonoStringToCppChecked(reinterpret_cast<MonoObject*>(MonoStringNew("text"))), "text");

    int32_t value = 7;
    MonoObject* boxed = Runtime<MonoObject* (*)(MonoDomain*, MonoClass*, void*)>("mono_value_box")(
        Runtime<MonoDomain* (*)()>("mono_domain_get")(), Runtime<MonoClass* (*)()>("mono_get_int32_class")(), &value);
    EXPECT_EQ(MonoStringToCppChecked(boxed), "");

    ICallString argument(nullptr);
    EXPECT_TRUE(argument.IsNull());
    EXPECT_EQ(argument.ToUTF8(), "");
    MonoString* cleared = argument.Clear();
    ASSERT_NE(cleared, nullptr);
    EXPECT_FALSE(argument.IsNull());
    EXPECT_EQ(argument.Length(), 0);
}

TEST_F(MonoStringsTest, FormatIsCutAt5119Bytes)
{
    const std::string longText(6000, 'x');
    MonoString* string = MonoStringFormat("%s", longText.c_str());
    EXPECT_EQ(MonoStringLength(string), 5119);
}

TEST(Utf16Narrowing, StopsAtTheFirstUnitOutsideAscii)
{
    const uint16_t units[] = {'a', 'b', 0x0100};
    char out[3] = {'-', '-', '-'};
    EXPECT_FALSE(FastTestAndConvertUtf16ToAscii(out, units, 3));
    EXPECT_EQ(std::string(out, 3), "ab-");
    EXPECT_FALSE(IsUtf16InAsciiRange(units, 3));
    EXPECT_TRUE(IsUtf16InAsciiRange(units, 2));
    EXPECT_TRUE(IsUtf16InAsciiRange(units, 0));
    fastUtf16ToAscii(out, units, 3);
    EXPECT_EQ(std::string(out, 3), std::string("ab\0", 3));
}
} // namespace
