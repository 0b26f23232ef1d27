/*
 * Turns a field value into screen text by visiting the variant, with one formatter per
 * alternative. The field's type code is used only to tell text from other bytes in the string
 * alternative. Dates and times go through QDate, QTime and the current QLocale's short formats.
 */
#include "displaytext.h"

#include "datafield.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// Julian day of day 0 of our numbering.
constexpr qint64 JulianDayOfDayZero = 1721425;

// QLocale() is the system's locale unless the program chose another.
QString ShortDate(TDateValue Value)
{
    // Day numbers are offset into Qt's Julian days, so Day 1 becomes Julian day 1721426.
    return QLocale().toString(
        QDate::fromJulianDay(JulianDayOfDayZero + Value.Day), QLocale::ShortFormat);
}

QString ShortTime(TTimeValue Value)
{
    return QLocale().toString(
        QTime::fromMSecsSinceStartOfDay(Value.Milliseconds), QLocale::ShortFormat);
}

// The general format: 15 significant digits, no digit grouping, the locale's
// decimal separator.
QString GeneralFloat(double Value)
{
    // Only '.' is swapped for the locale's separator; exponent forms such as "1e+20" stay as
    // QString::number writes them.
    return QString::number(Value, 'g', 15).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

struct TDisplayVisitor {
    std::int32_t DataType;

    QString operator()(std::monostate) const { return {}; }
    QString operator()(bool Value) const
    {
        // These words are fixed and not taken from the locale.
        return Value ? QStringLiteral("True") : QStringLiteral("False");
    }
    QString operator()(std::int64_t Value) const { return QString::number(Value); }
    QString operator()(double Value) const { return GeneralFloat(Value); }
    QString operator()(TBcdValue Value) const { return QString::fromStdString(BcdText(Value)); }
    QString operator()(TDateValue Value) const { return ShortDate(Value); }
    QString operator()(TTimeValue Value) const { return ShortTime(Value); }
    QString operator()(TDateTimeValue Value) const
    {
        const TDayAndTime parts = SplitDateTime(Value);
        return ShortDate(parts.Date) + QLatin1Char(' ') + ShortTime(parts.Time);
    }
    QString operator()(const std::string& Value) const
    {
        // Text types map one character per byte through Latin-1. Other bytes, such as "\x01\xff",
        // show as "01ff".
        if (IsTextType(DataType))
            return QString::fromLatin1(Value.data(), static_cast<qsizetype>(Value.size()));
        return QString::fromLatin1(HexText(Value));
    }
};

} // namespace

QString DisplayText(const TFieldValue& Value, std::int32_t DataType)
{
    return std::visit(TDisplayVisitor { DataType }, Value);
}
