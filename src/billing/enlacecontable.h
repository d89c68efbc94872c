// The transfer of client invoices, supplier invoices, collections and
// payments to the accounting package (its journal and subaccount import
// files), and the undo of the posted marks it sets.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

// What one run of the link takes.
struct OpcionesEnlace {
    QDate hasta;                  // documents dated up to this day
    bool clientes = true;         // client invoices
    bool proveedores = true;      // supplier invoices
    bool cobros = true;           // collections
    bool pagos = true;            // payments
    QString serie;                // client invoices of one series ("A".."D"); empty: all
    bool fechadocumento = false;  // supplier invoices by their own date, not the entry date
    QString ruta;                 // the accounting package's import folder
};

// The groups of documents, in the order of the passes.
enum class GrupoEnlace { Clientes, Proveedores, Cobros, Pagos };

// Documents transferred by a run, per group, and the entries written.
struct ResultadoEnlace {
    int clientes = 0;
    int proveedores = 0;
    int cobros = 0;
    int pagos = 0;
    int asientos = 0;
};

// Progress of a pass: documents selected and handled so far.
using AvanceEnlace = std::function<void(GrupoEnlace grupo, int total, int hechos)>;

// Runs the link on the company of dm1 with the accounts of its settings
// record (dm1->conta) and the peseta rate of its parameters. All or
// nothing: the documents are marked posted in one transaction that commits
// only once both files are written (under temporary names, checked, then
// renamed) in the import folder; the company folder's copies are replaced
// last. An empty or missing import folder is refused before anything is
// done. Raises NuvraError (or the engine's error) on failure, with every
// mark and file as before.
ResultadoEnlace enlazarcontaplus(const OpcionesEnlace &opciones, const AvanceEnlace &avance = {});

// What one undo takes.
struct OpcionesRetroceso {
    QDate desde;
    QDate hasta;
    bool clientes = true;
    bool proveedores = true;
    bool cobros = true;
    bool pagos = true;
};

// Sets Conta back to "N" on the posted documents of the ticked groups dated
// from desde to hasta (the registration date for supplier invoices), in one
// transaction. Returns the documents changed. Raises the engine's errors.
int retrocederconta(const OpcionesRetroceso &opciones, const AvanceEnlace &avance = {});
