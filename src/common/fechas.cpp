/*
 * Turns typed text into a date. It takes the field order and the separator from the locale's short
 * format, fills missing parts from today and widens two-digit years.
 */
#include "fechas.h"

#include <QStringList>

#include <optional>

namespace {

enum class Orden { DiaPrimero, MesPrimero, AnoPrimero };

// The first of D, M, Y or E decides, in either case: "dd/MM/yyyy" gives DiaPrimero and
// "yyyy-MM-dd" gives AnoPrimero.
Orden ordenDeFecha(const QString &format)
{
    for (const QChar c : format) {
        switch (c.toUpper().unicode()) {
        case 'D': return Orden::DiaPrimero;
        case 'M': return Orden::MesPrimero;
        case 'Y':
        case 'E': return Orden::AnoPrimero;
        default: break;
        }
    }
    return Orden::MesPrimero;
}

// The separator the short format puts between its numbers.
QChar separadorDeFecha(const QString &format)
{
    for (const QChar c : format) {
        // Quotes and spaces are skipped, so "dd.MM.yy" gives '.'.
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    }
    return QLatin1Char('/');
}

std::optional<int> entero(const QString &part)
{
    const QString t = part.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only ASCII digits pass, so signs and "1e2" are rejected; toInt still fails on values too
    // large for int.
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = t.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QDate textoafecha(const QString &text, const QDate &today, const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const Orden orden = ordenDeFecha(format);
    const QChar sep = separadorDeFecha(format);

    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // In a locale whose separator is '.', both "5-3" and "5/3" become "5.3".
    t.replace(QLatin1Char('-'), sep).replace(QLatin1Char('/'), sep);
    if (t.endsWith(sep))
        t.chop(1);
    if (t.isEmpty())
        return {};

    QStringList parts = t.split(sep);
    const QString mes = QString::number(today.month());
    const QString ano = QString::number(today.year());
    // With day first and today 2024-07-10, "5" becomes 5/7/2024 and "5/3" becomes 5/3/2024.
    if (parts.size() == 1) {
        const QString numero = parts.first();
        switch (orden) {
        case Orden::MesPrimero: parts = {mes, numero, ano}; break;
        case Orden::DiaPrimero: parts = {numero, mes, ano}; break;
        case Orden::AnoPrimero: parts = {ano, mes, numero}; break;
        }
    } else if (parts.size() == 2) {
        if (orden == Orden::AnoPrimero)
            parts.prepend(ano);
        else
            parts.append(ano);
    }
    if (parts.size() != 3)
        return {};

    const int posicionAno = orden == Orden::AnoPrimero ? 0 : 2;
    std::optional<int> numeros[3];
    for (int i = 0; i < 3; ++i) {
        numeros[i] = entero(parts.at(i));
        if (!numeros[i])
            return {};
    }
    int year = *numeros[posicionAno];
    // With today in 2024, 44 ≤ 24 + 20 gives 2044 and 45 gives 1945. Any year below 100 is
    // widened, even one typed as "0024".
    if (year < 100) {
        const int siglo = today.year() / 100 * 100;
        year += year <= today.year() % 100 + 20 ? siglo : siglo - 100;
    }
    int day = 0;
    int month = 0;
    switch (orden) {
    case Orden::DiaPrimero: day = *numeros[0]; month = *numeros[1]; break;
    case Orden::MesPrimero: month = *numeros[0]; day = *numeros[1]; break;
    case Orden::AnoPrimero: month = *numeros[1]; day = *numeros[2]; break;
    }
    const QDate date(year, month, day);
    // QDate rejects days past the end of the month, such as 31/4, so such text comes back as an
    // invalid date.
    return date.isValid() ? date : QDate();
}
