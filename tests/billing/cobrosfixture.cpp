#include "cobrosfixture.h"

#include "billing/ventanasfacturacion.h"

#include "shell/arranque.h"
#include "shell/datos.h"
#include "shell/registroventanas.h"

#include "engine/field.h"
#include "engine/table.h"

namespace cobrostest {

void CobrosTest::SetUp()
{
    EmpresaTest::SetUp();
    qputenv("NUVRARENT_HOME", path("").toUtf8());
    fijacarpetaprograma();
    WindowOpeners::clear();
    registrarventanasfacturacion();
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"RAZONSOCIAL", "PRUEBA GESTION SL"},
                       {"DIRECCION", "AV. DEL PUERTO 7"}, {"CP", "46021"}, {"POBLACION", "VALENCIA"},
                       {"PROVINCIA", "VALENCIA"}, {"CIF", "B46000001"}, {"CLIENTE", 1},
                       {"Decimalesp", 2}, {"Decimalest", 2}});
}

void CobrosTest::ajustescontables(const QString &caja, const QString &proveedores)
{
    engine::Table *conta = dm1->conta;
    if (conta->isEmpty())
        conta->append();
    else
        conta->edit();
    (*conta)["CAJA"].setAsString(caja);
    (*conta)["PROVEEDORES"].setAsString(proveedores);
    conta->post();
}

} // namespace cobrostest
