#pragma once

#include "fieldvalue.h"

#include <QString>

// A value as the screens show it: integers in decimal, floats and currency
// with up to 15 significant digits and the system's decimal separator, BCD
// with up to four decimals, dates and times in the system's short formats,
// texts as they are (one character per byte), other bytes in hex; null is
// empty.
QString DisplayText(const TFieldValue& Value, std::int32_t DataType);
