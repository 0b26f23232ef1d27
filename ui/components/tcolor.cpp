#include "tcolor.h"

// Converts between the 0x00BBGGRR integer colour and QColor, ignoring the top byte and alpha.
QColor ToQColor(TColor Value)
{
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

TColor ToTColor(const QColor& Color)
{
    const QRgb rgb = Color.rgb();
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}
