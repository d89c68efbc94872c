/*
 * Checks a billing period: unreadable dates are reported first, then the order of the two ends.
 * The same day at both ends passes, and an empty text means the period is usable.
 */
#include "periodo.h"

#include <QDate>

QString periodoinvalido(const QDate &desde, const QDate &hasta)
{
    if (!desde.isValid() || !hasta.isValid())
        return QStringLiteral("Las fechas del periodo no son válidas.");
    if (desde > hasta) {
        const QString formato = QStringLiteral("dd/MM/yyyy");
        return QStringLiteral("El periodo no es válido: la fecha desde (%1) es posterior a la fecha hasta (%2).")
            .arg(desde.toString(formato), hasta.toString(formato));
    }
    return QString();
}
