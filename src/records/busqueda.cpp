/*
 * Holds the search-box helpers, the title colours, the next-code query and the in-use check shared
 * by the browse windows. buscarclave decides how the typed text reaches findNearest: as text for
 * the name order or a text code, and as a number otherwise. siguientecodigo and registroqueusa
 * build their SQL with identifiers in double quotes, and any quote inside them is doubled.
 * registroqueusa passes the looked-up value as a bound parameter.
 */
#include "busqueda.h"

#include "common/errores.h"
#include "engine/database.h"
#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbgrid.h"

#include <QLocale>

double numeroinicial(const QString &texto)
{
    int n = 0;
    // Only ASCII digits count, so a digit from another script ends the prefix. For example, "12AB"
    // gives n = 2 and the value 12.
    while (n < texto.size() && texto.at(n).isDigit() && texto.at(n).unicode() < 128)
        ++n;
    return n == 0 ? 0 : texto.left(n).toDouble();
}

namespace {

bool campotexto(engine::Table &table)
{
    // A table with no index fields, or whose first index field cannot be found, is treated as
    // having a text key. The search is then passed through as text.
    const QStringList campos = table.indexFields();
    if (campos.isEmpty())
        return true;
    const engine::Field *f = table.findField(campos.first());
    return !f || f->type() == engine::FieldType::Text;
}

// The typed text read as a number the way the office types it: a decimal
// comma (or point), thousands points not allowed.
bool leernumero(const QString &texto, double *valor)
{
    QString t = texto.trimmed();
    bool ok = false;
    // The Spanish reading is tried first and the C-locale reading only when it fails. *valor is
    // written only on success.
    double v = QLocale(QLocale::Spanish, QLocale::Spain).toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (ok)
        *valor = v;
    return ok;
}

} // namespace

void buscarclave(engine::Table &table, const QString &texto, bool nombre, BusquedaCodigo kind)
{
    // Clearing the search box moves the table back to its first row.
    if (texto.isEmpty()) {
        table.first();
        return;
    }
    if (nombre || campotexto(table)) {
        table.findNearest(texto);
        return;
    }
    // With Digitos the non-digit tail is ignored and a text with no leading digit searches for 0,
    // so no error is raised.
    if (kind == BusquedaCodigo::Digitos) {
        table.findNearest(numeroinicial(texto));
        return;
    }
    double valor = 0;
    if (!leernumero(texto, &valor))
        throw NuvraError(QStringLiteral("'%1' no es un valor numérico válido").arg(texto));
    table.findNearest(valor);
}

QColor colorordenado()
{
    return QColor(Qt::yellow);
}

QColor colorfijo()
{
    return QColor(240, 202, 166);
}

void colorearorden(DBGrid *grid, const QString &ordenado, const QString &otro)
{
    if (!grid)
        return;
    grid->setTitleColor(ordenado, colorordenado());
    grid->setTitleColor(otro, colorfijo());
}

double siguientecodigo(engine::Table &table, const QString &campo)
{
    // For example, "Codigo" in a table whose largest code is 41 gives MAX = 41, and the function
    // returns 42.
    const QString sql = QStringLiteral("SELECT MAX(\"%1\") FROM \"%2\"")
                            .arg(QString(campo).replace(QLatin1Char('"'), QLatin1String("\"\"")),
                                 table.sqlName().replace(QLatin1Char('"'), QLatin1String("\"\"")));
    const QVariant maximo = table.database().scalar(sql);
    // An empty table gives a NULL MAX, which becomes the first code, 1.
    if (!maximo.isValid() || maximo.isNull())
        return 1;
    return maximo.toDouble() + 1;
}

QString registroqueusa(engine::Database &database, const QList<UsoRegistro> &usos,
                       const QVariant &value)
{
    // Uses are checked in list order and the first one that holds the value gives the description.
    // A table that does not exist in the database is skipped instead of failing.
    for (const UsoRegistro &uso : usos) {
        const QString tabla = engine::tableSqlName(uso.tabla);
        if (!database.tableExists(tabla))
            continue;
        const QString sql = QStringLiteral("SELECT 1 FROM \"%1\" WHERE \"%2\" = ? LIMIT 1")
                                .arg(QString(tabla).replace(QLatin1Char('"'), QLatin1String("\"\"")),
                                     QString(uso.campo).replace(QLatin1Char('"'), QLatin1String("\"\"")));
        if (database.scalar(sql, {value}).isValid())
            return uso.descripcion;
    }
    return QString();
}

QString mensajeenuso(const QString &descripcion)
{
    return QStringLiteral("No se puede borrar el registro: hay %1 que lo usan.").arg(descripcion);
}
