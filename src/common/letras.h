// Amounts in Spanish words, as printed on receipts: the whole amount, the
// currency word, then "con" and the cents.
#pragma once

#include <QChar>
#include <QString>

class TLetras {
public:
    TLetras();

    // The amount in words, lower case, single-spaced: long scale up to
    // trillions ("# # # # # # # # #" from 10^19 on), the currency word as
    // given, and " con " + cents + Centavos when there are cents (none are
    // written from 10^15 on). Only cents: the cents text alone. Nothing: "".
    // Numero becomes its absolute value.
    QString texto();

    bool Masculino = true;   // "un"/"una", "cientos"/"cientas"
    long double Numero = 0;  // the amount
    QChar Separador;         // decimal separator, kept for the callers; the text does not use it
    QString Moneda;          // currency word after the whole part
    QString Centavos;        // word after the cents
};
