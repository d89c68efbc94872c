#include "common/redondeo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

struct Caso {
    int fila;
    int decimales;
    long double valor;
    double esperado;
};

TEST(Redondea, MitadesLejosDeCero)
{
    const Caso casos[] = {
        {1, 2, 1.234L, 1.23},
        {2, 2, 1.236L, 1.24},
        {3, 2, -1.236L, -1.24},
        {4, 0, 0.5L, 1},
        {5, 0, -0.5L, -1},
        {6, 2, 0, 0},
        {7, -1, 2.5L, 3},
    };
    for (const Caso &c : casos)
        EXPECT_DOUBLE_EQ(redondea(c.decimales, c.valor), c.esperado) << "fila " << c.fila;
}

// Amounts arrive as doubles from the tables: a decimal half that binary
// cannot hold exactly is judged on the amount it stands for.
TEST(Redondea, MitadesJuzgadasSobreElImporteDecimal)
{
    struct CasoDoble {
        int fila;
        int decimales;
        double valor;
        double esperado;
    };
    const CasoDoble casos[] = {
        {1, 2, 1.005, 1.01},        // stored as 1.00499999999999989...
        {2, 2, 2.675, 2.68},        // 2.67499999999999982...
        {3, 2, -2.675, -2.68},
        {4, 2, 1.015, 1.02},
        {5, 2, 0.285, 0.29},
        {6, 2, 1.125, 1.13},        // exact half: away from zero
        {7, 2, -1.125, -1.13},
        {8, 1, 1.45, 1.5},
        {9, 1, 0.25, 0.3},
        {10, 0, 2.5, 3},
        {11, 0, -2.5, -3},
        {12, 4, 1.00005, 1.0001},   // 1.000050000000000105...
        {13, 2, 1234567.895, 1234567.90}, // 1234567.89500000001...
        {14, 2, 0.125, 0.13},
        {15, 3, 2.0005, 2.001},     // 2.000500000000000167...
        {16, 2, 1e-9, 0},
        {17, 2, -1e-9, 0},
        {18, 2, 1.50 * 7 / 100, 0.11},      // 0,105
        {19, 2, 7.50 * 21 / 100, 1.58},     // 1,575
        {20, 2, 17.50 * 21 / 100, 3.68},    // 3,675
        {21, 2, -0.005, -0.01},
        {22, 2, 0.1 + 0.2, 0.30},
    };
    for (const CasoDoble &c : casos)
        EXPECT_DOUBLE_EQ(redondea(c.decimales, c.valor), c.esperado) << "fila " << c.fila;
}

// Zero comes back as +0, never -0 (it would print as "-0,00").
TEST(Redondea, CeroSinSigno)
{
    for (long double v : {-0.005L, -0.0049L, -1e-12L, -0.0L}) {
        const double r = redondea(0, v);
        EXPECT_EQ(r, 0.0);
        EXPECT_FALSE(std::signbit(r)) << static_cast<double>(v);
    }
    EXPECT_FALSE(std::signbit(redondea(2, -0.004L)));
    EXPECT_FALSE(std::signbit(redondeapar(0, -0.5L)));
}

// Bases x the rates the program applies (VAT, surcharge, withholding),
// computed as the program does (base x rate / 100) against exact decimal
// arithmetic in integers: cents x hundredths of a point.
TEST(Redondea, CuotasContraAritmeticaDecimal)
{
    const int tipos[] = {50, 100, 140, 400, 520, 700, 800, 1000, 1200, 1500, 1600, 1800, 1900, 2100};
    int fallos = 0;
    for (int tipo : tipos) {
        for (std::int64_t centimos = 1; centimos <= 2000000; centimos += centimos < 5000 ? 1 : 997) {
            const double base = double(centimos) / 100;
            const double cuota = base * (tipo / 100.0) / 100;
            // Exact amount in cents is centimos * tipo / 10000: halves away from zero.
            const std::int64_t esperado = (centimos * tipo * 2 + 10000) / 20000;
            const double r = redondea(2, cuota);
            if (std::llround(r * 100) != esperado && ++fallos <= 10)
                ADD_FAILURE() << base << " x " << tipo / 100.0 << " % -> " << r << ", esperado "
                              << esperado / 100.0;
            const double negativo = redondea(2, -cuota);
            if (std::llround(negativo * 100) != -esperado && ++fallos <= 10)
                ADD_FAILURE() << "-" << base << " x " << tipo / 100.0 << " % -> " << negativo;
        }
    }
    EXPECT_EQ(fallos, 0);
}

TEST(Redondeapar, MitadesAlPar)
{
    const Caso casos[] = {
        {1, 0, 0.5L, 0},
        {2, 0, 1.5L, 2},
        {3, 0, 2.5L, 2},
        {4, 0, -2.5L, -2},
        {5, 0, 2.6L, 3},
        {6, 2, 1.005L, 1.00},   // decimal half: to the even cent
        {7, 2, 1.015L, 1.02},
        {8, 2, 2.675, 2.68},    // stored as 2.67499999999999982...
        {9, 2, 2.665, 2.66},
    };
    for (const Caso &c : casos)
        EXPECT_DOUBLE_EQ(redondeapar(c.decimales, c.valor), c.esperado) << "fila " << c.fila;
}

} // namespace
