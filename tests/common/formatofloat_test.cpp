/*
 * Tests formatFloat, which prints a double through a numeric mask. In the mask ',' marks grouping
 * and '.' the decimal point; the output uses '.' for thousands and ',' for decimals. The file also
 * tests maskDecimals, roundAsFormatted, parseFloat and parseGroupedFloat. Most cases are tables of
 * input and expected text, and a failure reports the row and the mask.
 */
#include "common/formatofloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FormatFloat, MasksWithSpanishSeparators)
{
    struct Caso { int fila; const char *mascara; double valor; const char *esperado; };
    // Halves round away from zero, judged on the stored binary value: 0.125 is exact and gives
    // 0,13, while 2.675 and 1.005 are stored just below the half and round down. Row 6 shows
    // 999.995 carrying into a new group, giving 1.000,00. A value that rounds to zero prints
    // without a minus sign. A '#' prints nothing for a zero digit, so "#,##" with 0 is empty and
    // "#.##" with 0.5 is ",5". A '0' pads, so "00" with 7 gives 07. A trailing '.' prints no
    // decimal point.
    const Caso casos[] = {
        {1, "#,0.00", 1234567.891, "1.234.567,89"},
        {2, "#,0.00", 0, "0,00"},
        {3, "#,0.00", -1234.5, "-1.234,50"},
        {4, "#,0.00", 0.004, "0,00"},
        {5, "#,0.00", -0.004, "0,00"},
        {6, "#,0.00", 999.995, "1.000,00"},
        {7, "0.00", 1234.5, "1234,50"},
        {8, "0.00", 2.675, "2,67"},           // binary value is just below the half
        {9, "0.00", 1.005, "1,00"},
        {10, "0.00", 0.125, "0,13"},          // exact half: away from zero
        {11, "0.00", -0.125, "-0,13"},
        {12, "#,0", 1234567.5, "1.234.568"},
        {13, "#,0", 0.4, "0"},
        {14, "0", 12.5, "13"},
        {15, "0", -12.5, "-13"},
        {16, "#,0.", 1234.5, "1.235"},
        {17, "#,0.000", 1234.5678, "1.234,568"},
        {18, "#,0.0000", 0.00005, "0,0001"},
        {19, "0.", 7, "7"},
        {20, "0.##", 21, "21"},
        {21, "0.##", 5.2, "5,2"},
        {22, "0.##", 5.256, "5,26"},
        {23, "0.##", 0, "0"},
        {24, "#,##", 0, ""},
        {25, "#,##", 1234, "1.234"},
        {26, "#,##", 12, "12"},
        {27, "#.##", 0, ""},
        {28, "#.##", 0.5, ",5"},
        {29, "#.##", 12.3, "12,3"},
        {30, "##,##0.00", 0, "0,00"},
        {31, "##,##0.00", 1234567.8, "1.234.567,80"},
        {32, "0,0.00", 1234.5, "1.234,50"},
        {33, "0,0.00", 5, "05,00"},
        {34, ",0.00", 1234.5, "1.234,50"},
        {35, ",0", 1500000, "1.500.000"},
        {36, "#,###", 0, ""},
        {37, "#,###.##", 1234.5, "1.234,5"},
        {38, "#,##.##", 3005.06, "3.005,06"},
        {39, "##,###", 42, "42"},
        {40, "00", 7, "07"},
        {41, "#,##0.00", 1048576.0 / 1048576, "1,00"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(formatFloat(c.mascara, c.valor).toStdString(), c.esperado)
            << "fila " << c.fila << " (" << c.mascara << ")";
}

TEST(FormatFloat, SectionsLiteralsAndOddValues)
{
    struct Caso { int fila; const char *mascara; double valor; const char *esperado; };
    // Sections split by ';' cover positive, negative and zero values. The negative section prints
    // the value without its minus sign (row 1). When the negative section is empty, the first
    // section is used with a minus (row 4). 0.001, which prints as 0,00, takes the zero section
    // (row 5). Quoted text is copied literally, even a ';' inside it, and other characters such as
    // € are copied as they are. An empty mask prints the plain number with a comma. 1e22 prints
    // every digit.
    const Caso casos[] = {
        {1, "#,0.00;(#,0.00)", -1234.5, "(1.234,50)"},
        {2, "#,0.00;(#,0.00)", 1234.5, "1.234,50"},
        {3, "#,0.00;;'cero'", 0, "cero"},
        {4, "#,0.00;;'cero'", -2, "-2,00"},
        {5, "#,0.00;-#,0.00;-", 0.001, "-"},
        {6, "0.00 €", 3.5, "3,50 €"},
        {7, "'Total: '#,0.00", 1000, "Total: 1.000,00"},
        {8, "\"a;b\"0", 1, "a;b1"},
        {9, "", 1234.5, "1234,5"},
        {10, "#,0.00", 1e22, "10.000.000.000.000.000.000.000,00"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.mascara), c.valor).toStdString(), c.esperado)
            << "fila " << c.fila;
    // NaN and negative infinity print as NAN and -INF, regardless of the mask.
    EXPECT_EQ(formatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(formatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

// The decimals a mask prints and the value as it prints: the figure a total
// adds up.
TEST(FormatFloat, RoundedAsPrinted)
{
    // maskDecimals counts the digit places after the point, '#' included. Passing true picks the
    // negative section, as in the row giving 0, and falls back to the first section when the
    // negative one is empty, as in the row giving 2. A mask with no digit placeholders, or an
    // empty one, gives nullopt.
    EXPECT_EQ(maskDecimals("#,0.00"), 2);
    EXPECT_EQ(maskDecimals("#,##0.##"), 2);
    EXPECT_EQ(maskDecimals("0"), 0);
    EXPECT_EQ(maskDecimals("#,0.000;-#,0", true), 0);
    EXPECT_EQ(maskDecimals("#,0.000;-#,0"), 3);
    EXPECT_EQ(maskDecimals("#,0.00;;'cero'", true), 2);
    EXPECT_EQ(maskDecimals(""), std::nullopt);
    EXPECT_EQ(maskDecimals("dd/mm/yyyy"), std::nullopt);
    struct Caso {
        double valor;
        int decimales;
    };
    // For each case, the rounded value must print exactly as the raw value does under a mask with
    // that many decimals, and must hold no further decimals. For 2 the mask is "0.00"; for 0 it is
    // "0".
    for (const Caso c : {Caso{0.005, 2}, Caso{1.005, 2}, Caso{-0.445, 2}, Caso{17902.004, 2}, Caso{2.5, 0},
                         Caso{-2.5, 0}, Caso{0.0004, 3}, Caso{1e17, 2}}) {
        SCOPED_TRACE(c.valor);
        const QString mascara = c.decimales ? "0." + QString(c.decimales, '0') : "0";
        const double r = roundAsFormatted(c.valor, c.decimales);
        EXPECT_EQ(formatFloat(mascara, r), formatFloat(mascara, c.valor));
        // No further decimals hide in the figure.
        EXPECT_EQ(QString::number(r, 'f', c.decimales).toDouble(), r);
    }
    // -2.5 rounds away from zero to -3. -0.004 rounds to a zero with no sign bit, so it can never
    // print as "-0".
    EXPECT_EQ(roundAsFormatted(0.005, 2), 0.01);
    EXPECT_EQ(roundAsFormatted(-2.5, 0), -3);
    EXPECT_EQ(roundAsFormatted(-0.004, 2), 0);
    EXPECT_FALSE(std::signbit(roundAsFormatted(-0.004, 2)));
}

TEST(ParseFloat, TypedAmounts)
{
    struct Caso { int fila; const char *texto; std::optional<double> esperado; };
    // ',' is the decimal point and '.' groups thousands (rows 2 and 13). Row 3 shows a single dot
    // followed by one digit read as a decimal point. Refused: two dots, a two-digit group before
    // the comma, more than one comma, an exponent, a lone minus sign and empty text.
    const Caso casos[] = {
        {1, "1234,56", 1234.56},
        {2, " 1.234,56 ", 1234.56},
        {3, "12.5", 12.5},
        {4, "-3,5", -3.5},
        {5, "0", 0.0},
        {6, ",5", 0.5},
        {7, "", std::nullopt},
        {8, "abc", std::nullopt},
        {9, "1.2.3", std::nullopt},
        {10, "1.23,5", std::nullopt},
        {11, "1,2,3", std::nullopt},
        {12, "1e5", std::nullopt},
        {13, "12.345.678,9", 12345678.9},
        {14, "-", std::nullopt},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(parseFloat(c.texto), c.esperado) << "fila " << c.fila;
}

TEST(ParseGroupedFloat, WholeUnitsWithThousandsDots)
{
    struct Caso { int fila; const char *texto; std::optional<double> esperado; };
    // Unlike parseFloat, a dot followed by exactly three digits is a thousands separator, so
    // "1.000" is 1000. Groups of other lengths, a leading dot and an empty group are refused. A
    // decimal comma after the groups is still accepted (row 9).
    const Caso casos[] = {
        {1, "1.000", 1000.0},
        {2, "1.000.000", 1000000.0},
        {3, " 1.664 ", 1664.0},
        {4, "-5.000", -5000.0},
        {5, "5000", 5000.0},
        {6, "1.00", std::nullopt},
        {7, "1000.000", std::nullopt},
        {8, ".500", std::nullopt},
        {9, "1.234,5", 1234.5},
        {10, "", std::nullopt},
        {11, "1..000", std::nullopt},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(parseGroupedFloat(c.texto), c.esperado) << "fila " << c.fila;
    // What the program writes in whole units reads back as it was.
    for (const double v : {0.0, 999.0, 1000.0, 166386.0, 1000000.0, 123456789.0})
        EXPECT_EQ(parseGroupedFloat(formatFloat("#,0", v)), v) << v;
}

} // namespace
