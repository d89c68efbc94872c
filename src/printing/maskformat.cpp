// Masks of report items.
#include "printing/maskformat.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

struct NumberSection {
    QString prefix;
    QString suffix;
    int integerZeros = 0;     // '0' placeholders before the point
    int minDecimals = 0;      // '0' placeholders after the point
    int maxDecimals = 0;      // '0' and '#' placeholders after the point
    bool thousands = false;   // a ',' among the integer placeholders
    bool hasPlaceholder = false;
};

QStringList splitSections(const QString &mask)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

NumberSection parseSection(const QString &section)
{
    NumberSection s;
    bool afterPoint = false;
    bool seenLast = false;
    QChar quote;
    QString literal;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literal += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#';
        const bool structural = placeholder || c == u',' || (c == u'.' && !afterPoint);
        if (structural && !seenLast) {
            if (!s.hasPlaceholder && !placeholder && c != u'.') {
                literal += c;
                continue;
            }
            if (!s.hasPlaceholder) {
                s.prefix = literal;
                literal.clear();
            } else if (!literal.isEmpty()) {
                literal.clear(); // text between placeholders is not kept
            }
            s.hasPlaceholder = s.hasPlaceholder || placeholder || c == u'.';
            if (c == u'.')
                afterPoint = true;
            else if (c == u',')
                s.thousands = s.thousands || !afterPoint;
            else if (afterPoint) {
                ++s.maxDecimals;
                if (c == u'0')
                    s.minDecimals = s.maxDecimals;
            } else if (c == u'0') {
                ++s.integerZeros;
            }
        } else {
            if (s.hasPlaceholder)
                seenLast = true;
            literal += c;
        }
    }
    if (s.hasPlaceholder)
        s.suffix = literal;
    else
        s.prefix = literal;
    return s;
}

QString groupThousands(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u'.';
        out += digits[i];
    }
    return out;
}

// Digits of |value| rounded half away from zero to decimals places.
QString roundedDigits(long double absValue, int decimals, QString *fraction)
{
    const long double scale = std::pow(10.0L, decimals);
    const long double scaled = std::floor(absValue * scale + 0.5L);
    QString all = QString::number(double(scaled), 'f', 0);
    while (all.size() <= decimals)
        all.prepend(u'0');
    *fraction = all.right(decimals);
    return all.left(all.size() - decimals);
}

QString formatSection(const NumberSection &s, long double absValue, bool negative)
{
    if (!s.hasPlaceholder)
        return s.prefix;
    QString fraction;
    QString integer = roundedDigits(absValue, s.maxDecimals, &fraction);
    while (fraction.size() > s.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    integer.remove(QRegularExpression(QStringLiteral("^0+")));
    while (integer.size() < s.integerZeros)
        integer.prepend(u'0');
    if (s.thousands)
        integer = groupThousands(integer);
    QString out = s.prefix;
    const bool nonZero = integer.contains(QRegularExpression(QStringLiteral("[1-9]")))
        || fraction.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (negative && nonZero)
        out += u'-';
    out += integer;
    if (!fraction.isEmpty())
        out += u',' + fraction;
    return out + s.suffix;
}

QString formatNumberMask(const QString &mask, double value)
{
    const QStringList sections = splitSections(mask);
    const long double absValue = std::fabs(static_cast<long double>(value));
    const NumberSection first = parseSection(sections.value(0));
    if (sections.size() >= 3 && !sections[2].isEmpty()) {
        QString fraction;
        const QString integer = roundedDigits(absValue, first.maxDecimals, &fraction);
        if (!(integer + fraction).contains(QRegularExpression(QStringLiteral("[1-9]"))))
            return formatSection(parseSection(sections[2]), 0, false);
    }
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(parseSection(sections[1]), absValue, false);
    return formatSection(first, absValue, value < 0);
}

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
    if (value == 0)
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

QString formatDateMask(const QString &mask, const QDateTime &value)
{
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
        if (c == u'\'' || c == u'"') {
            const int end = int(mask.indexOf(c, i + 1));
            out += mask.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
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
            out += run >= 3 ? QString::number(d.year()) : two(d.year() % 100);
        } else if (lc == u'h') {
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
        } else if (lc == u'n') {
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (lc == u's') {
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
        } else {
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
        return formatNumberMask(mask, value.toDouble());
    if (value.typeId() == QMetaType::QDate)
        return formatDateMask(mask, QDateTime(value.toDate(), QTime(0, 0)));
    if (value.typeId() == QMetaType::QDateTime)
        return formatDateMask(mask, value.toDateTime());
    if (value.typeId() == QMetaType::QTime)
        return formatDateMask(mask, QDateTime(QDate(1899, 12, 30), value.toTime()));
    return value.toString();
}
