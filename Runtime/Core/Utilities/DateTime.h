#pragma once
// DateTime: the engine's timestamp, seconds since 1970-01-01 00:00:00 UTC (no leap seconds) in 48
// bits plus a 16-bit fraction of a second (units of 1/65536 s). Value type; thread-safe.
#include <cstdint>
#include <ctime>

struct DateTime
{
    // Field order is part of the stored form.
    uint16_t highSeconds = 0; // bits 32-47 of the seconds count
    uint16_t fraction = 0;    // sub-second part, 1/65536 s
    uint32_t lowSeconds = 0;  // bits 0-31 of the seconds count

    DateTime() = default;
    // A proleptic Gregorian date and time taken as UTC; fraction 0. Dates before 1970, a month
    // outside 1-12, or a result that does not fit 48 bits give the epoch.
    DateTime(int year, int month, int day, int hour, int minute, int second);

    static DateTime FromSecondsSinceEpoch(uint64_t seconds);
    static DateTime FromMicrosecondsSinceEpoch(uint64_t microseconds);
    // "YYYY-MM-DDTHH:MM:SS"; a missing or zero month or day becomes 1, missing time fields 0.
    static DateTime FromISO8601DateTimeString(const char* text);

    static bool IsLeapYear(int year);
    static int GetDaysInYear(int year);
    // The month's length (February always 28); -1 outside 1-12.
    static int GetDaysInMonth(int month);

    uint64_t GetSecondsSinceEpoch() const { return (uint64_t(highSeconds) << 32) | lowSeconds; }
};

bool operator<(const DateTime& a, const DateTime& b);
bool operator==(const DateTime& a, const DateTime& b);
inline bool operator!=(const DateTime& a, const DateTime& b)
{
    return !(a == b);
}

// Seconds of b minus seconds of a; fractions ignored.
int64_t SecondsBetween(const DateTime& a, const DateTime& b);
// Reverses the byte order of each field on its own, in place.
void ByteSwapDateTime(DateTime& value);

DateTime GetCurrentTimeAsDateTime();
void UnixTimeToTavloTime(time_t unixTime, DateTime& result);
// The time this program was built, in whole seconds.
DateTime GetBuildTimestamp();
