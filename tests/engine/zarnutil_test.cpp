#include "zarnutil.h"

#include <gtest/gtest.h>

TEST(MessageChecksum, EmptyAndKnownText)
{
    EXPECT_EQ(MessageChecksum(""), 0xFF);
    EXPECT_EQ(MessageChecksum("abc"), 0x9F);
}
