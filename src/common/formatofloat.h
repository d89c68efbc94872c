// Numbers shown through display masks, with Spanish separators ("." for
// thousands, "," for decimals), and the reading of typed amounts.
#pragma once

#include <QString>

#include <optional>

// Formats value through a mask such as "#,0.00", "0.##" or "##,##0.00":
// - "0" is a digit that is always written; "#" a digit written only when
//   significant. The "0"s before the point give the least number of integer
//   digits; the "0"s after it the least number of decimals and all
//   placeholders after it the most, so the value is rounded (halves away
//   from zero, judged on its binary value) to that many decimals and
//   trailing zeros beyond the "0"s are dropped. Without decimals the comma
//   is not written.
// - "," anywhere before the point groups the integer digits by thousands.
// - Text in single or double quotes, and any other character, is written as
//   it stands (before the digits when it comes before the first placeholder,
//   after them otherwise).
// - Up to three sections separated by ";": positive, negative (written
//   without minus sign) and zero; an empty or missing section falls back to
//   the first, negative amounts then getting a leading "-".
// A value that rounds to zero is never written with a minus sign; an empty
// mask writes the value with up to 15 significant digits.
QString formatFloat(const QString &mask, double value);

// The decimals formatFloat writes at most with a number mask for a value of
// that sign (the negative section's when the mask has one); nullopt when the
// mask has no digit placeholder (empty, or a date or text mask).
std::optional<int> maskDecimals(const QString &mask, bool negative = false);

// The value as formatFloat writes it with that many decimals: halves away
// from zero on the value as it is stored. Amounts added up this way make the
// total that their printed figures add up to.
double roundAsFormatted(double value, int decimals);

// Reads an amount typed in an edit: blanks around it are ignored, "," is the
// decimal separator; with a comma present, "." groups thousands, without one
// a single "." is read as the decimal point (the numeric keypad's). nullopt
// when the text is empty or not a number.
std::optional<double> parseFloat(const QString &text);

// Reads an amount in whole units as formatFloat writes it with a mask such
// as "#,0" (pesetas): without a comma every "." groups thousands and must
// stand where grouping puts it ("1.000" is one thousand, "1.000.000" one
// million, "1.00" is no number); with a comma the text reads as parseFloat
// reads it. nullopt when the text is empty or not a number.
std::optional<double> parseGroupedFloat(const QString &text);
