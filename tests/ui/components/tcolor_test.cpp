/*
 * Checks that ToQColor and ToTColor convert both ways between a TColor and a QColor, where the
 * TColor keeps red in its lowest byte and blue in its third: 0x004080FF gives red 255, green 128,
 * blue 64.
 */
#include "tcolor.h"

#include <gtest/gtest.h>

TEST(TColor, ConvertsBlueGreenRedValues)
{
    const struct {
        TColor Value;
        QColor Colour;
    } cases[] = {
        { 0x000000, QColor(0, 0, 0) },
        { 0x0000FF, QColor(255, 0, 0) },
        { 0x800000, QColor(0, 0, 128) },
        { 0x008000, QColor(0, 128, 0) },
        { 0x00FFFF, QColor(255, 255, 0) },
        { 0x004080FF, QColor(255, 128, 64) },
        { 0xFFFFFF, QColor(255, 255, 255) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToQColor(c.Value), c.Colour) << std::hex << c.Value;
        EXPECT_EQ(ToTColor(c.Colour), c.Value) << std::hex << c.Value;
    }
}
