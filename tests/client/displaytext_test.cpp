#include "datafield.h"
#include "displaytext.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Floating-point values take the decimal separator of the locale in force,
// and nothing else of it: no digit grouping, the exponent as it is.
TEST(DisplayText, FloatsUseTheLocalesDecimalSeparator)
{
    const struct {
        double Value;
        const char* Text; // with "." for the separator
    } cases[] = {
        { 0.1, "0.1" },
        { -1234567.125, "-1234567.125" },
        { 1.0 / 3, "0.333333333333333" },
        { 1.5e-7, "1.5e-07" },
        { 123456789012345678.0, "1.23456789012346e+17" },
        { 42.0, "42" },
    };
    for (const char* name : { "C", "sv_SE", "de_DE", "en_US" }) {
        SCOPED_TRACE(name);
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        const QString separator = locale.decimalPoint();
        EXPECT_EQ(separator, QLatin1String(name[0] == 'C' || name[0] == 'e' ? "." : ","));
        for (const auto& c : cases)
            for (const std::int32_t type : { FieldType::Float, FieldType::Currency })
                EXPECT_EQ(DisplayText(c.Value, type),
                    QString::fromLatin1(c.Text).replace(QLatin1Char('.'), separator));
        // Other types keep their own form.
        EXPECT_EQ(DisplayText(std::int64_t { -1234567 }, FieldType::Integer), "-1234567");
    }
    QLocale::setDefault(QLocale::system());
}

} // namespace
