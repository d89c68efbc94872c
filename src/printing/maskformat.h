// Masks of report items: numbers through the shared mask formatter (Spanish
// separators), dates and times in the day/month/year style.
#pragma once

#include <QString>
#include <QVariant>

// A number in the general format: up to 15 significant digits, decimal
// comma, no thousands separator (1234.5 gives "1234,5").
QString formatGeneral(double value);

// A value through a mask: numbers take a number mask ("#,0.00", "0.##"),
// dates and times a date mask ("dd/mm/yyyy", "hh:nn"). An empty mask gives
// the plain text. Text values print as they are.
QString formatWithMask(const QString &mask, const QVariant &value);

// A date or time through a date mask in the day/month/year style: d, dd, m,
// mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss; m after h means minutes.
QString formatDateMask(const QString &mask, const QDateTime &value);
