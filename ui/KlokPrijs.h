#pragma once

// The local clock's arithmetic: prices in hundredths of the currency, 64-bit
// intermediate values clamped to the 32-bit range, and dial positions.

#include <QString>

#include <cstdint>
#include <optional>

// Price units per dial position that the clock step moves the dial for.
bool IsDialCurrencyCode(int CurrencyCode);

// "O", "T" or "K" for 1, 10 or 100 price units per dial position; none else.
std::optional<QString> CurrencyLetter(int CurrencyCode);

// Price / 100 as "%6.2f" with the system's decimal separator.
QString PriceText(int Price);

// trunc(Price / CurrencyCode) mod 100, keeping the sign of a negative
// quotient; none for CurrencyCode 0.
std::optional<int> DialPositionOf(int Price, int CurrencyCode);

std::int32_t ClampPrice(std::int64_t Price);

// The price that Elapsed milliseconds of one phase of a clock run give. A
// phase whose speed is 0 or less does not advance; a falling phase stops at 0.
struct TClockRunPrice {
    std::int32_t Price = 0;
    // Set-back phase only: it has risen by SetBackSteps price units or more.
    bool SetBackDone = false;
};

struct TClockRunPhase {
    bool SetBack = false;
    std::int32_t StartingPrice = 0;
    std::int32_t CurrencyCode = 1;
    std::int32_t Speed = 1; // milliseconds per step of this phase
    std::int32_t SetBackSteps = 0;
};

TClockRunPrice PriceAfter(const TClockRunPhase& Phase, std::int64_t Elapsed);
