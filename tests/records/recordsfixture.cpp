/*
 * Gives each records test the test company plus one parameters row, with its CLIENTE counter at 1,
 * and a helper that fills code-and-name tables one row at a time.
 */
#include "recordsfixture.h"

#include "shell/datos.h"

namespace recordstest {

void RecordsTest::SetUp()
{
    EmpresaTest::SetUp();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"PROVINCIA", "VALENCIA"},
                       {"CLIENTE", 1}, {"Decimalesp", 2}, {"Decimalest", 2}});
}

void RecordsTest::filas(engine::Table *table, const QList<QPair<QVariant, QString>> &rows,
                        const QString &nombre)
{
    for (const auto &[codigo, texto] : rows)
        fila(table, {{"Codigo", codigo}, {nombre, texto}});
}

} // namespace recordstest
