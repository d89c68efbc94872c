// Companies: the working company's selection, and the creation and deletion
// of a company folder <program folder>db<code>.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// A company code is 1 to 4 letters or digits (it names the folder).
bool codigoempresavalido(const QString &codigo);
// <program folder> + "db" + code, without trailing "/".
QString carpetaempresa(const QString &codigo);
// <program folder> + "db", the shared folder.
QString carpetacompartida();

// Progress of a long step: value done of maximum.
using Progreso = std::function<void(int value, int maximum)>;

// Makes the current row of dm2->empresas the working company: points the
// alias "nuvrarent" at its folder, frees the old company data module and
// creates a new one, and stores the code as the working company. Nothing
// happens without a current row. On failure the engine's message (or "Fallo
// de excepción general") is shown and the program ends, except for a damaged
// company database: the message names the company and its file, nothing is
// touched, and the caller goes back to company selection. True when the
// company is the working one now. A company without any template registered
// gets the shipped ones as it is opened.
bool seleccionaempresa();

// Stores the current row's code as the working company of the program folder.
void fijarempresa();

// Builds the folder of a new company from the shared folder: a consistent
// copy of its tables, every further file it holds, and the company tables it
// lacks, with its parameters row (named nombre) when the shared folder's
// PARAMS is empty, and the shipped invoice and receipt templates written into
// the report folder when missing and registered in its templates table and
// parameters. The folder is built apart and moved into place only when
// complete; it stays marked as being made, under this program's lock, until
// terminacarpetanueva or descartacarpetanueva. A folder that a creation
// which died left so is removed by the next creation of its code.
// Throws NuvraError with the message for the user: "Codigo no válido", a
// code that empresas already holds, a folder that already holds files, a
// shipped template missing from a report folder that cannot be written, or
// the engine's failure; nothing is left behind then.
void crearcarpetanueva(const QString &codigo, const Progreso &progreso = {}, const QString &nombre = {});
// Removes a folder made by crearcarpetanueva (when its row could not be posted).
void descartacarpetanueva(const QString &codigo);
// Once the row of a folder made by crearcarpetanueva is posted: the
// folder is the company's for good.
void terminacarpetanueva(const QString &codigo);

// Creates a company: the folder first, then the empresas row. Throws as
// crearcarpetanueva does, or with the engine's message when the row cannot
// be posted (the new folder is then removed again).
void crearempresa(const QString &codigo, const QString &nombre, const QVariant &year,
                  const Progreso &progreso = {});

// Deletes the company of the current row of dm2->empresas with its folder,
// after both questions. The company data module is freed first, whichever
// company is deleted. Refused while another program has the company open.
// Shows its own messages; returns true when the company was deleted.
bool borrarempresa(const Progreso &progreso = {});

// The company folder this program has open holds a shared lock that other
// programs' deletions test; these take and drop it (the selection and the
// deletion do so themselves).
void marcaempresaenuso(const QString &carpeta);
void liberaempresaenuso();
// True when some program (this one included) holds the company folder open.
bool empresaenuso(const QString &carpeta);
