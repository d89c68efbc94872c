// The printed tenant receipt: receipt number, the amount between "//" marks,
// the amount in words, the concept, the company and the tenant, framed on
// one A4 page. A report of the engine built in code.
#pragma once

#include "printing/report.h"

#include <QString>

class QWidget;

class Treprecibo {
public:
    Treprecibo();

    // The tenant box shows that tenant (empty when it no longer exists);
    // the company box the company's parameters.
    void ponercliente(double cliente);
    void ponerempresa();
    // The caller's items: receipt number, amount, concept; the amount also
    // gives the amount in words.
    void ponerrecibo(const QString &numero, double importe, const QString &concepto);

    Report QuickRep1;
};

// Fills the receipt of a row and shows it in the modal print preview, from
// which the user prints on the default printer.
void imprimirrecibo(double cliente, const QString &numero, double importe,
                    const QString &concepto, QWidget *parent = nullptr);

// "//" + the amount as "0,0.00" + "//".
QString importerecibo(double importe);
// The amount in words, masculine, + " euros.".
QString letrasrecibo(double importe);
