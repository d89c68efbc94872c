// The transfer of client invoices, supplier invoices, collections and
// payments to the accounting package (its journal and subaccount import
// files), and the undo of the posted marks it sets.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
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
// nothing: every entry must balance before anything is written; the
// documents are marked posted in one transaction, and the two files of the
// import folder and of the company folder change together with the marks
// (the new ones written beside the old, which are kept until the marks are
// committed and put back on any failure; a run a crash cut short is
// finished or undone by the next link or undo). An empty or missing import
// folder is refused before anything is done, and so is an empty account of
// the settings (or no settings record) that a line of the run's documents
// would carry, naming every such account. Raises NuvraError (or the
// engine's error) on failure, with every mark and file as before.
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
// transaction, after finishing or undoing a link a crash cut short. Returns
// the documents changed; the progress count starts again with the supplier
// invoices and runs on through the collections and payments. Raises the
// engine's errors.
int retrocederconta(const OpcionesRetroceso &opciones, const AvanceEnlace &avance = {});

// The tables of the documents the link marks and its undo unmarks.
QStringList documentosenlace();

// Called with the number of each step of a link run (reading, marking,
// writing each file, putting each in place, committing, tidying up), for
// the tests that fail or end the program at each step. Empty in use.
extern std::function<void(int paso)> pasoenlace;
