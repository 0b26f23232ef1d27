/*
 * Stateless arithmetic for the local clock: currency letters, price text, dial positions and the
 * price that a timed phase reaches, computed in 64 bits and clamped back to 32.
 */
#include "KlokPrijs.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

bool IsDialCurrencyCode(int CurrencyCode)
{
    return CurrencyCode == 1 || CurrencyCode == 10 || CurrencyCode == 100;
}

std::optional<QString> CurrencyLetter(int CurrencyCode)
{
    switch (CurrencyCode) {
    case 1:
        return QStringLiteral("O");
    case 10:
        return QStringLiteral("T");
    case 100:
        return QStringLiteral("K");
    default:
        return std::nullopt;
    }
}

QString PriceText(int Price)
{
    // A price of 1234 gives " 12.34", six characters wide, and then the locale's decimal separator
    // replaces the dot.
    QString text = QString::asprintf("%6.2f", Price / 100.0);
    return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

std::optional<int> DialPositionOf(int Price, int CurrencyCode)
{
    if (CurrencyCode == 0)
        return std::nullopt;
    // The quotient is truncated toward zero and % keeps its sign: 12345 at code 10 gives 1234
    // steps and position 34, while -250 at code 10 gives -25.
    const auto steps
        = static_cast<std::int64_t>(std::trunc(static_cast<double>(Price) / CurrencyCode));
    return static_cast<int>(steps % 100);
}

std::int32_t ClampPrice(std::int64_t Price)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        Price, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

TClockRunPrice PriceAfter(const TClockRunPhase& Phase, std::int64_t Elapsed)
{
    // Bounded so that the product below stays within 64 bits.
    constexpr std::int64_t MaxSteps = std::numeric_limits<std::uint32_t>::max();
    // A speed of 20 with 105 ms elapsed gives 5 steps; a negative elapsed time counts as 0.
    const std::int64_t steps = Phase.Speed > 0
        ? std::min(std::max<std::int64_t>(Elapsed, 0) / Phase.Speed, MaxSteps)
        : 0;
    const std::int64_t moved = steps * Phase.CurrencyCode;
    if (!Phase.SetBack) {
        // A falling clock stops at zero; it never shows a price below it.
        const std::int64_t floor = std::min<std::int64_t>(Phase.StartingPrice, 0);
        // For a negative start the floor is the start itself, so the price cannot fall at all.
        return { ClampPrice(std::max(std::int64_t { Phase.StartingPrice } - moved, floor)), false };
    }
    // The set-back is done once the rise reaches SetBackSteps: 3 steps at code 10 move 30, which
    // meets a SetBackSteps of 25.
    return { ClampPrice(std::int64_t { Phase.StartingPrice } + moved),
        std::int64_t { Phase.SetBackSteps } - moved <= 0 };
}
