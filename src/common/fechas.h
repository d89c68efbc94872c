// Reading of dates typed as text.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The date a user means by text, read in the order of the locale's short
// date format (day first, month first or year first; month first when the
// format names none of them). "-" and "/" both stand for the locale's date
// separator and a trailing separator is ignored. One number is a day of
// today's month and year, two numbers (day and month in the locale's order)
// get today's year, and a two-digit year y means 20yy when y is at most
// today's two-digit year + 20, else 19yy. Returns an invalid date when the
// text is empty, a part is not a whole number, or the numbers name no date.
QDate textoafecha(const QString &text, const QDate &today = QDate::currentDate(),
                  const QLocale &locale = QLocale());
