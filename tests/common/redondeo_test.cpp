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
