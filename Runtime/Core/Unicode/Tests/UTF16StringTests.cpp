/*
 * Checks when UTF16String owns its text, when it only borrows it, and what its conversions leave
 * in text, length, owns and label. The functions defined here under the runtime's names work on a
 * simple MonoString, so the tests can compare pointers and units directly. Strings created through
 * them belong to a shared list, which the last test clears.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Unicode/UTF16String.h"

// Managed-string double: the length and the UTF-16 units, behind the runtime's names.
struct MonoString
{
    int32_t length;
    std::vector<UTF16> units;
};

namespace
{
// Holding pointers keeps each created string at its address when the list grows, so pointers
// already handed out stay valid.
std::vector<std::unique_ptr<MonoString>> s_CreatedStrings;

MonoString MakeManaged(const std::vector<UTF16>& units)
{
    return MonoString{int32_t(units.size()), units};
}

std::vector<UTF16> UnitsOf(const UTF16String& s)
{
    // A null text and an owned buffer of length 0 both give an empty result, so the tests check
    // text and owns separately.
    return s.text != nullptr ? std::vector<UTF16>(s.text, s.text + s.length) : std::vector<UTF16>();
}
} // namespace

int mono_string_length(MonoString* string)
{
    // There is no null check, so a null managed string must be handled before this is called.
    return string->length;
}

UTF16* scripting_string_chars(MonoString* string)
{
    // Points into the string's own storage, so a borrower is valid only while that MonoString
    // lives and keeps its units unchanged.
    return string->units.data();
}

MonoString* MonoStringNewUTF16(const UTF16* units)
{
    std::vector<UTF16> copy;
    // The length is not passed in: the text ends at the first zero unit.
    for (; *units != 0; ++units)
        copy.push_back(*units);
    s_CreatedStrings.push_back(std::make_unique<MonoString>(MakeManaged(copy)));
    return s_CreatedStrings.back().get();
}

TEST(UTF16String, EmptyAndIllFormedTexts)
{
    UTF16String empty("");
    EXPECT_EQ(nullptr, empty.text);
    EXPECT_EQ(0, empty.length);
    EXPECT_FALSE(empty.owns);
    EXPECT_EQ(nullptr, empty.GetScriptingString());

    // The cast selects the constructor, as a plain nullptr would fit the managed-string one too.
    UTF16String fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(nullptr, fromNull.text);
    EXPECT_FALSE(fromNull.owns);

    // An ill-formed text keeps its buffer but holds nothing.
    UTF16String illFormed("ok\xC0\xAF");
    EXPECT_EQ(0, illFormed.length);
    EXPECT_TRUE(illFormed.owns);
    EXPECT_EQ(nullptr, illFormed.GetScriptingString());
}

TEST(UTF16String, ConvertsCopiesAndReplacesOwnedText)
{
    UTF16String text("h\xC3\xA9\xF0\x9F\x98\x80!", kMemTest);
    EXPECT_TRUE(text.owns);
    EXPECT_EQ(kMemTest, text.label);
    EXPECT_TRUE(UnitsOf(text) == std::vector<UTF16>({'h', 0xE9, 0xFFFD, '!'}));

    UTF16String copy(text, kMemString);
    EXPECT_TRUE(copy.owns);
    // Separate buffers are required because both objects own their text and would otherwise
    // release the same memory.
    EXPECT_NE(text.text, copy.text);
    EXPECT_EQ(kMemString, copy.label);
    EXPECT_TRUE(UnitsOf(copy) == UnitsOf(text));

    // The source is a temporary that is gone after this statement, so the check below relies on a
    // real copy.
    copy.CopyString(UTF16String("xyz"));
    EXPECT_TRUE(UnitsOf(copy) == std::vector<UTF16>({'x', 'y', 'z'}));
    copy = UTF16String();
    EXPECT_EQ(nullptr, copy.text);
    EXPECT_FALSE(copy.owns);

    // The allocation size is in bytes, while the length handed over below is in units.
    UTF16* units = static_cast<UTF16*>(AllocateUTF16Memory(2 * sizeof(UTF16), kMemTest));
    units[0] = 'o';
    units[1] = 'k';
    UTF16String_TakeOverPreAllocatedUTF16Bytes(&text, units, 2);
    // The same pointer shows that the buffer was adopted, not copied, so the test must not release
    // it.
    EXPECT_EQ(units, text.text);
    EXPECT_TRUE(text.owns);
    EXPECT_TRUE(UnitsOf(text) == std::vector<UTF16>({'o', 'k'}));

    UTF8ToUTF16String("\xE2\x82\xAC", text);
    EXPECT_TRUE(text.owns);
    EXPECT_EQ(kMemUTF16String, text.label);
    EXPECT_TRUE(UnitsOf(text) == std::vector<UTF16>({0x20AC}));
}

TEST(UTF16String, BorrowsManagedCharactersAndMakesManagedStrings)
{
    // Declared before its borrowers, so it is destroyed after them.
    MonoString managed = MakeManaged({'a', 0xD800, 'b'});
    UTF16String borrowed(&managed);
    EXPECT_FALSE(borrowed.owns);
    EXPECT_EQ(managed.units.data(), borrowed.text);
    EXPECT_EQ(3, borrowed.length);

    UTF16String owned(borrowed, kMemTest);
    EXPECT_TRUE(owned.owns);
    owned.BorrowString(&managed); // the owned buffer is released first
    EXPECT_FALSE(owned.owns);
    EXPECT_EQ(managed.units.data(), owned.text);

    MonoString* made = borrowed.GetScriptingString();
    ASSERT_NE(nullptr, made);
    EXPECT_NE(&managed, made);
    // The lone 0xD800 must survive unchanged, unlike in text read from UTF-8.
    EXPECT_TRUE(made->units == managed.units);

    MonoString emptyManaged = MakeManaged({});
    UTF16String fromEmpty(&emptyManaged);
    EXPECT_EQ(nullptr, fromEmpty.text);
    UTF16String fromNull(static_cast<MonoString*>(nullptr));
    EXPECT_EQ(0, fromNull.length);
    // This destroys the string that made points to, so it has to follow the last use.
    s_CreatedStrings.clear();
}
