#include "base64.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(DecodeBase64, SkipRulesAndLeftOverCharacters)
{
    const struct {
        const char* Text;
        std::string Bytes;
    } cases[] = {
        { "", "" },
        { "TWFu", "Man" },
        { "TWE=", "Ma" }, // three left over: two bytes
        { "TWE", "Ma" }, // padding changes nothing
        { "TQ==", "M" }, // two left over: one byte
        { "TQ", "M" },
        { "TWFuT", "Man" }, // one left over: nothing
        { "T W\r\nF\tu", "Man" }, // white space and line breaks are skipped
        { "=T=W=F=u=", "Man" }, // so is "=" anywhere
        { "TW-Fu!", "Man" }, // and every other character
        { "////", "\xff\xff\xff"s },
        { "++++", "\xfb\xef\xbe"s },
        { "AAAA", "\0\0\0"s },
        { "\x80\xff", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64(c.Text), c.Bytes) << '"' << c.Text << '"';
}

TEST(EncodeBase64, RoundTripsEveryLength)
{
    std::string bytes;
    for (int i = 0; i < 260; ++i) {
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << i;
        EXPECT_EQ(EncodeBase64(bytes).size() % 4, 0U);
        bytes += static_cast<char>(i * 37);
    }
    EXPECT_EQ(EncodeBase64("Ma"), "TWE=");
    EXPECT_EQ(EncodeBase64("M"), "TQ==");
}
