/*
 * Checks, table-driven, that formatWithMask prints numbers with a dot between thousands and a
 * comma before decimals, honours quoted literals and separate sections for negative and zero
 * values, and that formatDateMask and an empty mask give day-month-year dates.
 */
#include "printing/maskformat.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

struct Case {
    int row;
    const char *mask;
    double value;
    const char *expected;
};

TEST(MaskFormat, NumbersWithSpanishSeparators)
{
    // Row 9 drops the decimals because # digits print no trailing zeros; row 11 rounds up to 0,01;
    // row 12 rounds to zero and loses its sign; row 14 uses the second section for negatives,
    // without a minus; row 15 uses the third section for zero; row 16, with no mask, prints plain
    // digits with a decimal comma.
    const Case cases[] = {
        {1, "#,0.00", 1234.5, "1.234,50"},
        {2, "#,0.00", 0.5, "0,50"},
        {3, "#,0.00", -1234567.891, "-1.234.567,89"},
        {4, "0.00", 21, "21,00"},
        {5, "0.##", 5.2, "5,2"},
        {6, "0.##", 21, "21"},
        {7, "##,###", 125, "125"},
        {8, "##,###", 12500, "12.500"},
        {9, "#,##.##", 3005, "3.005"},
        {10, "#,0", 3600.4, "3.600"},
        {11, "#,0.00", 0.005, "0,01"},
        {12, "#,0.00", -0.004, "0,00"},
        {13, "'//'#,0.00'//'", 1234.5, "//1.234,50//"},
        {14, "#,0.00;(#,0.00)", -12, "(12,00)"},
        {15, "#,0.00;;cero", 0, "cero"},
        {16, "", 1234.5, "1234,5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatWithMask(QString::fromLatin1(c.mask), c.value), QString::fromUtf8(c.expected))
            << "fila " << c.row;
}

TEST(MaskFormat, DatesInDayMonthYearStyle)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 3));
    EXPECT_EQ(formatDateMask(QStringLiteral("dd/mm/yyyy"), t), QStringLiteral("05/03/2024"));
    EXPECT_EQ(formatDateMask(QStringLiteral("d/m/yy"), t), QStringLiteral("5/3/24"));
    // mm after hh reads as minutes, nn is minutes too, and mmmm gives the full month name in
    // Spanish.
    EXPECT_EQ(formatDateMask(QStringLiteral("hh:mm"), t), QStringLiteral("09:07"));
    EXPECT_EQ(formatDateMask(QStringLiteral("hh:nn:ss"), t), QStringLiteral("09:07:03"));
    EXPECT_EQ(formatDateMask(QStringLiteral("d 'de' mmmm"), t), QStringLiteral("5 de marzo"));
    EXPECT_EQ(formatWithMask(QString(), QDate(2024, 12, 31)), QStringLiteral("31/12/2024"));
}

} // namespace
