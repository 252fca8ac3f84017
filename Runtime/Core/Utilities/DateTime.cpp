#include "Runtime/Core/Utilities/DateTime.h"

#include <cstdio>

namespace
{
constexpr int kDaysSinceJan1[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint64_t kMaxSeconds = (uint64_t(1) << 48) - 1;

// Leap years in 1..year.
constexpr int64_t LeapYearsUpTo(int64_t year)
{
    return year / 4 - year / 100 + year / 400;
}

// Seconds since the epoch in 64 bits, -1 when outside what a DateTime can hold.
constexpr int64_t CalendarToSeconds(int year, int month, int day, int hour, int minute, int second)
{
    if (month < 1 || month > 12 || year < 1970)
        return -1;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int64_t days = int64_t(year - 1970) * 365 + (LeapYearsUpTo(year - 1) - LeapYearsUpTo(1969)) +
                         kDaysSinceJan1[leap ? 1 : 0][month - 1] + int64_t(day) - 1;
    const int64_t seconds = days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    if (seconds < 0 || uint64_t(seconds) > kMaxSeconds)
        return -1;
    return seconds;
}

constexpr int MonthFromBuildDate(const char* d)
{
    constexpr const char* names = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; ++m)
        if (d[0] == names[3 * m] && d[1] == names[3 * m + 1] && d[2] == names[3 * m + 2])
            return m + 1;
    return 1;
}

constexpr int Digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] == ' ' ? 0 : p[i] - '0');
    return v;
}

// __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
constexpr int64_t kBuildSeconds =
    CalendarToSeconds(Digits(&__DATE__[7], 4), MonthFromBuildDate(__DATE__), Digits(&__DATE__[4], 2),
                      Digits(__TIME__, 2), Digits(&__TIME__[3], 2), Digits(&__TIME__[6], 2));
} // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t seconds = CalendarToSeconds(year, month, day, hour, minute, second);
    if (seconds > 0)
        *this = FromSecondsSinceEpoch(uint64_t(seconds));
}

DateTime DateTime::FromSecondsSinceEpoch(uint64_t seconds)
{
    DateTime t;
    t.highSeconds = uint16_t(seconds >> 32);
    t.lowSeconds = uint32_t(seconds);
    return t;
}

DateTime DateTime::FromMicrosecondsSinceEpoch(uint64_t microseconds)
{
    DateTime t = FromSecondsSinceEpoch(microseconds / 1000000);
    // Scaled to 1/65536 s so that the fraction keeps its order within the second.
    t.fraction = uint16_t((microseconds % 1000000) * 65536 / 1000000);
    return t;
}

DateTime DateTime::FromISO8601DateTimeString(const char* text)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text == nullptr || sscanf(text, "%4u-%2u-%2uT%2u:%2u:%2u", &year, &month, &day, &hour, &minute, &second) < 1)
        return DateTime();
    if (month == 0)
        month = 1;
    if (day == 0)
        day = 1;
    return DateTime(int(year), int(month), int(day), int(hour), int(minute), int(second));
}

bool DateTime::IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DateTime::GetDaysInYear(int year)
{
    return IsLeapYear(year) ? 366 : 365;
}

int DateTime::GetDaysInMonth(int month)
{
    if (month < 1 || month > 12)
        return -1;
    return kDaysInMonth[month - 1];
}

bool operator<(const DateTime& a, const DateTime& b)
{
    if (a.highSeconds != b.highSeconds)
        return a.highSeconds < b.highSeconds;
    if (a.lowSeconds != b.lowSeconds)
        return a.lowSeconds < b.lowSeconds;
    return a.fraction < b.fraction;
}

bool operator==(const DateTime& a, const DateTime& b)
{
    return a.highSeconds == b.highSeconds && a.lowSeconds == b.lowSeconds && a.fraction == b.fraction;
}

int64_t SecondsBetween(const DateTime& a, const DateTime& b)
{
    return int64_t(b.GetSecondsSinceEpoch()) - int64_t(a.GetSecondsSinceEpoch());
}

void ByteSwapDateTime(DateTime& value)
{
    value.highSeconds = __builtin_bswap16(value.highSeconds);
    value.fraction = __builtin_bswap16(value.fraction);
    value.lowSeconds = __builtin_bswap32(value.lowSeconds);
}

DateTime GetCurrentTimeAsDateTime()
{
    DateTime t;
    UnixTimeToTavloTime(time(nullptr), t);
    return t;
}

void UnixTimeToTavloTime(time_t unixTime, DateTime& result)
{
    result = DateTime::FromSecondsSinceEpoch(unixTime > 0 ? uint64_t(unixTime) : 0);
}

DateTime GetBuildTimestamp()
{
    return DateTime::FromSecondsSinceEpoch(kBuildSeconds > 0 ? uint64_t(kBuildSeconds) : 0);
}
