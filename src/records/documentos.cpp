/*
 * Manages the files attached to document rows. It turns a copy's full path into the text a row
 * stores and back again. It builds copy names and numbers, copies a chosen file through a
 * temporary file with a SHA-256 check, and deletes or opens the file a row names. Stored paths are
 * relative to the program folder when the copy lies under it, so rutaguardadadocumento and
 * rutadocumento undo each other there. Deleting a copy is limited by dentrodecarpeta, which
 * compares canonical paths. borrardetallesinquilino reads the file names, deletes the rows in one
 * transaction, and only then removes the copies.
 */
#include "documentos.h"

#include "estilos.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"
#include "forms/uiservices.h"
#include "common/carpetas.h"
#include "common/guardadoseguro.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Hash of a whole file, read in pieces; empty when it cannot be read.
QByteArray huella(const QString &fichero)
{
    QFile file(fichero);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end; a failed read makes it return false, so a partial hash
    // is never returned as if it were whole.
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// canonicalFilePath resolves links, "." and ".." but is empty when the path does not exist. The
// fallback then only cleans the absolute path as text, so a destination not yet created can still
// be compared.
QString rutacanonica(const QString &ruta)
{
    const QFileInfo info(ruta);
    const QString canonica = info.canonicalFilePath();
    return canonica.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonica;
}

} // namespace

QString carpetadocumentos()
{
    return QDir(carpetaprogramaregistros()).filePath(QStringLiteral("docs")) + QLatin1Char('/');
}

QString rutaguardadadocumento(const QString &copia)
{
    // Compared as the paths are written (the copy need not exist yet), the
    // way rutadocumento() puts them together again.
    const QString programa = QDir::cleanPath(QFileInfo(carpetaprogramaregistros()).absoluteFilePath());
    const QString ruta = QDir::cleanPath(QFileInfo(copia).absoluteFilePath());
    // Example: with program folder /p and copy /p/docs/oc12_3.pdf, the result is
    // "docs/oc12_3.pdf". The "/" after the prefix keeps /p2/x from matching /p, and the size check
    // rejects /p/ itself.
    if (copia.isEmpty() || !ruta.startsWith(programa + QLatin1Char('/')) || ruta.size() <= programa.size() + 1)
        return copia;
    return ruta.mid(programa.size() + 1);
}

QString rutadocumento(const QString &fichero)
{
    // An empty name stays empty and a full path stands as stored; only a relative value is joined
    // to the program folder.
    if (fichero.isEmpty() || QDir::isAbsolutePath(fichero))
        return fichero;
    return QDir(carpetaprogramaregistros()).filePath(fichero);
}

QString extensiondocumento(const QString &fichero)
{
    const QString nombre = QFileInfo(fichero).fileName();
    // Example: "x.tar.gz" gives "gz", and a name ending in "." gives an empty text.
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    return punto < 0 ? QString() : nombre.mid(punto + 1);
}

QString nombrecopia(Propietario propietario, double codigo, int id, const QString &elegido)
{
    const QString prefijo = propietario == Propietario::Inquilino ? QStringLiteral("oc") : QStringLiteral("ov");
    // The qint64 cast drops any fractional part of codigo, so a code of 12.7 is written as 12.
    QString nombre = prefijo + QString::number(qint64(codigo)) + QLatin1Char('_') + QString::number(id);
    const QString extension = extensiondocumento(elegido);
    if (!extension.isEmpty())
        nombre += QLatin1Char('.') + extension;
    return nombre;
}

int siguienteiddocumento(engine::Table &documentos, double codigo)
{
    // Straight SQL on the table's database, so the table's cursor does not move; codigo is bound
    // as a parameter. Example: Ids 1, 2 and 5 give MAX 5, so the next Id is 6.
    const QVariant maximo = documentos.database().scalar(
        QStringLiteral("SELECT MAX(Id) FROM \"%1\" WHERE Codigo = ?").arg(documentos.sqlName()),
        {codigo});
    return maximo.isNull() ? 1 : maximo.toInt() + 1;
}

QString copiardocumento(const QString &origen, const QString &destino)
{
    const QFileInfo info(origen);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("No existe el fichero ") + origen;
    // When the chosen file already is the destination after links and "." or ".." are resolved,
    // nothing is copied and success is reported.
    if (rutacanonica(origen) == rutacanonica(destino))
        return {};   // the chosen file is already the copy
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly))
        return QStringLiteral("No se puede leer el fichero ") + origen;
    if (const QString error = preparacarpeta(QFileInfo(destino).absolutePath()); !error.isEmpty())
        return error;
    // The copy is written beside its final name and replaces the old file
    // in one step, so a failure halfway leaves the old copy whole.
    QSaveFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly))
        return QStringLiteral("No se puede crear la copia ") + destino;
    // The hash is taken from the bytes actually read, so the final check compares the written file
    // with what came from origen.
    QCryptographicHash leido(QCryptographicHash::Sha256);
    while (!entrada.atEnd()) {
        // Read in pieces of 1 MiB (1 << 20 bytes), so a large file is never held in memory whole.
        const QByteArray trozo = entrada.read(1 << 20);
        // An empty read with an error leaves the loop; the error check after the loop then cancels
        // the save.
        if (trozo.isEmpty() && entrada.error() != QFileDevice::NoError)
            break;
        leido.addData(trozo);
        if (salida.write(trozo) != trozo.size()) {
            // cancelWriting discards the temporary file, so any earlier file at destino stays as
            // it was.
            salida.cancelWriting();
            return QStringLiteral("No se puede escribir la copia ") + destino;
        }
    }
    if (entrada.error() != QFileDevice::NoError) {
        salida.cancelWriting();
        return QStringLiteral("No se puede leer el fichero ") + origen;
    }
    if (!terminaguardado(salida).isEmpty())
        return QStringLiteral("No se puede escribir la copia ") + destino;
    // Reads destino back and hashes it. A file that cannot be read gives an empty hash, so it
    // fails the comparison too.
    if (huella(destino) != leido.result())
        return QStringLiteral("La copia no coincide con el fichero ") + origen;
    return {};
}

bool dentrodecarpeta(const QString &fichero, const QString &carpeta)
{
    if (fichero.trimmed().isEmpty() || carpeta.trimmed().isEmpty())
        return false;
    const QString base = rutacanonica(carpeta);
    const QString ruta = rutacanonica(fichero);
    // Both sides are canonical, so "docs/../x" or a link pointing out of the folder is judged by
    // where it really lies. The "/" suffix keeps "/p/docs2" from counting as inside "/p/docs".
    return ruta.startsWith(base + QLatin1Char('/')) && ruta.size() > base.size() + 1;
}

bool borrarcopia(const QString &guardado, const QString &carpeta)
{
    const QString fichero = rutadocumento(guardado);
    if (!dentrodecarpeta(fichero, carpeta))
        return true;
    const QFileInfo info(fichero);
    // A missing file counts as done, so a second deletion is harmless; a folder at that path
    // returns false and is not removed.
    if (!info.exists())
        return true;
    if (!info.isFile())
        return false;
    return QFile::remove(fichero);
}

QString abrirdocumento(const QString &guardado)
{
    const QString fichero = rutadocumento(guardado);
    const QFileInfo info(fichero);
    const QString nombre = QStringLiteral("No se puede abrir el fichero ") + fichero + QStringLiteral(": ");
    // Checked in this order so the message gives the first reason found: existence, then type,
    // then read permission.
    if (!info.exists())
        return nombre + QStringLiteral("no existe.");
    if (!info.isFile())
        return nombre + QStringLiteral("no es un fichero.");
    if (!info.isReadable())
        return nombre + QStringLiteral("no tiene permiso para leerlo.");
    if (!uiServices().shellOpen(info.absoluteFilePath()))
        return nombre + QStringLiteral("el escritorio no tiene ningún programa que lo abra.");
    return {};
}

void borrardetallesinquilino(engine::Table &documentos, engine::Table &incidencias,
                             double codigo, const QString &carpeta)
{
    engine::Database &database = documentos.database();
    QStringList copias;
    {
        // A separate query on the database folder reads the file names without moving the table's
        // cursor. The braces close it before the deletes run.
        engine::Query q;
        q.setDatabaseName(database.folder());
        q.setSql(QStringLiteral("SELECT Fichero FROM \"%1\" WHERE Codigo = :codigo").arg(documentos.sqlName()));
        q.setParam(QStringLiteral("codigo"), codigo);
        q.open();
        for (; !q.eof(); q.next())
            copias << q.fieldByName(QStringLiteral("Fichero")).asString();
    }
    {
        // commit is reached only when both deletes succeed; an exception from execute leaves
        // before it.
        engine::Transaction transaccion(database);
        database.execute(QStringLiteral("DELETE FROM \"%1\" WHERE Codigo = ?").arg(documentos.sqlName()), {codigo});
        database.execute(QStringLiteral("DELETE FROM \"%1\" WHERE Codigo = ?").arg(incidencias.sqlName()), {codigo});
        transaccion.commit();
    }
    // The rows are gone first: a copy that cannot be deleted is left behind,
    // never a row without its copy.
    for (const QString &copia : std::as_const(copias))
        borrarcopia(copia, carpeta);
    // Only open tables that are not being edited are refreshed; a table in edit mode keeps its
    // pending row.
    for (engine::Table *t : {&documentos, &incidencias})
        if (t->isActive() && !t->isEditing())
            t->refresh();
}
