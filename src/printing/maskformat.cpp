// Masks of report items.
#include "printing/maskformat.h"

#include "common/formatofloat.h"

#include <QDateTime>
#include <QLocale>

namespace {

// Only these numeric types take the number mask; a Boolean or a text holding digits is not a
// number here and prints as its text.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int:
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

QString formatGeneral(double value)
{
    return formatFloat(QString(), value);
}

QString formatDateMask(const QString &mask, const QDateTime &value)
{
    // Month names for mmm (their first three letters) and mmmm, indexed by month - 1, so month 1
    // takes the first entry.
    static const char *const monthNames[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
        "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool lastWasHour = false;
    int i = 0;
    const int n = int(mask.size());
    while (i < n) {
        const QChar c = mask[i];
        const QChar lc = c.toLower();
        // A quoted part is copied without its quotes; with no closing quote the rest of the mask
        // is copied and the loop ends.
        if (c == u'\'' || c == u'"') {
            const int end = int(mask.indexOf(c, i + 1));
            out += mask.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        // Letters group into runs compared without case, so "Mm" is a run of 2 and "ddd" a run of
        // 3, which prints like dd.
        int run = 1;
        while (i + run < n && mask[i + run].toLower() == lc)
            ++run;
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (lc == u'd') {
            out += run >= 2 ? two(d.day()) : QString::number(d.day());
        } else if (lc == u'm' && lastWasHour) {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u'm') {
            if (run >= 4)
                out += QString::fromLatin1(monthNames[d.month() - 1]);
            else if (run == 3)
                out += QString::fromLatin1(monthNames[d.month() - 1]).left(3);
            else
                out += run == 2 ? two(d.month()) : QString::number(d.month());
        } else if (lc == u'y') {
            // One or two y both give the last two digits (a year ending in 7 prints "07"); three
            // or more give the whole year.
            out += run >= 3 ? QString::number(d.year()) : two(d.year() % 100);
        } else if (lc == u'h') {
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
        } else if (lc == u'n') {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u's') {
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
        } else {
            // Any other run, letters included, is copied as it stands.
            out += mask.mid(i, run);
        }
        if (lc == u'h')
            lastWasHour = true;
        else if (lc.isLetter())
            lastWasHour = false;
        i += run;
    }
    return out;
}

QString formatWithMask(const QString &mask, const QVariant &value)
{
    // Null and invalid values print as empty text whatever the mask.
    if (value.isNull() || !value.isValid())
        return {};
    if (mask.isEmpty()) {
        if (isNumber(value))
            return formatGeneral(value.toDouble());
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        if (value.typeId() == QMetaType::QTime)
            return value.toTime().toString(QStringLiteral("hh:mm:ss"));
        return value.toString();
    }
    if (isNumber(value))
        return formatFloat(mask, value.toDouble());
    if (value.typeId() == QMetaType::QDate)
        return formatDateMask(mask, QDateTime(value.toDate(), QTime(0, 0)));
    if (value.typeId() == QMetaType::QDateTime)
        return formatDateMask(mask, value.toDateTime());
    if (value.typeId() == QMetaType::QTime)
        return formatDateMask(mask, QDateTime(QDate(1899, 12, 30), value.toTime()));
    return value.toString();
}
