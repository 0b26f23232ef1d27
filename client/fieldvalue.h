#pragma once

// The typed value of a table field, and its exact text forms.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// Fixed point with four decimals: the value times 10,000.
struct TBcdValue {
    std::int64_t Scaled = 0;
    bool operator==(const TBcdValue&) const = default;
};

// Day 1 is 1 January of year 1 (proleptic Gregorian calendar).
struct TDateValue {
    std::int32_t Day = 0;
    bool operator==(const TDateValue&) const = default;
};

// 0 up to 86,399,999 milliseconds since midnight.
struct TTimeValue {
    std::int32_t Milliseconds = 0;
    bool operator==(const TTimeValue&) const = default;
};

// Milliseconds since the start of day 0, the day before 1 January of year 1.
struct TDateTimeValue {
    double Milliseconds = 0;
    bool operator==(const TDateTimeValue&) const = default;
};

// std::monostate is null. Integer types read as std::int64_t, float and
// currency as double; strings, bytes and blob contents as 8-bit texts.
using TFieldValue = std::variant<std::monostate, bool, std::int64_t, double, TBcdValue, TDateValue,
    TTimeValue, TDateTimeValue, std::string>;

inline constexpr std::int32_t MillisecondsPerDay = 86'400'000;

bool IsValidTime(TTimeValue Value);
// Finite, and its day fits a 32-bit day number.
bool IsValidDateTime(TDateTimeValue Value);

// Decimal with up to four decimals and no trailing zeros: "12.5", "-0.0001", "7".
std::string BcdText(TBcdValue Value);
// "YYYY-MM-DD".
std::string IsoDateText(TDateValue Value);
// "HH:MM:SS.zzz"; Value must be valid.
std::string IsoTimeText(TTimeValue Value);
// "YYYY-MM-DDTHH:MM:SS.zzz", rounded to the millisecond; Value must be valid.
std::string IsoDateTimeText(TDateTimeValue Value);
// Two lower-case hex digits per byte.
std::string HexText(std::string_view Bytes);
// The shortest text that reads back as the same double.
std::string DoubleText(double Value);

// A valid date-time split into its day number and milliseconds of the day.
struct TDayAndTime {
    TDateValue Date;
    TTimeValue Time;
};
TDayAndTime SplitDateTime(TDateTimeValue Value);
