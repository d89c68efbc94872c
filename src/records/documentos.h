// The rules of the attached documents of tenants and properties: the copy's
// name in the documents folder, the next document number, the verified copy
// of a chosen file, the deletion of copies, which never reaches a file
// outside the documents folder, and the opening of the file a row names.
#pragma once

#include <QString>

namespace engine { class Table; }

// Whose documents: the copies of each owner carry a prefix of their own so
// that a tenant's and a property's documents never share a file name.
enum class Propietario { Inquilino, Vivienda };

// The documents folder of the program: the program folder followed by
// "docs" ($NUVRARENT_HOME, else the folder of the program file). Ends with "/".
QString carpetadocumentos();

// What a document row keeps in Fichero for the copy at the full path copia:
// its path from the program folder ("docs/oc12_3.pdf") when it lies inside
// that folder, else the full path as it stands.
QString rutaguardadadocumento(const QString &copia);

// The full path of the copy a document row names: a path from the program
// folder is taken from there; a full path (rows kept before copies were
// named from the program folder) stands as it is.
QString rutadocumento(const QString &fichero);

// The extension of a chosen file: what follows the last "." of its name
// (not of its folders); empty when the name has none.
QString extensiondocumento(const QString &fichero);

// The copy's name, without folder: "oc" (tenant) or "ov" (property) + the
// owner's code + "_" + the document number, then "." + the extension of
// the chosen file when it has one ("oc12_3.pdf").
QString nombrecopia(Propietario propietario, double codigo, int id, const QString &elegido);

// The highest Id among the documents of owner codigo plus one; 1 when it
// has none. Reads the whole table, whatever its order, range or master.
int siguienteiddocumento(engine::Table &documentos, double codigo);

// Copies origen to destino, replacing it, and checks that the copy holds
// the same bytes; a previous file at destino is only replaced once the new
// copy is whole. Returns an empty text on success, otherwise what went
// wrong (in Spanish, for the user); destino is then left as it was.
QString copiardocumento(const QString &origen, const QString &destino);

// True when fichero lies inside carpeta (after resolving "." , ".." and
// symbolic links) and is not the folder itself.
bool dentrodecarpeta(const QString &fichero, const QString &carpeta);

// Deletes the copy a document row names (as rutadocumento() reads it) when
// it lies in the documents folder; a missing file, or a path elsewhere, is
// left alone. True when nothing is left to delete.
bool borrarcopia(const QString &fichero, const QString &carpeta);

// Opens the file a document row names (as rutadocumento() reads it) with
// the desktop's program, wherever it lies: a row kept before may name a copy
// outside today's documents folder. Returns an empty text when it was handed
// to the desktop, otherwise why not, in Spanish, naming the file.
QString abrirdocumento(const QString &fichero);

// Deletes every document (rows and copies) and every incident of a tenant,
// as deleting the tenant and cancelling a new one require. The tables are
// used through SQL on their folder, so the cursors of open windows are left
// where they are (they re-read themselves). Raises the engine's errors.
void borrardetallesinquilino(engine::Table &documentos, engine::Table &incidencias,
                             double codigo, const QString &carpeta);
