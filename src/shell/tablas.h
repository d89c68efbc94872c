// Declared layouts of every table of the shared folder and of a company
// folder, and the creation of both folders with the rows the program ships.
#pragma once

#include "engine/dbffile.h"
#include "engine/schema.h"

#include <QList>
#include <QString>

namespace engine { class Database; }

namespace tablas {

// Tables of the shared folder <program folder>/db: companies, users, options,
// rights, the report-menu tree and the property statement work table.
QList<engine::TableSchema> tablascompartidas();

// Tables of a company folder <program folder>/db<code> (the two dBASE
// transfer files of the accounting package are apart, below).
QList<engine::TableSchema> tablasempresa();

// The accounting package's import files: journal lines and subaccounts, with
// the widths the package itself reads.
QList<engine::DbfField> camposxdiario();
QList<engine::DbfField> camposxsubcta();
inline constexpr const char *ficheroxdiario = "XDIARIO.DBF";
inline constexpr const char *ficheroxsubcta = "Xsubcta.DBF";

// The declared layout of a table by file name (case-insensitive, with or
// without extension), from both lists above; an empty schema when unknown.
engine::TableSchema esquema(const QString &fileName);

// Option titles the program asks rights for; every one is shipped as a row
// of opciones.db.
QStringList titulosopciones();

// Adds the option titles of titulosopciones() that the folder's opciones
// table lacks (matched without case), numbered after its last option; rows
// there are never changed. Throws engine::EngineError.
void completaopciones(engine::Database &db);

// Creates the tables the shared folder lacks (the folder is created when
// needed): its own tables and the company tables a new company is copied
// from. The tables made now get the rows the program ships (report menu,
// and what a new company needs before it can bill: payment forms, billing
// concepts, expense groups, accounts and accounting settings); option titles
// are completed. Existing tables and rows are never touched; a complete
// folder is only read. Safe when several workstations start at once on a new
// folder. Throws engine::EngineError when the folder cannot be written.
void crearcarpetacompartida(const QString &folder);

// Adds to the tables of a company folder the indexes their declared layout
// has and the folder lacks (a folder made by an earlier version); returns
// them as "table.index". Throws engine::EngineError.
QStringList completaindices(engine::Database &db);

// Creates an empty company folder: every company table and both dBASE files.
// Tables already there are left as they are; missing ones are added.
void crearcarpetaempresa(const QString &folder);

// Gives a new company folder its parameters row when PARAMS has none: the
// company's name, every counter at 1 (the next tenant code and the next
// number of each invoice series), the usual VAT and IRPF rates (series A and
// B with VAT and IRPF), no equivalence surcharge, two decimals, the peseta
// rate and the cash account of its accounting settings; and its accounting
// settings row, without accounts, when contable has none. Existing rows are
// never touched. Throws engine::EngineError.
void parametrosiniciales(const QString &folder, const QString &nombre);

} // namespace tablas
