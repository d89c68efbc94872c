#include "redondeo.h"

#include <cmath>
#include <cstdint>

namespace {

// Decimals to which an amount is taken as exact before rounding.
constexpr int Exactos = 9;

long double escala(int decimals)
{
    long double p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    return p;
}

enum class Mitad { LejosDeCero, AlPar };

double redondear(int decimals, long double value, Mitad mitad)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > Exactos)
        decimals = Exactos;
    if (!std::isfinite(value))
        return static_cast<double>(value);
    // The amount in units of 10^-9, an exact integer: beyond what fits,
    // a double holds no decimals worth rounding.
    const long double unidades = std::nearbyint(value * escala(Exactos));
    if (std::fabs(unidades) > 9.0e18L) {
        const long double p = escala(decimals);
        const long double r = mitad == Mitad::AlPar ? std::nearbyint(value * p) : std::round(value * p);
        return r == 0 ? 0.0 : static_cast<double>(r / p);
    }
    const std::int64_t n = static_cast<std::int64_t>(unidades);
    const std::int64_t paso = static_cast<std::int64_t>(escala(Exactos - decimals));
    const std::int64_t absoluto = n < 0 ? -n : n;
    std::int64_t cociente = absoluto / paso;
    const std::int64_t resto = absoluto % paso;
    const std::int64_t dobleResto = 2 * resto;
    if (dobleResto > paso || (dobleResto == paso && (mitad == Mitad::LejosDeCero || cociente % 2 != 0)))
        ++cociente;
    if (cociente == 0)
        return 0.0;
    // An integer over a power of ten: the double nearest the decimal result.
    const double resultado = static_cast<double>(cociente) / static_cast<double>(escala(decimals));
    return n < 0 ? -resultado : resultado;
}

} // namespace

double redondea(int decimals, long double value)
{
    return redondear(decimals, value, Mitad::LejosDeCero);
}

double redondeapar(int decimals, long double value)
{
    return redondear(decimals, value, Mitad::AlPar);
}
