#pragma once

#include <QColor>

#include <cstdint>

// A colour as the forms write it: 0x00BBGGRR (0x0000FF is red, 0x800000 navy).
using TColor = std::uint32_t;

QColor ToQColor(TColor Value);
TColor ToTColor(const QColor& Color);
