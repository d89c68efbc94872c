#include "common/redondeo.h"

#include <gtest/gtest.h>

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
// cannot hold exactly is judged on the value actually stored.
TEST(Redondea, MitadesJuzgadasSobreElValorBinario)
{
    struct CasoDoble {
        int fila;
        int decimales;
        double valor;
        double esperado;
    };
    const CasoDoble casos[] = {
        {1, 2, 1.005, 1.00},        // stored as 1.00499999999999989...
        {2, 2, 2.675, 2.67},        // 2.67499999999999982...
        {3, 2, -2.675, -2.67},
        {4, 2, 1.015, 1.01},
        {5, 2, 0.285, 0.28},
        {6, 2, 1.125, 1.13},        // exact half: away from zero
        {7, 2, -1.125, -1.13},
        {8, 1, 1.45, 1.4},
        {9, 1, 0.25, 0.3},
        {10, 0, 2.5, 3},
        {11, 0, -2.5, -3},
        {12, 4, 1.00005, 1.0001},   // 1.000050000000000105...
        {13, 2, 1234567.895, 1234567.90}, // 1234567.89500000001...
        {14, 2, 0.125, 0.13},
        {15, 3, 2.0005, 2.001},     // 2.000500000000000167...
        {16, 2, 1e-9, 0},
        {17, 2, -1e-9, 0},
    };
    for (const CasoDoble &c : casos)
        EXPECT_DOUBLE_EQ(redondea(c.decimales, c.valor), c.esperado) << "fila " << c.fila;
}

TEST(Redondeapar, MitadesAlPar)
{
    const Caso casos[] = {
        {1, 0, 0.5L, 0},
        {2, 0, 1.5L, 2},
        {3, 0, 2.5L, 2},
        {4, 0, -2.5L, -2},
        {5, 0, 2.6L, 3},
    };
    for (const Caso &c : casos)
        EXPECT_DOUBLE_EQ(redondeapar(c.decimales, c.valor), c.esperado) << "fila " << c.fila;
}

} // namespace
