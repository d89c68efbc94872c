#include "inquilino.h"

#include "shell/errordiferido.h"

#include "engine/database.h"
#include "engine/field.h"
#include "engine/lockwait.h"
#include "engine/table.h"
#include "forms/application.h"

#include <QVariantList>

namespace {

// Stored values of the record being inserted, by field name.
QList<QPair<QString, QVariant>> valores(const engine::Dataset &d)
{
    QList<QPair<QString, QVariant>> lista;
    for (const auto &f : d.fields())
        if (f->kind() == engine::FieldKind::Data && !f->isReadOnly())
            lista.append({f->name(), f->value()});
    return lista;
}

// Puts the dataset back into insert state with the values it held.
void reponer(engine::Table &cli, const QList<QPair<QString, QVariant>> &lista)
{
    cli.refresh();
    cli.append();
    for (const auto &[nombre, valor] : lista)
        cli.fieldByName(nombre).setValue(valor);
}

} // namespace

bool guardarinquilinonuevo(engine::Table &cli, engine::Table &params,
                           const std::function<bool()> &postar)
{
    const auto antes = valores(cli);
    engine::Database &database = cli.database();
    bool ok = false;
    try {
        engine::Transaction transaccion(database);
        if (postar()) {
            engine::Field &contador = params.fieldByName(QStringLiteral("CLIENTE"));
            if (contador.asFloat() == cli.fieldByName(QStringLiteral("Codigo")).asFloat()) {
                engine::editWaiting(params);
                contador.setAsFloat(contador.asFloat() + 1);
                params.post();
            }
            transaccion.commit();
            ok = true;
        }
    } catch (...) {
        // Rolled back by now: a counter another user holds is told as the
        // parameters' own error event tells it.
        mostrarerrordiferido(std::current_exception());
    }
    if (ok)
        return true;
    // Everything of the attempt is undone: the counter's pending edit, and
    // a tenant row the rollback has taken away again.
    try {
        if (params.isEditing())
            params.cancel();
        params.refresh();
        if (!cli.isEditing())
            reponer(cli, antes);
    } catch (...) {
        Application::showException(std::current_exception());
    }
    return false;
}

QString textocopiar(const engine::Dataset &cli)
{
    static const char *const campos[] = {"Nombre", "Razonsocial", "CIF", "DOMICILIO",
                                         "CPOSTAL", "POBLACION", "TELEFONO", "TELEFONO1"};
    QString texto;
    for (const char *campo : campos)
        texto += cli.fieldByName(QLatin1String(campo)).asString() + QStringLiteral("\r\n");
    return texto;
}
