/*
 * Checks how TavloVersion reads version text, what it logs on malformed text and how versions
 * compare. CaptureParse parses while a LogCapture is alive, so each row can be checked for both
 * its value and its error line. Parsing doesn't reject the whole text on an error: the fields read
 * up to that point are kept.
 */
#include "Runtime/Core/Utilities/TavloVersion.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The logged line is exactly message followed by the logger's own suffix (stack trace, file, line).
bool IsLoggedLine(const std::string& line, const std::string& message)
{
    // Requiring a suffix after the message stops a longer message that merely begins with the same
    // words from passing.
    return line.compare(0, message.size(), message) == 0 && line.size() > message.size() &&
           (line[message.size()] == '\n' || line[message.size()] == ' ');
}

struct VersionRow
{
    const char* text;
    // The order is major, minor, revision, release type, patch. In the rows below b is 1, f is 2,
    // p is 3 and x is 4.
    TavloVersion expected;
    const char* error; // text of the logged error, or null
};

// The error lines logged while parsing text.
std::vector<LogCapture::Line> CaptureParse(const char* text, TavloVersion& out)
{
    // The capture must exist before the parse, and its lines are returned before it is destroyed.
    LogCapture log;
    out = TavloVersion(text);
    return log.Lines();
}

TEST(TavloVersion, ParsesAndLogsTheExactErrorLine)
{
    // Text that simply ends early gets type 2 and zeros, without an error. A bad character leaves
    // type 0 if it comes before the type was read; in "5.5.0fz" the f was already read, so 2
    // stays. What follows an x is ignored, and so is text after the patch number.
    const VersionRow rows[] = {
        {"5.5.0f3", {5, 5, 0, 2, 3}, nullptr},
        {"5.5", {5, 5, 0, 2, 0}, nullptr},
        {"5", {5, 0, 0, 2, 0}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"5.5.0x", {5, 5, 0, 4, 0}, nullptr},
        {"5.5.0xp1", {5, 5, 0, 4, 0}, nullptr},
        {"5.5.0xp1Linux", {5, 5, 0, 4, 0}, nullptr},
        {"2017.1.2B7", {2017, 1, 2, 1, 7}, nullptr},
        {"5.5.0p", {5, 5, 0, 3, 0}, nullptr},
        {"5.5.0f3extra", {5, 5, 0, 2, 3}, nullptr},
        {"5,5", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"5.5.0q1",
         {5, 5, 0, 0, 0},
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"5.x", {5, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
        {"v5", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5.5.0fz", {5, 5, 0, 2, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got z"},
    };
    for (const VersionRow& row : rows)
    {
        TavloVersion v;
        const std::vector<LogCapture::Line> lines = CaptureParse(row.text, v);
        EXPECT_EQ(row.expected, v) << row.text << " gives " << v.GetMajor() << "." << v.GetMinor() << "."
                                   << v.GetRevision() << " " << v.GetReleaseType() << " " << v.GetPatch();
        if (row.error)
        {
            // ASSERT leaves the test here when no line was logged, because lines[0] is read next.
            ASSERT_EQ(1u, lines.size()) << row.text;
            EXPECT_EQ(kLogTypeError, lines[0].type);
            EXPECT_TRUE(IsLoggedLine(lines[0].text, std::string(row.error))) << lines[0].text;
        }
        else
            EXPECT_TRUE(lines.empty()) << row.text << ": " << lines[0].text;
    }
    EXPECT_EQ(TavloVersion(5, 5, 0, 4, 0), TavloVersion::kCurrentVersion);
}

// Regression: digits from a data file were summed into an int without an overflow check.
TEST(TavloVersion, HugeNumbersStopAtInt32Max)
{
    TavloVersion v;
    // The second number is INT32_MAX + 1, the smallest that must be clamped. Clamping doesn't end
    // the parse: the 3 and the f after it are still read.
    CaptureParse("99999999999999999999.2147483648.3f12345678901234", v);
    EXPECT_EQ(TavloVersion(INT32_MAX, INT32_MAX, 3, 2, INT32_MAX), v);
}

TEST(TavloVersion, OrdersFieldByField)
{
    // Each entry is above its neighbour in one deciding field: 5.0.0x stays below 5.0.1a1 because
    // revision counts before type, and 10.0 is above 5.1 because fields compare as numbers, not as
    // text.
    const char* ordered[] = {"4.9.9p9", "5.0.0a1", "5.0.0b1", "5.0.0f1", "5.0.0f2",
                             "5.0.0p1", "5.0.0x",  "5.0.1a1", "5.1",     "10.0"};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i)
    {
        const TavloVersion a(ordered[i]), b(ordered[i + 1]);
        EXPECT_TRUE(a < b) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_TRUE(b > a);
        EXPECT_FALSE(b < a);
        EXPECT_FALSE(a == b);
    }
    // The case of the release letter makes no difference.
    EXPECT_TRUE(TavloVersion("5.5.0f3") == TavloVersion("5.5.0F3"));
}
} // namespace
