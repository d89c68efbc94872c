#include "redondeo.h"

#include <cmath>

namespace {

long double escala(int decimals)
{
    long double p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    return p;
}

} // namespace

double redondea(int decimals, long double value)
{
    const long double p = escala(decimals);
    if (value > 0)
        return static_cast<double>(std::trunc(value * p + 0.5L) / p);
    if (value < 0)
        return static_cast<double>(std::trunc(value * p - 0.5L) / p);
    return 0;
}

double redondeapar(int decimals, long double value)
{
    const long double p = escala(decimals);
    return static_cast<double>(std::nearbyint(value * p) / p);
}
