// Rounding of amounts: halves away from zero (money) and halves to even
// (instalment counts, converter, some accounting lines).
#pragma once

// Rounds value to decimals places (0 to 9; fewer than 0 counts as 0), halves
// away from zero, judged on the decimal amount the value stands for: the
// binary noise below the 9th decimal is removed first, so 1,005 gives 1,01
// and 7,50 x 21 % = 1,575 gives 1,58 whatever its nearest double is. A result
// of zero is always +0.
double redondea(int decimals, long double value);

// Rounds value to decimals places with halves of the decimal amount (judged
// as above) going to the even number.
double redondeapar(int decimals, long double value);
