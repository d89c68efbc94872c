/*
 * Tests textoafecha, which turns typed text into a date given today's date and a locale. comprueba
 * runs a table of cases; on failure it prints the row, the text and the date actually obtained, in
 * ISO form. Parts left out are filled from today, the locale decides whether day, month or year
 * comes first, and an invalid QDate stands for no date.
 */
#include "common/fechas.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    int fila;
    const char *texto;
    QDate esperado;  // invalid: no date
};

void comprueba(const Caso *casos, size_t n, const QDate &hoy, const QLocale &locale)
{
    for (size_t i = 0; i < n; ++i) {
        const Caso &c = casos[i];
        EXPECT_EQ(textoafecha(c.texto, hoy, locale), c.esperado)
            << "fila " << c.fila << " \"" << c.texto << "\" got "
            << textoafecha(c.texto, hoy, locale).toString(Qt::ISODate).toStdString();
    }
}

TEST(Textoafecha, DayFirstLocaleInMarch2024)
{
    const QLocale spain(QLocale::Spanish, QLocale::Spain);
    const QDate hoy(2024, 3, 15);
    // These are day-first, with today in March 2024. "5" takes its month and year from today, and
    // "5/7/" may end in a separator. Two-digit years split between 44 (2044) and 45 (1945); 0
    // gives 2000. A three-digit year such as 150 is kept as written. Dots, day 0, 31 February and
    // a fourth part are refused, while spaces around the text are trimmed.
    const Caso casos[] = {
        {1, "5", QDate(2024, 3, 5)},
        {2, "5-7", QDate(2024, 7, 5)},
        {3, "5/7/9", QDate(2009, 7, 5)},
        {4, "5/7/45", QDate(1945, 7, 5)},
        {5, "5/7/", QDate(2024, 7, 5)},
        {6, "xx", QDate()},
        {7, "", QDate()},
        {8, "/", QDate()},
        {9, "31/2/2024", QDate()},
        {10, "29/2/24", QDate(2024, 2, 29)},
        {11, "05-07-2009", QDate(2009, 7, 5)},
        {12, "5/7/44", QDate(2044, 7, 5)},
        {13, "5/7/0", QDate(2000, 7, 5)},
        {14, "5/7/99", QDate(1999, 7, 5)},
        {15, "5/7/150", QDate(150, 7, 5)},
        {16, "5/7/9/1", QDate()},
        {17, "5/7/xx", QDate()},
        {18, "5//", QDate()},
        {19, " 5/7/2030 ", QDate(2030, 7, 5)},
        {20, "32", QDate()},
        {21, "5.7.2024", QDate()},
        {22, "0/7/2024", QDate()},
    };
    comprueba(casos, std::size(casos), hoy, spain);
}

TEST(Textoafecha, TwoDigitYearsFollowToday)
{
    const QLocale spain(QLocale::Spanish, QLocale::Spain);
    const QDate hoy(2026, 12, 14);
    // The two-digit window moves with today: in 2026, 46 gives 2046 and 47 gives 1947, just as in
    // 2024 the cut fell between 44 and 45, twenty years past today's year.
    const Caso casos[] = {
        {1, "31/12/26", QDate(2026, 12, 31)},
        {2, "1/1/46", QDate(2046, 1, 1)},
        {3, "1/1/47", QDate(1947, 1, 1)},
        {4, "1/1/99", QDate(1999, 1, 1)},
        {5, "1", QDate(2026, 12, 1)},
    };
    comprueba(casos, std::size(casos), hoy, spain);
}

TEST(Textoafecha, MonthFirstAndYearFirstLocales)
{
    const QDate hoy(2024, 3, 15);
    // In the US locale the month comes first, so "7/5" is July 5 and "13/5/09" is refused for want
    // of a month 13. In the Swedish locale the year leads ("09/7/5" is 2009), and "7-5" reads as
    // month then day. In the German locale dots are accepted as separators.
    const Caso usa[] = {
        {1, "5", QDate(2024, 3, 5)},
        {2, "7/5", QDate(2024, 7, 5)},
        {3, "7-5-09", QDate(2009, 7, 5)},
        {4, "13/5/09", QDate()},
    };
    comprueba(usa, std::size(usa), hoy, QLocale(QLocale::English, QLocale::UnitedStates));
    const Caso suecia[] = {
        {1, "5", QDate(2024, 3, 5)},
        {2, "7-5", QDate(2024, 7, 5)},
        {3, "09/7/5", QDate(2009, 7, 5)},
        {4, "2031-12-31", QDate(2031, 12, 31)},
    };
    comprueba(suecia, std::size(suecia), hoy, QLocale(QLocale::Swedish, QLocale::Sweden));
    const Caso alemania[] = {
        {1, "5.7.9", QDate(2009, 7, 5)},
        {2, "5/7", QDate(2024, 7, 5)},
    };
    comprueba(alemania, std::size(alemania), hoy, QLocale(QLocale::German, QLocale::Germany));
}

} // namespace
