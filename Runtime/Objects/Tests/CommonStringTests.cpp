/*
 * Checks a fixed buffer of common strings, the table that finds texts in it, the reference-counted
 * ConstantString built on top, and a growable byte buffer. A text found in the table is
 * represented by its address in the fixed buffer and needs no counting, while other texts live in
 * a shared heap block with a count. Several tests therefore compare addresses and not just
 * contents. The threaded tests use a latch so that all workers start together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/GrowableBuffer.h"

namespace Tavlo::CommonString
{
namespace
{
TEST(CommonStrings, EveryStringSitsAtItsFixedOffset)
{
    struct Entry
    {
        const char* pointer;
        const char* text;
    };
    // The macro list is expanded once more here, pairing each literal's pointer with its text, so
    // a string added to the list is checked without touching this test.
    const Entry entries[] = {
#define TEST_COMMON_STRING_ENTRY(name, text) {gLiteral_##name, text},
        TAVLO_COMMON_STRINGS(TEST_COMMON_STRING_ENTRY)
#undef TEST_COMMON_STRING_ENTRY
    };
    ASSERT_EQ(100u, sizeof(entries) / sizeof(entries[0]));
    size_t offset = 0;
    for (const Entry& entry : entries)
    {
        EXPECT_EQ(offset, size_t(entry.pointer - gStringBuffer)) << entry.text;
        EXPECT_STREQ(entry.text, entry.pointer);
        // Strings are packed with just their terminator between them, so one of length 3 moves the
        // next offset by 4.
        offset += strlen(entry.text) + 1;
    }
    // Spot checks against offsets stored in type trees.
    EXPECT_EQ(427, gLiteral_m_Name - gStringBuffer);
    EXPECT_EQ(718, gLiteral_PPtr_Transform - gStringBuffer);
    EXPECT_EQ(231, gLiteral_long_long - gStringBuffer);
    EXPECT_EQ(1042, gLiteral_Gradient - gStringBuffer);
    // The empty string comes last: "Gradient" starts at 1042 and takes 8 characters plus a
    // terminator, which leads to 1051. Its own terminator brings the total to 1052.
    EXPECT_EQ(1051, gLiteralEmpty - gStringBuffer);
    EXPECT_EQ('\0', gStringBuffer[1051]);
    EXPECT_EQ(1052, BufferEnd - BufferBegin);
}

TEST(CommonStrings, FindCommonStringAnswersByContent)
{
    // The copy has an address outside the buffer, so a match proves that contents are compared.
    // The answer is the address in the buffer, not the one passed in.
    const std::string copy = "m_Name";
    EXPECT_EQ(gStringBuffer + 427, GetCommonStringTable().FindCommonString(copy.c_str()));
    EXPECT_EQ(nullptr, GetCommonStringTable().FindCommonString("m_name"));
    EXPECT_EQ(nullptr, GetCommonStringTable().FindCommonString(nullptr));
    EXPECT_EQ(gLiteral_int, GetCommonStringTable().FindCommonString(gLiteral_int));
    EXPECT_EQ(gLiteralEmpty, GetCommonStringTable().FindCommonString(""));
    // Every string of the buffer is found from a copy of it.
    for (const char* p = BufferBegin; p < BufferEnd; p += strlen(p) + 1)
        EXPECT_EQ(p, GetCommonStringTable().FindCommonString(std::string(p).c_str())) << p;
}

TEST(CommonStrings, FirstUseFromManyThreadsBuildsOneTable)
{
    // Earlier tests may have built the table already. Dropping it makes the next call a first use
    // again, and it must happen before the threads start.
    CommonStringTable::StaticCleanup();
    const int kThreads = 8;
    const CommonStringTable* tables[kThreads] = {};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                // Each thread writes its own slot and the slots are read after the joins, so the
                // array needs no lock.
                tables[t] = &GetCommonStringTable();
                EXPECT_EQ(gLiteral_Transform, tables[t]->FindCommonString(std::string("Transform").c_str()));
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(tables[0], tables[t]);
}

TEST(CommonStrings, HashTakesHighBytesAsNegative)
{
    EXPECT_EQ(0u, CommonStringTable::Hash(""));
    EXPECT_EQ(uint32_t('a'), CommonStringTable::Hash("a"));
    // The sum so far is multiplied by 16 before the next character is added: 97 * 16 + 98 = 1650
    // for "ab".
    EXPECT_EQ(uint32_t('a') * 16 + uint32_t('b'), CommonStringTable::Hash("ab"));
    // 0xC3 as a signed char is -61: h = 0xFFFFFFC3, g = 0xF0000000, h ^ g ^ (g >> 24) = 0x0FFFFF33.
    // Taken unsigned it would be 0xC3.
    EXPECT_EQ(0x0FFFFF33u, CommonStringTable::Hash("\xC3"));
    EXPECT_EQ(nullptr, GetCommonStringTable().FindCommonString("m_Nam\xC3"));
}

TEST(ConstantStringTest, CommonTextsAreSharedWithoutCounting)
{
    ConstantString text;
    EXPECT_EQ(gLiteralEmpty, text.c_str());
    text = "int";
    EXPECT_EQ(gLiteral_int, text.c_str());
    // A count of 0 marks a text that lives in the fixed buffer and is not counted.
    EXPECT_EQ(0, text.GetReferenceCount());
    text.create_empty();
    EXPECT_EQ(gLiteralEmpty, text.c_str());
    // Unlike create_empty, which leaves a readable empty text, cleanup leaves a null pointer, so
    // c_str() must not be read as a string afterwards.
    text.cleanup();
    EXPECT_EQ(nullptr, text.c_str());
}

TEST(ConstantStringTest, HeapTextIsSharedAndFreedAtTheLastRelease)
{
    ConstantString* a = new ConstantString("not a common string", kMemString);
    const char* heap = a->c_str();
    EXPECT_FALSE(a->IsCommonString());
    EXPECT_EQ(1, a->GetReferenceCount());
    {
        ConstantString b(*a);
        ConstantString c;
        // The assignment makes c give up its empty text and join the shared block, which is then
        // held by a, b and c.
        c = b;
        EXPECT_EQ(heap, b.c_str());
        EXPECT_EQ(heap, c.c_str());
        EXPECT_EQ(3, a->GetReferenceCount());
        c = c; // self-assignment keeps the count
        EXPECT_EQ(3, a->GetReferenceCount());
    }
    EXPECT_EQ(1, a->GetReferenceCount());
    EXPECT_STREQ("not a common string", heap);
    // Assigning a string its own text must not free it first.
    a->assign(a->c_str(), kMemString);
    EXPECT_STREQ("not a common string", a->c_str());
    delete a; // ASan reports a leak or a double free if the count is wrong
}

TEST(ConstantStringTest, CopiesReleasedOnManyThreadsFreeTheTextOnce)
{
    ConstantString original("shared across threads", kMemString);
    const int kThreads = 8;
    std::vector<ConstantString> copies(kThreads, original);
    // The vector holds eight copies and the original is the ninth holder.
    EXPECT_EQ(kThreads + 1, original.GetReferenceCount());
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                for (int i = 0; i < 200; ++i)
                {
                    // Adds and drops one reference in each round, so the threads keep changing the
                    // same counter at the same time.
                    ConstantString local(copies[t]);
                    local.cleanup();
                }
                // Gives up the reference held by the vector element. Once all threads have done
                // so, only the original still holds the text.
                copies[t].cleanup();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, original.GetReferenceCount());
    EXPECT_STREQ("shared across threads", original.c_str());
}

TEST(GrowableBufferTest, GrowsByTheStepOrTheNeedAndNeverBelowTheNeededEnd)
{
    struct Case
    {
        size_t capacity, step, position, neededEnd, expected;
    };
    // The new capacity is the larger of capacity plus step and the needed end: 256 + 8192 = 8448
    // covers 260, but 256 + 64 = 320 does not cover 1000, so 1000 is used.
    const Case cases[] = {
        {256, 8192, 256, 260, 8448},
        {256, 64, 256, 1000, 1000},
        // Regression: an aligned position already past the capacity got too little.
        {256, 8192, 320, 9000, 9000},
        {0, 128, 0, 16, 128},
    };
    for (const Case& c : cases)
    {
        GrowableBuffer buffer(kMemTest, c.capacity, c.step);
        // Fills the old block with a pattern whose last byte is checked after growing, to show
        // that the contents were moved along.
        if (c.capacity != 0)
            memset(buffer.GetData(), 0x5A, c.capacity);
        ASSERT_TRUE(buffer.EnlargeBuffer(c.position, c.neededEnd));
        EXPECT_EQ(c.expected, buffer.GetCapacity()) << c.capacity << " " << c.position << " " << c.neededEnd;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);
        // Writes right up to the needed end, so a block that is too short can be caught by a
        // memory checker.
        memset(buffer.GetData() + c.position, 1, c.neededEnd - c.position);
        if (c.capacity != 0)
        {
            EXPECT_EQ(0x5A, buffer.GetData()[c.capacity - 1]);
        }
    }
}

TEST(GrowableBufferTest, CopyHoldsTheBytesInUseInABlockOfItsOwn)
{
    GrowableBuffer buffer(kMemTest, 128, 64);
    // 12 characters plus the terminator make 13 bytes, which lets the copy be compared as a string
    // below.
    memcpy(buffer.GetData(), "command data", 13);
    buffer.SetUsed(13);
    GrowableBuffer copy(buffer);
    EXPECT_NE(buffer.GetData(), copy.GetData());
    // The copy takes over the full capacity, not just the 13 bytes in use.
    EXPECT_EQ(128u, copy.GetCapacity());
    EXPECT_EQ(13u, copy.GetUsed());
    EXPECT_EQ(64u, copy.GetGrowthStep());
    EXPECT_STREQ("command data", reinterpret_cast<const char*>(copy.GetData()));
}
} // namespace
} // namespace Tavlo::CommonString
