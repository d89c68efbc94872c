#include "tienederecho.h"

#include "datos2.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/uiservices.h"

#include <QStringList>

namespace {

// A cursor of its own on a shared table, so that a check never moves the
// rows the windows show.
void abrir(engine::Table &tabla, const QString &fichero, const QString &indice = QString())
{
    tabla.setDatabaseName(dm3->opciones->databaseName());
    tabla.setTableName(fichero);
    tabla.setReadOnly(true);
    if (!indice.isEmpty())
        tabla.setIndexName(indice);
    tabla.open();
}

} // namespace

bool consultaderecho(int usuario, const QString &titulo, const QString &letra)
{
    if (titulo == QLatin1String("Usuarios"))
        return true;
    static const QStringList letras = {"V", "M", "B", "F", "E", "I"};
    if (!letras.contains(letra) || !dm3)
        return false;
    try {
        engine::Table opciones;
        abrir(opciones, QStringLiteral("opciones.db"), QStringLiteral("titol"));
        if (!opciones.locate(QStringLiteral("Titulo"), titulo))
            return false;
        const QVariant opcion = opciones[QStringLiteral("Opcion")].value();
        engine::Table derechos;
        abrir(derechos, QStringLiteral("derechos.DB"));
        if (!derechos.locate(QStringLiteral("Usuario;Opcion"), QVariantList{usuario, opcion}))
            return false;
        return derechos[letra].asString() == QLatin1String("S");
    } catch (const engine::EngineError &e) {
        // A title or key that no row can hold is simply not there.
        if (e.code() == engine::ValueTooLong || e.code() == engine::InvalidValue)
            return false;
        throw;
    }
}

bool tienederecho(int usuario, const QString &titulo, const QString &letra)
{
    if (consultaderecho(usuario, titulo, letra))
        return true;
    showMessage(QStringLiteral(" Acceso denegado "));
    return false;
}
