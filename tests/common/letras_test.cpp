/*
 * Tests TLetras, which writes an amount in Spanish words followed by the currency name and, after
 * "con", the cents. Callers set Masculino, Numero, Moneda and Centavos, then call texto().
 * comprueba builds a fresh object for each row. The currency and cents names come out in lower
 * case. A negative amount is written as its absolute value, and Numero is left holding that value.
 */
#include "common/letras.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    int fila;
    long double numero;
    bool masculino;
    const char *esperado;
};

// A new TLetras for each row, with Masculino always set, so no setting from an earlier row carries
// over.
void comprueba(const Caso *casos, size_t n, const char *moneda, const char *centavos)
{
    for (size_t i = 0; i < n; ++i) {
        const Caso &c = casos[i];
        TLetras letras;
        letras.Masculino = c.masculino;
        letras.Numero = c.numero;
        letras.Moneda = QString::fromUtf8(moneda);
        letras.Centavos = QString::fromUtf8(centavos);
        EXPECT_EQ(letras.texto().toStdString(), c.esperado) << "fila " << c.fila;
    }
}

TEST(TLetras, AmountsInEuros)
{
    // "un" and "veintiun" are used even before the plural currency name, and no "de" follows
    // millón. An amount with no whole part gives only the cents (row 5), and zero gives empty
    // text. 100 is "cien" alone but "ciento" before more words. Words run up to trillones. Amounts
    // from 1e19 up (rows 9 and 10) print a row of '#' in place of the words.
    const Caso casos[] = {
        {1, 1, true, "un euros"},
        {2, 21.50L, true, "veintiun euros con cincuenta céntimos"},
        {3, 1000000, true, "un millón euros"},
        {4, 2500000, true, "dos millones quinientos mil euros"},
        {5, 0.07L, true, "siete céntimos"},
        {6, 0, true, ""},
        {7, 0.001L, true, ""},
        {8, 1.999L, true, "un euros"},
        {9, 1e19L, true, "# # # # # # # # # euros"},
        {10, 5e19L, true, "# # # # # # # # # euros"},
        {11, 1e15L + 0.5L, true, "mil billones euros"},
        {12, 999999999999999.25L, true,
         "novecientos noventa y nueve billones novecientos noventa y nueve mil novecientos "
         "noventa y nueve millones novecientos noventa y nueve mil novecientos noventa y "
         "nueve euros con veinticinco céntimos"},
        {13, 1e18L, true, "un trillón euros"},
        {14, 2e18L + 1, true, "dos trillones un euros"},
        {15, 1e12L, true, "un billón euros"},
        {16, 3000001000000.0L, true, "tres billones un millón euros"},
        {17, 1000, true, "mil euros"},
        {18, 1001, true, "mil un euros"},
        {19, 2000, true, "dos mil euros"},
        {20, 21000, true, "veintiun mil euros"},
        {21, 100, true, "cien euros"},
        {22, 101, true, "ciento un euros"},
        {23, 115, true, "ciento quince euros"},
        {24, 200, true, "doscientos euros"},
        {25, 555, true, "quinientos cincuenta y cinco euros"},
        {26, 700, true, "setecientos euros"},
        {27, 777, true, "setecientos setenta y siete euros"},
        {28, 999, true, "novecientos noventa y nueve euros"},
        {29, 22, true, "veintidós euros"},
        {30, 23, true, "veintitrés euros"},
        {31, 26, true, "veintiséis euros"},
        {32, 16, true, "dieciséis euros"},
        {33, 20, true, "veinte euros"},
        {34, 30, true, "treinta euros"},
        {35, 31, true, "treinta y un euros"},
        {36, 1234.56L, true, "mil doscientos treinta y cuatro euros con cincuenta y seis céntimos"},
        {37, 0.995, true, "noventa y nueve céntimos"},  // a double amount, just below the half
        {38, 1000000000, true, "mil millones euros"},
        {39, 1100000, true, "un millón cien mil euros"},
    };
    comprueba(casos, std::size(casos), "euros", "céntimos");
}

TEST(TLetras, FeminineAmounts)
{
    // In the feminine, units and hundreds agree ("una", "veintiuna", "quinientas"), and so do the
    // hundreds before mil (row 8). Words before millones and billones stay masculine: "veintiun
    // millones", "quinientos millones". The cents take the same gender, as in "veintiuna
    // centésimas".
    const Caso casos[] = {
        {1, 200, false, "doscientas pesetas"},
        {2, 300, false, "trescientas pesetas"},
        {3, 1, false, "una pesetas"},
        {4, 21, false, "veintiuna pesetas"},
        {5, 501, false, "quinientas una pesetas"},
        {6, 21000000, false, "veintiun millones pesetas"},
        {7, 500000000, false, "quinientos millones pesetas"},
        {8, 2500000, false, "dos millones quinientas mil pesetas"},
        {9, 201000000000000.0L, false, "doscientos un billones pesetas"},
        {10, 21.21L, false, "veintiuna pesetas con veintiuna centésimas"},
        {11, 900, false, "novecientas pesetas"},
    };
    comprueba(casos, std::size(casos), "pesetas", "centésimas");
}

TEST(TLetras, NegativeAmountIsWrittenAndKeptPositive)
{
    // Masculino is left at its default, and the expected "veintiun" shows that default is
    // masculine. Moneda and Centavos are given in mixed case and come out in lower case.
    TLetras letras;
    letras.Numero = -21.5L;
    letras.Moneda = "EUROS";
    letras.Centavos = "Céntimos";
    EXPECT_EQ(letras.texto().toStdString(), "veintiun euros con cincuenta céntimos");
    // Calling texto() replaces Numero with its absolute value.
    EXPECT_EQ(letras.Numero, 21.5L);
}

} // namespace
