/*
 * Checks the DateTime type against the C library's UTC calendar and against worked values.
 * PosixSeconds supplies the reference for calendar dates, so constructor and ISO parser results
 * are compared as whole seconds since 1970. Other tests pin the stored layout, where highSeconds
 * and lowSeconds hold the second count and fraction holds the part below a second, and the
 * ordering that layout must give. No state is shared, so the tests can run in any order.
 */
#include "Runtime/Core/Utilities/DateTime.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// timegm reads the fields as UTC, so the result doesn't depend on the machine's time zone. It
// counts years from 1900 and months from 0, hence the two subtractions below.
int64_t PosixSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return int64_t(timegm(&t));
}

TEST(DateTime, CalendarConstructorMatchesTimegmFrom1970To2100)
{
    EXPECT_EQ(DateTime(), DateTime(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(uint64_t(PosixSeconds(2016, 3, 1)), DateTime(2016, 3, 1, 0, 0, 0).GetSecondsSinceEpoch());
    EXPECT_EQ(uint64_t(PosixSeconds(2015, 12, 31)), DateTime(2015, 12, 31, 0, 0, 0).GetSecondsSinceEpoch());
    // The fixed seed gives the same 2000 dates on each run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int i = 0; i < 2000; ++i)
    {
        // The remainder is 0 to 130, which gives years 1970 to 2100.
        const int year = 1970 + int(rng() % 131);
        const int month = 1 + int(rng() % 12);
        // Stopping at day 28 keeps each date valid in February too; timegm would roll a 30
        // February into March.
        const int day = 1 + int(rng() % 28);
        const int hour = int(rng() % 24), minute = int(rng() % 60), second = int(rng() % 60);
        const DateTime t(year, month, day, hour, minute, second);
        ASSERT_EQ(uint64_t(PosixSeconds(year, month, day, hour, minute, second)), t.GetSecondsSinceEpoch())
            << year << "-" << month << "-" << day;
        EXPECT_EQ(0, t.fraction);
    }
}

// Regression: the day count overflowed 32 bits after 2038-01-19.
TEST(DateTime, DatesAfter2038AreExact)
{
    // 03:14:07 on this day is second 2147483647, the largest signed 32-bit value, so this is the
    // first second past it.
    const DateTime t(2038, 1, 19, 3, 14, 8);
    EXPECT_EQ(uint64_t(INT32_MAX) + 1, t.GetSecondsSinceEpoch());
    EXPECT_EQ(uint64_t(PosixSeconds(2200, 6, 15, 12)), DateTime(2200, 6, 15, 12, 0, 0).GetSecondsSinceEpoch());
    // The date is second 7272417600, which lies between 2^32 and 2^33, so the high part is 1.
    EXPECT_EQ(1, DateTime(2200, 6, 15, 12, 0, 0).highSeconds);
}

// Regression: a month outside 1-12 indexed past the days-before-month table.
TEST(DateTime, MonthOutsideTheYearGivesTheEpoch)
{
    // A bad month isn't carried into a neighbouring year as timegm would do; the whole date
    // becomes the epoch.
    EXPECT_EQ(DateTime(), DateTime(2016, 0, 1, 0, 0, 0));
    EXPECT_EQ(DateTime(), DateTime(2016, 13, 1, 0, 0, 0));
    EXPECT_EQ(DateTime(), DateTime(2016, -5, 1, 0, 0, 0));
    EXPECT_EQ(DateTime(), DateTime::FromISO8601DateTimeString("2016-99-01T00:00:00"));
}

TEST(DateTime, ISO8601Parsing)
{
    // Missing parts take their lowest value, so "2016" is 1 January. The parser also reads a zero
    // month or day as 1, although the constructor turns month 0 into the epoch. Text without a
    // date gives 0.
    struct Row
    {
        const char* text;
        int64_t expected;
    } rows[] = {
        {"2016-12", PosixSeconds(2016, 12, 1)},
        {"2016", PosixSeconds(2016, 1, 1)},
        {"2016-00-00", PosixSeconds(2016, 1, 1)},
        {"2016-02-29T23:59:58", PosixSeconds(2016, 2, 29, 23, 59, 58)},
        {"2001-09-09T01:46:40", 1000000000},
        {"", 0},
        {"garbage", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(uint64_t(row.expected), DateTime::FromISO8601DateTimeString(row.text).GetSecondsSinceEpoch())
            << row.text;
}

TEST(DateTime, CalendarHelpers)
{
    EXPECT_TRUE(DateTime::IsLeapYear(2000));
    EXPECT_TRUE(DateTime::IsLeapYear(2016));
    EXPECT_FALSE(DateTime::IsLeapYear(1900));
    EXPECT_FALSE(DateTime::IsLeapYear(2015));
    EXPECT_EQ(366, DateTime::GetDaysInYear(2000));
    EXPECT_EQ(365, DateTime::GetDaysInYear(2100));
    EXPECT_EQ(31, DateTime::GetDaysInMonth(1));
    // No year is passed, so February has 28 days even for leap years; months outside 1 to 12 give
    // -1.
    EXPECT_EQ(28, DateTime::GetDaysInMonth(2));
    EXPECT_EQ(31, DateTime::GetDaysInMonth(12));
    EXPECT_EQ(-1, DateTime::GetDaysInMonth(0));
    EXPECT_EQ(-1, DateTime::GetDaysInMonth(13));
}

// Regression: the fraction was tenths of microseconds mod 65536, which broke the order in a second.
TEST(DateTime, MicrosecondsKeepTheirOrderWithinASecond)
{
    const uint64_t base = 1500000000ull * 1000000;
    DateTime previous = DateTime::FromMicrosecondsSinceEpoch(base);
    EXPECT_EQ(1500000000u, previous.GetSecondsSinceEpoch());
    EXPECT_EQ(0, previous.fraction);
    // The fraction counts 1/65536 of a second, about 15.26 microseconds. A step of 16 therefore
    // raises it by at least one unit, and strict order can be asked for at each step; a step of 1
    // would often give equal values.
    for (uint64_t us = 16; us < 1000000; us += 16)
    {
        const DateTime t = DateTime::FromMicrosecondsSinceEpoch(base + us);
        ASSERT_TRUE(previous < t) << us;
        ASSERT_EQ(1500000000u, t.GetSecondsSinceEpoch());
        previous = t;
    }
    // Half a second is 32768 of 65536 units.
    EXPECT_EQ(32768, DateTime::FromMicrosecondsSinceEpoch(base + 500000).fraction);
    EXPECT_TRUE(previous < DateTime::FromMicrosecondsSinceEpoch(base + 1000000));
}

TEST(DateTime, OrderEqualityAndSecondsBetween)
{
    DateTime a = DateTime::FromSecondsSinceEpoch(100);
    DateTime b = a;
    b.fraction = 1;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_NE(a, b);
    // The fraction takes part in order and equality, but two times within one second are 0 seconds
    // apart.
    EXPECT_EQ(0, SecondsBetween(a, b));

    // This value has highSeconds 1 and lowSeconds 0, while the next has 0 and all ones, so
    // comparing the low part first would reverse them.
    const DateTime high = DateTime::FromSecondsSinceEpoch(uint64_t(1) << 32);
    const DateTime low = DateTime::FromSecondsSinceEpoch(0xFFFFFFFFu);
    EXPECT_TRUE(low < high);
    EXPECT_EQ(1, SecondsBetween(low, high));
    EXPECT_EQ(-1, SecondsBetween(high, low));
    // Bits above 47 are dropped.
    EXPECT_EQ(5u, DateTime::FromSecondsSinceEpoch((uint64_t(1) << 48) + 5).GetSecondsSinceEpoch());
}

TEST(DateTime, ByteSwapSwapsEachFieldOnItsOwn)
{
    DateTime t;
    t.highSeconds = 0x1122;
    t.fraction = 0x3344;
    t.lowSeconds = 0x55667788;
    ByteSwapDateTime(t);
    EXPECT_EQ(0x2211, t.highSeconds);
    EXPECT_EQ(0x4433, t.fraction);
    EXPECT_EQ(0x88776655u, t.lowSeconds);
}

TEST(DateTime, ClockAndBuildTimestamp)
{
    const time_t before = time(nullptr);
    // Taken between two clock readings, the value must lie within them; both bounds are inclusive
    // because all three may fall in one second.
    const DateTime now = GetCurrentTimeAsDateTime();
    const time_t after = time(nullptr);
    EXPECT_GE(now.GetSecondsSinceEpoch(), uint64_t(before));
    EXPECT_LE(now.GetSecondsSinceEpoch(), uint64_t(after));
    DateTime u;
    UnixTimeToTavloTime(1234567890, u);
    EXPECT_EQ(1234567890u, u.GetSecondsSinceEpoch());
    const DateTime built = GetBuildTimestamp();
    EXPECT_GT(built.GetSecondsSinceEpoch(), uint64_t(PosixSeconds(2020, 1, 1)));
    // SecondsBetween is second argument minus first, so a positive result means the build stamp
    // lies ahead of now.
    EXPECT_LE(SecondsBetween(now, built), 86400); // built before now (allowing for the zone of __TIME__)
}
} // namespace
