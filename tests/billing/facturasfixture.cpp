#include "facturasfixture.h"

#include "billing/ventanasfacturacion.h"
#include "records/ventanasinmuebles.h"
#include "records/ventanasregistros.h"

#include "shell/datos.h"
#include "shell/globales.h"
#include "shell/registroventanas.h"

#include "engine/field.h"
#include "engine/table.h"

namespace facturastest {

void FacturasTest::SetUp()
{
    EmpresaTest::SetUp();
    facturanueva = false;
    pulsadoenter = false;
    pulsadoescape = false;
    WindowOpeners::clear();
    registrarventanasregistros(WindowOpeners::add);
    registrarventanasinmuebles();
    registrarventanasfacturacion();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"PROVINCIA", "VALENCIA"}, {"CLIENTE", 1},
                       {"Decimalesp", 2}, {"Decimalest", 2}});
    dm1->decimales();
}

void FacturasTest::parametros(const QVariantMap &values)
{
    engine::Table *params = dm1->params;
    params->first();
    params->edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        params->fieldByName(it.key()).setValue(it.value());
    params->post();
}

QList<QVariantMap> FacturasTest::filas(const QString &tabla, const QString &orden)
{
    engine::Table t;
    t.setDatabaseName(aliasempresa);
    t.setTableName(tabla);
    if (!orden.isEmpty())
        t.setIndexFieldNames(orden);
    t.open();
    QList<QVariantMap> lista;
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap fila;
        for (const auto &f : t.fields())
            if (f->kind() == engine::FieldKind::Data)
                fila.insert(f->name(), f->value());
        lista.append(fila);
    }
    return lista;
}

} // namespace facturastest
