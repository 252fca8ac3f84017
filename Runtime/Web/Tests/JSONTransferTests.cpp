// The JSON reader and writer as transfer functions: the fixed conversions of mismatched values, the
// exact compact and indented texts, and records written, parsed by an independent JSON library and
// read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Rendering leaves the writer as it is, so a test can take the compact and the indented text of
// one document in turn. The copy goes by pointer and size, so it does not depend on a terminating
// zero.
std::string JSONText(const JSONWrite& writer, bool pretty = false)
{
    core::string text;
    writer.OutputToString(text, pretty);
    return std::string(text.data(), text.size());
}

// Reads one field named "v" of the given kind from {"v": <json>}.
template<class T>
T ReadField(const std::string& json, T initial = T(), uint32_t metaFlags = 0, bool* found = nullptr)
{
    // The argument is pasted in as raw JSON, so a string value must bring its own quotes:
    // "\"12abc\"" gives {"v":"12abc"}, while "3.9" gives a number.
    const std::string text = "{\"v\":" + json + "}";
    JSONRead reader(text.c_str(), kNoTransferInstructionFlags);
    // This expectation does not stop the helper, which still has to return a value; a mistyped
    // argument is reported together with the whole text.
    EXPECT_FALSE(reader.HasParseError()) << text;
    // The starting value tells a field that was set to zero from one that was left alone: reading
    // null over 5 must give 0, not 5.
    T value = initial;
    reader.Transfer(value, "v", TransferMetaFlags(metaFlags));
    // The reader reports on its latest Transfer, so this has to be asked before anything else is
    // read.
    if (found != nullptr)
        *found = reader.DidReadLastProperty();
    return value;
}

// One field of each kind the transfer functions handle. The same Transfer template serves
// JSONWrite and JSONRead, so names and flags cannot differ between the two directions. A new field
// must also be added to operator== and FullRecord, or the round trip will not check it.
struct Record
{
    int32_t i = 0;
    uint32_t u = 0;
    int8_t s8 = 0;
    uint8_t u8 = 0;
    // Transferred with kJSONMetaBoolean, so its JSON form is true or false. Only 0 and 1 survive a
    // round trip: 2 is written as true and would come back as 1.
    uint8_t flag = 0;
    int16_t s16 = 0;
    uint16_t u16 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    // Transferred with kJSONMetaHex64, so its JSON form is a string of sixteen digits instead of a
    // number.
    int64_t hex = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    core::string name;
    std::vector<int32_t> list;
    dynamic_array<float> floats;
    std::vector<core::string> words;

    static const char* GetTypeString() { return "TestJSONRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // On a writer this adds "serializedVersion":"2" to the record's object, which the
        // round-trip test looks for.
        transfer.SetVersion(2);
        transfer.Transfer(i, "i");
        transfer.Transfer(u, "u");
        transfer.Transfer(s8, "s8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(flag, "flag", TransferMetaFlags(kJSONMetaBoolean));
        transfer.Transfer(s16, "s16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(s64, "s64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(hex, "hex", TransferMetaFlags(kJSONMetaHex64));
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(b, "b");
        transfer.Transfer(name, "name");
        transfer.Transfer(list, "list");
        transfer.Transfer(floats, "floats");
        transfer.Transfer(words, "words");
    }
    // Floating-point fields are compared exactly, since a round trip must not lose a bit. By this
    // comparison -0.0 equals 0.0, so a lost sign needs a check of its own, and a NaN field would
    // make a record unequal to itself. The dynamic arrays are copied into vectors to be compared
    // element by element.
    bool operator==(const Record& o) const
    {
        return i == o.i && u == o.u && s8 == o.s8 && u8 == o.u8 && flag == o.flag && s16 == o.s16 && u16 == o.u16 &&
               s64 == o.s64 && u64 == o.u64 && hex == o.hex && f == o.f && d == o.d && b == o.b && name == o.name &&
               list == o.list && std::vector<float>(floats.begin(), floats.end()) ==
                                     std::vector<float>(o.floats.begin(), o.floats.end()) &&
               words == o.words;
    }
};

// Puts the integer fields at or near the ends of their ranges and gives every field a value other
// than its default, so that a field missed in either direction shows up as a difference.
Record FullRecord()
{
    Record r;
    // The smallest int32_t is spelled as a subtraction because 2147483648 does not fit an int, and
    // the plain negative literal would be computed in a wider type.
    r.i = -2147483647 - 1;
    r.u = 4294967295u;
    r.s8 = -128;
    r.u8 = 255;
    r.flag = 1;
    r.s16 = -32768;
    r.u16 = 65535;
    r.s64 = std::numeric_limits<int64_t>::min();
    r.u64 = std::numeric_limits<uint64_t>::max();
    // In two's complement this is the byte fe followed by seven bytes ff, counted from the lowest,
    // so its text is "feffffffffffffff". An asymmetric value like this shows the byte order, which
    // -1 could not.
    r.hex = -2;
    // Not exact in binary; it survives because the writer gives enough digits to narrow back to
    // the same float.
    r.f = 0.1f;
    r.d = -1.0e300;
    r.b = true;
    // Holds a quote, a backslash and a tab, which JSON must escape, and a two-byte UTF-8
    // character.
    r.name = "quote\" back\\ tab\t \xc3\xa9";
    r.list = {3, -1, 4};
    r.floats.push_back(1.5f);
    r.floats.push_back(-0.0f);
    // The empty string checks that an element without text keeps its place in the array.
    r.words = {core::string("a"), core::string()};
    return r;
}
// The type string is the key under which former field names are registered. Both fields start at
// 0, so a name that was not resolved reads as 0.
struct Renamed
{
    int32_t value = 0;
    int32_t other = 0;
    static const char* GetTypeString() { return "TestJSONRenamed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(other, "other");
    }
};

} // namespace

TEST(JSONRead, ConvertsMismatchedValuesByTheFixedRules)
{
    // Text is read as a leading integer: spaces are skipped, a sign is taken, and digits count up
    // to the first other character. With no digits at all the result is 0, which replaces the
    // starting 5.
    EXPECT_EQ(ReadField<int32_t>("\"12abc\""), 12);
    EXPECT_EQ(ReadField<int32_t>("\"  -7x\""), -7);
    EXPECT_EQ(ReadField<int32_t>("\"abc\"", 5), 0);
    // Fractions are cut toward zero, not rounded down: -3.9 gives -3, not -4.
    EXPECT_EQ(ReadField<int32_t>("3.9"), 3);
    EXPECT_EQ(ReadField<int32_t>("-3.9"), -3);
    EXPECT_EQ(ReadField<int32_t>("null", 5), 0);
    EXPECT_EQ(ReadField<int32_t>("[1]", 5), 0);
    EXPECT_EQ(ReadField<int32_t>("4294967295"), -1); // another number: low 32 bits
    // Narrowing keeps the low bits: 300 - 256 = 44, and below 70000 - 65536 = 4464.
    EXPECT_EQ(ReadField<uint8_t>("300"), 44);
    EXPECT_EQ(ReadField<int16_t>("\"70000\""), int16_t(70000));
    EXPECT_EQ(ReadField<uint32_t>("-1"), 4294967295u);
    // A number past the 64-bit range saturates before it is narrowed.
    EXPECT_EQ(ReadField<int64_t>("1e30"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadField<int64_t>("-1e30"), std::numeric_limits<int64_t>::min());
    // Two steps: 1e30 saturates to the largest int64_t, 0x7fffffffffffffff, and its low 32 bits
    // are all ones, which is -1 as an int32_t.
    EXPECT_EQ(ReadField<int32_t>("1e30"), -1);
    EXPECT_EQ(ReadField<uint64_t>("1e30"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ReadField<int64_t>("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadField<uint64_t>("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    // Digits in a string saturate in the same way as a number does.
    EXPECT_EQ(ReadField<int64_t>("\"99999999999999999999\""), std::numeric_limits<int64_t>::max());

    // Text is true only when it is the whole word in any letter case; one trailing space makes it
    // false. A number is true unless it is zero, and 0.5 shows that it is tested before any cut to
    // an integer. Null and arrays give false, even over a field that held true.
    EXPECT_TRUE(ReadField<bool>("\"TRUE\""));
    EXPECT_TRUE(ReadField<bool>("\"tRuE\""));
    EXPECT_FALSE(ReadField<bool>("\"true \"", true));
    EXPECT_TRUE(ReadField<bool>("2"));
    EXPECT_TRUE(ReadField<bool>("0.5"));
    EXPECT_FALSE(ReadField<bool>("[]", true));
    EXPECT_FALSE(ReadField<bool>("null", true));

    // A JSON true becomes 1 only in a uint8_t carrying kJSONMetaBoolean. Without the flag it reads
    // as 0, and on int8_t and uint16_t the flag makes no difference.
    EXPECT_EQ(ReadField<uint8_t>("true"), 0);
    EXPECT_EQ(ReadField<uint8_t>("true", 0, kJSONMetaBoolean), 1);
    EXPECT_EQ(ReadField<int8_t>("true", 0, kJSONMetaBoolean), 0);
    EXPECT_EQ(ReadField<uint16_t>("true", 0, kJSONMetaBoolean), 0);

    // Text is read without exponents, so "1e3" stops at the e and gives 1, while the number 1e3 is
    // parsed as JSON and gives 1000.
    EXPECT_EQ(ReadField<float>("\"1e3\""), 1.0f);
    EXPECT_EQ(ReadField<float>("1e3"), 1000.0f);
    EXPECT_EQ(ReadField<float>("\"-2.5x\""), -2.5f);
    // The words for special values are not recognised; the starting 3 is replaced by 0. Infinity
    // can still arise from a number too large for a float, as 1e300 shows.
    EXPECT_EQ(ReadField<float>("\"NaN\"", 3.0f), 0.0f);
    EXPECT_EQ(ReadField<float>("\"Infinity\"", 3.0f), 0.0f);
    EXPECT_EQ(ReadField<float>("1e300"), HUGE_VALF);
    EXPECT_EQ(ReadField<double>("\"0.1\""), double(0.1f)); // parsed at single precision
    EXPECT_EQ(ReadField<double>("0.1"), 0.1);
    EXPECT_EQ(ReadField<double>("true", 3.0), 0.0);

    // A fractional number becomes text with six decimals, an integer its plain digits and a
    // boolean its word. An object has no text form and clears the string, here "x".
    EXPECT_EQ(ReadField<core::string>("1.5"), "1.500000");
    EXPECT_EQ(ReadField<core::string>("7"), "7");
    EXPECT_EQ(ReadField<core::string>("-7"), "-7");
    EXPECT_EQ(ReadField<core::string>("4294967295"), "4294967295");
    EXPECT_EQ(ReadField<core::string>("false"), "false");
    EXPECT_EQ(ReadField<core::string>("{}", core::string("x")), "");
    // An escaped zero is kept as a character, so the string has three bytes and must be compared
    // by length.
    EXPECT_EQ(ReadField<std::string>("\"a\\u0000b\""), std::string("a\0b", 3));

    bool found = true;
    EXPECT_EQ(ReadField<int32_t>("1", 0, 0, &found), 1);
    EXPECT_TRUE(found);
}

// Each pair of digits is one byte, the lowest first: "EFCDAB8967452301" starts with ef, the lowest
// byte, and so reads as 0x0123456789abcdef. Both letter cases are accepted. The starting value is
// 7, so a refused text is seen to store 0 and not to leave the field alone.
TEST(JSONRead, AHexadecimalFieldTakesExactlySixteenDigitsLowByteFirstAndOtherwiseZero)
{
    struct Case
    {
        const char* json;
        uint64_t expected;
    };
    const Case cases[] = {
        {"\"0100000000000000\"", 1},
        {"\"ffffffffffffffff\"", ~uint64_t(0)},
        {"\"EFCDAB8967452301\"", 0x0123456789abcdefull},
        {"\"01\"", 0},                   // short: no read past the text
        {"\"010000000000000000\"", 0},   // long
        {"\"01000000000000zz\"", 0},     // not hexadecimal
        {"\"0100000\\u00000000000\"", 0}, // a zero byte inside
        {"1", 0},
        {"null", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadField<uint64_t>(c.json, 7, kJSONMetaHex64), c.expected) << c.json;
}

TEST(JSONRead, AbsentKeysAndNonObjectsLeaveFieldsAsTheyWere)
{
    bool found = true;
    EXPECT_EQ(ReadField<int32_t>("1", 0, 0, &found), 1);
    {
        JSONRead reader("{\"a\":1,\"a\":2}", kNoTransferInstructionFlags);
        // The 9 is a marker: b has no member in the text, so it must still be 9 after its
        // Transfer.
        int32_t a = 0, b = 9;
        reader.Transfer(a, "a");
        EXPECT_EQ(a, 1); // the first duplicate wins
        reader.Transfer(b, "b");
        EXPECT_EQ(b, 9);
        EXPECT_FALSE(reader.DidReadLastProperty());
    }
    // Two roots that parse but are no objects, then three texts that do not parse. Transferring
    // from any of them must be harmless.
    for (const char* text : {"[1,2]", "3", "not json", "", "{\"a\":"})
    {
        JSONRead reader(text, kNoTransferInstructionFlags);
        Record record = FullRecord();
        // First the record is looked up as a member, then its fields are asked for directly at the
        // root. Both ways must find nothing and leave all the extreme values in place.
        reader.Transfer(record, "r");
        record.Transfer(reader);
        EXPECT_TRUE(record == FullRecord()) << text;
        EXPECT_FALSE(reader.DidReadLastProperty()) << text;
    }
    // A skippable field under the skipping pass is not read even when present.
    JSONRead reader("{\"a\":1}", TransferInstructionFlags(kJSONInstructionSkip));
    int32_t a = 5;
    reader.Transfer(a, "a", TransferMetaFlags(kJSONMetaSkippable));
    EXPECT_EQ(a, 5);
    // Same reader and same member, but without the skippable flag on the field: the skipping pass
    // leaves out only fields that carry it.
    reader.Transfer(a, "a");
    EXPECT_EQ(a, 1);
}

TEST(JSONRead, ArraysAreReadByCursorAndOtherValuesLogAnError)
{
    // Must exist before the transfers below, whose single error line it collects.
    LogCapture log;
    {
        JSONRead reader("{\"v\":[1,\"2\",3.5,null],\"n\":null,\"x\":5}", kNoTransferInstructionFlags);
        // The old 9 must be gone afterwards: elements replace the contents instead of being
        // appended. Each one is converted by the scalar rules, so "2" gives 2, 3.5 gives 3 and
        // null gives 0.
        std::vector<int32_t> v = {9};
        reader.Transfer(v, "v");
        EXPECT_EQ(v, (std::vector<int32_t>{1, 2, 3, 0}));
        // A null member empties the array without an error, unlike the number 5 read into x below.
        dynamic_array<int32_t> n;
        n.push_back(4);
        reader.Transfer(n, "n");
        EXPECT_TRUE(n.empty());
        std::vector<int32_t> x = {7, 8};
        reader.Transfer(x, "x");
        EXPECT_EQ(x, (std::vector<int32_t>{7, 8}));
        // The property counts as read because its key was found, although the value was refused
        // and x kept its contents.
        EXPECT_TRUE(reader.DidReadLastProperty());
    }
    // Only the number read into x may log. This has to stop the test on failure, since the next
    // line takes the first entry.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].type, kLogTypeError);
    EXPECT_NE(log.Text().find("Unexpected node type."), std::string::npos) << log.Text();

    // Meta groups over an array hand out its elements in order, whatever name is asked for.
    JSONRead reader("{\"g\":[10,20,30]}", kNoTransferInstructionFlags);
    reader.BeginMetaGroup("g");
    EXPECT_EQ(reader.StartSequence(), 3u);
    std::vector<int32_t> seen;
    // One more step than there are elements: the fourth Transfer finds nothing, which is recorded
    // as -1. Reading moves the cursor, so the order of the calls decides which element each one
    // gets.
    for (int i = 0; i < 4; ++i)
    {
        int32_t value = -1;
        reader.Transfer(value, nullptr);
        seen.push_back(reader.DidReadLastProperty() ? value : -1);
    }
    reader.EndMetaGroup();
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30, -1}));
    // With the group closed the current node is the root object again, which is no array and so
    // has no elements to count.
    EXPECT_EQ(reader.StartSequence(), 0u);
}

TEST(JSONRead, DataVersionIsSearchedOutwardCachedAndOneWhenAbsent)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // The version may be a string, as JSONWrite writes it, or a plain number. Without one, or with
    // a root that cannot have members, it is 1.
    const Case cases[] = {
        {"{\"serializedVersion\":\"2\"}", 2},
        {"{\"serializedVersion\":3}", 3},
        {"{}", 1},
        {"[]", 1},
    };
    for (const Case& c : cases)
    {
        JSONRead reader(c.text, kNoTransferInstructionFlags);
        EXPECT_EQ(reader.GetDataVersion(), c.expected) << c.text;
    }
    // Neither h nor g has a version, so the answer 4 has to come from the root, two levels out.
    // The pushed meta flag must not get in the way. Groups and flags are closed in the reverse
    // order of their opening.
    JSONRead reader("{\"serializedVersion\":4,\"g\":{\"h\":{}}}", kNoTransferInstructionFlags);
    reader.BeginMetaGroup("g");
    reader.BeginMetaGroup("h");
    reader.PushMetaFlag(kNoTransferFlags);
    EXPECT_EQ(reader.GetDataVersion(), 4);
    reader.PopMetaFlag();
    reader.EndMetaGroup();
    reader.EndMetaGroup();
    // The first answer is kept without searching again.
    JSONRead cached("{\"serializedVersion\":5}", kNoTransferInstructionFlags);
    EXPECT_EQ(cached.GetDataVersion(), 5);
    // A group is opened and closed in matching calls even when its name is absent from the text.
    cached.BeginMetaGroup("absent");
    EXPECT_EQ(cached.GetDataVersion(), 5);
    cached.EndMetaGroup();
}

TEST(JSONRead, FormerNamesAreFoundUnderTheEnclosingTypeAndTheCurrentNameWins)
{
    // One former name goes into this table, the other through the overload that takes no table.
    // The reader must honour both at once. The arguments after the table are the type, the former
    // name and the current name.
    AllowNameConversions* table = CreateAllowNameConversions();
    RegisterAllowNameConversion(*table, "TestJSONRenamed", "oldValue", "value");
    RegisterAllowNameConversion("TestJSONRenamed", "oldOther", "other");
    struct Case
    {
        const char* text;
        int32_t value, other;
    };
    const Case cases[] = {
        {"{\"r\":{\"oldValue\":1,\"oldOther\":2}}", 1, 2},
        {"{\"r\":{\"oldValue\":1,\"value\":3,\"other\":4,\"oldOther\":2}}", 3, 4},
        {"{\"oldValue\":1}", 0, 0}, // at the top there is no enclosing type
    };
    for (const Case& c : cases)
    {
        JSONRead reader(c.text, kNoTransferInstructionFlags);
        // The table must be set before the first Transfer that depends on it, and must outlive the
        // reader's use of it.
        reader.SetNameConversions(table);
        Renamed r;
        reader.Transfer(r, "r");
        // The same field name asked for at the root: the third text has "oldValue" there, yet top
        // stays 0 because the conversion belongs to a type and no type is being read.
        int32_t top = 0;
        reader.Transfer(top, "value");
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.other, c.other) << c.text;
        EXPECT_EQ(top, 0) << c.text;
    }
    // Released only after the loop, when the readers that were given the table are gone.
    DestroyAllowNameConversions(table);
}

TEST(JSONWrite, GivesTheExactCompactAndIndentedTexts)
{
    {
        // Before anything is transferred the root is already an empty object, and indenting adds
        // no line break inside it.
        JSONWrite writer;
        EXPECT_EQ(JSONText(writer), "{}");
        EXPECT_EQ(JSONText(writer, true), "{}");
    }
    JSONWrite writer;
    int32_t a = -3;
    float b = 0.5f;
    writer.Transfer(a, "a");
    writer.Transfer(b, "b");
    EXPECT_EQ(JSONText(writer), "{\"a\":-3,\"b\":0.5}");
    EXPECT_EQ(JSONText(writer, true), "{\n    \"a\": -3,\n    \"b\": 0.5\n}");

    struct Case
    {
        const char* expected;
        // Lambdas without captures convert to a plain function pointer, so each case can carry the
        // calls that build its document.
        void (*write)(JSONWrite&);
    };
    // A float is widened to double and written with the digits that double needs, so 0.1f gives
    // 0.10000000149011612. Whole values keep ".0", which marks them as floating point. Under the
    // boolean flag any non-zero byte, here 2, is true. A std::string with a zero byte inside is
    // written only up to that byte.
    const Case cases[] = {
        {"{\"v\":0.10000000149011612}", [](JSONWrite& w) { float v = 0.1f; w.Transfer(v, "v"); }},
        {"{\"v\":1.0}", [](JSONWrite& w) { float v = 1.0f; w.Transfer(v, "v"); }},
        {"{\"v\":0.0}", [](JSONWrite& w) { double v = 0.0; w.Transfer(v, "v"); }},
        {"{\"v\":\"ffffffffffffffff\"}",
         [](JSONWrite& w) { int64_t v = -1; w.Transfer(v, "v", TransferMetaFlags(kJSONMetaHex64)); }},
        {"{\"v\":\"0100000000000000\"}",
         [](JSONWrite& w) { uint64_t v = 1; w.Transfer(v, "v", TransferMetaFlags(kJSONMetaHex64)); }},
        {"{\"v\":-1}", [](JSONWrite& w) { int64_t v = -1; w.Transfer(v, "v"); }},
        {"{\"v\":255}", [](JSONWrite& w) { uint8_t v = 255; w.Transfer(v, "v"); }},
        {"{\"v\":true}", [](JSONWrite& w) { uint8_t v = 2; w.Transfer(v, "v", TransferMetaFlags(kJSONMetaBoolean)); }},
        {"{\"v\":[],\"s\":\"\"}",
         [](JSONWrite& w) {
             std::vector<int32_t> v;
             core::string s;
             w.Transfer(v, "v");
             w.Transfer(s, "s");
         }},
        {"{\"s\":\"a\"}", [](JSONWrite& w) { std::string s("a\0b", 3); w.Transfer(s, "s"); }},
        {"{\"v\":1,\"v\":2}",
         [](JSONWrite& w) {
             // The writer does not look for an existing member: a repeated name is written twice,
             // in call order. JSONRead would then find the first.
             int32_t v = 1, u = 2;
             w.Transfer(v, "v");
             w.Transfer(u, "v");
         }},
        {"{\"v\":1,\"w\":2}",
         [](JSONWrite& w) {
             // The skippable "v" is written because the skipping flag is not set yet. After
             // SetFlags the skippable "x" is left out, while "w", which lacks the flag, still
             // appears.
             int32_t v = 1, u = 2;
             w.Transfer(v, "v", TransferMetaFlags(kJSONMetaSkippable));
             w.SetFlags(TransferInstructionFlags(kJSONInstructionSkip));
             w.Transfer(v, "x", TransferMetaFlags(kJSONMetaSkippable));
             w.Transfer(u, "w");
         }},
        {"{\"serializedVersion\":\"2\"}", [](JSONWrite& w) { w.SetVersion(2); }},
        {"{\"n\":null,\"i\":null,\"m\":null}",
         [](JSONWrite& w) {
             // JSON has no notation for NaN or the infinities, so null stands in their place and
             // the text stays parseable. Read back as a number, null gives 0.
             float n = NAN;
             double i = INFINITY, m = -INFINITY;
             w.Transfer(n, "n");
             w.Transfer(i, "i");
             w.Transfer(m, "m");
         }},
        {"{\"g\":{\"x\":1},\"h\":{\"k\":{}}}",
         [](JSONWrite& w) {
             // Groups become nested objects, and a group that receives no member is still written,
             // as "k" shows.
             int32_t x = 1;
             w.BeginMetaGroup("g");
             w.Transfer(x, "x");
             w.EndMetaGroup();
             w.BeginMetaGroup("h");
             w.BeginMetaGroup("k");
             w.EndMetaGroup();
             w.EndMetaGroup();
         }},
        {"{\"x\":1}",
         [](JSONWrite& w) {
             // Unwrapping with a null name makes the content of the root's only member the new
             // root: {"g":{"x":1}} becomes {"x":1}. The group must be closed first.
             int32_t x = 1;
             w.BeginMetaGroup("g");
             w.Transfer(x, "x");
             w.EndMetaGroup();
             w.Unwrap(nullptr);
         }},
        {"{\"g\":{}}", [](JSONWrite& w) {
             // Unwrapping a name that is not there leaves the document unchanged.
             w.BeginMetaGroup("g");
             w.EndMetaGroup();
             w.Unwrap("absent");
         }},
    };
    for (const Case& c : cases)
    {
        JSONWrite w;
        c.write(w);
        EXPECT_EQ(JSONText(w), c.expected);
        // Every text, compact or indented, is JSON to an independent parser, with the same values.
        const nlohmann::json compact = nlohmann::json::parse(JSONText(w), nullptr, false);
        // The last argument turns exceptions off, so a text that does not parse yields a discarded
        // value, which the next line reports with the case.
        const nlohmann::json pretty = nlohmann::json::parse(JSONText(w, true), nullptr, false);
        EXPECT_FALSE(compact.is_discarded()) << c.expected;
        EXPECT_EQ(compact, pretty) << c.expected;
    }
    // A field that is not a container cannot take a member.
    LogCapture log;
    JSONWrite w;
    JSONValue number(3);
    JSONValue value(4);
    // The target is an integer, so the call logs one error and the number keeps its type.
    w.AppendToNode(number, "x", value);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Text().find("Unexpected node type."), std::string::npos) << log.Text();
    EXPECT_TRUE(number.IsInt());
}

TEST(JSONTransfer, RecordsRoundTripCompactPrettyAndInSitu)
{
    const Record original = FullRecord();
    JSONWrite writer;
    // Transfer takes a reference it could change, because reading and writing share it, so the
    // const original is written from a copy.
    Record copy = original;
    writer.Transfer(copy, "record");
    for (bool pretty : {false, true})
        for (bool inSitu : {false, true})
        {
            // Each combination needs a fresh text: an in-situ parse decodes strings inside the
            // buffer it is given. For the same reason the independent parser runs first, and the
            // text must live as long as the reader.
            std::string text = JSONText(writer, pretty);
            const nlohmann::json parsed = nlohmann::json::parse(text);
            const nlohmann::json& r = parsed["record"];
            EXPECT_EQ(r["serializedVersion"], "2");
            EXPECT_EQ(r["i"], original.i);
            EXPECT_EQ(r["u64"], original.u64);
            EXPECT_EQ(r["s64"], original.s64);
            EXPECT_EQ(r["hex"], "feffffffffffffff");
            EXPECT_EQ(r["flag"], true);
            EXPECT_EQ(r["d"], original.d);
            // The library holds the number as a double; narrowing it must give back exactly the
            // float that was written.
            EXPECT_EQ(r["f"].get<float>(), original.f);
            EXPECT_EQ(r["name"], std::string(original.name.data(), original.name.size()));
            EXPECT_EQ(r["list"], nlohmann::json({3, -1, 4}));

            JSONRead reader(text.data(), kNoTransferInstructionFlags, kMemTempAlloc, inSitu);
            ASSERT_FALSE(reader.HasParseError());
            Record read;
            reader.Transfer(read, "record");
            EXPECT_TRUE(reader.DidReadLastProperty());
            EXPECT_TRUE(read == original) << text;
            // Record's comparison takes 0.0 for -0.0, so the sign is checked here.
            EXPECT_TRUE(std::signbit(read.floats[1]));
        }
}

TEST(JSONRead, HostileNestingParsesWithoutRecursion)
{
    // Deep enough to exhaust a small worker stack with a recursive parser.
    constexpr int kDepth = 100000;
    // The brackets balance, giving arrays nested 100000 deep in a valid text.
    std::string text = "{\"v\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
    JSONRead reader(text.c_str(), kNoTransferInstructionFlags);
    EXPECT_FALSE(reader.HasParseError());
    // The outer array has one element, itself an array, and an array read as an integer gives 0.
    // So the result is one zero, not an empty vector.
    std::vector<int32_t> v = {1};
    reader.Transfer(v, "v");
    EXPECT_EQ(v, (std::vector<int32_t>{0}));

    // The same depth without closing brackets takes the failing path. The root must then be null,
    // so later lookups find no members.
    std::string unclosed = std::string(kDepth, '[');
    JSONRead broken(unclosed.c_str(), kNoTransferInstructionFlags);
    EXPECT_TRUE(broken.HasParseError());
    EXPECT_EQ(broken.GetRootType(), rapidjson::kNullType);
}

TEST(JSONRead, AZeroByteInsideTheTextIsAnErrorWhereItStands)
{
    // A text ending in a zero byte ("123" and a zero) was accepted: the parser took the zero for the end.
    struct Case
    {
        std::string text;
        bool accepted;
    };
    using namespace std::string_literals;
    // The s suffix builds a std::string from the literal's full length. Without it the conversion
    // would stop at the first zero byte, and "123\0" would turn into the accepted "123".
    const Case cases[] = {
        // Accepted: the conforming texts of a JSON conformance suite, one of each kind.
        {"[]", true},
        {"{}", true},
        {"123", true},
        {"\"asd\"", true},
        {" [1] ", true},
        {"[-0]", true},
        {"[1E+2]", true},
        {"{\"a\":\"b\",\"a\":\"c\"}", true},
        {"[\"\\u0000\"]", true}, // an escaped zero is text like any other
        {"[\"\\uD834\\uDD1E\"]", true},
        {"[[[[]]]]", true},
        // Refused: the non-conforming ones, with every zero byte where it can stand.
        {"123\0"s, false},
        {"[\0]"s, false},
        {"[\"a\0a\"]"s, false},
        {"\0"s, false},
        {"{\"a\":1} \0"s, false},
        {"{\"a\0\":1}"s, false},
        {"{\"a\"\0:1}"s, false},
        {"[1\0,2]"s, false},
        {"tr\0ue"s, false},
        {"", false},
        {"[1,]", false},
        {"[\"a\"", false},
        {"[1 2]", false},
        {"{\"a\" 1}", false},
        {"[012]", false},
        {"[.123]", false},
        {"[\"a\x01\"]", false},
    };
    for (const Case& c : cases)
        for (bool inSitu : {false, true})
        {
            // The copy has exactly the text's bytes and no terminating zero, and a new one is made
            // for each mode because in-situ parsing may change it.
            std::vector<char> text(c.text.begin(), c.text.end());
            JSONRead reader(text.data(), text.size(), kNoTransferInstructionFlags, kMemTempAlloc, inSitu);
            EXPECT_EQ(reader.HasParseError(), !c.accepted) << testing::PrintToString(c.text) << " in situ " << inSitu;
            const size_t zero = c.text.find('\0');
            if (zero != std::string::npos)
            {
                EXPECT_EQ(reader.GetErrorOffset(), zero) << testing::PrintToString(c.text) << " in situ " << inSitu;
            }
        }

    // Exactly the given length is read: what follows it does not belong to the text, and no terminating
    // zero is needed.
    for (bool inSitu : {false, true})
    {
        // The first 9 of these 11 characters form {"v":[4]}. Had the parser gone on to the ']' and
        // 'x' behind them, it would have reported an error.
        std::vector<char> text = {'{', '"', 'v', '"', ':', '[', '4', ']', '}', ']', 'x'};
        JSONRead reader(text.data(), 9, kNoTransferInstructionFlags, kMemTempAlloc, inSitu);
        ASSERT_FALSE(reader.HasParseError()) << inSitu;
        std::vector<int32_t> v;
        reader.Transfer(v, "v");
        EXPECT_EQ(v, (std::vector<int32_t>{4}));
    }
}
