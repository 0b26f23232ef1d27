/*
 * Gives the exact text forms of field values, plus the checks and the split that date-times need.
 * Dates go from the TDateValue day numbering to a Unix day count and then through a civil-calendar
 * conversion. Date-times are first split by SplitDateTime into a day and the milliseconds within
 * it, then formatted as a date and a time.
 */
#include "fieldvalue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

struct TCivilDate {
    std::int64_t Year;
    unsigned Month;
    unsigned Day;
};

// Proleptic Gregorian date of a day counted from 1970-01-01.
TCivilDate CivilFromDays(std::int64_t Days)
{
    // Shifts the count to start on 0000-03-01, so each year ends with February and its leap day.
    // Eras are 400-year blocks of 146,097 days, with floor division for negative counts.
    Days += 719468;
    const std::int64_t era = (Days >= 0 ? Days : Days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(Days - era * 146097);
    const unsigned yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // monthIndex 0 is March. For example, Days 0 gives dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306 and monthIndex 10, so month 1, day 1, year 1970.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return { year, month, day };
}

// Day 1 of our numbering is 0001-01-01, 719,162 days before 1970-01-01.
constexpr std::int64_t UnixDayOfDayZero = -719163;

} // namespace

bool IsValidTime(TTimeValue Value)
{
    return Value.Milliseconds >= 0 && Value.Milliseconds < MillisecondsPerDay;
}

bool IsValidDateTime(TDateTimeValue Value)
{
    // The bounds are plus or minus 2^31 days in milliseconds, so the day of a valid value fits the
    // 32-bit day number.
    constexpr double low = -2147483648.0 * MillisecondsPerDay;
    constexpr double high = 2147483648.0 * MillisecondsPerDay;
    return std::isfinite(Value.Milliseconds) && Value.Milliseconds >= low
        && Value.Milliseconds < high;
}

TDayAndTime SplitDateTime(TDateTimeValue Value)
{
    const auto total = static_cast<std::int64_t>(std::llround(Value.Milliseconds));
    std::int64_t day = total / MillisecondsPerDay;
    std::int64_t ms = total % MillisecondsPerDay;
    // Division truncates toward zero, so negative values are moved down a day: -1 ms gives day -1
    // and 86,399,999 ms.
    if (ms < 0) {
        --day;
        ms += MillisecondsPerDay;
    }
    return { TDateValue { static_cast<std::int32_t>(day) },
        TTimeValue { static_cast<std::int32_t>(ms) } };
}

std::string BcdText(TBcdValue Value)
{
    const bool negative = Value.Scaled < 0;
    // Magnitude in unsigned arithmetic, so the most negative value works too.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(Value.Scaled)
                                             : static_cast<std::uint64_t>(Value.Scaled);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction == 0)
        return text;
    int digits = 4;
    // Trailing zeros are stripped and the printed width shrinks with them. Scaled 125000 gives
    // "12" with fraction 5 in one digit, so "12.5"; Scaled -1 gives "-0.0001".
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%0*llu", digits, static_cast<unsigned long long>(fraction));
    return text + buf;
}

std::string IsoDateText(TDateValue Value)
{
    // Day 1 becomes Unix day -719162, which is 0001-01-01.
    const TCivilDate date = CivilFromDays(UnixDayOfDayZero + Value.Day);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(date.Year),
        date.Month, date.Day);
    return buf;
}

std::string IsoTimeText(TTimeValue Value)
{
    const int ms = Value.Milliseconds;
    char buf[32];
    // For example, 45,296,789 ms gives "12:34:56.789".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", ms / 3'600'000, ms / 60'000 % 60,
        ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string IsoDateTimeText(TDateTimeValue Value)
{
    const TDayAndTime parts = SplitDateTime(Value);
    return IsoDateText(parts.Date) + "T" + IsoTimeText(parts.Time);
}

std::string HexText(std::string_view Bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(Bytes.size() * 2);
    for (unsigned char c : Bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string DoubleText(double Value)
{
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, result.ptr);
}
