#pragma once

#include <QColor>

#include <cstdint>

// A colour as the forms write it: 0x00BBGGRR (0x0000FF is red, 0x800000 navy).
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clOrange = 0x004080FF;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clWhite = 0xFFFFFF;

QColor ToQColor(TColor Value);
TColor ToTColor(const QColor& Color);
