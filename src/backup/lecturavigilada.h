// A file read for a backup is taken only as one whole version of itself: what
// a copy says when the file vanished, shrank, grew, changed or could not be
// read while it was copied. Shared by the zip archives and the CD writer.
#pragma once

#include <QString>

#include <sys/stat.h>

namespace lecturavigilada {

// The file is no longer there (it was when the copy chose it).
QString desaparecido(const QString &file);
// The file cannot be read; numero is the system's error number.
QString ilegible(const QString &file, int numero);
// The file has another size than the copy counted on: tamano now, esperado before.
QString otrotamano(const QString &file, qint64 tamano, qint64 esperado);

// Compares a file as it was opened (abierto) with the same open file once
// read to its end (ahora), leidos being the bytes read from it: the text
// that fails the copy, empty when the bytes read are the whole file of one
// moment.
QString comparar(const QString &file, const struct stat &abierto, const struct stat &ahora, qint64 leidos);

} // namespace lecturavigilada
