/*
 * Tests the field and message helpers: cutting items off a delimited text, the XOR checksum,
 * splitting and padding semicolon fields, strict conversion of field variants to integer and
 * boolean, and the scrambling that hides control bytes.
 */
#include "zarnutil.h"

#include "fieldtexts.h"

#include <gtest/gtest.h>

// Each call removes the first item and its delimiter from text. With no delimiter, the whole rest
// becomes the item and text ends empty. A two-byte delimiter is removed whole.
TEST(Getitem, CutsTheFirstItemOrTakesAll)
{
    std::string text = "12;ABC;";
    std::string item;
    Getitem(text, ";", item);
    EXPECT_EQ(item, "12");
    EXPECT_EQ(text, "ABC;");
    Getitem(text, ";", item);
    EXPECT_EQ(item, "ABC");
    EXPECT_EQ(text, "");

    text = "no delimiter";
    Getitem(text, ";", item);
    EXPECT_EQ(item, "no delimiter");
    EXPECT_EQ(text, "");

    text = "a<>b";
    Getitem(text, "<>", item);
    EXPECT_EQ(item, "a");
    EXPECT_EQ(text, "b");
}

TEST(MessageChecksum, StartsAtFFAndXorsEveryByte)
{
    EXPECT_EQ(MessageChecksum(""), 0xFF);
    // Trace for "abc": 0xFF ^ 0x61 = 0x9E, then ^ 0x62 = 0xFC, then ^ 0x63 = 0x9F.
    EXPECT_EQ(MessageChecksum("abc"), 0x9F);
    EXPECT_EQ(MessageChecksum(std::string("0;0;12;ABC;\x03")), 0xBF);
}

// One trailing semicolon is optional and empty fields between semicolons are kept. An empty text
// gives no fields at all, commas do not split, and bytes above 0x7F pass through unchanged.
TEST(SplitFields, SplitsAtSemicolonWithOrWithoutTrailingOne)
{
    const struct {
        std::string Text;
        std::vector<std::string> Fields;
    } cases[] = {
        { "a;b;", { "a", "b" } },
        { "a;b", { "a", "b" } },
        { "a;;b;", { "a", "", "b" } },
        { ";", { "" } },
        { "", {} },
        { "x,y;z", { "x,y", "z" } },
        { "\xE9\xFF;", { "\xE9\xFF" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts(SplitFields(c.Text)), c.Fields) << c.Text;
}

TEST(PadFields, ExtendsShortListsOnly)
{
    TVariantArray fields { std::string("a"), std::string("b") };
    PadFields(fields, 5);
    EXPECT_EQ(Texts(fields), (std::vector<std::string> { "a", "b", "", "", "" }));
    PadFields(fields, 1);
    EXPECT_EQ(fields.size(), 5u);
}

// Only plain decimal text that fits in 32 bits converts, with an optional minus. Plus signs,
// spaces, hex, fractions and exponents all give 0, and an integer variant beyond the 32-bit range
// also gives 0.
TEST(FieldToInteger, ReadsDecimalNumbersAndZeroForAnythingElse)
{
    const struct {
        TVariant Value;
        int Expected;
    } cases[] = {
        { std::string(""), 0 },
        { std::string("-5"), -5 },
        { std::string("007"), 7 },
        { std::string("2147483647"), 2147483647 },
        { std::string("-2147483648"), INT32_MIN },
        { std::string("2147483648"), 0 },
        { std::string("12ab"), 0 },
        { std::string("abc"), 0 },
        { std::string(" 5"), 0 },
        { std::string("5 "), 0 },
        { std::string("+5"), 0 },
        { std::string("0x10"), 0 },
        { std::string("1.5"), 0 },
        { std::string("1e3"), 0 },
        { std::string("-"), 0 },
        { std::int64_t { 42 }, 42 },
        { std::int64_t { 1 } << 40, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldToInteger(c.Value), c.Expected) << FieldToString(c.Value);
}

TEST(FieldToBoolean, TrueOnlyForTOrTrueInAnyCase)
{
    const struct {
        std::string Text;
        bool Expected;
    } cases[] = {
        { "T", true },
        { "t", true },
        { "True", true },
        { "TRUE", true },
        { "tRuE", true },
        { "F", false },
        { "1", false },
        { "YES", false },
        { "", false },
        { "TRUEX", false },
        { " T", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldToBoolean(c.Text), c.Expected) << c.Text;
    // An integer variant is never true, not even 1.
    EXPECT_FALSE(FieldToBoolean(std::int64_t { 1 }));
}

TEST(Scrambling, MasksEveryByteBehindEscAndReverses)
{
    const std::string plain = "12;ABC;";
    const std::string scrambled = ScrambleFields(plain);
    ASSERT_EQ(scrambled.size(), plain.size() + 1);
    EXPECT_EQ(scrambled[0], zarn::ESC);
    // The one-byte prefix shifts every byte by one, so the ';' at plain[2] lands at scrambled[3],
    // masked with 0x1E.
    EXPECT_EQ(scrambled[3], static_cast<char>(';' ^ 0x1E));
    for (char c : scrambled.substr(1))
        EXPECT_TRUE(
            c != zarn::SOH && c != zarn::STX && c != zarn::ETX && c != zarn::ACK && c != zarn::ESC);
    EXPECT_EQ(UnscrambleFields(scrambled), plain);
}
