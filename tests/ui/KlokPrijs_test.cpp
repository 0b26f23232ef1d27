/*
 * Table tests of the pure price functions in KlokPrijs.h: PriceText formats a price in hundredths,
 * DialPositionOf places a price on the dial, and PriceAfter moves a clock run phase by its elapsed
 * time.
 */
#include "KlokPrijs.h"

#include <gtest/gtest.h>

#include <limits>

TEST(KlokPrijs, PriceTextIsSixWideWithTwoDecimals)
{
    // Prices are hundredths right-aligned in six characters: 1234 gives " 12.34". 1234567 needs
    // eight characters and is not cut.
    const std::pair<int, const char*> cases[] = { { 1234, " 12.34" }, { 5, "  0.05" },
        { 0, "  0.00" }, { -250, " -2.50" }, { 1234567, "12345.67" } };
    for (const auto& [price, text] : cases)
        EXPECT_EQ(PriceText(price), text) << price;
}

TEST(KlokPrijs, DialPositionTruncatesTheQuotientAndKeepsItsSign)
{
    struct Case {
        int Price;
        int CurrencyCode;
        std::optional<int> Position;
    };
    // Each expected position equals the truncated quotient's remainder by 100: 1015/5 = 203 gives
    // 3, and 2509/10 = 250 gives 50. -5 stays negative, and a currency code of 0 gives no
    // position.
    const Case cases[] = { { 2500, 10, 50 }, { 2509, 10, 50 }, { 1015, 5, 3 }, { 99, 1, 99 },
        { 12345, 100, 23 }, { -5, 1, -5 }, { 2500, 0, std::nullopt } };
    for (const Case& c : cases)
        EXPECT_EQ(DialPositionOf(c.Price, c.CurrencyCode), c.Position)
            << c.Price << " / " << c.CurrencyCode;
}

TEST(KlokPrijs, APhaseMovesByWholeStepsOfItsElapsedTime)
{
    struct Case {
        const char* Name;
        TClockRunPhase Phase;
        std::int64_t Elapsed;
        std::int32_t Price;
        bool SetBackDone;
    };
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    // Only whole steps count. Falling two steps of 10 in 60 takes 2500 to 2480, while 29 is less
    // than one step. A set-back rises by 1 per 20 and is done at 2510 after 200, but not at 2509
    // after 180. Results clamp at the int32 limits and at zero. A 2^40 elapsed time must not
    // overflow, and negative time changes nothing.
    const Case cases[] = {
        { "down, part of a step", { false, 2500, 10, 30, 10 }, 29, 2500, false },
        { "down, two steps", { false, 2500, 10, 30, 10 }, 60, 2480, false },
        { "set-back, not yet risen enough", { true, 2500, 1, 20, 10 }, 180, 2509, false },
        { "set-back, risen enough", { true, 2500, 1, 20, 10 }, 200, 2510, true },
        { "speed 0 does not advance", { false, 2500, 10, 0, 10 }, 100000, 2500, false },
        { "negative speed does not advance", { true, 2500, 10, -5, 10 }, 100000, 2500, false },
        { "clamped above", { true, max - 5, 100, 1, max }, 1000, max, false },
        { "down stops at zero", { false, 25, 10, 30, 0 }, 90, 0, false },
        { "down from below zero stays", { false, min + 5, 1 << 30, 1, 0 }, 1LL << 40, min + 5,
            false },
        { "negative elapsed time stays put", { false, 2500, 10, 30, 0 }, -90, 2500, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TClockRunPrice price = PriceAfter(c.Phase, c.Elapsed);
        EXPECT_EQ(price.Price, c.Price);
        EXPECT_EQ(price.SetBackDone, c.SetBackDone);
    }
}
