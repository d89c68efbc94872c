#include "informesfixture.h"

#include "shell/datos.h"
#include "shell/globales.h"

#include "engine/table.h"

namespace informestest {

void InformesTest::parametros()
{
    fila(dm1->params, {{"NOMBRE", "INMOBILIARIA PRUEBA"}, {"CLIENTE", 1}, {"Decimalesp", 2}, {"Decimalest", 2}});
    dm1->decimales();
}

} // namespace informestest
