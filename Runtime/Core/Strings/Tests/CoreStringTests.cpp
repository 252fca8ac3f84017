/*
 * Follows core::string through its three storage states: text embedded in the object, text in an
 * owned block, and borrowed external text. Most tests push one object through a chain of edits, so
 * each expectation depends on the statements before it. Where behaviour should match the standard,
 * a std::string built from the same input is the reference. The stream tests write with a
 * ByteVectorWriter and hand its bytes to a ByteVectorReader, and both sides have to align at the
 * same points.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Core/Strings/CoreString.h"

namespace
{
TEST(CoreString, ShortTextsStayEmbeddedAndLongerOnesGetAnExactBlock)
{
    // Fifteen characters are the most that stay embedded; the sixteenth forces a block. assign
    // sizes that block to the text, hence 16 and not a doubled capacity.
    core::string s;
    s.assign("123456789012345");
    EXPECT_TRUE(s.is_embedded());
    EXPECT_EQ(15u, s.capacity());
    EXPECT_STREQ("123456789012345", s.c_str());

    s.assign("1234567890123456");
    EXPECT_TRUE(s.owns_data());
    EXPECT_EQ(16u, s.capacity());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.c_str()) % 16);
    EXPECT_STREQ("1234567890123456", s.c_str());

    // Back to a short text: it fits the block, which is kept.
    s.assign("abc");
    EXPECT_TRUE(s.owns_data());
    EXPECT_STREQ("abc", s.c_str());
    // assign alone keeps the block for a short text; shrink_to_fit is what moves it back into the
    // object.
    s.shrink_to_fit();
    EXPECT_TRUE(s.is_embedded());
    EXPECT_STREQ("abc", s.c_str());
}

TEST(CoreString, GrowthDoublesTheCapacityInEffect)
{
    // The embedded capacity of 15 is full, so one more character doubles it to 30, where assigning
    // the same 16 characters would give exactly 16.
    core::string s("123456789012345");
    s.push_back('x');
    EXPECT_TRUE(s.owns_data());
    EXPECT_EQ(30u, s.capacity());
    EXPECT_EQ("123456789012345x", s);

    std::string reference = s.c_str();
    for (int i = 0; i < 1000; ++i)
    {
        s += char('a' + i % 26);
        reference += char('a' + i % 26);
        ASSERT_GE(s.capacity(), s.size());
    }
    EXPECT_EQ(reference, s.c_str());
    EXPECT_EQ(reference.size(), s.size());
}

TEST(CoreString, SelfAppendAndSelfInsertDoubleTheText)
{
    // 5 doubles to 10 and stays embedded, 15 doubles to 30 and leaves the embedded buffer, and 40
    // and 2500 start in a block that has to grow.
    for (size_t length : {5u, 15u, 40u, 2500u})
    {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += char('a' + i % 26);
        core::string s(text.c_str());
        // The source is the string's own buffer, which growth may replace, so the old characters
        // have to be read before they are given up.
        s.append(s);
        EXPECT_EQ(text + text, s.c_str()) << length;

        core::string t(text.c_str());
        // The source is also the tail that moves right to make room. For "abcde", inserting "bcde"
        // at 1 has to give "abcdebcde".
        t.insert(1, t.c_str() + 1, length - 1);
        EXPECT_EQ(text.substr(0, 1) + text.substr(1) + text.substr(1), t.c_str()) << length;

        // Assigning part of the string's own text keeps that part.
        core::string u(text.c_str());
        u.assign(u.c_str() + 2, length - 2);
        EXPECT_EQ(text.substr(2), u.c_str()) << length;
    }
}

TEST(CoreString, BorrowedTextIsSharedUntilModified)
{
    // Static storage, because a borrowing string keeps only the pointer and the text has to
    // outlive it.
    static const char kText[] = "constant text that is long enough";
    core::string a;
    a.assign_external(kText);
    EXPECT_TRUE(a.is_external());
    // Compares addresses, not characters: borrowing must not copy.
    EXPECT_EQ(kText, a.c_str());

    core::string b;
    b = a;
    EXPECT_TRUE(b.is_external());
    EXPECT_EQ(kText, b.c_str());

    // The write happens after operator[] has returned its reference, so the private copy has to be
    // made inside the operator, or the constant itself would be written.
    b[0] = 'C';
    EXPECT_FALSE(b.is_external());
    EXPECT_EQ('C', b[0]);
    EXPECT_STREQ("Constant text that is long enough", b.c_str());
    EXPECT_STREQ("constant text that is long enough", kText);
    EXPECT_EQ(kText, a.c_str());

    // An unterminated borrowed text turns into a terminated copy when appended to.
    static const char kPart[] = {'a', 'b', 'c', 'd'};
    core::string c;
    // The length of 3 leaves 'd' out; the result has four characters, few enough to be embedded.
    c.assign_external(kPart, 3);
    c.append("!");
    EXPECT_STREQ("abc!", c.c_str());
    EXPECT_TRUE(c.is_embedded());
}

TEST(CoreString, CopiesKeepTheSourceLabelAndConcatenationIsTemporary)
{
    core::string a("some text that needs a heap block", kMemUtility);
    core::string copy(a);
    EXPECT_EQ(kMemUtility, copy.get_memory_label());
    // Construction takes the label of the source, while assignment copies only the text and leaves
    // the target with its own label.
    core::string target(kMemLog);
    target = a;
    EXPECT_EQ(kMemLog, target.get_memory_label());
    EXPECT_EQ(a, target);

    const core::string sum = "left " + a;
    EXPECT_EQ(kMemTempAlloc, sum.get_memory_label());
    EXPECT_EQ("left some text that needs a heap block", sum);
    EXPECT_EQ("ab", core::string("a") + "b");
    EXPECT_EQ("ab", core::string("a") + 'b');
}

TEST(CoreString, OrderingIsByUnsignedBytesWithPrefixesFirst)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abcd", -1}, {"abd", "abc", 1}, {"abc", "abc", 0}, {"\x80", "z", 1}, {"", "a", -1}, {"", "", 0},
    };
    for (const Case& c : cases)
    {
        // Only the sign of compare is promised, so it is reduced to -1, 0 or 1 before the check.
        const int got = core::string(c.a).compare(core::string(c.b));
        EXPECT_EQ(c.expected, got < 0 ? -1 : (got > 0 ? 1 : 0)) << c.a << " vs " << c.b;
    }
    // The map sorts with the string's own ordering. As a signed char, 0x80 would be -128 and come
    // before "z"; as a byte it is 128, above 'z' at 122.
    std::map<core::string, int> ordered;
    ordered[core::string("z")] = 1;
    ordered[core::string("\x80")] = 2;
    ordered[core::string("za")] = 3;
    std::string keys;
    for (const auto& entry : ordered)
        keys += entry.first.c_str() + std::string("|");
    EXPECT_EQ("z|za|\x80|", keys);
}

TEST(CoreString, StandardStringOperationsMatchStdString)
{
    core::string s("hello, wonderful world");
    const std::string r("hello, wonderful world");
    EXPECT_EQ(r.find("wo"), s.find("wo"));
    EXPECT_EQ(r.rfind("wo"), s.rfind("wo"));
    EXPECT_EQ(r.find_first_of(",w"), s.find_first_of(",w"));
    EXPECT_EQ(r.find_last_of("lo"), s.find_last_of("lo"));
    EXPECT_EQ(core::string::npos, s.find("absent"));
    EXPECT_EQ(r.substr(7, 9), s.substr(7, 9).c_str());
    // A start past the end gives an empty text here, where std::string would throw.
    EXPECT_EQ("", s.substr(100));

    s.erase(5, 11);
    EXPECT_EQ("hello world", s);
    s.insert(0, "oh, ");
    EXPECT_EQ("oh, hello world", s);
    s.replace(4, 5, "goodbye cruel");
    EXPECT_EQ("oh, goodbye cruel world", s);
    s.resize(3);
    EXPECT_EQ("oh,", s);
    s.resize(5, '!');
    EXPECT_EQ("oh,!!", s);
    s.erase(s.begin());
    EXPECT_EQ("h,!!", s);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ("", s.c_str());

    // A moved-from core::string is expected to be empty, which the standard does not promise for
    // std::string.
    core::string moved("a text long enough to own a block");
    core::string target(std::move(moved));
    EXPECT_EQ("a text long enough to own a block", target);
    EXPECT_TRUE(moved.empty());
    // One side is short and the other needs a block, so swap has to exchange two different kinds
    // of storage.
    core::string swapped("short");
    swapped.swap(target);
    EXPECT_EQ("short", target);
    EXPECT_EQ("a text long enough to own a block", swapped);
}
} // namespace

#include "Runtime/Core/Strings/CoreStringSerialization.h"
#include "Tests/Support/ByteStream.h"

namespace
{
TEST(CoreStringStream, RoundTripsIncludingTheEmptyText)
{
    ByteVectorWriter writer;
    const char* texts[] = {"", "short", "a text that is longer than the embedded buffer"};
    for (const char* text : texts)
    {
        WriteCoreString(writer, core::string(text));
        writer.Align4();
    }
    // A 4-byte length precedes each text, then padding to a multiple of 4: 4 + 0 = 4, 4 + 5 = 9
    // padded to 12, 4 + 46 = 50 padded to 52.
    EXPECT_EQ(4u + 12u + 52u, writer.Bytes().size());

    ByteVectorReader reader(writer.Bytes());
    for (const char* text : texts)
    {
        // Starts non-empty to show that reading replaces the old content, even with an empty text.
        core::string read("previous content");
        ASSERT_TRUE(ReadCoreString(reader, read));
        reader.Align4();
        EXPECT_EQ(text, read);
    }
    EXPECT_EQ(0u, reader.BytesLeft());
}

// Fault: the stored length was trusted, so a negative or oversized one read past the stream.
TEST(CoreStringStream, CorruptLengthsFailTheRead)
{
    // Four bytes follow the length, so 5 is the smallest value that is too large. The lowest
    // 32-bit value is written as a subtraction because its magnitude does not fit an int literal.
    for (int32_t stored : {-1, -2147483647 - 1, 5, 2147483647})
    {
        ByteVectorWriter writer;
        writer.Write(stored);
        writer.WriteBytes("abcd", 4);
        ByteVectorReader reader(writer.Bytes());
        core::string read("previous content");
        EXPECT_FALSE(ReadCoreString(reader, read)) << stored;
        EXPECT_TRUE(read.empty());
    }
    ByteVectorWriter writer;
    // Two bytes are fewer than the length field itself takes.
    writer.WriteBytes("ab", 2);
    ByteVectorReader truncated(writer.Bytes());
    core::string read;
    EXPECT_FALSE(ReadCoreString(truncated, read));
}
} // namespace

namespace
{
TEST(CoreString, IteratorEditsOfABorrowedTextCopyItFirst)
{
    static const char kText[] = "borrowed text that is long";
    core::string s;
    s.assign_external(kText);
    // The iterator points into the constant while the edit lands in a copy, so the position has to
    // carry over as offset 8.
    s.insert(s.cbegin() + 8, '!');
    EXPECT_EQ("borrowed! text that is long", s);
    core::string t;
    t.assign_external(kText);
    t.erase(t.cbegin(), t.cbegin() + 9);
    EXPECT_EQ("text that is long", t);
    EXPECT_STREQ("borrowed text that is long", kText);
}
} // namespace
