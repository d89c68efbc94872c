// Demo data: a program folder with its shared folder and one company filled
// with tenants, properties, billing lines, invoices and receipts.
#pragma once

#include <QString>

namespace demo {

struct Cantidades {
    int inquilinos = 200;  // tenants
    int inmuebles = 200;   // properties (each with a tenant while there are tenants)
    int lineas = 2;        // billing lines per property
    int facturas = 1000;   // client invoices (series A), one line each per billing line
    int recibos = 1;       // pending receipts per invoice (0 to 3)
    unsigned semilla = 1;  // random seed: the same seed gives the same data
};

struct Resultado {
    QString carpetaempresa;  // the company folder written
    int inquilinos = 0;
    int inmuebles = 0;
    int lineas = 0;
    int facturas = 0;
    int lineasfactura = 0;
    int recibos = 0;
};

// Code and name of the demo company.
inline const QString codigoempresa = QStringLiteral("0001");
inline const QString nombreempresa = QStringLiteral("Alquileres Levante Demo");

// Creates (or completes) <programa>/db and <programa>/db0001, fills the
// company's reference tables and parameters, and adds the counts asked for;
// records the company in empresas.db and as the working company in
// <programa>/nuvrarents.ini; writes the shipped templates into
// <programa>/report and names them in plantillas.DB and PARAMS.DB. Throws
// engine::EngineError (ReportError for a template that cannot be written)
// on failure; each table is written in one transaction, so a failure leaves
// no half table.
Resultado generar(const QString &programa, const Cantidades &cantidades);

} // namespace demo
