/*
 * Formats doubles through display masks and reads typed amounts back, always with "," as the
 * decimal and "." as the thousands separator. A mask is split into ';' sections, each parsed once
 * into a Section and cached per thread by parsedMask. formatFloat rounds the value with
 * roundedDigits to the positive section's decimals, uses that result to choose the zero, negative
 * or positive section, and builds the text with applyDigits. maskDecimals and roundAsFormatted
 * reuse the same parsing and rounding, so callers can predict the printed figures. parseFloat and
 * parseGroupedFloat share ungroup, which accepts thousands dots only where grouping puts them.
 */
#include "formatofloat.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

// Fixed Spanish separators, not taken from the locale; formatting and parsing both depend on them
// being these two characters.
const QChar DecimalSeparator = QLatin1Char(',');
const QChar ThousandSeparator = QLatin1Char('.');

// One section of a mask, read once.
struct Section {
    QString prefix;      // literal text before the digits
    QString suffix;      // literal text after the digits
    int minInteger = 0;  // integer digits always written
    int minDecimals = 0; // decimals always written
    int maxDecimals = 0; // decimals at most
    bool grouped = false;
    bool digits = false; // holds a digit placeholder ("0" or "#")
    bool empty = true;   // no placeholder and no text at all
};

// Splits at ';' outside quotes, keeping the quote characters in each section for parseSection. An
// empty mask yields one empty section, and "a;;" yields three, the last two empty.
QStringList splitSections(const QString &mask)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : mask) {
        // Inside a quote only the matching closing quote ends it, so a ';' or the other quote
        // character there is ordinary text.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// Scans left to right. Literal characters go to the prefix until the first placeholder, '.' or ','
// is met, and to the suffix afterwards, so text between placeholders also lands in the suffix.
// Example: "#,##0.0#" gives grouped, minInteger 1, minDecimals 1 and maxDecimals 2.
Section parseSection(const QString &text)
{
    Section s;
    s.empty = text.isEmpty();
    bool afterPoint = false;
    bool seenPlaceholder = false;
    int integerPlaceholders = 0;
    int firstIntegerZero = -1;
    QChar quote;
    for (const QChar c : text) {
        // Chosen anew for each character, so quoted text before any placeholder is prefix and
        // quoted text after one is suffix.
        QString *literal = seenPlaceholder ? &s.suffix : &s.prefix;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                *literal += c;
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#':
            seenPlaceholder = true;
            s.digits = true;
            // After the point, minDecimals follows the position of the last '0', so "0.#0" still
            // requires two decimals.
            if (afterPoint) {
                ++s.maxDecimals;
                if (c == QLatin1Char('0'))
                    s.minDecimals = s.maxDecimals;
            } else {
                // For "#0#" this records index 1 of three integer placeholders, so minInteger
                // becomes 3 - 1 = 2.
                if (c == QLatin1Char('0') && firstIntegerZero < 0)
                    firstIntegerZero = integerPlaceholders;
                ++integerPlaceholders;
            }
            break;
        case '.':
            seenPlaceholder = true;
            afterPoint = true;
            break;
        case ',':
            seenPlaceholder = true;
            // A ',' after the point is consumed without effect, but it still ends the prefix.
            if (!afterPoint)
                s.grouped = true;
            break;
        default:
            *literal += c;
        }
    }
    // Every integer placeholder from the first "0" on is a written digit.
    if (firstIntegerZero >= 0)
        s.minInteger = integerPlaceholders - firstIntegerZero;
    return s;
}

// The decimal digits of |value| rounded to decimals places, split into the
// integer digits (no leading zeros, possibly empty) and exactly decimals
// decimal digits.
void roundedDigits(double value, int decimals, QString &integer, QString &fraction)
{
    // Scaling happens in long double by repeated multiplication, and the half is added before
    // truncating. Example: the stored 2.675 times 100 is 267.4999…, plus 0.5 truncates to 267, so
    // two decimals give "2" and "67".
    long double scaled = std::fabs(static_cast<long double>(value));
    for (int i = 0; i < decimals; ++i)
        scaled *= 10;
    QString digits;
    // Below 1.8e19 the rounded magnitude fits an unsigned long long; larger amounts fall back on
    // Qt's fixed-point text with the point removed.
    if (scaled + 0.5L < 1.8e19L) {
        const auto whole = static_cast<unsigned long long>(std::trunc(scaled + 0.5L));
        digits = QString::number(whole);
        // Left-pads so at least one digit stands before the decimals. Example: 5 with 2 decimals
        // becomes "005", which splits into integer "0" (then stripped to "") and fraction "05".
        if (digits.size() <= decimals)
            digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
    } else {
        digits = QString::number(std::fabs(value), 'f', decimals).remove(QLatin1Char('.'));
    }
    integer = digits.left(digits.size() - decimals);
    fraction = digits.right(decimals);
    // Leading zeros are stripped, so a value below one yields an empty integer part; formatFloat's
    // zero test and the minInteger padding rely on that.
    qsizetype zeros = 0;
    while (zeros < integer.size() && integer.at(zeros) == QLatin1Char('0'))
        ++zeros;
    integer.remove(0, zeros);
}

// Inserts a dot before each position whose remaining digit count is a multiple of three: "1234567"
// becomes "1.234.567". An empty string stays empty.
QString group(const QString &digits)
{
    QString result;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            result += ThousandSeparator;
        result += digits.at(i);
    }
    return result;
}

// A section written with the digits of the value rounded to its decimals.
QString applyDigits(const Section &s, QString integer, QString fraction, bool minus)
{
    // Drops optional trailing decimals. With "0.0#" and fraction "50", the zero beyond minDecimals
    // 1 goes, leaving "5"; an all-optional "00" disappears entirely, and then no comma is written.
    while (fraction.size() > s.minDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // An empty integer part becomes "0" under a "0" placeholder but stays empty under "#": "#.00"
    // writes 0.5 as ",50".
    if (integer.size() < s.minInteger)
        integer = QString(s.minInteger - integer.size(), QLatin1Char('0')) + integer;
    if (s.grouped)
        integer = group(integer);
    // The minus goes before the prefix text, not between the prefix and the digits.
    QString result = minus ? QStringLiteral("-") : QString();
    result += s.prefix + integer;
    if (!fraction.isEmpty())
        result += DecimalSeparator + fraction;
    return result + s.suffix;
}

// Rounds again to this section's own decimals, which may differ from the positive section's that
// formatFloat used for its zero test.
QString applySection(const Section &s, double value, bool minus)
{
    QString integer;
    QString fraction;
    roundedDigits(value, s.maxDecimals, integer, fraction);
    return applyDigits(s, std::move(integer), std::move(fraction), minus);
}

// A mask's sections (positive; negative; zero), read once: reports format
// every amount of every row with a few masks.
struct Mask {
    qsizetype parts = 0;
    Section positive, negative, zero;
};

const Mask &parsedMask(const QString &mask)
{
    // One cache per thread, keyed by the mask text, so no locking is needed. It is emptied
    // wholesale once it holds 64 masks. formatFloat and maskDecimals are done with the returned
    // reference before any further parsedMask call could clear it.
    thread_local QHash<QString, Mask> read;
    auto it = read.constFind(mask);
    if (it != read.constEnd())
        return *it;
    if (read.size() >= 64)
        read.clear();
    const QStringList parts = splitSections(mask);
    Mask m;
    m.parts = parts.size();
    // splitSections always appends its last section, so at(0) exists even for an empty string.
    m.positive = parseSection(parts.at(0));
    if (parts.size() > 1)
        m.negative = parseSection(parts.at(1));
    if (parts.size() > 2)
        m.zero = parseSection(parts.at(2));
    return *read.insert(mask, m);
}

} // namespace

// NaN and infinities are written as words before any mask is looked at. The single rounding to the
// positive section's decimals decides whether the value counts as zero, so -0.004 with "0.00" is
// zero and is written "0,00" without a minus. Then the zero section, the negative section, or the
// positive section with a leading "-" is chosen, in that order.
QString formatFloat(const QString &mask, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Without a mask, an exponent form such as "1e+20" is returned with its '.' unchanged;
    // otherwise the point becomes ','.
    if (mask.isEmpty()) {
        QString text = QString::number(value, 'g', 15);
        if (text.contains(QLatin1Char('e')))
            return text;
        return text.replace(QLatin1Char('.'), DecimalSeparator);
    }

    const Mask &m = parsedMask(mask);
    QString integer;
    QString fraction;
    roundedDigits(value, m.positive.maxDecimals, integer, fraction);
    // Zero means no integer digits and a fraction made only of zeros, which is what rounding to
    // zero at the positive section's decimals leaves.
    const bool zero = integer.isEmpty() && fraction.count(QLatin1Char('0')) == fraction.size();
    // An empty zero section, as in "0;0;", falls through to the tests below.
    if (zero && m.parts > 2 && !m.zero.empty)
        return applySection(m.zero, 0, false);
    // The negative section is written with no sign at all; the minus comes back only when the
    // positive section stands in.
    if (value < 0 && !zero && m.parts > 1 && !m.negative.empty)
        return applySection(m.negative, value, false);
    return applyDigits(m.positive, std::move(integer), std::move(fraction), value < 0 && !zero);
}

// Picks the section formatFloat would use for a value of that sign, ignoring the zero section. A
// section without '0' or '#' gives nullopt even when it has a '.'.
std::optional<int> maskDecimals(const QString &mask, bool negative)
{
    if (mask.isEmpty())
        return std::nullopt;
    const Mask &m = parsedMask(mask);
    Section section = m.positive;
    if (negative && m.parts > 1 && !m.negative.empty)
        section = m.negative;
    if (!section.digits)
        return std::nullopt;
    return section.maxDecimals;
}

// Uses the same long double, add-half, truncate rounding as roundedDigits: 2.675 with 2 decimals
// gives 2.67, matching the printed figure. Non-finite values and magnitudes too large for that
// path come back unchanged, and anything rounding to zero returns +0, never -0.
double roundAsFormatted(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    long double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const long double scaled = std::fabs(static_cast<long double>(value)) * scale;
    if (scaled + 0.5L >= 1.8e19L)
        return value;
    const long double whole = std::trunc(scaled + 0.5L);
    if (whole == 0)
        return 0;
    const double magnitude = static_cast<double>(whole / scale);
    return value < 0 ? -magnitude : magnitude;
}

namespace {

// The integer part of an amount without its thousands dots; false when a dot
// stands where grouping does not put one.
bool ungroup(QString &integer)
{
    if (!integer.contains(ThousandSeparator))
        return true;
    const QStringList groups = integer.split(ThousandSeparator);
    QString head = groups.first();
    if (head.startsWith(QLatin1Char('-')) || head.startsWith(QLatin1Char('+')))
        head.remove(0, 1);
    if (head.isEmpty() || head.size() > 3)
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups.at(i).size() != 3)
            return false;
    }
    integer.remove(ThousandSeparator);
    return true;
}

} // namespace

// With a comma, or with no dot at all, the text goes straight to parseFloat. Only dot-grouped
// whole amounts are checked by ungroup first, so "1.000" reads 1000 here, while parseFloat alone
// reads it as 1.
std::optional<double> parseGroupedFloat(const QString &text)
{
    QString t = text.trimmed();
    if (t.contains(DecimalSeparator) || !t.contains(ThousandSeparator))
        return parseFloat(t);
    if (!ungroup(t))
        return std::nullopt;
    return parseFloat(t);
}

std::optional<double> parseFloat(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(DecimalSeparator)) {
        const qsizetype comma = t.indexOf(DecimalSeparator);
        QString integer = t.left(comma);
        const QString fraction = t.mid(comma + 1);
        // A dot or a second comma after the decimal comma is refused: "1,5.0" and "1,2,3" are not
        // numbers.
        if (fraction.contains(ThousandSeparator) || fraction.contains(DecimalSeparator))
            return std::nullopt;
        // Thousands dots must stand where grouping puts them.
        if (!ungroup(integer))
            return std::nullopt;
        t = integer + QLatin1Char('.') + fraction;
    } else if (t.count(ThousandSeparator) > 1) {
        return std::nullopt;
    }
    for (const QChar c : t) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+'))
            return std::nullopt;
    }
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
