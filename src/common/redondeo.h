// Rounding of amounts: halves away from zero (money) and halves to even
// (instalment counts, converter, some accounting lines).
#pragma once

// Rounds value to decimals places (0 to 4; fewer than 0 counts as 0), halves
// away from zero, judged on the binary value of value x 10^decimals in
// extended precision.
double redondea(int decimals, long double value);

// Rounds value to decimals places with exact halves going to the even number.
double redondeapar(int decimals, long double value);
