/*
 * Spells an amount in Spanish words for TLetras::texto. Palabras builds the words in layers:
 * units, tens, hundreds and thousands, then millions, billions (10^12) and trillions (10^18) on
 * the long scale. Each layer splits off its own part and hands the rest to the layer below, with
 * gender applied to units and hundreds. texto takes the absolute value, spells the whole part,
 * adds the currency word and the cents, then lower-cases the result and collapses the double
 * blanks left by the layers' trailing spaces.
 */
#include "letras.h"

#include <QLocale>

#include <cmath>

namespace {

// Words of the numbers below one million, in the gender asked for.
class Palabras {
public:
    explicit Palabras(bool masculino) : masculino(masculino) {}

    QString unidades(int n) const
    {
        // Entry 0 is empty, which makes zero parts vanish from larger numbers; entry 1 is never
        // used because the gendered forms are returned above.
        static const char *const nombres[] = {"", "", "dos", "tres", "cuatro",
                                              "cinco", "seis", "siete", "ocho", "nueve"};
        if (n == 1)
            return masculino ? QStringLiteral("un") : QStringLiteral("una");
        return QString::fromUtf8(nombres[n]);
    }

    QString decenas(int n) const
    {
        static const char *const diez[] = {"diez", "once", "doce", "trece", "catorce", "quince",
                                           "dieciséis", "diecisiete", "dieciocho", "diecinueve"};
        static const char *const decenas[] = {"", "", "veinte", "treinta", "cuarenta", "cincuenta",
                                              "sesenta", "setenta", "ochenta", "noventa"};
        if (n < 10)
            return unidades(n);
        if (n < 20)
            return QString::fromUtf8(diez[n - 10]);
        // The forms from 21 to 29 are single words, and 22, 23 and 26 carry an accent. Round tens
        // come from the table; the others read like "treinta y dos".
        switch (n) {
        case 22: return QStringLiteral("veintidós");
        case 23: return QStringLiteral("veintitrés");
        case 26: return QStringLiteral("veintiséis");
        case 21: case 24: case 25: case 27: case 28: case 29:
            return QStringLiteral("veinti") + unidades(n % 10);
        default: break;
        }
        if (n % 10 == 0)
            return QString::fromUtf8(decenas[n / 10]);
        return QString::fromUtf8(decenas[n / 10]) + QStringLiteral(" y ") + unidades(n % 10);
    }

    QString centenas(int n) const
    {
        // Exactly 100 is "cien", but 101–199 use "ciento". 500, 700 and 900 have irregular forms
        // with a trailing blank, so 512 is built as "quinientos " + "doce".
        const int r = n % 100;
        if (n < 100)
            return decenas(n);
        if (n == 100)
            return QStringLiteral("cien");
        if (n < 200)
            return QStringLiteral("ciento ") + decenas(r);
        switch (n) {
        case 500: return masculino ? QStringLiteral("quinientos ") : QStringLiteral("quinientas ");
        case 700: return masculino ? QStringLiteral("setecientos ") : QStringLiteral("setecientas ");
        case 900: return masculino ? QStringLiteral("novecientos ") : QStringLiteral("novecientas ");
        default: break;
        }
        const int h = n / 100;
        if (h == 5 || h == 7 || h == 9)
            return centenas(n - r) + decenas(r);
        // Regular hundreds join the unit and the suffix: 300 is "tres" + "cientos" + " " +
        // decenas(0), where decenas(0) is empty.
        return unidades(h) + (masculino ? QStringLiteral("cientos") : QStringLiteral("cientas"))
            + QLatin1Char(' ') + decenas(r);
    }

    // n is below one million here. 1000–1999 start with a bare "mil", so 1500 reads "mil
    // quinientos ". From 2000 on the count comes first: 21000 reads "veintiun mil " in the
    // masculine.
    QString miles(long long n) const
    {
        if (n < 1000)
            return centenas(static_cast<int>(n));
        if (n < 2000)
            return QStringLiteral("mil ") + centenas(static_cast<int>(n % 1000));
        return centenas(static_cast<int>(n / 1000)) + QStringLiteral(" mil ")
            + centenas(static_cast<int>(n % 1000));
    }

    // A count in front of "millones", "billones" or "trillones" is masculine.
    static QString masculina(QString words)
    {
        // Replaces every "as" and "na" in the words, so a feminine count such as "doscientas una"
        // becomes "doscientos un" before "millones".
        return words.replace(QStringLiteral("as"), QStringLiteral("os"))
            .replace(QStringLiteral("na"), QStringLiteral("n"));
    }

    // Splits x into a count of millions and a remainder below one million. Exactly one million
    // reads "un millón"; a zero count, which spells as blank, drops the word; other counts are
    // pluralised with the masculine form. x is whole here because texto truncates it.
    QString millones(long double x) const
    {
        const long double m = std::floor(x / 1e6L);
        const auto resto = static_cast<long long>(x - m * 1e6L);
        const auto cuenta = static_cast<long long>(m);
        if (cuenta == 1)
            return QStringLiteral("un millón ") + miles(resto);
        const QString palabras = miles(cuenta);
        if (!palabras.trimmed().isEmpty())
            return masculina(palabras) + QStringLiteral(" millones ") + miles(resto);
        return miles(resto);
    }

    QString billones(long double x) const
    {
        // Same pattern one level up: billions of 10^12, with the remainder below 10^12 spelled by
        // millones.
        const long double b = std::floor(x / 1e12L);
        const long double resto = x - b * 1e12L;
        const auto cuenta = static_cast<long long>(b);
        if (cuenta == 1)
            return QStringLiteral("un billón ") + millones(resto);
        const QString palabras = miles(cuenta);
        if (!palabras.trimmed().isEmpty())
            return masculina(palabras) + QStringLiteral(" billones ") + millones(resto);
        return millones(resto);
    }

    QString trillones(long double x) const
    {
        // Trillions of 10^18; a count of ten or more is not spelled.
        const long double t = std::floor(x / 1e18L);
        const long double resto = x - t * 1e18L;
        if (t > 9)
            return QStringLiteral("# # # # # # # # #");
        const auto cuenta = static_cast<long long>(t);
        if (cuenta == 1)
            return QStringLiteral("un trillón ") + billones(resto);
        const QString palabras = miles(cuenta);
        if (!palabras.trimmed().isEmpty())
            return masculina(palabras) + QStringLiteral(" trillones ") + billones(resto);
        return billones(resto);
    }

private:
    bool masculino;
};

} // namespace

TLetras::TLetras()
{
    // The separator comes from the default locale's decimal point, with ',' when that is empty.
    const QString point = QLocale().decimalPoint();
    Separador = point.isEmpty() ? QLatin1Char(',') : point.at(0);
}

QString TLetras::texto()
{
    Numero = std::fabs(Numero);
    const long double x = std::trunc(Numero);

    // The cents are the last two digits of the amount rounded to two
    // decimals, so 1.999 has none while its whole part stays 1.
    int cents = 0;
    // Example: 7.25 gives trunc(725 + 0.5) = 725, so 25 cents; 1.999 gives 200 % 100 = 0 cents.
    if (x < 1e15L)
        cents = static_cast<int>(static_cast<long long>(std::trunc(Numero * 100 + 0.5L)) % 100);

    const Palabras palabras(Masculino);
    const QString words = palabras.trillones(x);
    // Cents are spelled with decenas in the chosen gender and followed by Centavos; zero cents
    // give no text.
    const QString centsText = cents < 1 ? QString()
                                        : palabras.decenas(cents) + QLatin1Char(' ') + Centavos;

    QString result;
    // Trimming is needed because the layers leave blanks. A whole part of zero spells as empty,
    // and then only the cents text is returned, without the currency word.
    if (!words.trimmed().isEmpty()) {
        result = words.trimmed() + QLatin1Char(' ') + Moneda;
        if (!centsText.isEmpty())
            result += QStringLiteral(" con ") + centsText;
    } else {
        result = centsText;
    }
    // Lower-casing applies to Moneda and Centavos as well. The loop collapses blank runs left
    // where empty parts met: 10^9 spells "mil  millones " before this step.
    result = result.toLower();
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}
