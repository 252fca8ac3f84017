// The compact wire form of view identifiers, and the packer's delta compression: one bit for what
// did not change, the state record that keeps what the receivers hold, and reads that run out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkViewID.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace
{
std::vector<uint8_t> Written(NetworkViewID id, bool* fits = nullptr)
{
    std::vector<uint8_t> bytes;
    BitstreamPacker out(bytes);
    const bool wrote = id.Write(out);
    if (fits != nullptr)
        *fits = wrote;
    return bytes;
}
} // namespace

TEST(NetworkViewID, CompactFormsTakeSixteenOrThirtyTwoBitsAndReadBack)
{
    struct Case
    {
        NetworkViewID id;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // 0,0 | prefix 4 bits | number 10 bits, a field's low byte first.
        {{3, 5, NetworkViewID::kSceneID}, {0x0C, 0x14}},
        // 1,0,0 | prefix 15 bits | number 14 bits.
        {{16, 5, NetworkViewID::kSceneID}, {0x82, 0x00, 0x01, 0x40}},
        // 0,1 | number 14 bits.
        {{0, 16383, NetworkViewID::kAllocatedID}, {0x7F, 0xFF}},
        {{0, 300, NetworkViewID::kAllocatedID}, {0x4B, 0x01}},
        // 1,0,1 | number 29 bits.
        {{0, 16384, NetworkViewID::kAllocatedID}, {0xA0, 0x08, 0x00, 0x00}},
        {{32767, 16383, NetworkViewID::kSceneID}, {}},
        {{0, 536870911u, NetworkViewID::kAllocatedID}, {}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = Written(c.id);
        if (!c.bytes.empty())
        {
            EXPECT_EQ(c.bytes, bytes) << c.id.ToString();
        }
        BitstreamPacker in(bytes.data(), bytes.size());
        NetworkViewID back{9, 9, 9};
        EXPECT_TRUE(back.Read(in)) << c.id.ToString();
        EXPECT_EQ(c.id, back);
        EXPECT_EQ(0u, in.GetRemainingBits()) << c.id.ToString();
    }
    // Out of range: nothing at all is written.
    for (const NetworkViewID id : {NetworkViewID{0, 16384, NetworkViewID::kSceneID},
                                   NetworkViewID{32768, 1, NetworkViewID::kSceneID},
                                   NetworkViewID{0, 536870912u, NetworkViewID::kAllocatedID}})
    {
        bool fits = true;
        EXPECT_TRUE(Written(id, &fits).empty()) << id.ToString();
        EXPECT_FALSE(fits);
        EXPECT_FALSE(id.FitsCompactForm());
    }
}

TEST(NetworkViewID, ReadsShorterThanTheirFormFailAndTheReservedFormReadsNothingFurther)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool ok;
        NetworkViewID id;
        size_t bitsLeft;
    };
    const Case cases[] = {
        {{0x4B}, false, {}, 8},                       // 8 bits
        {{0x82, 0x00, 0x01}, false, {}, 22},          // a 32-bit form in 24 bits
        {{0xC0, 0x00}, false, {}, 14},                // the 64-bit form needs 62 more bits
        {std::vector<uint8_t>(8, 0xE0), true, {0, 0, NetworkViewID::kAllocatedID}, 61},
        {{0xC0, 0, 0, 0, 0, 0, 0, 0}, true, {0, 0, NetworkViewID::kSceneID}, 61},
    };
    for (const Case& c : cases)
    {
        BitstreamPacker in(c.bytes.data(), c.bytes.size());
        NetworkViewID id{9, 9, 9};
        EXPECT_EQ(c.ok, id.Read(in)) << c.bytes.size();
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.bitsLeft, in.GetRemainingBits()) << c.bytes.size();
    }
}

TEST(BitstreamPacker, AnUnchangedValueCostsOneBitAndTheRecordKeepsWhatTheReceiversHold)
{
    // 1.0 against 1.00001 within 0.0001: one 0 bit, and the record keeps 1.00001.
    const float previousValue = 1.00001f;
    std::vector<uint8_t> previous(sizeof(float));
    memcpy(previous.data(), &previousValue, sizeof(float));
    {
        std::vector<uint8_t> out, state;
        BitstreamPacker packer(out, &state, previous.data(), previous.size());
        float value = 1.0f;
        packer.Serialize(value, 0.0001f);
        EXPECT_EQ(std::vector<uint8_t>{0x00}, out);
        EXPECT_EQ(previous, state);
        EXPECT_FALSE(packer.HasChanged());
    }
    // Against no record: 0.5 is a 1 bit and its 32 bits, 0.0 a 0 bit.
    {
        std::vector<uint8_t> out, state;
        BitstreamPacker packer(out, &state, nullptr, 0);
        float half = 0.5f, zero = 0.0f;
        packer.Serialize(half, 0.0001f);
        packer.Serialize(zero, 0.0001f);
        EXPECT_TRUE(packer.HasChanged());
        // Marker 1, the value in network byte order (3F 00 00 00) from the second bit on, marker 0.
        EXPECT_EQ((std::vector<uint8_t>{0x9F, 0x80, 0x00, 0x00, 0x00}), out);
        EXPECT_EQ(8u, state.size());
    }
    // A bool always sends its bit; the same value is no change.
    {
        const std::vector<uint8_t> wasTrue = {1};
        std::vector<uint8_t> out, state;
        BitstreamPacker packer(out, &state, wasTrue.data(), wasTrue.size());
        bool flag = true;
        packer.Serialize(flag);
        EXPECT_EQ(std::vector<uint8_t>{0x80}, out);
        EXPECT_FALSE(packer.HasChanged());
    }
}

TEST(BitstreamPacker, DeltaPackingsRoundTripAgainstEachSidesOwnRecordAndUnchangedOnesAreMarkersOnly)
{
    struct Values
    {
        bool flag = false;
        unsigned char byte = 0;
        short small = 0;
        unsigned int number = 0;
        Vector3f position;
        Quaternionf rotation = Quaternionf(0, 0, 0, 1);
        NetworkViewID id;
        std::string text;

        void Each(BitstreamPacker& packer)
        {
            packer.Serialize(flag);
            packer.Serialize(byte);
            packer.Serialize(small);
            packer.Serialize(number);
            packer.Serialize(position, 0.00001f);
            packer.Serialize(rotation, 0.0001f);
            packer.Serialize(id);
            packer.Serialize(text);
        }
    };
    std::vector<uint8_t> sentRecord, receivedRecord;
    const auto send = [&](Values values, bool& changed)
    {
        std::vector<uint8_t> out, state;
        BitstreamPacker packer(out, &state, sentRecord.data(), sentRecord.size());
        values.Each(packer);
        changed = packer.HasChanged();
        sentRecord.swap(state);
        return out;
    };
    const auto receive = [&](const std::vector<uint8_t>& bytes)
    {
        Values values;
        values.text = "garbage";
        std::vector<uint8_t> state;
        BitstreamPacker packer(bytes.data(), bytes.size(), &state, receivedRecord.data(), receivedRecord.size());
        values.Each(packer);
        EXPECT_FALSE(packer.HasReadPastEnd());
        receivedRecord.swap(state);
        return values;
    };

    Values a;
    a.flag = true;
    a.byte = 200;
    a.small = -7;
    a.number = 123456789;
    a.position = Vector3f(1, 2, 3);
    a.rotation = Quaternionf(0, 0.7071f, 0, 0.7071f);
    a.id = NetworkViewID{2, 40, NetworkViewID::kSceneID};
    a.text = "hello";
    bool changed = false;
    Values got = receive(send(a, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(a.flag, got.flag);
    EXPECT_EQ(a.byte, got.byte);
    EXPECT_EQ(a.small, got.small);
    EXPECT_EQ(a.number, got.number);
    EXPECT_EQ(a.position, got.position);
    EXPECT_EQ(a.rotation.y, got.rotation.y);
    EXPECT_EQ(a.id, got.id);
    EXPECT_EQ(a.text, got.text);

    // The same values again: the bool's bit and one marker for each of the 12 other values.
    const std::vector<uint8_t> unchanged = send(a, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(2u, unchanged.size());
    EXPECT_EQ((std::vector<uint8_t>{0x80, 0x00}), unchanged);
    got = receive(unchanged);
    EXPECT_EQ(a.text, got.text);
    EXPECT_EQ(a.position, got.position);

    // A drift within the tolerance is not sent, but adds up until it is.
    Values b = a;
    b.position.x += 0.000004f;
    send(b, changed);
    EXPECT_FALSE(changed);
    b.position.x += 0.000008f;
    b.text = "bye";
    got = receive(send(b, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(b.position.x, got.position.x);
    EXPECT_EQ("bye", got.text);
    EXPECT_EQ(a.number, got.number);
}

TEST(BitstreamPacker, ReadsThatRunOutOrLieAboutALengthKeepThePreviousValueUnderAnAllocationCeiling)
{
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        []
        {
            // A delta stream ending before the marker: the previous value, and the packer has run out.
            const unsigned int before = 77;
            std::vector<uint8_t> record(sizeof(before));
            memcpy(record.data(), &before, sizeof(before));
            std::vector<uint8_t> state;
            BitstreamPacker empty(nullptr, 0, &state, record.data(), record.size());
            unsigned int value = 5;
            empty.Serialize(value);
            if (value != 77 || !empty.HasReadPastEnd())
                return 1;
            // A plain unsigned int with 31 bits left.
            const std::vector<uint8_t> four = {0xFF, 0xFF, 0xFF, 0xFF};
            BitstreamPacker plain(four.data(), four.size());
            uint32_t bit = 0;
            plain.ReadBits(bit, 1);
            plain.Serialize(value);
            if (!plain.HasReadPastEnd())
                return 2;
            // A changed text claiming two billion bytes: nothing sized by it, the previous text kept.
            std::vector<uint8_t> previous = {3, 0, 0, 0, 'o', 'l', 'd'};
            const std::vector<uint8_t> lying = {0x80 | 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 'a', 'b'};
            std::vector<uint8_t> read;
            BitstreamPacker text(lying.data(), lying.size(), &read, previous.data(), previous.size());
            std::string got = "x";
            text.Serialize(got);
            if (got != "old" || !text.HasReadPastEnd())
                return 3;
            // A record of our own that is cut short reads as zeros and an empty text.
            previous = {0xFF, 0xFF, 0xFF, 0x7F, 'a'};
            const std::vector<uint8_t> unchanged = {0x00};
            BitstreamPacker cut(unchanged.data(), unchanged.size(), &read, previous.data(), previous.size());
            got = "x";
            cut.Serialize(got);
            if (!got.empty() || cut.HasReadPastEnd())
                return 4;
            return 0;
        });
    if (result == -1)
        GTEST_SKIP() << "the address-space ceiling could not be set";
    EXPECT_EQ(0, result);
}

// Regression: plain values went out in the host's byte order and a bool took a whole byte, so a
// peer reading network byte order and one-bit bools got other numbers.
TEST(BitstreamPacker, PlainValuesAreUnalignedBitsInNetworkByteOrderAgainstHandMadeStreams)
{
    struct Case
    {
        const char* what;
        void (*pack)(BitstreamPacker&);
        std::vector<uint8_t> bytes;
    };
    static bool s_True = true, s_False = false;
    static unsigned char s_Byte = 0xA5;
    static short s_Short = -2;
    static unsigned int s_Int = 0x01020304u;
    static float s_Float = 0.5f;
    const Case cases[] = {
        {"bools are one bit each",
         [](BitstreamPacker& p) { p.Serialize(s_True), p.Serialize(s_False), p.Serialize(s_True); },
         {0xA0}},
        {"a short after a bit",
         [](BitstreamPacker& p) { p.Serialize(s_True), p.Serialize(s_Short); },
         {0xFF, 0xFF, 0x00}},
        {"an unsigned int, most significant byte first",
         [](BitstreamPacker& p) { p.Serialize(s_Int); },
         {0x01, 0x02, 0x03, 0x04}},
        {"an unsigned int after a 0 bit",
         [](BitstreamPacker& p) { p.Serialize(s_False), p.Serialize(s_Int); },
         {0x00, 0x81, 0x01, 0x82, 0x00}},
        {"a float's pattern after a byte",
         [](BitstreamPacker& p) { p.Serialize(s_Byte), p.Serialize(s_Float, -1); },
         {0xA5, 0x3F, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        BitstreamPacker out(bytes);
        c.pack(out);
        EXPECT_EQ(c.bytes, bytes) << c.what;
    }

    // Reading the hand-made streams back gives the values.
    const std::vector<uint8_t> mixed = {0x00, 0x81, 0x01, 0x82, 0x00};
    BitstreamPacker in(mixed.data(), mixed.size());
    bool flag = true;
    unsigned int number = 0;
    in.Serialize(flag);
    in.Serialize(number);
    EXPECT_FALSE(flag);
    EXPECT_EQ(0x01020304u, number);
    EXPECT_FALSE(in.HasReadPastEnd());
    const std::vector<uint8_t> shortOne = {0xFF, 0xFF, 0x00};
    BitstreamPacker shortIn(shortOne.data(), shortOne.size());
    short value = 0;
    shortIn.Serialize(flag);
    shortIn.Serialize(value);
    EXPECT_TRUE(flag);
    EXPECT_EQ(-2, value);

    // 31 bits left for an unsigned int: the read runs out.
    const std::vector<uint8_t> four = {0x01, 0x02, 0x03, 0x04};
    BitstreamPacker shortOfOne(four.data(), four.size());
    shortOfOne.Serialize(flag);
    shortOfOne.Serialize(number);
    EXPECT_TRUE(shortOfOne.HasReadPastEnd());
}
