// Demo data: a program folder with its shared folder and one company filled
// with tenants, properties and their billing lines, and the billing an
// office would have: invoices with their receipts, collections, cash lines
// and closes, supplier invoices with their payment plans and payments.
#pragma once

#include <QString>

#include <functional>

namespace demo {

struct Resultado;

struct Cantidades {
    int inquilinos = 200;  // tenants
    int inmuebles = 200;   // properties (each with a tenant while there are tenants)
    int lineas = 2;        // billing lines per property
    int facturas = 1000;   // client invoices (series A), one line each per billing line
    unsigned semilla = 1;  // random seed: the same seed gives the same data
    // Told what is being written now and then: a stage and its progress.
    std::function<void(const QString &etapa, qint64 hecho, qint64 total)> progreso;
    // Told after each client invoice with its receipts and collections,
    // with the counts so far.
    std::function<void(const Resultado &hasta)> facturahecha;
};

struct Resultado {
    QString carpetaempresa;  // the company folder written
    int inquilinos = 0;
    int inmuebles = 0;
    int lineas = 0;
    int facturas = 0;
    int lineasfactura = 0;
    int recibos = 0;           // receipts the invoices gave
    int cobros = 0;            // collections recorded
    int pendientes = 0;        // receipts left pending (in part or in full)
    int apuntescaja = 0;       // cash-book lines
    int cierres = 0;           // weekly cash closes
    int facturasproveedor = 0; // supplier invoices
    int pagos = 0;             // payments of supplier invoices
};

// Code and name of the demo company.
inline const QString codigoempresa = QStringLiteral("0001");
inline const QString nombreempresa = QStringLiteral("Alquileres Levante Demo");

// Creates (or completes) <programa>/db and <programa>/db0001, fills the
// company's reference tables, parameters, accounting settings and own
// accounts, and adds the tenants and properties asked for in bulk; records
// the company in empresas.db and as the working company in
// <programa>/nuvrarents.ini; writes the shipped templates into
// <programa>/report and names them in plantillas.DB and PARAMS.DB.
//
// The billing is written through the program's own routines, on the company
// data module, in the transactions the windows use: each invoice by
// invoicing its property on its date (its receipts follow from the tenant's
// payment form and payday), collections in full, in part or none, cash
// lines and a cash close per week, supplier invoices saved with their
// payment plan and some of them paid. Running it again on a folder replaces
// the generated rows.
//
// Uses the engine session's aliases of the company and the shared folder
// (pointed at the folders written, and left so), creates dm1 and frees it at
// the end, and answers the routines' messages silently. Throws
// engine::EngineError (ReportError for a template that cannot be written,
// NuvraError with the message a routine showed when it refused) on failure.
Resultado generar(const QString &programa, const Cantidades &cantidades);

// Adds cuantas supplier invoices to the company generar() wrote in
// programa, dated over the months of its client invoices (the last year
// when it has none) and saved as generar() saves them: each with its payment
// plan, through the program's routine, and most of the payments due more
// than ten days ago paid. Their numbers go on after the invoices the
// company holds. Uses the session's aliases, dm1 and the answers as
// generar() does; the result counts the invoices and payments written
// (facturasproveedor, pagos). Throws as generar().
Resultado anadircompras(const QString &programa, int cuantas, const Cantidades &cantidades);

} // namespace demo
