/*
 * Round-trips values through the streamed binary writer and reader in both byte orders, and checks
 * the stored bytes, the alignment padding and what a read leaves behind when a count is damaged or
 * the data ends early. A test describes its fields in one Transfer body, a struct's own or a
 * lambda wrapped by MakeFields, and the same body both writes and reads. Write turns the fields
 * into bytes, the test may patch or cut these, and Read fills the fields again. Since reading
 * overwrites the very variables that were written, tests reset them or keep a copy in between. The
 * corruption tests also count messages in a shared log, which they clear before a read they judge.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/OffsetPtr.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// One field of each kind the round trip covers, in a fixed order. A kind added here also needs a
// line in Transfer, in operator== and in MakeEverything, or the round trip will not notice when it
// is lost.
struct Everything
{
    bool flag = false;
    char letter = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int32_t s32 = 0;
    uint32_t u32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    core::string text;
    std::vector<float> floats;
    dynamic_array<int16_t> shorts;
    std::vector<core::string> names;
    std::map<int32_t, core::string> table;
    std::set<uint16_t> keys;
    // Holds the blob's length while Transfer runs. It is set again from blob at each call and is
    // left out of operator==, which compares blob itself.
    uint32_t blobSize = 0;
    std::vector<uint8_t> blob;
    StreamingInfo stream;

    static const char* GetTypeString() { return "Everything"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(letter, "letter");
        transfer.Transfer(s8, "s8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(s32, "s32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(s64, "s64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(text, "text");
        transfer.Transfer(floats, "floats");
        transfer.Transfer(shorts, "shorts");
        transfer.Transfer(names, "names");
        transfer.Transfer(table, "table");
        transfer.Transfer(keys, "keys");
        // Serves both directions. When writing, the size comes from blob and the resize changes
        // nothing. When reading, TransferTypeless replaces it with the stored count, and the
        // resize must come before TransferTypelessData so that blob.data() has room for that many
        // bytes.
        blobSize = uint32_t(blob.size());
        transfer.TransferTypeless(&blobSize, "blob");
        blob.resize(blobSize);
        transfer.TransferTypelessData(blobSize, blob.data());
        transfer.TransferResourceImage(kResourceImageMain, "stream", stream, nullptr, 0);
    }

    // Compares floats exactly, since a round trip must give back the same value and not a near
    // one. The sizes of shorts are compared before std::equal, which is given no end for the
    // second range and would run past a shorter one.
    bool operator==(const Everything& o) const
    {
        return flag == o.flag && letter == o.letter && s8 == o.s8 && u8 == o.u8 && s16 == o.s16 && u16 == o.u16 &&
               s32 == o.s32 && u32 == o.u32 && s64 == o.s64 && u64 == o.u64 && f == o.f && d == o.d && text == o.text &&
               floats == o.floats && shorts.size() == o.shorts.size() &&
               std::equal(shorts.begin(), shorts.end(), o.shorts.begin()) && names == o.names && table == o.table &&
               keys == o.keys && blob == o.blob && stream.offset == o.stream.offset && stream.size == o.stream.size &&
               stream.path == o.stream.path;
    }
};

// Picks values that show mistakes: negative numbers for lost signs, u64 with eight different bytes
// for wrong byte order, an empty name, and a text and a blob of 5 bytes, whose length is no
// multiple of 4 and so needs padding. No field keeps its default, so one that is never read makes
// the comparison fail.
Everything MakeEverything()
{
    Everything e;
    e.flag = true;
    e.letter = 'q';
    e.s8 = -5;
    e.u8 = 200;
    e.s16 = -1234;
    e.u16 = 0xBEEF;
    e.s32 = -123456789;
    e.u32 = 0xDEADBEEF;
    e.s64 = -0x123456789ALL;
    e.u64 = 0x0102030405060708ULL;
    e.f = 1.5f;
    e.d = -0.1;
    e.text = "hello";
    e.floats = {1.0f, -2.5f, 3.25f};
    e.shorts.push_back(-7);
    e.shorts.push_back(300);
    e.names = {"a", "", "abcde"};
    e.table = {{1, "one"}, {-2, "minus two"}};
    e.keys = {3, 9, 65535};
    e.blob = {1, 2, 3, 4, 5};
    e.stream.offset = 64;
    e.stream.size = 1024;
    e.stream.path = "sharedassets0.resS";
    return e;
}

// Runs value's Transfer with a writer and returns the bytes. The default block of 16 bytes is
// small on purpose, so that even short data spans several blocks. CompleteWriting has to come
// before Bytes, so that the copy is taken from a finished write.
template<bool kSwap, class T>
std::vector<uint8_t> Write(T& value, size_t blockSize = 16)
{
    MemoryBlockWriter cacher(blockSize);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    value.Transfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return cacher.Bytes();
}

// Reads through blocks of blockSize, so that values cross block boundaries.
template<bool kSwap, class T>
bool Read(T& value, const std::vector<uint8_t>& bytes, size_t* consumed = nullptr, size_t blockSize = 16)
{
    MemoryBlockSource source(bytes, blockSize);
    MemoryCacherReadBlocks& cacher = source.Cacher();
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    // A failed read does not undo anything: value keeps whatever the reader put there, and the
    // corruption tests look at exactly that. The result tells whether the reader stayed within the
    // bytes, while consumed gets the position where it ended.
    value.Transfer(reader);
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    const size_t end = reader.GetCachedReader().End();
    if (consumed)
        *consumed = end;
    return ok;
}

// Makes a transferable type out of a generic lambda, so a test can list a few local variables as
// fields without declaring a struct. The lambda is called once for each Transfer, with whichever
// reader or writer is in use. It usually captures by reference, so those variables must outlive
// the object.
template<class F>
struct Fields
{
    F body;
    static const char* GetTypeString() { return "Fields"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        body(transfer);
    }
};
// Deduces F, because the type of a lambda cannot be written out as a template argument.
template<class F>
Fields<F> MakeFields(F f)
{
    return Fields<F>{f};
}

} // namespace

TEST(StreamedBinary, EveryFieldKindRoundTripsAndRewritesIdenticallyInBothByteOrders)
{
    Everything original = MakeEverything();
    const std::vector<uint8_t> plain = Write<false>(original);
    const std::vector<uint8_t> swapped = Write<true>(original);
    // Byte order changes the order of bytes within a value and never the size, so the two forms
    // must have equal length yet differ in content.
    EXPECT_EQ(plain.size(), swapped.size());
    EXPECT_NE(plain, swapped);

    Everything back;
    size_t consumed = 0;
    ASSERT_TRUE(Read<false>(back, plain, &consumed));
    EXPECT_EQ(plain.size(), consumed);
    EXPECT_TRUE(back == original);
    // The whole comparison above says just true or false. These repeat it for single fields, so
    // that a failure names the field and prints its values.
    EXPECT_EQ(original.text, back.text);
    EXPECT_EQ(original.names, back.names);
    EXPECT_EQ(original.table, back.table);
    EXPECT_EQ(original.keys, back.keys);
    EXPECT_EQ(original.blob, back.blob);
    EXPECT_EQ(original.floats, back.floats);
    EXPECT_EQ(original.stream.path, back.stream.path);
    EXPECT_EQ(original.d, back.d);
    // Writing the value just read must give the same bytes again, which also covers what
    // operator== does not look at.
    EXPECT_EQ(plain, Write<false>(back));

    Everything backSwapped;
    ASSERT_TRUE(Read<true>(backSwapped, swapped, &consumed));
    EXPECT_EQ(swapped.size(), consumed);
    EXPECT_TRUE(backSwapped == original);
    EXPECT_EQ(swapped, Write<true>(backSwapped));
    // The same data in one large block gives the same bytes.
    EXPECT_EQ(plain, Write<false>(original, 4096));
}

TEST(StreamedBinary, StoredFormsMatchGoldenBytes)
{
    bool flag = true;
    auto boolAligned = MakeFields(
        [&](auto& t)
        {
            t.Transfer(flag, "flag");
            t.Align();
        });
    // The bool takes one byte, and Align fills up to the next multiple of 4 with three zeros.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), Write<false>(boolAligned));

    core::string empty;
    auto emptyString = MakeFields([&](auto& t) { t.Transfer(empty, "s"); });
    // An empty string is its 4-byte length and nothing more: no terminator and no padding.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Write<false>(emptyString));

    core::string abc = "abc";
    auto shortString = MakeFields([&](auto& t) { t.Transfer(abc, "s"); });
    // Length 3, three characters and one zero of padding make 8 bytes. The zero is padding and not
    // a terminator. Swapping reverses the length but leaves the characters in order.
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0}), Write<false>(shortString));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 3, 'a', 'b', 'c', 0}), Write<true>(shortString));

    uint8_t raw[5] = {9, 8, 7, 6, 5};
    uint32_t rawSize = 5;
    auto typeless = MakeFields(
        [&](auto& t)
        {
            t.TransferTypeless(&rawSize, "raw");
            t.TransferTypelessData(rawSize, raw);
        });
    // The count takes 4 bytes and the data 5, so three zeros pad the 9 bytes to 12.
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0, 9, 8, 7, 6, 5, 0, 0, 0}), Write<false>(typeless));

    uint64_t wide = 0x0102030405060708ULL;
    auto whole64 = MakeFields([&](auto& t) { t.Transfer(wide, "w"); });
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), Write<true>(whole64));
    EXPECT_EQ((std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}), Write<false>(whole64));

    int32_t value = 0;
    auto one = MakeFields([&](auto& t) { t.Transfer(value, "v"); });
    // The same four bytes read in each order: with the 1 in third place, the swapping reader gets
    // 1 * 256 = 256 and the plain one 1 * 65536 = 65536.
    ASSERT_TRUE(Read<true>(one, {0, 0, 1, 0}));
    EXPECT_EQ(256, value);
    ASSERT_TRUE(Read<false>(one, {0, 0, 1, 0}));
    EXPECT_EQ(65536, value);
}

TEST(StreamedBinary, SwappedArraysReverseEveryElementInBulk)
{
    std::vector<uint16_t> shorts = {0x0102, 0x0304};
    auto twoShorts = MakeFields([&](auto& t) { t.Transfer(shorts, "s"); });
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 2, 1, 2, 3, 4}), Write<true>(twoShorts));

    // More elements than one write buffer holds, through blocks that split elements.
    std::vector<uint32_t> words(3001);
    // Word 0 is 0x00010203 and word 1 is 0x01020304, so the bytes within a word differ and a wrong
    // order shows.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i) * 0x01010101u + 0x00010203u;
    auto manyWords = MakeFields([&](auto& t) { t.Transfer(words, "w"); });
    // The block size is no multiple of 4. After the 4-byte count the first block has 4098 bytes
    // left, which is 1024 whole words and half of the next, so a word lies across the boundary.
    const std::vector<uint8_t> bytes = Write<true>(manyWords, 4096 + 6);
    ASSERT_EQ(4 + 4 * words.size(), bytes.size());
    for (size_t i = 0; i < words.size(); ++i)
    {
        // Puts the word together by hand, highest byte first, so that the writer is checked
        // without relying on the reader. Word i starts at 4 + 4 * i, after the count.
        const uint32_t stored = uint32_t(bytes[4 + 4 * i]) << 24 | uint32_t(bytes[5 + 4 * i]) << 16 |
                                uint32_t(bytes[6 + 4 * i]) << 8 | bytes[7 + 4 * i];
        ASSERT_EQ(words[i], stored) << i;
    }
    const std::vector<uint32_t> original = words;
    words.clear();
    ASSERT_TRUE(Read<true>(manyWords, bytes, nullptr, 4096 + 6));
    EXPECT_EQ(original, words);
}

TEST(StreamedBinary, ZeroCountTypelessDataStaysAlignedOnBothSides)
{
    // A byte first leaves the count unaligned: writer and reader must both pad after it.
    uint8_t lead = 7;
    uint32_t size = 0;
    int32_t after = 0x11223344;
    auto fields = MakeFields(
        [&](auto& t)
        {
            t.Transfer(lead, "lead");
            t.TransferTypeless(&size, "raw");
            t.TransferTypelessData(size, nullptr);
            t.Transfer(after, "after");
        });
    const std::vector<uint8_t> bytes = Write<false>(fields);
    // 1 byte for lead and 4 for the count make 5, padded to 8, and after fills 8 to 12. A reader
    // that skipped the padding would take after from offset 5 and get 0x44000000.
    ASSERT_EQ(12u, bytes.size());
    lead = 0;
    after = 0;
    size_t consumed = 0;
    ASSERT_TRUE(Read<false>(fields, bytes, &consumed));
    EXPECT_EQ(7, lead);
    EXPECT_EQ(0x11223344, after);
    EXPECT_EQ(bytes.size(), consumed);
}

// Gives the tests m_Log, so that they can check how many messages a damaged read logs as well as
// what it leaves in the fields.
class StreamedBinaryCorruption : public LogCaptureTest
{
};

namespace
{
// An element that takes no bytes in the stored form. The bytes left in the data therefore set no
// limit on how many of them a count may claim.
struct NoFields
{
    static const char* GetTypeString() { return "NoFields"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};
} // namespace

TEST_F(StreamedBinaryCorruption, CountsOfElementsThatStoreNothingAreBoundedByTheNamedLimit)
{
    // Elements that store nothing bounded no count: four bytes made a container of 2^31 elements.
    std::vector<NoFields> elements;
    auto fields = MakeFields([&](auto& t) { t.Transfer(elements, "elements"); });
    const int32_t limit = CachedReader::kMaxCountOfElementsStoringNothing;
    // The limit itself is still accepted and one more is refused. The data is just the 4-byte
    // count, which is complete even for many elements, as they store nothing.
    const struct
    {
        int32_t count;
        bool sound;
    } cases[] = {{3, true}, {limit, true}, {limit + 1, false}, {0x7FFFFFFF, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::vector<uint8_t> bytes(4);
        memcpy(bytes.data(), &c.count, 4);
        // Starts with two elements, so a refused count must really empty the vector and cannot
        // pass by leaving it untouched.
        elements.assign(2, NoFields());
        m_Log.Clear();
        EXPECT_EQ(c.sound, Read<false>(fields, bytes));
        EXPECT_EQ(c.sound ? size_t(c.count) : 0u, elements.size());
        EXPECT_EQ(c.sound ? 0u : 1u, m_Log.Count()) << m_Log.Text();
    }
}

// A stored count used to resize the container before the range check could notice.
TEST_F(StreamedBinaryCorruption, NegativeOrAbsurdCountsLeaveContainersEmptyWithOneMessage)
{
    std::vector<int32_t> numbers = {1, 2, 3};
    core::string text = "xyz";
    std::map<int32_t, float> table = {{1, 2.0f}};
    uint32_t rawSize = 0;
    std::vector<uint8_t> raw;
    auto fields = MakeFields(
        [&](auto& t)
        {
            t.Transfer(numbers, "numbers");
            t.Transfer(text, "text");
            t.Transfer(table, "table");
            t.TransferTypeless(&rawSize, "raw");
            // Relies on a refused count leaving rawSize at 0. With the damaged 0x7FFFFFFF still in
            // it, this would ask for 2 GB.
            raw.resize(rawSize);
            t.TransferTypelessData(rawSize, raw.data());
        });
    const std::vector<uint8_t> good = Write<false>(fields);
    // Offsets of the counts in the good bytes. The numbers take 4 + 12, the text 4 + 3 and 1 of
    // padding, and the table 4 and one pair of 8, which puts the counts at 0, 16, 24 and 36, with
    // 40 bytes in all. A count of 10 numbers is thus one too many: 36 bytes follow it, enough for
    // 9.
    const size_t textAt = 4 + 12, tableAt = textAt + 8, rawAt = tableAt + 12;
    const struct
    {
        const char* what;
        size_t at;
        uint32_t count;
    } cases[] = {{"negative array count", 0, 0xFFFFFFFFu},     {"absurd array count", 0, 0x40000000u},
                 {"array count one past the bytes", 0, 10},    {"negative string length", textAt, 0x80000000u},
                 {"absurd string length", textAt, 1000},       {"negative map count", tableAt, 0xFFFFFFF0u},
                 {"absurd typeless count", rawAt, 0x7FFFFFFFu}};
    for (bool swap : {false, true})
    {
        for (const auto& c : cases)
        {
            // The read of the previous case has changed these fields. They must be filled again
            // before Write<true>, as the offsets above hold for these values alone, and so that an
            // empty container afterwards is the work of this read.
            numbers = {1, 2, 3};
            text = "xyz";
            table = {{1, 2.0f}};
            rawSize = 0;
            raw.clear();
            std::vector<uint8_t> bytes = swap ? Write<true>(fields) : good;
            // Stores the count in the order the chosen reader expects, so both readers see the
            // same number.
            uint32_t count = swap ? __builtin_bswap32(c.count) : c.count;
            memcpy(bytes.data() + c.at, &count, 4);
            m_Log.Clear();
            const bool ok = swap ? Read<true>(fields, bytes) : Read<false>(fields, bytes);
            EXPECT_FALSE(ok) << c.what;
            // Exactly one message: the fields after the damage are still transferred, but they
            // must not report it again.
            EXPECT_EQ(1u, m_Log.Count()) << c.what << "\n" << m_Log.Text();
            EXPECT_NE(std::string::npos, m_Log.Text().find("is corrupted!")) << c.what;
            if (c.at == 0)
            {
                EXPECT_TRUE(numbers.empty()) << c.what;
            }
            else if (c.at == textAt)
            {
                EXPECT_TRUE(text.empty()) << c.what;
            }
            else if (c.at == tableAt)
            {
                EXPECT_TRUE(table.empty()) << c.what;
            }
            else
            {
                EXPECT_EQ(0u, rawSize) << c.what;
            }
        }
    }
    // The unchanged bytes still read cleanly.
    m_Log.Clear();
    EXPECT_TRUE(Read<false>(fields, good));
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_EQ(3u, numbers.size());
}

// After a refused array count the read went on just after the count, so the next fields took the
// array's elements as their values.
TEST_F(StreamedBinaryCorruption, NoFieldAfterARefusedCountTakesTheArraysBytes)
{
    std::vector<int32_t> numbers;
    int32_t after = 0;
    core::string text;
    auto fields = MakeFields(
        [&](auto& t)
        {
            t.Transfer(numbers, "numbers");
            t.Transfer(after, "after");
            t.Transfer(text, "text");
        });
    // Elements that would make a sound length and text if taken for the fields that follow.
    numbers = {2, 0x64636261, 77};
    after = 5;
    text = "tail";
    std::vector<uint8_t> bytes = Write<false>(fields);
    // Only the count is replaced. 24 bytes follow it, far fewer than the 4000 that 1000 elements
    // need.
    const uint32_t refused = 1000;
    memcpy(bytes.data(), &refused, 4);
    numbers.clear();
    // Neither the written 5, nor an array element, nor the 0 expected after the refusal, so each
    // outcome can be told apart. A reader that went on right after the count would put 2 here.
    after = -1;
    text = "kept?";
    EXPECT_FALSE(Read<false>(fields, bytes));
    EXPECT_EQ(1u, m_Log.Count()) << m_Log.Text();
    EXPECT_TRUE(numbers.empty());
    // The read stops at the damage: what follows reads as nothing, never as the elements.
    EXPECT_EQ(0, after);
    EXPECT_TRUE(text.empty()) << text.c_str();
}

namespace
{
// Mixes sizes so that the fields have padding between them in memory, as between on and small. A
// run must therefore place each field by itself and cannot copy the struct as one piece. The
// defaulted comparison goes field by field and ignores padding.
struct PlainRun
{
    uint32_t id = 0;
    float weight = 0.0f;
    bool on = false;
    uint16_t small = 0;
    bool off = false;
    int64_t wide = 0;
    bool operator==(const PlainRun&) const = default;
};

// The run a record names with TransferPlainRun, or its fields one by one.
template<bool kAsRun>
auto RunFields(uint8_t (&prefix)[15], size_t prefixLength, PlainRun& run, uint32_t& after)
{
    // prefixLength is captured by value because the parameter is gone once this function returns.
    // The others are references to the caller's variables, which must live as long as the result.
    return MakeFields(
        [&, prefixLength](auto& t)
        {
            for (size_t i = 0; i < prefixLength; ++i)
                t.Transfer(prefix[i], "p");
            // The requires test depends on the type of t, so a transfer without TransferPlainRun
            // takes the branch below instead of failing to compile.
            if constexpr (kAsRun && requires { t.TransferPlainRun(run.id); })
                t.TransferPlainRun(run.id, run.weight, run.on, run.small, run.off, run.wide);
            else
            {
                t.Transfer(run.id, "id");
                t.Transfer(run.weight, "weight");
                t.Transfer(run.on, "on");
                t.Transfer(run.small, "small");
                t.Transfer(run.off, "off");
                t.Transfer(run.wide, "wide");
            }
            t.Transfer(after, "after");
        });
}
} // namespace

// A run of plain fields taken with one bounds check reads what the fields read one by one: at
// every place a block boundary can cut it, and when the data stops anywhere inside it.
TEST_F(StreamedBinaryCorruption, APlainRunReadsAsItsFieldsWhereverABlockOrTheDataEnds)
{
    uint8_t prefix[15] = {};
    PlainRun stored{0xA1B2C3D4u, 2.5f, true, 0xBEEF, true, -5};
    uint32_t after = 0x01020304u;
    // The prefix moves the start of the run through the reader's 16-byte blocks, from offset 0 to
    // 14, so that block boundaries cut it in different places.
    for (size_t prefixLength = 0; prefixLength < 15; ++prefixLength)
    {
        auto written = RunFields<false>(prefix, prefixLength, stored, after);
        const std::vector<uint8_t> bytes = Write<false>(written);
        // Cuts the data at each length, from just before the run's first byte up to the whole.
        // Only the whole may read without error, since after ends on the last byte.
        for (size_t length = prefixLength; length <= bytes.size(); ++length)
        {
            SCOPED_TRACE(testing::Message() << "prefix " << prefixLength << ", " << length << " bytes");
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
            // Both start from the same values, which differ from the stored ones and from 0. A
            // field that one way sets and the other leaves alone then shows up as a difference.
            PlainRun byRun{7, 7.0f, true, 7, true, 7}, byFields = byRun;
            uint32_t afterRun = 9, afterFields = 9;
            auto asRun = RunFields<true>(prefix, prefixLength, byRun, afterRun);
            auto asFields = RunFields<false>(prefix, prefixLength, byFields, afterFields);
            size_t endRun = 0, endFields = 0;
            const bool runOk = Read<false>(asRun, cut, &endRun);
            const bool fieldsOk = Read<false>(asFields, cut, &endFields);
            EXPECT_EQ(fieldsOk, runOk);
            EXPECT_EQ(length == bytes.size(), runOk);
            EXPECT_EQ(byFields, byRun);
            EXPECT_EQ(afterFields, afterRun);
            EXPECT_EQ(endFields, endRun);
            if (runOk)
            {
                EXPECT_EQ(stored, byRun);
                EXPECT_EQ(after, afterRun);
            }
        }
    }
    // The byte-swapping reader takes the fields one by one.
    auto written = RunFields<false>(prefix, 3, stored, after);
    const std::vector<uint8_t> swapped = Write<true>(written);
    PlainRun read;
    uint32_t readAfter = 0;
    auto asRun = RunFields<true>(prefix, 3, read, readAfter);
    ASSERT_TRUE(Read<true>(asRun, swapped));
    EXPECT_EQ(stored, read);
    EXPECT_EQ(after, readAfter);
}

namespace
{
struct Pair32
{
    uint32_t a = 0;
    float b = 0.0f;
    static const char* GetTypeString() { return "Pair32"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// Hands out a buffer front to back until its budget of bytes is spent.
class BudgetAllocator : public velkran::memory::Allocator
{
public:
    explicit BudgetAllocator(size_t budget) : m_Storage(budget / 16 + 1), m_Budget(budget) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // Rounds the offset up to the alignment, which must be a power of two: with 20 bytes used
        // and an alignment of 8, (20 + 7) & ~7 = 24. Rounding the offset is enough because the
        // storage itself starts aligned for std::max_align_t. The skipped bytes count against the
        // budget, and a refused request changes nothing.
        const size_t at = (m_Used + alignment - 1) & ~(alignment - 1);
        if (at + size > m_Budget)
            return nullptr;
        m_Used = at + size;
        ++m_Blocks;
        return reinterpret_cast<uint8_t*>(m_Storage.data()) + at;
    }
    void Deallocate(void*) override {}
    size_t Blocks() const { return m_Blocks; }

private:
    std::vector<std::max_align_t> m_Storage;
    size_t m_Budget;
    size_t m_Used = 0;
    size_t m_Blocks = 0;
};
} // namespace

// An array of records read streamed gets its pointers and its records in two blocks, every record
// read in place; a block that cannot be had empties the array and stops the read without a
// corruption message, as for any array.
TEST_F(StreamedBinaryCorruption, ArraysOfRecordsTakeTwoBlocksOrStopTheReadForLackOfMemory)
{
    OffsetPtr<OffsetPtr<Pair32>> data;
    uint32_t count = 0;
    uint32_t after = 0;
    std::vector<float> plain;
    velkran::memory::Allocator* allocator = nullptr;
    auto fields = MakeFields(
        [&](auto& t)
        {
            // Runs at each transfer and reads the variable as it is then: null while writing, and
            // the allocator of the current case while reading.
            t.SetUserData(allocator);
            OffsetPtrArrayTransfer<OffsetPtr<Pair32>> records(data, count, allocator);
            t.Transfer(records, "records");
            t.Transfer(after, "after");
            t.Transfer(plain, "plain");
        });
    // Written from the builder's separate records.
    Pair32 written[3] = {{1, 1.5f}, {2, 2.5f}, {3, 3.5f}};
    OffsetPtr<Pair32> slots[3];
    for (int i = 0; i < 3; ++i)
        slots[i].Set(&written[i]);
    data.Set(slots);
    count = 3;
    after = 77;
    plain = {4.0f, 5.0f};
    const std::vector<uint8_t> bytes = Write<false>(fields);

    const size_t slotBytes = 3 * sizeof(OffsetPtr<Pair32>);
    // The first budget fits the pointers and three records exactly, with no byte to spare. The
    // second has room for the pointers but is one record short, and the third cannot hold even the
    // pointers.
    const struct
    {
        size_t budget;
        bool read;
    } cases[] = {
        {slotBytes + 3 * sizeof(Pair32), true}, {slotBytes + 2 * sizeof(Pair32), false}, {slotBytes - 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.budget);
        BudgetAllocator budget(c.budget);
        allocator = &budget;
        // Drops the pointers into the previous case's allocator, whose storage is gone by now. The
        // other values differ from what either outcome should leave, so a field the read does not
        // touch is noticed.
        data.Set(nullptr);
        count = 9;
        after = 1;
        plain = {9.0f};
        m_Log.Clear();
        EXPECT_EQ(c.read, Read<false>(fields, bytes));
        EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
        if (!c.read)
        {
            EXPECT_EQ(0u, count);
            EXPECT_TRUE(data.IsNull());
            EXPECT_EQ(0u, after) << "nothing after the refused array is read";
            continue;
        }
        ASSERT_EQ(3u, count);
        EXPECT_EQ(2u, budget.Blocks());
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(written[i].a, data[i]->a);
            EXPECT_EQ(written[i].b, data[i]->b);
            EXPECT_EQ(data[0].Get() + i, data[i].Get()) << "the records lie in one block";
        }
        EXPECT_EQ(77u, after);
        EXPECT_EQ((std::vector<float>{4.0f, 5.0f}), plain);
    }
}

namespace
{
// Defaults that are not 0, a field the data does not carry, and padding after it.
struct DefaultedRecord
{
    uint32_t a = 7;
    float b = 2.5f;
    uint8_t absent = 1;
    static const char* GetTypeString() { return "DefaultedRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};
// 4 + 4 + 1 bytes of fields leave 3 bytes of padding at the end, and the test below looks at
// exactly those three.
static_assert(sizeof(DefaultedRecord) == 12);

// Hands out blocks filled with a pattern, so a field or padding byte left unset shows.
class PatternAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Asks for alignment bytes more than needed, because rounding the start up can skip as
        // many as alignment - 1. The deque keeps earlier blocks in place as it grows, so pointers
        // already handed out stay valid until the allocator goes.
        m_Blocks.emplace_back(size + alignment);
        std::vector<uint8_t>& block = m_Blocks.back();
        std::memset(block.data(), 0xAB, block.size());
        const uintptr_t at = (uintptr_t(block.data()) + alignment - 1) & ~uintptr_t(alignment - 1);
        return reinterpret_cast<void*>(at);
    }
    void Deallocate(void*) override {}

private:
    std::deque<std::vector<uint8_t>> m_Blocks;
};
} // namespace

// Every record of an array read streamed starts from its defaults with its padding 0: a field the
// data does not carry keeps its default, whether the data holds all the records or stops partway.
TEST_F(StreamedBinaryCorruption, RecordsOfAnArrayStartFromTheirDefaultsWhereverTheDataStops)
{
    OffsetPtr<OffsetPtr<DefaultedRecord>> data;
    uint32_t count = 0;
    velkran::memory::Allocator* allocator = nullptr;
    auto fields = MakeFields(
        [&](auto& t)
        {
            t.SetUserData(allocator);
            OffsetPtrArrayTransfer<OffsetPtr<DefaultedRecord>> records(data, count, allocator);
            t.Transfer(records, "records");
        });
    DefaultedRecord written[3];
    OffsetPtr<DefaultedRecord> slots[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        written[i].a = 100 + i;
        written[i].b = float(i);
        slots[i].Set(&written[i]);
    }
    data.Set(slots);
    count = 3;
    const std::vector<uint8_t> bytes = Write<false>(fields);
    // The count, then 8 bytes a record.
    ASSERT_EQ(4u + 3 * 8u, bytes.size());

    DefaultedRecord defaults;
    size_t cutPartway = 0;
    for (size_t length = 4; length <= bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        PatternAllocator pattern;
        allocator = &pattern;
        data.Set(nullptr);
        count = 0;
        m_Log.Clear();
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(length == bytes.size(), Read<false>(fields, cut));
        if (count == 0)
        {
            // Too few bytes left for the stored count: the array is refused before any record.
            EXPECT_TRUE(data.IsNull());
            continue;
        }
        ASSERT_EQ(3u, count);
        if (length < bytes.size())
            ++cutPartway;
        // Whole 4-byte fields present after the count. Record i has its a as field 2 * i and its b
        // as the next one. With 18 bytes, (18 - 4) / 4 = 3: if the array is accepted, both fields
        // of record 0 and the a of record 1 hold stored values, and the half-present b of record 1
        // must be 0.
        const size_t fieldsRead = (length - 4) / 4;
        for (uint32_t i = 0; i < 3; ++i)
        {
            const DefaultedRecord& record = *data[i];
            // A field the read reaches past the data's end reads as 0.
            EXPECT_EQ(2 * i < fieldsRead ? written[i].a : 0u, record.a) << i;
            EXPECT_EQ(2 * i + 1 < fieldsRead ? written[i].b : 0.0f, record.b) << i;
            EXPECT_EQ(defaults.absent, record.absent) << i;
            const uint8_t* padding = reinterpret_cast<const uint8_t*>(&record.absent) + 1;
            EXPECT_EQ(0, padding[0] | padding[1] | padding[2]) << i;
        }
    }
    // Guards the loop itself: if each shortened read refused the whole array, the checks on partly
    // read records would never have run and the test would pass without them.
    EXPECT_GT(cutPartway, 0u) << "no read stopped inside the records";
}
