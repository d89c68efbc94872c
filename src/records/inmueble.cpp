/*
 * Holds the property rules that work on the datasets handed in. sumalineas totals the billing
 * lines into a Totales, and ponertotales writes that into the property row; guardarlinea and
 * recalculartotales both go that way, differing only in whether Apagar is rounded. guardarlinea
 * wraps the posts in one transaction and restores both rows' prior state when anything fails.
 * Photo helpers build names, next numbers and a fitting zoom. borrarinmueble collects file names
 * by SQL before deleting the rows, and removes the files only after the commit.
 */
#include "inmueble.h"

#include "documentos.h"
#include "selectores.h"

#include "shell/arranque.h"
#include "shell/estado.h"

#include "common/carpetas.h"
#include "common/redondeo.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/query.h"
#include "engine/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QVariant>

#include <cmath>

namespace {

// Round half to even, as the zoom of the photo views does.
long redondeopar(double x)
{
    // nearbyint uses the current rounding mode, which is round-to-nearest-even by default, so 2.5
    // gives 2 and 3.5 gives 4.
    return std::lrint(std::nearbyint(x));
}

// True when path names a file directly inside folder.
bool dentrode(const QString &path, const QString &folder)
{
    // A blank path or an empty folder never counts as inside.
    if (path.trimmed().isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo fichero(path);
    // Canonical paths are compared, so two spellings of one folder match; a file in a subfolder
    // does not match.
    return QDir(fichero.absolutePath()).canonicalPath() == QDir(folder).canonicalPath()
        && !fichero.fileName().isEmpty();
}

} // namespace

Totales sumalineas(engine::Dataset &lineas)
{
    Totales t;
    // The bookmark lets the walk leave the cursor where it was. Disabled controls keep bound
    // widgets from following each step.
    const engine::Bookmark marca = lineas.bookmark();
    lineas.disableControls();
    try {
        for (lineas.first(); !lineas.eof(); lineas.next()) {
            t.base += lineas.fieldByName(QStringLiteral("base")).asFloat();
            t.biva += lineas.fieldByName(QStringLiteral("biva")).asFloat();
            t.birpf += lineas.fieldByName(QStringLiteral("birpf")).asFloat();
        }
        // The cursor goes back only when the bookmark still points at a row; otherwise it stays at
        // the end.
        if (marca.isValid() && lineas.bookmarkValid(marca))
            lineas.gotoBookmark(marca);
    } catch (...) {
        lineas.enableControls();
        throw;
    }
    lineas.enableControls();
    return t;
}

void ponertotales(engine::Dataset &inmueble, const Totales &t, bool redondear)
{
    // The row may already be in edit or insert state, so it is put into edit only when needed.
    if (!inmueble.isEditing())
        inmueble.edit();
    inmueble.fieldByName(QStringLiteral("Base")).setAsFloat(t.base);
    inmueble.fieldByName(QStringLiteral("Birpf")).setAsFloat(t.birpf);
    inmueble.fieldByName(QStringLiteral("Biva")).setAsFloat(t.biva);
    // Long double holds the sum before any rounding: base 100, biva 21 and birpf 19 give 102.
    const long double apagar = (long double)t.base + t.biva - t.birpf;
    inmueble.fieldByName(QStringLiteral("Apagar"))
        .setAsFloat(redondear ? redondea(2, apagar) : double(apagar));
    // The row is put back into edit after the post, so callers find it editable as before.
    inmueble.post();
    inmueble.edit();
}

void guardarlinea(engine::Table &inmueble, engine::Table &lineas)
{
    const QString claveinmueble = QStringLiteral("Codigo");
    const QString clavelinea = QStringLiteral("Codigo;Auto");
    // Snapshots of both rows, keyed as given, are taken before any post so they can be put back if
    // the save fails.
    const Estado estadoinmueble(inmueble, claveinmueble);
    const Estado estadolinea(lineas, clavelinea);
    bool tocado = false;   // something was posted before the failure
    try {
        engine::Transaction transaccion(inmueble.database());
        if (inmueble.isEditing())
            inmueble.post();
        // This is set only after the property's post. A failure inside that first post therefore
        // just rethrows, with nothing to restore.
        tocado = true;
        lineas.post();
        ponertotales(inmueble, sumalineas(lineas), false);
        transaccion.commit();
    } catch (...) {
        if (tocado) {
            // A failure while restoring is swallowed, so the error rethrown is the original one.
            try {
                estadoinmueble.reponer(inmueble);
                estadolinea.reponer(lineas);
            } catch (...) {
            }
        }
        throw;
    }
}

void recalculartotales(engine::Dataset &inmueble, engine::Dataset &lineas)
{
    ponertotales(inmueble, sumalineas(lineas), true);
}

QString nombrefoto(double codigo, double numero)
{
    // Code 12 with number 3 gives "A_12_3.jpg"; 'f' with 0 digits rounds away any fraction.
    return QStringLiteral("A_%1_%2.jpg")
        .arg(QString::number(codigo, 'f', 0), QString::number(numero, 'f', 0));
}

double siguientefoto(engine::Dataset &fotos)
{
    if (fotos.isEmpty())
        return 1;
    // The result is the last row's Auto plus one, so a last Auto of 4 gives 5; the cursor is left
    // on that row.
    fotos.last();
    return fotos.fieldByName(QStringLiteral("Auto")).asFloat() + 1;
}

int zoomfoto(QSize vista, QSize foto)
{
    // A zero or negative picture side cannot be divided by, so 100 percent is returned.
    if (foto.width() <= 0 || foto.height() <= 0)
        return 100;
    // A 400x300 view over an 800x400 photo gives 50-1 = 49 across and 75-1 = 74 down, so the zoom
    // is 49.
    const long ancho = redondeopar(double(vista.width()) / foto.width() * 100) - 1;
    const long alto = redondeopar(double(vista.height()) / foto.height() * 100) - 1;
    return int(std::min(ancho, alto));
}

QString carpetafotosexistente()
{
    asegurarcarpeta(carpetafotos);
    return carpetafotos;
}

bool fotopropia(const QString &foto, double ref, double numero)
{
    // Surrounding spaces in the stored name are ignored, but letter case must match.
    return foto.trimmed() == nombrefoto(ref, numero);
}

bool fotoenuso(engine::Table &fotos, const QString &foto)
{
    engine::Query q;
    q.setDatabaseName(fotos.database().folder());
    // Stored names are trimmed and compared without regard to case against the trimmed foto.
    q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\" WHERE UPPER(TRIM(Foto)) = UPPER(:foto)")
                 .arg(fotos.sqlName()));
    q.setParam(QStringLiteral("foto"), foto.trimmed());
    q.open();
    return q.fieldByName(QStringLiteral("n")).asInteger() > 0;
}

void borrarinmueble(engine::Table &inmueble, engine::Table &lineas, engine::Table &fotos,
                    engine::Table &documentos)
{
    // What hangs from the property is found and deleted through SQL on the
    // property's code: the data module's cursors may stand ranged or
    // filtered by an open window.
    engine::Database &database = inmueble.database();
    // The code is read once, before any delete, and feeds every query and delete below.
    const QVariant codigo = inmueble.fieldByName(QStringLiteral("Codigo")).value();
    QStringList ficherosfoto;
    QStringList ficherosdoc;
    {
        engine::Query q;
        q.setDatabaseName(database.folder());
        q.setSql(QStringLiteral("SELECT Ref, Auto, Foto FROM \"%1\" WHERE Ref = :codigo").arg(fotos.sqlName()));
        q.setParam(QStringLiteral("codigo"), codigo);
        q.open();
        for (; !q.eof(); q.next()) {
            const QString foto = q.fieldByName(QStringLiteral("Foto")).asString().trimmed();
            // Only a file carrying the row's own A_ref_auto name is collected; a file with any
            // other name is left on disk.
            if (fotopropia(foto, q.fieldByName(QStringLiteral("Ref")).asFloat(),
                           q.fieldByName(QStringLiteral("Auto")).asFloat()))
                ficherosfoto << foto;
        }
    }
    {
        engine::Query q;
        q.setDatabaseName(database.folder());
        q.setSql(QStringLiteral("SELECT Fichero FROM \"%1\" WHERE Codigo = :codigo").arg(documentos.sqlName()));
        q.setParam(QStringLiteral("codigo"), codigo);
        q.open();
        for (; !q.eof(); q.next()) {
            const QString fichero = rutadocumento(q.fieldByName(QStringLiteral("Fichero")).asString());
            // Only copies lying directly inside the documents folder are collected; files
            // elsewhere stay.
            if (dentrode(fichero, carpetadocs))
                ficherosdoc << fichero;
        }
    }
    {
        // Child rows go first and the property row last, all under one transaction.
        engine::Transaction transaccion(database);
        database.execute(QStringLiteral("DELETE FROM \"%1\" WHERE Codigo = ?").arg(lineas.sqlName()), {codigo});
        database.execute(QStringLiteral("DELETE FROM \"%1\" WHERE Ref = ?").arg(fotos.sqlName()), {codigo});
        database.execute(QStringLiteral("DELETE FROM \"%1\" WHERE Codigo = ?").arg(documentos.sqlName()), {codigo});
        inmueble.deleteRecord();
        transaccion.commit();
    }
    // Open tables not being edited are re-read so they stop showing the deleted rows.
    for (engine::Table *t : {&lineas, &fotos, &documentos})
        if (t->isActive() && !t->isEditing())
            t->refresh();
    // The rows are gone for good: now the files they named, unless another
    // row still names one.
    for (const QString &foto : std::as_const(ficherosfoto))
        if (!fotoenuso(fotos, foto))
            QFile::remove(QDir(carpetafotos).filePath(foto));
    for (const QString &fichero : std::as_const(ficherosdoc))
        QFile::remove(fichero);
}

std::function<bool()> &selectorproveedor()
{
    // The selector is static, so a replacement assigned through the returned reference holds for
    // every later call.
    static std::function<bool()> selector = elegirproveedor;
    return selector;
}
