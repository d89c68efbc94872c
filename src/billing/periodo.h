// The periods the billing windows work on: a period whose first day comes
// after its last is refused, never turned round.
#pragma once

#include <QString>

class QDate;

// Why the period from desde to hasta cannot be used (a date that is not
// valid, or desde after hasta), in Spanish; empty when it can.
QString periodoinvalido(const QDate &desde, const QDate &hasta);
