// The supplier filter of the supplier-invoice and pending-payment browses: a
// code box with the supplier's name beside it, 0 standing for every supplier.
#pragma once

#include <QString>

#include <optional>

class QLineEdit;

// The name box's text when the filter takes every supplier.
extern const QString todosproveedores;

// A filter box's text as a whole number; anything else counts as 0 (ok, when
// given, tells which).
int numerocaja(const QLineEdit *caja, bool *ok = nullptr);

// Reads the supplier code of the filter box: a code no supplier has gets
// "Proveedor inexistente" and no answer; otherwise the boxes are rewritten
// with the code and the supplier's name ("0" and todosproveedores for 0, an
// empty box or one that is not a number) and the code is the answer.
std::optional<int> proveedorfiltro(QLineEdit *codigo, QLineEdit *nombre);
